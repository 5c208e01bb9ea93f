// The shape tools.
#include "app/ShapeTools.h"

#include "app/GridViewInterface.h"
#include "app/Prompts.h"
#include "app/RenumberTools.h"
#include "app/RenumberFrm.h"
#include "design/DesignDocument.h"
#include "design/ShapeCommands.h"
#include "app/ShapeFrm.h"
#include "design/WiringSession.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QSpinBox>
#include <QUndoStack>
#include <QWidget>

namespace {

const char* const kCaption = "形状";

// The selection before and after a block of it moved, as part of the move's step of the
// history, so that undo and redo bring it back with the cells.
class TSelectionStep : public QUndoCommand {
public:
    TSelectionStep(TWiringSession& session, TCellSelection before, TCellSelection after)
        : FSession(session), FBefore(std::move(before)), FAfter(std::move(after))
    {
    }
    void redo() override { FSession.SetSelectedCells(FAfter); }
    void undo() override { FSession.SetSelectedCells(FBefore); }

private:
    TWiringSession& FSession;
    TCellSelection FBefore, FAfter;
};

QString CellsText(const TCellSelection& cells)
{
    const QRect b = cells.Bounds();
    return QStringLiteral("(%1,%2) - (%3,%4), %5 个单元")
        .arg(b.left())
        .arg(b.top())
        .arg(b.right())
        .arg(b.bottom())
        .arg(cells.Count());
}

} // namespace

TShapeTools::TShapeTools(TWiringSession& session, TGridViewInterface& grid, TPrompts& prompts,
                         QWidget* window, QObject* parent)
    : QObject(parent), FSession(session), FGrid(grid), FPrompts(prompts), FWindow(window)
{
    setObjectName(QStringLiteral("ShapeTools"));
    MenuShapes = new QMenu(QStringLiteral("形状"), window);
    MenuShapes->setObjectName(QStringLiteral("MenuShapes"));
    auto add = [this](const char* name, const char* caption, const QKeySequence& key, auto slot) {
        QAction* action = MenuShapes->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            action->setShortcut(key);
        // A drag under way ends before a command or its dialog, as its own step.
        connect(action, &QAction::triggered, this, [this] { FSession.Document().EndGesture(); });
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    auto transform = [this](TShapeKind kind) {
        return [this, kind] {
            TShapeTransform t;
            t.Kind = kind;
            Transform(t);
        };
    };
    MenuSelectGroup = add("MenuSelectGroup", "选择本组所有单元",
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), [this] {
                              const TDesignHeader& h = FSession.Header();
                              FSession.SetSelectedCells(TCellSelection::GroupCells(
                                  FSession.CurrentBlock(), h.Width, h.Height));
                          });
    MenuSelectScreen = add("MenuSelectScreen", "选择屏幕上的单元", {}, [this] {
        const TDesignHeader& h = FSession.Header();
        FSession.SetSelectedCells(
            TCellSelection::ScreenCells(FSession.Document().Groups(), h.Width, h.Height));
    });
    MenuSelectCamera = add("MenuSelectCamera", "选择相机找到的LED", {}, [this] {
        const TDesignHeader& h = FSession.Header();
        TCellSelection cells(h.Width, h.Height);
        for (const QPoint& c : FSession.CameraCells(FSession.Group()))
            if (FSession.InGrid(c))
                cells.Add(c.x(), c.y());
        FSession.SetSelectedCells(cells);
    });
    MenuSelectNone =
        add("MenuSelectNone", "取消选择", {}, [this] { FSession.SetSelection(QRect()); });
    MenuShapes->addSeparator();
    MenuMove = add("MenuMove", "平移...", {}, [this] { RunMoveDialog(); });
    MenuMirrorX = add("MenuMirrorX", "左右镜像", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
                      transform(TShapeKind::MirrorX));
    MenuMirrorY = add("MenuMirrorY", "上下镜像", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
                      transform(TShapeKind::MirrorY));
    MenuRotate90 =
        add("MenuRotate90", "顺时针旋转 90 度", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
            transform(TShapeKind::Rotate90));
    MenuRotate180 = add("MenuRotate180", "旋转 180 度", {}, transform(TShapeKind::Rotate180));
    MenuRotate270 = add("MenuRotate270", "顺时针旋转 270 度", {}, transform(TShapeKind::Rotate270));
    MenuToGroup = add("MenuToGroup", "移到其他组...", {}, [this] { RunToGroupDialog(); });
    MenuShapes->addSeparator();
    MenuStamp = add("MenuStamp", "盖印模块...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
                    [this] { RunStampDialog(); });
    MenuFillShape =
        add("MenuFillShape", "填充选区...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
            [this] { RunFillDialog(); });
    MenuShapes->addSeparator();
    // Delete reaches the grid only: in the point box it stays the text's own key.
    MenuClearSelection = add("MenuClearSelection", "清除所选单元\tDelete", {}, [this] {
        Tell(ClearSelectedCells(FSession.Document(), FSession.Group(), FSession.SelectedCells(),
                                FSession.Point()));
    });
    MenuClearGroup = add("MenuClearGroup", "清空本组", {}, [this] {
        Tell(ClearGroupCells(FSession.Document(), FSession.Group(), FSession.Point()));
    });

    connect(&session, &TWiringSession::SelectionChanged, this, &TShapeTools::SelectionChanged);
    connect(&session, &TWiringSession::CameraCellsChanged, this,
            [this] { MenuSelectCamera->setEnabled(FSession.HasCameraCells()); });
    MenuSelectCamera->setEnabled(false);
    SelectionChanged();
    grid.Widget()->installEventFilter(this);
}

void TShapeTools::SelectionChanged()
{
    const bool selected = FSession.HasSelection();
    MenuSelectNone->setEnabled(selected);
    MenuStamp->setEnabled(selected);
    MenuFillShape->setEnabled(selected);
    MenuClearSelection->setEnabled(selected);
    if (selected == FSelected)
        return;
    FSelected = selected;
    // The window's focus, also while a dialog is in front: on a selection the grid view takes
    // it, and gives it back to where it came from when the selection goes.
    QWidget* view = FGrid.Widget();
    QWidget* focus = view->window()->focusWidget();
    if (selected && focus != view) {
        FKeysFrom = focus;
        view->setFocus(Qt::OtherFocusReason);
    } else if (!selected && focus == view && !(FArrowKeysTaken && FArrowKeysTaken())) {
        QWidget* back = FKeysFrom ? FKeysFrom.data() : FPointBox;
        if (back)
            back->setFocus(Qt::OtherFocusReason);
    }
}

TCellSelection TShapeTools::Target() const
{
    const TDesignHeader& h = FSession.Header();
    return FSession.HasSelection()
               ? FSession.SelectedCells()
               : TCellSelection::GroupCells(FSession.CurrentBlock(), h.Width, h.Height);
}

bool TShapeTools::Tell(const TShapeResult& result)
{
    FGrid.Redraw();
    const QString text = ShapeMessage(result);
    if (!text.isEmpty())
        FPrompts.ShowMessage(FWindow, text, QString::fromUtf8(kCaption));
    return result.Ok() && !result.Changes.empty();
}

bool TShapeTools::Transform(const TShapeTransform& transform)
{
    FSession.Document().EndGesture();
    const bool selected = FSession.HasSelection();
    const TCellSelection cells = Target();
    if (!selected && cells.Empty()) {
        FPrompts.ShowMessage(FWindow, QStringLiteral("本组没有点, 操作未执行."),
                             QString::fromUtf8(kCaption));
        return false;
    }
    TDesignDocument& document = FSession.Document();
    const TShapeResult plan =
        PlanTransform(document.Header(), document.Groups(), FSession.Group(), cells, transform);
    if (!plan.Ok() || !selected || transform.Kind == TShapeKind::ToGroup)
        return Tell(
            TransformSelection(document, FSession.Group(), cells, transform, FSession.Point()));
    // The selection goes with its block, in the same step.
    QUndoStack* history = document.UndoStack();
    history->beginMacro(TransformText(transform));
    const TShapeResult result =
        TransformSelection(document, FSession.Group(), cells, transform, FSession.Point());
    history->push(new TSelectionStep(FSession, cells, TransformedSelection(cells, transform)));
    history->endMacro();
    return Tell(result);
}

bool TShapeTools::Stamp(const TStampRequest& request)
{
    FSession.Document().EndGesture();
    return Tell(StampModule(FSession.Document(), FSession.Group(), FSession.SelectedCells(),
                            request, FSession.Point()));
}

bool TShapeTools::Fill(const TFillRequest& request)
{
    FSession.Document().EndGesture();
    const TShapeResult result = FillSelection(FSession.Document(), FSession.Group(),
                                              FSession.SelectedCells(), request, FSession.Point());
    if (result.Ok())
        FSession.SetSelection(QRect());
    return Tell(result);
}

void TShapeTools::RunMoveDialog()
{
    TFormShapeMove dialog(FWindow, FSession.Header().Width, FSession.Header().Height);
    if (FPrompts.ExecDialog(dialog) != QDialog::Accepted)
        return;
    TShapeTransform t;
    t.Kind = TShapeKind::Move;
    t.Columns = dialog.spColumns->value();
    t.Rows = dialog.spRows->value();
    if (t.Columns != 0 || t.Rows != 0)
        Transform(t);
}

void TShapeTools::RunToGroupDialog()
{
    TFormToGroup dialog(FWindow, FSession.Group());
    if (FPrompts.ExecDialog(dialog) != QDialog::Accepted)
        return;
    TShapeTransform t;
    t.Kind = TShapeKind::ToGroup;
    t.Group = dialog.Group();
    Transform(t);
}

void TShapeTools::RunStampDialog()
{
    const TCellSelection& cells = FSession.SelectedCells();
    int points = 0;
    const TGroupBlock& block = FSession.CurrentBlock();
    for (int index : cells.Cells())
        points += IsPointNumber(block.Cells[index]) ? 1 : 0;
    if (points == 0) {
        FPrompts.ShowMessage(FWindow, QStringLiteral("请先选择一个已布线的模块."),
                             QString::fromUtf8(kCaption));
        return;
    }
    const TDesignHeader& h = FSession.Header();
    TFormStamp dialog(FWindow, QStringLiteral("%1, %2 个点").arg(CellsText(cells)).arg(points),
                      cells.Bounds(), h.Width, h.Height, FSession.Group(),
                      FillFirstNumber(FSession));
    if (FPrompts.ExecDialog(dialog) != QDialog::Accepted)
        return;
    TStampRequest request;
    dialog.StampRequest(request);
    Stamp(request);
}

void TShapeTools::RunFillDialog()
{
    if (!FSession.HasSelection())
        return;
    TFormFill dialog(FWindow, CellsText(FSession.SelectedCells()), FillProposedNumber(FSession),
                     true);
    if (FPrompts.ExecDialog(dialog) != QDialog::Accepted)
        return;
    TFillRequest request;
    dialog.FillRequest(request);
    Fill(request);
}

bool TShapeTools::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == FGrid.Widget() && FSession.HasSelection() &&
        !(FArrowKeysTaken && FArrowKeysTaken())) {
        auto* key = static_cast<QKeyEvent*>(event);
        TShapeTransform t;
        t.Kind = TShapeKind::Move;
        switch (key->key()) {
        case Qt::Key_Left:
            t.Columns = -1;
            break;
        case Qt::Key_Right:
            t.Columns = 1;
            break;
        case Qt::Key_Up:
            t.Rows = -1;
            break;
        case Qt::Key_Down:
            t.Rows = 1;
            break;
        case Qt::Key_Delete:
            if (key->modifiers() & ~Qt::KeypadModifier)
                return QObject::eventFilter(watched, event);
            MenuClearSelection->trigger();
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
        if (key->modifiers() & ~Qt::KeypadModifier)
            return QObject::eventFilter(watched, event);
        Transform(t);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
