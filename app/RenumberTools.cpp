// The main window's renumbering and fast-numbering tools.
#include "app/RenumberTools.h"

#include "app/ImageView.h"
#include "app/MainFrm.h"
#include "app/SpinEdit.h"
#include "design/DesignDocument.h"
#include "design/RenumberFrm.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QSpinBox>

namespace {

const char* const kCaption = "重新编号";

} // namespace

TRenumberTools::TRenumberTools(TFormMain& form, QMenu* menu) : QObject(&form), FForm(form)
{
    setObjectName(QStringLiteral("RenumberTools"));
    auto add = [this](QMenu* to, const char* name, const char* caption, const QKeySequence& key,
                      auto slot) {
        QAction* action = to->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    menu->addSeparator();
    MenuInsertPoint =
        add(menu, "MenuInsertPoint", "在当前点前插入", QKeySequence(Qt::CTRL | Qt::Key_I),
            [this] { InsertBefore(FForm.spWrkIndex->Value()); });
    MenuDeletePoint =
        add(menu, "MenuDeletePoint", "删除当前点", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
            [this] { DeleteAt(FForm.spWrkIndex->Value()); });
    MenuReverse = add(menu, "MenuReverse", "反转范围...", QKeySequence(Qt::CTRL | Qt::Key_R),
                      [this] { RunRangeDialog(false, FForm.spWrkIndex->Value()); });
    MenuShift = add(menu, "MenuShift", "移动范围...", QKeySequence(Qt::CTRL | Qt::Key_M),
                    [this] { RunRangeDialog(true, FForm.spWrkIndex->Value()); });
    MenuFill = add(menu, "MenuFill", "填充所选矩形...", QKeySequence(Qt::CTRL | Qt::Key_F),
                   [this] { RunFillDialog(); });
    menu->addSeparator();
    MenuCellMenu =
        add(menu, "MenuCellMenu", "单元菜单", QKeySequence(Qt::SHIFT | Qt::Key_F10), [this] {
            if (FKeyboard) {
                const int s = FForm.FStep;
                const QPoint at((FCursor.x() + 1) * s, (FCursor.y() + 1) * s);
                CellMenuAt(FCursor.x(), FCursor.y(), FForm.Demo->mapToGlobal(at));
                return;
            }
            const QPoint at = FForm.Demo->mapFromGlobal(QCursor::pos());
            int column, row;
            if (CellAt(at.x(), at.y(), column, row))
                CellMenuAt(column, row, QCursor::pos());
        });
    MenuKeyboard = add(menu, "MenuKeyboard", "键盘布线", QKeySequence(Qt::Key_F2), [this] {
        if (FKeyboard)
            StopKeyboardWiring();
        else
            StartKeyboardWiring();
    });
    MenuKeyboard->setCheckable(true);

    CellMenu = new QMenu(&FForm);
    CellMenu->setObjectName(QStringLiteral("CellMenu"));
    CellInsert =
        add(CellMenu, "CellInsert", "在此点前插入", {}, [this] { InsertBefore(FMenuPoint); });
    CellDelete = add(CellMenu, "CellDelete", "删除此点", {}, [this] { DeleteAt(FMenuPoint); });
    CellMenu->addSeparator();
    CellReverse = add(CellMenu, "CellReverse", "反转范围...", {}, [this] {
        RunRangeDialog(false, FMenuPoint > 0 ? FMenuPoint : FForm.spWrkIndex->Value());
    });
    CellShift = add(CellMenu, "CellShift", "移动范围...", {}, [this] {
        RunRangeDialog(true, FMenuPoint > 0 ? FMenuPoint : FForm.spWrkIndex->Value());
    });
    CellFill = add(CellMenu, "CellFill", "填充所选矩形...", {}, [this] { RunFillDialog(); });

    MenuFill->setEnabled(false);
    connect(FForm.Demo, &TImageView::MouseDown, this, &TRenumberTools::MouseDown);
    connect(FForm.Demo, &TImageView::MouseMove, this, &TRenumberTools::MouseMove);
    connect(FForm.Document(), &TDesignDocument::DesignReset, this, &TRenumberTools::Reset);
    qApp->installEventFilter(this);
}

TRenumberTools::~TRenumberTools()
{
    qApp->removeEventFilter(this);
}

// ---- cells ---------------------------------------------------------------------------------

int TRenumberTools::Floor(int v) const
{
    const int s = FForm.FStep > 0 ? FForm.FStep : 1;
    return v >= 0 ? v / s : -((-v + s - 1) / s);
}

bool TRenumberTools::CellAt(int x, int y, int& column, int& row) const
{
    column = Floor(x);
    row = Floor(y);
    return FForm.Document()->CellIndex(column, row) >= 0;
}

int TRenumberTools::PointOfCell(int column, int row) const
{
    const int cell = FForm.Document()->CellIndex(column, row);
    const int v = cell < 0 ? 0 : FForm.Document()->CellValue(FForm.CurrentGroup(), cell);
    return v >= 1 && v <= kMaxCells ? v : 0;
}

int TRenumberTools::HighestPoint() const
{
    const TDesignHeader& header = FForm.Header();
    const TGroupBlock& group = FForm.CurrentBlock();
    int highest = 0;
    for (int i = 0; i < header.Width * header.Height && i < kMaxCells; ++i) {
        if (group.Cells[i] <= kMaxCells)
            highest = std::max<int>(highest, group.Cells[i]);
    }
    return highest;
}

// ---- operations ----------------------------------------------------------------------------

void TRenumberTools::Tell(const TRenumberResult& result)
{
    FForm.DrawDesign(false);
    const QString text = RenumberMessage(result);
    if (!text.isEmpty())
        FForm.Prompts().ShowMessage(&FForm, text, QString::fromUtf8(kCaption));
}

void TRenumberTools::InsertBefore(int n)
{
    Tell(InsertPointBefore(*FForm.Document(), FForm.CurrentGroup(), n, FForm.spWrkIndex->Value()));
}

void TRenumberTools::DeleteAt(int n)
{
    Tell(DeletePoint(*FForm.Document(), FForm.CurrentGroup(), n, FForm.spWrkIndex->Value()));
}

void TRenumberTools::ReverseRange(int first, int last)
{
    Tell(ReversePoints(*FForm.Document(), FForm.CurrentGroup(), first, last,
                       FForm.spWrkIndex->Value()));
}

void TRenumberTools::ShiftRange(int first, int last, int k)
{
    Tell(ShiftPoints(*FForm.Document(), FForm.CurrentGroup(), first, last, k,
                     FForm.spWrkIndex->Value()));
}

void TRenumberTools::FillSelection(const TFillRequest& request)
{
    TFillRequest fill = request;
    fill.Column0 = FSelection.left();
    fill.Row0 = FSelection.top();
    fill.Column1 = FSelection.right();
    fill.Row1 = FSelection.bottom();
    const TRenumberResult result =
        FillRectangle(*FForm.Document(), FForm.CurrentGroup(), fill, FForm.spWrkIndex->Value());
    if (result.Ok())
        SetSelection(QRect());
    Tell(result);
}

void TRenumberTools::RunRangeDialog(bool shift, int first)
{
    const int highest = HighestPoint();
    TFormRange dialog(&FForm, shift ? TFormRange::Shift : TFormRange::Reverse, first,
                      highest > first ? highest : first + 1);
    if (FForm.Prompts().ExecDialog(dialog) != QDialog::Accepted)
        return;
    if (shift)
        ShiftRange(dialog.spFirst->value(), dialog.spLast->value(), dialog.spShift->value());
    else
        ReverseRange(dialog.spFirst->value(), dialog.spLast->value());
}

void TRenumberTools::RunFillDialog()
{
    if (!FHasSelection) {
        FForm.Prompts().ShowMessage(&FForm, QStringLiteral("请先按住 Shift 在网格上拖出一个矩形."),
                                    QString::fromUtf8(kCaption));
        return;
    }
    const QString text = QStringLiteral("(%1,%2) - (%3,%4), %5 个单元")
                             .arg(FSelection.left())
                             .arg(FSelection.top())
                             .arg(FSelection.right())
                             .arg(FSelection.bottom())
                             .arg(FSelection.width() * FSelection.height());
    // The fill goes on from the current point, or after it when it is placed already (the last
    // point given).
    int first = qBound(1, FForm.spWrkIndex->Value(), kMaxCells);
    const TDesignHeader& header = FForm.Header();
    const TGroupBlock& group = FForm.CurrentBlock();
    for (int i = 0; i < header.Width * header.Height && i < kMaxCells; ++i) {
        if (group.Cells[i] == first) {
            first = qMin(first + 1, kMaxCells);
            break;
        }
    }
    TFormFill dialog(&FForm, text, first);
    if (FForm.Prompts().ExecDialog(dialog) != QDialog::Accepted)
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
    FMenuPoint = PointOfCell(column, row);
    CellInsert->setEnabled(FMenuPoint > 0);
    CellDelete->setEnabled(FMenuPoint > 0);
    CellInsert->setText(FMenuPoint > 0 ? QStringLiteral("在点 %1 前插入").arg(FMenuPoint)
                                       : QStringLiteral("在此点前插入"));
    CellDelete->setText(FMenuPoint > 0 ? QStringLiteral("删除点 %1").arg(FMenuPoint)
                                       : QStringLiteral("删除此点"));
    CellFill->setEnabled(FHasSelection);
    CellMenu->popup(global);
}

// ---- selection and frames ------------------------------------------------------------------

void TRenumberTools::SetSelection(const QRect& cells)
{
    FHasSelection = !cells.isNull();
    FSelection = FHasSelection ? cells.normalized() : QRect();
    MenuFill->setEnabled(FHasSelection);
    UpdateFrames();
}

void TRenumberTools::UpdateFrames()
{
    const int s = FForm.FStep;
    const QRect cursor =
        FKeyboard ? QRect(FCursor.x() * s, FCursor.y() * s, s + 1, s + 1) : QRect();
    const QRect selection = FHasSelection
                                ? QRect(FSelection.left() * s, FSelection.top() * s,
                                        FSelection.width() * s + 1, FSelection.height() * s + 1)
                                : QRect();
    FForm.Demo->SetFrames(cursor, selection);
}

void TRenumberTools::Reset()
{
    if (FDrag) {
        FDrag->Commit();
        FDrag.reset();
    }
    FMode = TMode::None;
    const int columns = FForm.Header().Width, rows = FForm.Header().Height;
    FCursor = QPoint(qBound(0, FCursor.x(), qMax(0, columns - 1)),
                     qBound(0, FCursor.y(), qMax(0, rows - 1)));
    SetSelection(QRect());
}

// ---- mouse ---------------------------------------------------------------------------------

void TRenumberTools::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x,
                               int y)
{
    int column, row;
    if (FMode != TMode::None || !CellAt(x, y, column, row))
        return;
    FPress = QPoint(column, row);
    if (button == Qt::LeftButton && (modifiers & Qt::ControlModifier))
        FMode = TMode::PendingDrag;
    else if (button == Qt::LeftButton && (modifiers & Qt::ShiftModifier))
        FMode = TMode::Selecting;
    else if (button == Qt::RightButton && (modifiers & Qt::ControlModifier))
        FMode = TMode::PendingMenu;
}

void TRenumberTools::MouseMove(int x, int y)
{
    const int column = Floor(x), row = Floor(y);
    switch (FMode) {
    case TMode::PendingDrag:
        if (QPoint(column, row) == FPress)
            return;
        FMode = TMode::Dragging;
        FDrag = std::make_unique<TDocumentDrag>(*FForm.Document(), FForm.CurrentGroup(),
                                                FForm.spWrkIndex->Value());
        FDrag->Press(FPress.x(), FPress.y());
        FDrag->MoveTo(column, row);
        FForm.DrawDesign(false);
        return;
    case TMode::Dragging:
        FDrag->MoveTo(column, row);
        FForm.DrawDesign(false);
        return;
    case TMode::Selecting: {
        const QPoint end(qBound(0, column, FForm.Header().Width - 1),
                         qBound(0, row, FForm.Header().Height - 1));
        if (end != FPress || FHasSelection)
            SetSelection(QRect(FPress, end).normalized());
        return;
    }
    default:
        return;
    }
}

bool TRenumberTools::TakeRelease(Qt::MouseButton button, int, int)
{
    switch (FMode) {
    case TMode::None:
        return false;
    case TMode::PendingDrag:
    case TMode::PendingMenu:
        if (button == Qt::LeftButton && FMode == TMode::PendingDrag) {
            FMode = TMode::None;
            return false; // no cell entered: a click
        }
        if (button == Qt::RightButton && FMode == TMode::PendingMenu) {
            FMode = TMode::None;
            ShowCellMenu(FPress.x(), FPress.y(), QCursor::pos());
        }
        return true;
    case TMode::Dragging: {
        if (button != Qt::LeftButton)
            return true;
        FMode = TMode::None;
        FDrag->Commit();
        const int last = FDrag->LastPoint();
        const bool limit = FDrag->ReachedLimit();
        FDrag.reset();
        FForm.DrawDesign(false);
        if (last > 0) {
            FForm.spWrkIndex->SetValue(last);
            FForm.FIndication.Advanced(); // the next tick lights it
        }
        if (limit)
            FForm.Prompts().ShowMessage(&FForm,
                                        QStringLiteral("编号已到 2048, 其后经过的格子未编号."),
                                        QString::fromUtf8(kCaption));
        return true;
    }
    case TMode::Aborted:
        if (button == Qt::LeftButton)
            FMode = TMode::None;
        return true;
    case TMode::Selecting:
        if (button != Qt::LeftButton)
            return true;
        FMode = TMode::None;
        // Shift with a click on one cell is a click.
        return FHasSelection;
    }
    return false;
}

void TRenumberTools::AbortDrag()
{
    FMode = TMode::Aborted;
    FDrag->Abort();
    FDrag.reset();
    FForm.DrawDesign(false);
}

// ---- keyboard ------------------------------------------------------------------------------

void TRenumberTools::StartKeyboardWiring()
{
    FKeyboard = true;
    MenuKeyboard->setChecked(true);
    // The cursor starts on the cell holding the current point, where there is one, else on the
    // cell under the pointer.
    const TDesignHeader& header = FForm.Header();
    const int current = FForm.spWrkIndex->Value();
    const TGroupBlock& group = FForm.CurrentBlock();
    bool placed = false;
    for (int i = 0; i < header.Width * header.Height && i < kMaxCells; ++i) {
        if (current > 0 && group.Cells[i] == current) {
            FCursor = QPoint(i % header.Width, i / header.Width);
            placed = true;
            break;
        }
    }
    const QPoint pointer = FForm.Demo->mapFromGlobal(QCursor::pos());
    int column, row;
    if (!placed && FForm.Demo->rect().contains(pointer) &&
        CellAt(pointer.x(), pointer.y(), column, row))
        FCursor = QPoint(column, row);
    FCursor = QPoint(qBound(0, FCursor.x(), qMax(0, header.Width - 1)),
                     qBound(0, FCursor.y(), qMax(0, header.Height - 1)));
    FForm.Demo->setFocus(Qt::ShortcutFocusReason);
    MoveCursor(0, 0);
}

void TRenumberTools::StopKeyboardWiring()
{
    if (!FKeyboard)
        return;
    FKeyboard = false;
    MenuKeyboard->setChecked(false);
    UpdateFrames();
    if (FForm.Demo->hasFocus())
        FForm.spWrkIndex->setFocus(Qt::OtherFocusReason);
}

void TRenumberTools::MoveCursor(int dc, int dr)
{
    const TDesignHeader& header = FForm.Header();
    FCursor = QPoint(qBound(0, FCursor.x() + dc, qMax(0, header.Width - 1)),
                     qBound(0, FCursor.y() + dr, qMax(0, header.Height - 1)));
    UpdateFrames();
    const int s = FForm.FStep;
    FForm.ScrollBox->ensureVisible(FForm.Demo->x() + FCursor.x() * s + s / 2,
                                   FForm.Demo->y() + FCursor.y() * s + s / 2, s, s);
    // The status bar shows the cell as for the pointer over it.
    FForm.DemoMouseMove(FCursor.x() * s + s / 2, FCursor.y() * s + s / 2);
}

void TRenumberTools::KeyClick(Qt::MouseButton button)
{
    const int s = FForm.FStep;
    FForm.DemoMouseUp(button, FCursor.x() * s + s / 2, FCursor.y() * s + s / 2);
}

bool TRenumberTools::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool inWindow = widget && widget->window() == &FForm;
        if (inWindow && key->key() == Qt::Key_Escape) {
            // Esc takes back a drag, then drops a selection, before anything else sees it.
            if (FMode == TMode::Dragging) {
                AbortDrag();
                return true;
            }
            if (FMode == TMode::Selecting ||
                (FHasSelection && FMode == TMode::None && !(FKeyboard && watched == FForm.Demo))) {
                if (FMode == TMode::Selecting)
                    FMode = TMode::Aborted;
                SetSelection(QRect());
                return true;
            }
        }
        if (watched == FForm.Demo && FKeyboard) {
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
                KeyClick(Qt::LeftButton);
                return true;
            case Qt::Key_Delete:
                KeyClick(Qt::RightButton);
                return true;
            case Qt::Key_Plus:
            case Qt::Key_Equal:
                FForm.spWrkIndex->SetValue(FForm.spWrkIndex->Value() + 1);
                return true;
            case Qt::Key_Minus:
                FForm.spWrkIndex->SetValue(FForm.spWrkIndex->Value() - 1);
                return true;
            case Qt::Key_Escape:
                StopKeyboardWiring();
                return true;
            default:
                break;
            }
        }
    } else if (event->type() == QEvent::FocusOut && watched == FForm.Demo && FKeyboard) {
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
