// The renumbering and fast-numbering tools.
#include "app/RenumberTools.h"

#include "app/GridViewInterface.h"
#include "app/Prompts.h"
#include "design/DesignDocument.h"
#include "app/RenumberFrm.h"
#include "design/ShapeCommands.h"
#include "design/WiringSession.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QWidget>
#include <algorithm>

namespace {

const char* const kCaption = "重新编号";

// Watches the application while a drag runs for what must end it first: a command (a key
// shortcut), a window, dialog or popup shown, the window blocked by a dialog, hidden or no
// longer active.
class TDragWatch : public QObject {
public:
    // view: the grid's widget, in the window that is watched.
    TDragWatch(QWidget* view, std::function<void()> end, QObject* parent)
        : QObject(parent), FView(view), FEnd(std::move(end))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWidget* window = FView ? FView->window() : nullptr;
        switch (event->type()) {
        case QEvent::Shortcut:
        case QEvent::ApplicationDeactivate:
            FEnd();
            break;
        case QEvent::Show:
            if (watched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(watched);
                if (widget->isWindow() && widget != window && widget->windowType() != Qt::ToolTip)
                    FEnd();
            }
            break;
        case QEvent::WindowBlocked:
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
            if (watched == window)
                FEnd();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QWidget> FView;
    std::function<void()> FEnd;
};

} // namespace

int FillFirstNumber(const TWiringSession& session)
{
    int first = qBound(1, session.Point(), kMaxCells);
    const TDesignHeader& header = session.Header();
    const TGroupBlock& group = session.CurrentBlock();
    for (int i = 0; i < header.Width * header.Height && i < kMaxCells; ++i) {
        if (group.Cells[i] == first)
            return qMin(first + 1, kMaxCells);
    }
    return first;
}

int FillProposedNumber(const TWiringSession& session)
{
    std::vector<int> cells;
    if (session.SelectionIsRect()) {
        const QRect rect = session.Selection();
        TFillRequest request;
        request.Column0 = rect.left();
        request.Row0 = rect.top();
        request.Column1 = rect.right();
        request.Row1 = rect.bottom();
        if (!rect.isNull())
            cells = FillOrderCells(session.Header().Width, request);
    } else {
        cells = session.SelectedCells().Cells();
    }
    const TDesignHeader& header = session.Header();
    return FreeFillStart(session.CurrentBlock(), header.Width, header.Height, cells, false,
                         FillFirstNumber(session));
}

TRenumberTools::TRenumberTools(TWiringSession& session, TGridViewInterface& grid, TPrompts& prompts,
                               QMenu* menu, QWidget* window, QObject* parent)
    : QObject(parent), FSession(session), FGrid(grid), FPrompts(prompts), FWindow(window)
{
    setObjectName(QStringLiteral("RenumberTools"));
    auto add = [this](QMenu* to, const char* name, const char* caption, const QKeySequence& key,
                      auto slot) {
        QAction* action = to->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            action->setShortcut(key);
        // Every command of the tools ends a drag first.
        connect(action, &QAction::triggered, this, [this, slot] {
            FinishDrag();
            slot();
        });
        return action;
    };
    menu->addSeparator();
    MenuInsertPoint =
        add(menu, "MenuInsertPoint", "在当前点前插入", QKeySequence(Qt::CTRL | Qt::Key_I),
            [this] { InsertBefore(FSession.Point()); });
    MenuDeletePoint =
        add(menu, "MenuDeletePoint", "删除当前点", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
            [this] { DeleteAt(FSession.Point()); });
    MenuReverse = add(menu, "MenuReverse", "反转范围...", QKeySequence(Qt::CTRL | Qt::Key_R),
                      [this] { RunRangeDialog(false, FSession.Point()); });
    MenuShift = add(menu, "MenuShift", "移动范围...", QKeySequence(Qt::CTRL | Qt::Key_M),
                    [this] { RunRangeDialog(true, FSession.Point()); });
    MenuFill = add(menu, "MenuFill", "填充所选矩形...", QKeySequence(Qt::CTRL | Qt::Key_F),
                   [this] { RunFillDialog(); });
    menu->addSeparator();
    MenuCellMenu =
        add(menu, "MenuCellMenu", "单元菜单", QKeySequence(Qt::SHIFT | Qt::Key_F10), [this] {
            if (FKeyboard) {
                CellMenuAt(FCursor.x(), FCursor.y(),
                           FGrid.Widget()->mapToGlobal(FGrid.CellCorner(FCursor)));
                return;
            }
            const QPoint cell = FGrid.CellUnder(QCursor::pos());
            if (FSession.InGrid(cell))
                CellMenuAt(cell.x(), cell.y(), QCursor::pos());
        });
    MenuKeyboard = add(menu, "MenuKeyboard", "键盘布线", QKeySequence(Qt::Key_F2), [this] {
        if (FKeyboard)
            StopKeyboardWiring();
        else
            StartKeyboardWiring();
    });
    MenuKeyboard->setCheckable(true);

    CellMenu = new QMenu(FWindow);
    CellMenu->setObjectName(QStringLiteral("CellMenu"));
    CellInsert =
        add(CellMenu, "CellInsert", "在此点前插入", {}, [this] { InsertBefore(FMenuPoint); });
    CellDelete = add(CellMenu, "CellDelete", "删除此点", {}, [this] { DeleteAt(FMenuPoint); });
    CellMenu->addSeparator();
    CellReverse = add(CellMenu, "CellReverse", "反转范围...", {}, [this] {
        RunRangeDialog(false, FMenuPoint > 0 ? FMenuPoint : FSession.Point());
    });
    CellShift = add(CellMenu, "CellShift", "移动范围...", {}, [this] {
        RunRangeDialog(true, FMenuPoint > 0 ? FMenuPoint : FSession.Point());
    });
    CellFill = add(CellMenu, "CellFill", "填充所选矩形...", {}, [this] { RunFillDialog(); });

    MenuFill->setEnabled(HasSelection());
    connect(&grid, &TGridViewInterface::CellPressed, this, &TRenumberTools::MouseDown);
    connect(&grid, &TGridViewInterface::PointerMoved, this, &TRenumberTools::MouseMove);
    connect(&session.Document(), &TDesignDocument::DesignReset, this, &TRenumberTools::Reset);
    connect(&session, &TWiringSession::GroupChanged, this, &TRenumberTools::FinishDrag);
    FDragWatch = new TDragWatch(
        grid.Widget(), [this] { FinishDrag(); }, this);
    connect(&session, &TWiringSession::SelectionChanged, this, [this] {
        MenuFill->setEnabled(HasSelection());
        UpdateFrames();
    });
    WatchKeys(grid.Widget());
}

TRenumberTools::~TRenumberTools() = default;

// Covers the widget and the children it has at this moment; children added later need another
// call. Repeating the call is harmless, as Qt keeps one entry per filter object.
void TRenumberTools::WatchKeys(QWidget* widget)
{
    if (!widget)
        return;
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

// ---- cells ---------------------------------------------------------------------------------

bool TRenumberTools::HasSelection() const
{
    return FSession.HasSelection();
}

QRect TRenumberTools::Selection() const
{
    return FSession.Selection();
}

// Gives 0 for a cell outside the grid, an empty cell and a value outside 1 to kMaxCells, so
// callers need only test for > 0.
int TRenumberTools::PointOfCell(int column, int row) const
{
    const int cell = FSession.Document().CellIndex(column, row);
    const int v = cell < 0 ? 0 : FSession.Document().CellValue(FSession.Group(), cell);
    return v >= 1 && v <= kMaxCells ? v : 0;
}

int TRenumberTools::HighestPoint() const
{
    const TDesignHeader& header = FSession.Header();
    const TGroupBlock& group = FSession.CurrentBlock();
    int highest = 0;
    // Both limits count: the grid's area and the kMaxCells bound. Values above kMaxCells are not
    // points and are skipped; a group without points gives 0.
    for (int i = 0; i < header.Width * header.Height && i < kMaxCells; ++i) {
        if (group.Cells[i] <= kMaxCells)
            highest = std::max<int>(highest, group.Cells[i]);
    }
    return highest;
}

// ---- operations ----------------------------------------------------------------------------

void TRenumberTools::Tell(const TRenumberResult& result)
{
    // The grid is redrawn first, so that the modal message appears over the state it speaks of. An
    // empty text means there is nothing to tell.
    FGrid.Redraw();
    const QString text = RenumberMessage(result);
    if (!text.isEmpty())
        FPrompts.ShowMessage(FWindow, text, QString::fromUtf8(kCaption));
}

void TRenumberTools::InsertBefore(int n)
{
    FinishDrag();
    Tell(InsertPointBefore(FSession.Document(), FSession.Group(), n, FSession.Point()));
}

void TRenumberTools::DeleteAt(int n)
{
    FinishDrag();
    Tell(DeletePoint(FSession.Document(), FSession.Group(), n, FSession.Point()));
}

void TRenumberTools::ReverseRange(int first, int last)
{
    FinishDrag();
    Tell(ReversePoints(FSession.Document(), FSession.Group(), first, last, FSession.Point()));
}

void TRenumberTools::ShiftRange(int first, int last, int k)
{
    FinishDrag();
    Tell(ShiftPoints(FSession.Document(), FSession.Group(), first, last, k, FSession.Point()));
}

void TRenumberTools::FillSelection(const TFillRequest& request)
{
    FinishDrag();
    if (!FSession.SelectionIsRect()) {
        // Selected cells of another shape: the same fill over them, holes left out.
        const TShapeResult result =
            ::FillSelection(FSession.Document(), FSession.Group(), FSession.SelectedCells(),
                            request, FSession.Point());
        if (result.Ok())
            SetSelection(QRect());
        FGrid.Redraw();
        const QString text = ShapeMessage(result);
        if (!text.isEmpty())
            FPrompts.ShowMessage(FWindow, text, QString::fromUtf8(kCaption));
        return;
    }
    const QRect selection = Selection();
    TFillRequest fill = request;
    fill.Column0 = selection.left();
    fill.Row0 = selection.top();
    fill.Column1 = selection.right();
    fill.Row1 = selection.bottom();
    const TRenumberResult result =
        FillRectangle(FSession.Document(), FSession.Group(), fill, FSession.Point());
    if (result.Ok())
        SetSelection(QRect());
    Tell(result);
}

void TRenumberTools::RunRangeDialog(bool shift, int first)
{
    FinishDrag();
    const int highest = HighestPoint();
    TFormRange dialog(FWindow, shift ? TFormRange::Shift : TFormRange::Reverse, first,
                      highest > first ? highest : first + 1);
    if (FPrompts.ExecDialog(dialog) != QDialog::Accepted)
        return;
    if (shift)
        ShiftRange(dialog.spFirst->value(), dialog.spLast->value(), dialog.spShift->value());
    else
        ReverseRange(dialog.spFirst->value(), dialog.spLast->value());
}

void TRenumberTools::RunFillDialog()
{
    FinishDrag();
    if (!HasSelection()) {
        FPrompts.ShowMessage(FWindow, QStringLiteral("请先按住 Shift 在网格上拖出一个矩形."),
                             QString::fromUtf8(kCaption));
        return;
    }
    const QRect selection = Selection();
    const QString text =
        QStringLiteral("(%1,%2) - (%3,%4), %5 个单元")
            .arg(selection.left())
            .arg(selection.top())
            .arg(selection.right())
            .arg(selection.bottom())
            .arg(FSession.SelectionIsRect() ? selection.width() * selection.height()
                                            : FSession.SelectedCells().Count());
    // The fill goes on from the current point, or after it when it is placed already (the last
    // point given), at the first number it can take from there.
    const int first = FillProposedNumber(FSession);
    TFormFill dialog(FWindow, text, first, !FSession.SelectionIsRect());
    if (FPrompts.ExecDialog(dialog) != QDialog::Accepted)
        return;
    TFillRequest request;
    dialog.FillRequest(request);
    FillSelection(request);
}

void TRenumberTools::CellMenuAt(int column, int row, const QPoint& global)
{
    ShowCellMenu(column, row, global);
}

void TRenumberTools::ShowCellMenu(int column, int row, const QPoint& global)
{
    FinishDrag();
    FMenuPoint = PointOfCell(column, row);
    CellInsert->setEnabled(FMenuPoint > 0);
    CellDelete->setEnabled(FMenuPoint > 0);
    CellInsert->setText(FMenuPoint > 0 ? QStringLiteral("在点 %1 前插入").arg(FMenuPoint)
                                       : QStringLiteral("在此点前插入"));
    CellDelete->setText(FMenuPoint > 0 ? QStringLiteral("删除点 %1").arg(FMenuPoint)
                                       : QStringLiteral("删除此点"));
    CellFill->setEnabled(HasSelection());
    CellMenu->popup(global);
}

// ---- selection and frames ------------------------------------------------------------------

void TRenumberTools::SetSelection(const QRect& cells)
{
    FSession.SetSelection(cells);
}

void TRenumberTools::UpdateFrames()
{
    // An empty rectangle stands for no cell cursor, so leaving keyboard wiring needs just this
    // call to take the frame away.
    FGrid.SetFrames(FKeyboard ? QRect(FCursor, QSize(1, 1)) : QRect(), Selection());
}

void TRenumberTools::Reset()
{
    if (FMode == TMode::PendingDrag || FMode == TMode::Dragging)
        FinishDrag();
    else if (FMode != TMode::Ended)
        FMode = TMode::None;
    const int columns = FSession.Header().Width, rows = FSession.Header().Height;
    FCursor = QPoint(qBound(0, FCursor.x(), qMax(0, columns - 1)),
                     qBound(0, FCursor.y(), qMax(0, rows - 1)));
    SetSelection(QRect());
}

// ---- mouse ---------------------------------------------------------------------------------

void TRenumberTools::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                               const QPoint& cell)
{
    // A press after a drag that ended before its release, with the left button up: the release
    // never came.
    if (FMode == TMode::Ended &&
        (button == Qt::LeftButton || !(QGuiApplication::mouseButtons() & Qt::LeftButton)))
        FMode = TMode::None;
    if (FMode != TMode::None || !FSession.InGrid(cell))
        return;
    FPress = cell;
    if (button == Qt::LeftButton && (modifiers & Qt::ShiftModifier)) {
        FMode = TMode::Selecting;
        FSelect = (modifiers & Qt::AltModifier)       ? TSelect::Remove
                  : (modifiers & Qt::ControlModifier) ? TSelect::Add
                                                      : TSelect::Replace;
        FSelectBase = FSession.SelectedCells();
        FSelectMoved = false;
        WatchDrag(true);
    } else if (button == Qt::LeftButton && (modifiers & Qt::ControlModifier))
        BeginDrag(cell);
    else if (button == Qt::RightButton && (modifiers & Qt::ControlModifier))
        FMode = TMode::PendingMenu;
}

void TRenumberTools::MouseMove(const QPoint& cell)
{
    const int column = cell.x(), row = cell.y();
    switch (FMode) {
    case TMode::PendingDrag:
    case TMode::Dragging:
        // No button held: the release went elsewhere (a dialog, another window).
        if (FGrid.MoveWithoutButtons())
            FinishDrag();
        else
            UpdateDrag(cell);
        return;
    case TMode::Selecting: {
        // As a drag's: the release went elsewhere; the selection stays as it is.
        if (FGrid.MoveWithoutButtons()) {
            FinishDrag();
            return;
        }
        const QPoint end(qBound(0, column, FSession.Header().Width - 1),
                         qBound(0, row, FSession.Header().Height - 1));
        FSelectMoved = FSelectMoved || end != FPress;
        if (FSelect == TSelect::Replace) {
            if (end != FPress || HasSelection())
                SetSelection(QRect(FPress, end));
        } else if (FSelectMoved) {
            TCellSelection cells = FSelectBase;
            if (FSelect == TSelect::Add)
                cells.AddRect(FPress.x(), FPress.y(), end.x(), end.y());
            else
                cells.RemoveRect(FPress.x(), FPress.y(), end.x(), end.y());
            FSession.SetSelectedCells(cells);
        }
        return;
    }
    default:
        return;
    }
}

void TRenumberTools::BeginDrag(const QPoint& cell)
{
    FPress = cell;
    FMode = TMode::PendingDrag;
    WatchDrag(true);
}

void TRenumberTools::UpdateDrag(const QPoint& cell)
{
    // Only cells in sight are numbered: a cell of the grid beyond them counts as the nearest
    // one in sight, from which the line goes on as the view follows the pointer. Outside the
    // grid nothing is numbered.
    const QRect sight = FGrid.CellsInSight();
    QPoint target = cell;
    if (FSession.InGrid(cell) && !sight.isEmpty())
        target = QPoint(qBound(sight.left(), cell.x(), sight.right()),
                        qBound(sight.top(), cell.y(), sight.bottom()));
    if (FMode == TMode::PendingDrag) {
        if (target == FPress)
            return;
        FMode = TMode::Dragging;
        FDrag = std::make_unique<TDocumentDrag>(FSession.Document(), FSession.Group(),
                                                FSession.Point());
        FDrag->OnInterrupted([this] { FinishDrag(); });
        FDrag->Press(FPress.x(), FPress.y());
    }
    FDrag->SetBounds(sight);
    FDrag->MoveTo(target.x(), target.y());
    FGrid.Redraw();
}

void TRenumberTools::CommitDrag(bool released)
{
    std::unique_ptr<TDocumentDrag> drag = std::move(FDrag);
    FMode = released ? TMode::None : TMode::Ended;
    WatchDrag(false);
    if (!drag)
        return;
    drag->Commit();
    const int last = drag->LastPoint();
    const bool limit = drag->ReachedLimit();
    drag.reset();
    FGrid.Redraw();
    if (last > 0) {
        FSession.SetPoint(last);
        FSession.Indication.Advanced(); // the next tick lights it
    }
    if (limit && released)
        FPrompts.ShowMessage(FWindow, QStringLiteral("编号已到 2048, 其后经过的格子未编号."),
                             QString::fromUtf8(kCaption));
}

void TRenumberTools::FinishDrag()
{
    if (FMode == TMode::PendingDrag || FMode == TMode::Dragging) {
        CommitDrag(false);
    } else if (FMode == TMode::Selecting) {
        // A selection ended before its release keeps the cells it has.
        FMode = TMode::Ended;
        WatchDrag(false);
    }
}

void TRenumberTools::WatchDrag(bool on)
{
    FGrid.SetFollowPointer(on);
    if (on)
        qApp->installEventFilter(FDragWatch);
    else
        qApp->removeEventFilter(FDragWatch);
}

bool TRenumberTools::TakeRelease(Qt::MouseButton button)
{
    switch (FMode) {
    case TMode::None:
        return false;
    case TMode::PendingDrag:
        if (button != Qt::LeftButton)
            return true;
        FMode = TMode::None; // no cell entered: a click
        WatchDrag(false);
        return false;
    case TMode::PendingMenu:
        if (button == Qt::RightButton) {
            FMode = TMode::None;
            ShowCellMenu(FPress.x(), FPress.y(), QCursor::pos());
        }
        return true;
    case TMode::Dragging:
        if (button == Qt::LeftButton)
            CommitDrag(true);
        return true;
    case TMode::Ended:
        if (button == Qt::LeftButton)
            FMode = TMode::None;
        return true;
    case TMode::Selecting:
        if (button != Qt::LeftButton)
            return true;
        FMode = TMode::None;
        WatchDrag(false);
        // Shift with a click on one cell is a click.
        return FSelect == TSelect::Replace ? HasSelection() : FSelectMoved;
    }
    return false;
}

void TRenumberTools::AbortDrag()
{
    FMode = TMode::Ended;
    WatchDrag(false);
    FDrag->Abort();
    FDrag.reset();
    FGrid.Redraw();
}

// ---- keyboard ------------------------------------------------------------------------------

void TRenumberTools::StartKeyboardWiring()
{
    FinishDrag();
    FKeyboard = true;
    MenuKeyboard->setChecked(true);
    // The cursor starts on the cell holding the current point, where there is one, else on the
    // cell under the pointer.
    const TDesignHeader& header = FSession.Header();
    const int current = FSession.Point();
    const TGroupBlock& group = FSession.CurrentBlock();
    bool placed = false;
    for (int i = 0; i < header.Width * header.Height && i < kMaxCells; ++i) {
        if (current > 0 && group.Cells[i] == current) {
            FCursor = QPoint(i % header.Width, i / header.Width);
            placed = true;
            break;
        }
    }
    const QPoint pointer = FGrid.Widget()->mapFromGlobal(QCursor::pos());
    const QPoint under = FGrid.CellUnder(QCursor::pos());
    if (!placed && FGrid.Widget()->rect().contains(pointer) && FSession.InGrid(under))
        FCursor = under;
    FCursor = QPoint(qBound(0, FCursor.x(), qMax(0, header.Width - 1)),
                     qBound(0, FCursor.y(), qMax(0, header.Height - 1)));
    FGrid.Widget()->setFocus(Qt::ShortcutFocusReason);
    MoveCursor(0, 0);
}

void TRenumberTools::StopKeyboardWiring()
{
    if (!FKeyboard)
        return;
    // Cleared before the focus moves: setFocus sends a FocusOut through eventFilter, which then
    // finds keyboard wiring ended already and does nothing more.
    FKeyboard = false;
    MenuKeyboard->setChecked(false);
    UpdateFrames();
    if (FGrid.Widget()->hasFocus() && FPointBox)
        FPointBox->setFocus(Qt::OtherFocusReason);
}

void TRenumberTools::MoveCursor(int dc, int dr)
{
    const TDesignHeader& header = FSession.Header();
    // The cursor stops at the edges and does not wrap to the next row or column.
    FCursor = QPoint(qBound(0, FCursor.x() + dc, qMax(0, header.Width - 1)),
                     qBound(0, FCursor.y() + dr, qMax(0, header.Height - 1)));
    UpdateFrames();
    FGrid.EnsureVisible(FCursor);
    // The status bar shows the cell as for the pointer over it.
    FGrid.PointAt(FCursor);
}

void TRenumberTools::KeyClick(Qt::MouseButton button)
{
    // The keys use the grid's click entry with the cursor cell instead of changing cells here.
    FGrid.ClickAt(button, FCursor);
}

bool TRenumberTools::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* view = FGrid.Widget();
        if (key->key() == Qt::Key_Escape) {
            // Esc takes back a drag, then drops a selection, before anything else sees it.
            if (FMode == TMode::Dragging) {
                AbortDrag();
                return true;
            }
            if (FMode == TMode::Selecting ||
                (HasSelection() && FMode == TMode::None && !(FKeyboard && watched == view))) {
                const bool adding = FMode == TMode::Selecting && FSelect != TSelect::Replace;
                if (FMode == TMode::Selecting) {
                    FMode = TMode::Ended;
                    WatchDrag(false);
                }
                // An addition or removal under way is taken back; otherwise the selection goes.
                if (adding)
                    FSession.SetSelectedCells(FSelectBase);
                else
                    SetSelection(QRect());
                return true;
            }
        }
        if (watched == view && FKeyboard) {
            switch (key->key()) {
            case Qt::Key_Left:
                MoveCursor(-1, 0);
                return true;
            case Qt::Key_Right:
                MoveCursor(1, 0);
                return true;
            case Qt::Key_Up:
                MoveCursor(0, -1);
                return true;
            case Qt::Key_Down:
                MoveCursor(0, 1);
                return true;
            case Qt::Key_Space:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (FMode != TMode::PendingDrag && FMode != TMode::Dragging)
                    KeyClick(Qt::LeftButton);
                return true;
            case Qt::Key_Delete:
                if (FMode != TMode::PendingDrag && FMode != TMode::Dragging)
                    KeyClick(Qt::RightButton);
                return true;
            case Qt::Key_Plus:
            case Qt::Key_Equal:
                FSession.SetPoint(FSession.Point() + 1);
                return true;
            case Qt::Key_Minus:
                FSession.SetPoint(FSession.Point() - 1);
                return true;
            case Qt::Key_Escape:
                StopKeyboardWiring();
                return true;
            default:
                break;
            }
        }
    } else if (event->type() == QEvent::FocusOut && watched == FGrid.Widget() && FKeyboard) {
        // Focus that moves elsewhere in the window ends keyboard wiring; a menu or a message
        // box only borrows it.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            FKeyboard = false;
            MenuKeyboard->setChecked(false);
            UpdateFrames();
        }
    }
    return QObject::eventFilter(watched, event);
}
