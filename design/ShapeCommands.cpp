// The shape operations as edits of a document.
#include "design/ShapeCommands.h"

#include "design/DesignDocument.h"

#include <QUndoStack>

namespace {

void EditGroup(TDesignDocument& document, const TGroupChanges& changes, int pointBefore,
               int pointAfter, const QString& text)
{
    std::vector<std::pair<int, int>> values;
    values.reserve(changes.Changes.size());
    for (const TCellChange& c : changes.Changes)
        values.emplace_back(c.Cell, c.New);
    document.EditCells(changes.Group, TCellField::Cells, values, pointBefore, pointAfter, text);
}

TShapeResult Push(TDesignDocument& document, TShapeResult result, int currentPoint, int pointAfter,
                  const QString& text)
{
    if (!result.Ok() || result.Changes.empty())
        return result;
    if (result.Changes.size() == 1) {
        EditGroup(document, result.Changes.front(), currentPoint, pointAfter, text);
        return result;
    }
    // Several groups: one step; its redo ends in the last group, its undo in the first. A drag
    // under way is a step of its own.
    document.EndGesture();
    QUndoStack* stack = document.UndoStack();
    stack->beginMacro(text);
    for (const TGroupChanges& changes : result.Changes)
        EditGroup(document, changes, currentPoint, pointAfter, text);
    stack->endMacro();
    return result;
}

TShapeResult ClearCells(TDesignDocument& document, int group, const TCellSelection* selection,
                        int currentPoint, const QString& text)
{
    TShapeResult result;
    if (group < 0 || group >= kGroupCount)
        return result;
    const TDesignHeader& header = document.Header();
    const int cells = GridSizeValid(header.Width, header.Height) ? header.Width * header.Height : 0;
    TGroupChanges changes;
    changes.Group = group;
    for (int k = 0; k < cells; ++k) {
        const uint16_t v = document.CellValue(group, k);
        if (v != 0 && (!selection || selection->ContainsIndex(k)))
            changes.Changes.push_back({uint16_t(k), v, 0});
    }
    result.Points = int(changes.Changes.size());
    if (selection && result.Points == 0)
        result.Error = TShapeError::NoPoints;
    if (!changes.Changes.empty())
        result.Changes.push_back(std::move(changes));
    return Push(document, std::move(result), currentPoint, currentPoint, text);
}

} // namespace

TShapeResult ClearSelectedCells(TDesignDocument& document, int group,
                                const TCellSelection& selection, int currentPoint)
{
    return ClearCells(document, group, &selection, currentPoint, QStringLiteral("清除所选单元"));
}

TShapeResult ClearGroupCells(TDesignDocument& document, int group, int currentPoint)
{
    return ClearCells(document, group, nullptr, currentPoint, QStringLiteral("清空本组"));
}

QString TransformText(const TShapeTransform& transform)
{
    switch (transform.Kind) {
    case TShapeKind::Move:
        return QStringLiteral("平移选区");
    case TShapeKind::MirrorX:
        return QStringLiteral("左右镜像");
    case TShapeKind::MirrorY:
        return QStringLiteral("上下镜像");
    case TShapeKind::Rotate90:
        return QStringLiteral("旋转 90 度");
    case TShapeKind::Rotate180:
        return QStringLiteral("旋转 180 度");
    case TShapeKind::Rotate270:
        return QStringLiteral("旋转 270 度");
    case TShapeKind::ToGroup:
        return QStringLiteral("移到其他组");
    }
    return QString();
}

TShapeResult TransformSelection(TDesignDocument& document, int group,
                                const TCellSelection& selection, const TShapeTransform& transform,
                                int currentPoint)
{
    return Push(document,
                PlanTransform(document.Header(), document.Groups(), group, selection, transform),
                currentPoint, currentPoint, TransformText(transform));
}

TShapeResult StampModule(TDesignDocument& document, int group, const TCellSelection& selection,
                         const TStampRequest& request, int currentPoint)
{
    TShapeResult result =
        PlanStamp(document.Header(), document.Groups(), group, selection, request);
    const int last = result.LastPoint;
    return Push(document, std::move(result), currentPoint, last, QStringLiteral("盖印模块"));
}

TShapeResult FillSelection(TDesignDocument& document, int group, const TCellSelection& selection,
                           const TFillRequest& request, int currentPoint)
{
    TShapeResult result =
        PlanFillSelection(document.Header(), document.Groups(), group, selection, request);
    const int last = result.LastPoint;
    return Push(document, std::move(result), currentPoint, last, QStringLiteral("填充选区"));
}
