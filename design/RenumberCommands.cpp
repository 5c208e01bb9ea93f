// The renumbering operations as edits of a document.
#include "design/RenumberCommands.h"

#include "design/DesignDocument.h"

#include <QUndoCommand>
#include <QUndoStack>

namespace {

TRenumberResult Push(TDesignDocument& document, int group, TRenumberResult result, int currentPoint,
                     const char* text)
{
    if (!result.Ok())
        return result;
    std::vector<std::pair<int, int>> values;
    values.reserve(result.Changes.size());
    for (const TCellChange& c : result.Changes)
        values.emplace_back(c.Cell, c.New);
    // Nothing to change (a fill over cells that already hold its numbers) is not a step either.
    document.EditCells(group, TCellField::Cells, values, currentPoint, result.CurrentPoint,
                       QString::fromUtf8(text));
    return result;
}

int Width(const TDesignDocument& document)
{
    return document.Header().Width;
}
int Height(const TDesignDocument& document)
{
    return document.Header().Height;
}

} // namespace

TRenumberResult InsertPointBefore(TDesignDocument& document, int group, int n, int currentPoint)
{
    return Push(document, group,
                PlanInsertBefore(document.Group(group), Width(document), Height(document), n),
                currentPoint, "插入点");
}

TRenumberResult DeletePoint(TDesignDocument& document, int group, int n, int currentPoint)
{
    return Push(document, group,
                PlanDeletePoint(document.Group(group), Width(document), Height(document), n),
                currentPoint, "删除点");
}

TRenumberResult ReversePoints(TDesignDocument& document, int group, int a, int b, int currentPoint)
{
    return Push(document, group,
                PlanReverse(document.Group(group), Width(document), Height(document), a, b),
                currentPoint, "反转范围");
}

TRenumberResult ShiftPoints(TDesignDocument& document, int group, int a, int b, int k,
                            int currentPoint)
{
    return Push(document, group,
                PlanShift(document.Group(group), Width(document), Height(document), a, b, k),
                currentPoint, "移动范围");
}

TRenumberResult FillRectangle(TDesignDocument& document, int group, const TFillRequest& request,
                              int currentPoint)
{
    return Push(document, group,
                PlanFill(document.Group(group), Width(document), Height(document), request),
                currentPoint, "填充矩形");
}

TDocumentDrag::TDocumentDrag(TDesignDocument& document, int group, int currentPoint)
    : FDocument(document), FGroup(group), FPointNow(currentPoint),
      FDrag(document.Group(group), Width(document), Height(document), currentPoint)
{
    FDocument.OpenGesture([this] {
        Commit();
        // A copy: the function told may delete this drag.
        const std::function<void()> interrupted = FInterrupted;
        if (interrupted)
            interrupted();
    });
}

TDocumentDrag::~TDocumentDrag()
{
    if (FOpen)
        Commit();
}

void TDocumentDrag::Write(const TCellChanges& step)
{
    if (!FOpen || step.empty())
        return;
    if (!FMacro) {
        FDocument.UndoStack()->beginMacro(QString::fromUtf8("拖动编号"));
        FMacro = true;
    }
    std::vector<std::pair<int, int>> values;
    for (const TCellChange& c : step)
        values.emplace_back(c.Cell, c.New);
    const int pointAfter = FDrag.LastPoint() > 0 ? FDrag.LastPoint() : FPointNow;
    FDocument.EditCellsOfGesture(FGroup, TCellField::Cells, values, FPointNow, pointAfter,
                                 QString::fromUtf8("拖动编号"));
    FPointNow = pointAfter;
}

void TDocumentDrag::Press(int column, int row)
{
    Write(FDrag.Press(column, row));
}

void TDocumentDrag::MoveTo(int column, int row)
{
    Write(FDrag.MoveTo(column, row));
}

bool TDocumentDrag::Commit()
{
    if (!FOpen)
        return false;
    FOpen = false;
    FDocument.CloseGesture();
    if (!FMacro)
        return false;
    FDocument.UndoStack()->endMacro();
    return true;
}

void TDocumentDrag::Abort()
{
    if (!FOpen)
        return;
    FOpen = false;
    FDocument.CloseGesture();
    if (!FMacro)
        return;
    QUndoStack* stack = FDocument.UndoStack();
    stack->endMacro();
    stack->undo();
    // A redo of an obsolete command drops it instead of running it: nothing is left to redo.
    const_cast<QUndoCommand*>(stack->command(stack->index()))->setObsolete(true);
    stack->redo();
}
