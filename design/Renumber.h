// Renumbering of one group's chain: insert, delete, reverse, shift, fill a rectangle, and the
// cell walk of drag numbering.
//
// Every operation is planned first: it checks its preconditions on the group as it is and
// returns the cells it would change (index, old number, new number) without touching the group,
// or an error and no change at all. ApplyChanges and RevertChanges then put the new or the old
// numbers in, so a command can redo and undo it.
//
// Only the grid's cells (indices below width x height) take part, and only numbers 1 to 2048 are
// points: any other value a loaded file may carry is left where it is.
#pragma once

#include "design/DesignDocument.h"
#include "design/DesignModel.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// The cells of a width x height grid, at most kMaxCells.
inline int GridCellCount(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const long long cells = static_cast<long long>(width) * height;
    return cells < kMaxCells ? static_cast<int>(cells) : kMaxCells;
}

// A cell value that is a point number (1 to kMaxCells).
inline bool IsPointNumber(int v)
{
    return v >= 1 && v <= kMaxCells;
}

using TCellChanges = std::vector<TCellChange>;

enum class TRenumberError {
    None,
    PastLimit,     // a number would pass 2048 (First: the number that would)
    BelowOne,      // a number would fall below 1 (First: the number that would)
    NoPointFrom,   // no point from First upwards (insert)
    NoSuchPoint,   // no cell holds First (delete)
    BadRange,      // First..Last is not a range of two or more points within 1 to 2048
    EmptyRange,    // no cell holds a number in First..Last
    ZeroShift,     // a shift by 0
    Collision,     // First is held by a cell the fill does not number
    NothingToFill, // no cell of the rectangle can be numbered
    OutsideGrid,   // the rectangle does not lie within the grid
};

struct TRenumberResult {
    TRenumberError Error = TRenumberError::None;
    int First = 0, Last = 0; // the numbers an error is about
    TCellChanges Changes;    // ascending cell index, each cell once, Old != New
    int CurrentPoint = 0;    // the point the operation leaves current
    int Skipped = 0;         // fill: numbered cells of the rectangle left as they were
    bool Ok() const { return Error == TRenumberError::None; }
};

// Every number from n up moves up by one; n becomes free and current.
TRenumberResult PlanInsertBefore(const TGroupBlock& group, int width, int height, int n);
// Every cell holding n empties, every number above n moves down by one; n stays current.
TRenumberResult PlanDeletePoint(const TGroupBlock& group, int width, int height, int n);
// Number v in a..b becomes a + b - v; a becomes current.
TRenumberResult PlanReverse(const TGroupBlock& group, int width, int height, int a, int b);
// The run a..b moves k places along the chain, to a + k..b + k. The k numbers it passes over
// take the numbers it left, on its other side, so the chain keeps its order around the run and
// nothing collides; where those numbers are free, this is a plain shift into the gap.
// a + k becomes current.
TRenumberResult PlanShift(const TGroupBlock& group, int width, int height, int a, int b, int k);

enum class TFillOrder { Rows, Columns };
enum class TFillCorner { TopLeft, TopRight, BottomLeft, BottomRight };

struct TFillRequest {
    int Column0 = 0, Row0 = 0, Column1 = 0, Row1 = 0; // two opposite corners, inclusive
    TFillOrder Order = TFillOrder::Rows;
    bool Snake = false; // every other row (column) runs back
    TFillCorner Corner = TFillCorner::TopLeft;
    bool Replace = false; // number the cells that hold a number too
    int First = 1;        // number of the first cell filled
};

// Cell indices of the rectangle in fill order.
std::vector<int> FillOrderCells(int width, const TFillRequest& request);

// Numbers the empty cells of the rectangle (all of its cells with Replace) from First on, in
// fill order. Refused when a number would pass 2048 or is held by a cell it does not number.
// The last number given becomes current.
TRenumberResult PlanFill(const TGroupBlock& group, int width, int height,
                         const TFillRequest& request);
// The same over cells given in fill order (indices outside the grid, and repeats, left out).
TRenumberResult PlanFillOrder(const TGroupBlock& group, int width, int height,
                              const std::vector<int>& order, bool replace, int first);
// The first number from `from` on with which a fill of these cells (in any order) is not
// refused: every number it gives is below 2049 and held by no cell it leaves as it is. `from`
// when there is none, or nothing to fill.
int FreeFillStart(const TGroupBlock& group, int width, int height, const std::vector<int>& cells,
                  bool replace, int from);

void ApplyChanges(TGroupBlock& group, const TCellChanges& changes);
void RevertChanges(TGroupBlock& group, const TCellChanges& changes);

// Cells from (c0, r0) to (c1, r1) on a straight line, both ends included, each one a step to a
// neighbour (sideways or diagonal) of the one before.
std::vector<std::pair<int, int>> CellLine(int c0, int r0, int c1, int r1);

// Numbering by dragging: the pressed cell and each cell entered after it get the next number,
// in the order entered, as clicks would give them. A pressed cell holding a number starts the run
// after that number; an empty one gets the current point, or the one after it when the current
// point is already placed. Entered cells that hold a number are passed over, and a cell is
// numbered once per drag. A number held by another cell moves, as with a click. Numbering stops
// at 2048.
class TDragNumbering {
public:
    TDragNumbering(const TGroupBlock& group, int width, int height, int currentPoint);

    // Each returns the changes of this step (to show them at once).
    TCellChanges Press(int column, int row);
    // Walks the straight line from the last cell to (column, row); a cell outside the grid or
    // the bounds ends it there. Moves outside then number nothing, and the line starts again at
    // the first cell inside on the way from the last place outside to the cell come back to.
    TCellChanges MoveTo(int column, int row);
    // The cells that may be numbered, in cells (the grid when null, the default).
    void SetBounds(const QRect& bounds) { FBounds = bounds; }

    // Every change since the press, one per cell, old numbers as before the press.
    TCellChanges Changes() const;
    int LastPoint() const { return FLastPoint; } // last number given; 0 before any
    bool ReachedLimit() const { return FReachedLimit; }
    bool Pressed() const { return FPressed; }

private:
    bool Inside(int column, int row) const;
    void Enter(int column, int row, TCellChanges& step);
    void Set(int index, uint16_t value, TCellChanges& step);

    std::array<uint16_t, kMaxCells> FCells{};
    std::array<uint16_t, kMaxCells> FOriginal{};
    std::array<bool, kMaxCells> FVisited{};
    int FWidth, FHeight, FCellCount;
    int FNext; // number the next empty cell gets
    int FLastPoint = 0;
    int FColumn = -1, FRow = -1; // the last cell entered
    QRect FBounds;
    bool FPressed = false;
    bool FOutside = false; // the pointer has left the grid or the bounds since that cell
    QPoint FAway;          // where it was last seen outside
    bool FReachedLimit = false;
};

// The refusal or remark to show the user (Chinese); empty when there is nothing to say.
QString RenumberMessage(const TRenumberResult& result);
