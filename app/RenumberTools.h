// The renumbering and fast-numbering tools: the cell menu (insert, delete, reverse, shift), the
// rectangle selection (the session's) and its fill, numbering by dragging, and wiring from the
// keyboard with a cell cursor. Every change goes through the session's document as one command.
// Works on the session, the grid view's interface and the prompts; the keys it handles come
// from the widgets it is told to watch.
#pragma once

#include "design/RenumberCommands.h"
#include "design/Shapes.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <memory>

class QAction;
class QMenu;
class QWidget;
class TGridViewInterface;
class TPrompts;
class TWiringSession;

// The first number a fill offers: the current point, or the one after it when it is placed.
int FillFirstNumber(const TWiringSession& session);
// What a fill of the selection proposes: the first number from FillFirstNumber on that the fill
// will take (its numbers held by no cell it leaves as it is).
int FillProposedNumber(const TWiringSession& session);

class TRenumberTools : public QObject {
    Q_OBJECT
public:
    // Adds its items to menu and listens to the grid view; window owns the dialogs and the cell
    // menu. The window parents the tools to the session, so that they go before it.
    TRenumberTools(TWiringSession& session, TGridViewInterface& grid, TPrompts& prompts,
                   QMenu* menu, QWidget* window, QObject* parent = nullptr);
    ~TRenumberTools() override;

    QAction* MenuInsertPoint = nullptr; // before the current point
    QAction* MenuDeletePoint = nullptr; // the current point
    QAction* MenuReverse = nullptr;
    QAction* MenuShift = nullptr;
    QAction* MenuFill = nullptr; // the selected rectangle
    QAction* MenuCellMenu = nullptr;
    QAction* MenuKeyboard = nullptr; // keyboard wiring on the grid

    QMenu* CellMenu = nullptr; // the menu of one cell
    QAction* CellInsert = nullptr;
    QAction* CellDelete = nullptr;
    QAction* CellReverse = nullptr;
    QAction* CellShift = nullptr;
    QAction* CellFill = nullptr;

    // Esc ends a drag or a selection in these widgets and their children; the grid view's
    // widget is watched from the start. The focus goes back to pointBox when keyboard wiring
    // ends while the grid has it.
    void WatchKeys(QWidget* widget);
    void SetPointBox(QWidget* pointBox) { FPointBox = pointBox; }

    // A release on the grid view that ends a drag, a selection or a menu press; true when it
    // did, and the release is then no click.
    bool TakeRelease(Qt::MouseButton button);
    // The design or group shown changed under the tools: a drag ends, the selection goes.
    void Reset();
    // Ends a drag at once, as its release would, and takes the release still to come (a new
    // press when it never comes). A command, a dialog, a popup, another window taking the
    // focus, an edit of the design from elsewhere or a move with no button held calls it.
    void FinishDrag();

    bool KeyboardWiring() const { return FKeyboard; }
    QPoint CursorCell() const { return FCursor; }
    bool HasSelection() const;
    QRect Selection() const; // in cells, corners inclusive
    bool Dragging() const { return FMode == TMode::Dragging; }

    // The operations on a point or range of the current group; they tell a refusal.
    void InsertBefore(int n);
    void DeleteAt(int n);
    void ReverseRange(int first, int last);
    void ShiftRange(int first, int last, int k);
    void FillSelection(const TFillRequest& request);
    void SetSelection(const QRect& cells);
    void StartKeyboardWiring();
    void StopKeyboardWiring();
    // Draws the cell cursor and the selection over the view at the present magnification.
    void UpdateFrames();
    // Shows the cell menu for the cell at (column, row) at the global position.
    void ShowCellMenu(int column, int row, const QPoint& global);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The mouse gestures. A Ctrl-drag: PendingDrag at the press, Dragging from the first cell
    // entered, then None at the release or Ended when it was ended before its release (which
    // is then no click). Selecting: a Shift-drag; PendingMenu: a Ctrl right press.
    enum class TMode { None, PendingDrag, Dragging, Ended, Selecting, PendingMenu };

    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& cell);
    void MouseMove(const QPoint& cell);
    // The drag's gesture: begin at the press, update at each move, commit or abort at the end.
    void BeginDrag(const QPoint& cell);
    void UpdateDrag(const QPoint& cell);
    void CommitDrag(bool released);
    void WatchDrag(bool on);
    int PointOfCell(int column, int row) const;
    int HighestPoint() const;
    void Tell(const TRenumberResult& result);
    void AbortDrag();
    void RunRangeDialog(bool shift, int first);
    void RunFillDialog();
    void CellMenuAt(int column, int row, const QPoint& global);
    void MoveCursor(int dc, int dr);
    void KeyClick(Qt::MouseButton button);

    TWiringSession& FSession;
    TGridViewInterface& FGrid;
    TPrompts& FPrompts;
    QWidget* FWindow;
    QWidget* FPointBox = nullptr;
    TMode FMode = TMode::None;
    QPoint FPress; // the pressed cell
    // Selecting: Shift alone selects a rectangle; with Ctrl its cells are added to the
    // selection held at the press, with Alt taken from it.
    enum class TSelect { Replace, Add, Remove } FSelect = TSelect::Replace;
    TCellSelection FSelectBase;
    bool FSelectMoved = false; // another cell was entered
    std::unique_ptr<TDocumentDrag> FDrag;
    QObject* FDragWatch = nullptr; // what ends a drag, watched on the application
    bool FKeyboard = false;
    QPoint FCursor{0, 0};
    int FMenuPoint = 0; // the point of the cell the cell menu is for; 0 for an empty cell
};
