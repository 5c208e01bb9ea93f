// The main window's renumbering and fast-numbering tools: the cell menu (insert, delete,
// reverse, shift), the rectangle selection and its fill, numbering by dragging, and wiring from
// the keyboard with a cell cursor. Every change goes through the document as one command.
#pragma once

#include "design/RenumberCommands.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <memory>

class QAction;
class QMenu;
class TFormMain;

class TRenumberTools : public QObject {
    Q_OBJECT
public:
    // Adds its items to menu (the window's edit menu) and listens to the grid view.
    TRenumberTools(TFormMain& form, QMenu* menu);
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

    // A release on the grid view that ends a drag, a selection or a menu press; true when it
    // did, and the release is then no click.
    bool TakeRelease(Qt::MouseButton button, int x, int y);
    // The design or group shown changed under the tools: a drag ends, the selection goes.
    void Reset();

    bool KeyboardWiring() const { return FKeyboard; }
    QPoint CursorCell() const { return FCursor; }
    bool HasSelection() const { return FHasSelection; }
    QRect Selection() const { return FSelection; } // in cells, corners inclusive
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
    enum class TMode { None, PendingDrag, Dragging, Aborted, Selecting, PendingMenu };

    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseMove(int x, int y);
    bool CellAt(int x, int y, int& column, int& row) const;
    int Floor(int v) const;
    int PointOfCell(int column, int row) const;
    int HighestPoint() const;
    void Tell(const TRenumberResult& result);
    void AbortDrag();
    void RunRangeDialog(bool shift, int first);
    void RunFillDialog();
    void CellMenuAt(int column, int row, const QPoint& global);
    void MoveCursor(int dc, int dr);
    void KeyClick(Qt::MouseButton button);

    TFormMain& FForm;
    TMode FMode = TMode::None;
    QPoint FPress; // the pressed cell
    std::unique_ptr<TDocumentDrag> FDrag;
    bool FHasSelection = false;
    QRect FSelection;
    bool FKeyboard = false;
    QPoint FCursor{0, 0};
    int FMenuPoint = 0; // the point of the cell the cell menu is for; 0 for an empty cell
};
