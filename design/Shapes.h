// Shapes of wired cells: selections of any outline, and the operations on them: move, mirror and
// rotate a wired block, move it to another group, stamp a wired module again elsewhere, and fill
// an outline in the renumbering tools' orders.
//
// As with the renumbering tools, every operation is planned first on the design as it is: it
// returns the cells it would change, group by group, or a refusal and no change at all.
// Only the grid's cells (indices below width x height, at most 2048) take part, and only numbers
// 1 to 2048 are points; any other value a loaded file may carry stays where it is.
#pragma once

#include "design/DesignModel.h"
#include "design/Renumber.h"

#include <QRect>
#include <QString>
#include <bitset>
#include <vector>

// A set of cells of a grid, of any shape.
class TCellSelection {
public:
    TCellSelection() = default;
    TCellSelection(int width, int height);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

    // The cells of the rectangle between two opposite corners (inclusive) that lie in the grid.
    void AddRect(int column0, int row0, int column1, int row1);
    void RemoveRect(int column0, int row0, int column1, int row1);
    void Add(int column, int row) { AddRect(column, row, column, row); }
    void Remove(int column, int row) { RemoveRect(column, row, column, row); }
    void Clear() { FCells.reset(); }

    bool Contains(int column, int row) const;
    bool ContainsIndex(int index) const { return index >= 0 && index < kMaxCells && FCells[index]; }
    bool Empty() const { return FCells.none(); }
    int Count() const { return static_cast<int>(FCells.count()); }
    // The least rectangle holding every cell, in cells; null when empty.
    QRect Bounds() const;
    // Cell indices, ascending.
    std::vector<int> Cells() const;

    bool operator==(const TCellSelection& other) const
    {
        return FWidth == other.FWidth && FHeight == other.FHeight && FCells == other.FCells;
    }
    bool operator!=(const TCellSelection& other) const { return !(*this == other); }

    // The cells of the grid holding a point of group.
    static TCellSelection GroupCells(const TGroupBlock& group, int width, int height);
    // The cells of the screen: those holding a point in any group.
    static TCellSelection ScreenCells(const TDesignGroups& groups, int width, int height);

private:
    int GridCells() const;
    void SetRect(int column0, int row0, int column1, int row1, bool selected);

    int FWidth = 0, FHeight = 0;
    std::bitset<kMaxCells> FCells;
};

enum class TShapeKind { Move, MirrorX, MirrorY, Rotate90, Rotate180, Rotate270, ToGroup };

struct TShapeTransform {
    TShapeKind Kind = TShapeKind::Move;
    int Columns = 0, Rows = 0; // Move: the shift, right and down positive
    int Group = 0;             // ToGroup: the target group, 0 to 15
};

enum class TShapeError {
    None,
    NoPoints,      // the selection holds no point of the group
    OutsideGrid,   // a cell would leave the grid (Column, Row: the first such cell's target)
    Occupied,      // a cell would land on a numbered cell (Column, Row; Count: how many)
    NumberTaken,   // Number is held by a cell of the target group the operation does not number
    PastLimit,     // a number would pass 2048
    SameGroup,     // a move to the group the points are in
    BadGroup,      // a group outside 0 to 15
    BadNumber,     // a first number outside 1 to 2048
    BadCount,      // a stamp count below 1
    NothingToFill, // no cell of the selection can be numbered
};

// The cells an operation changes in one group.
struct TGroupChanges {
    int Group = 0;
    TCellChanges Changes; // ascending cell index, each cell once, Old != New
};

struct TShapeResult {
    TShapeError Error = TShapeError::None;
    int Column = -1, Row = -1; // the cell an error is about
    int Number = 0;            // the number an error is about
    int Count = 0;             // Occupied: the cells landed on
    std::vector<TGroupChanges> Changes;
    int Points = 0;    // the points moved, stamped or numbered
    int LastPoint = 0; // stamp and fill: the last number given
    int Skipped = 0;   // fill: numbered cells of the selection left as they were
    bool Ok() const { return Error == TShapeError::None; }
};

// The new cell of each cell of bounds under a mirror or rotation about the centre of bounds.
// A quarter turn of a block whose sides differ by an odd number rounds its new place towards the
// old centre, so four quarter turns, or a quarter turn each way, give back the same cells.
QPoint TransformCell(const QRect& bounds, TShapeKind kind, int column, int row);

// The selection as it lies after transform moved its block: every cell where the transform takes
// it (cells it takes out of the grid are left out); a move to another group keeps it.
TCellSelection TransformedSelection(const TCellSelection& selection,
                                    const TShapeTransform& transform);

// Moves, mirrors or rotates the points of group that lie in selection (about the centre of the
// selection's bounds), or moves them to another group with their numbers. Refused when a point
// would leave the grid or land on a numbered cell that does not move away, and (to another
// group) when the target group holds one of their numbers already.
TShapeResult PlanTransform(const TDesignHeader& header, const TDesignGroups& groups, int group,
                           const TCellSelection& selection, const TShapeTransform& transform);

struct TStampRequest {
    int Group = 0;           // the group the copies go to, 0 to 15
    bool Continue = true;    // number on from the target group's highest number
    int First = 1;           // otherwise: the first copy's first number
    int Column = 0, Row = 0; // where the top left corner of the module's bounds goes
    int Count = 1;           // copies
    int StepColumns = 0;     // between one copy and the next
    int StepRows = 0;
};

// Places the wiring of the points of group that lie in selection (the module: its cells and
// their order along the chain) again, Count times. Each copy numbers its cells in the module's
// order with the next numbers, the first copy from First (or after the target group's highest
// number). Refused when a copy leaves the grid, lands on a numbered cell of the target group or
// on another copy, a number would pass 2048 or is held already in the target group.
TShapeResult PlanStamp(const TDesignHeader& header, const TDesignGroups& groups, int group,
                       const TCellSelection& selection, const TStampRequest& request);

// The cells of selection in fill order: request's order, snake and corner over the selection's
// bounds (its corners in request are not used), holes left out. A snake keeps, row by row, the
// direction it has over the full rows of the bounds.
std::vector<int> FillOrderCells(const TCellSelection& selection, const TFillRequest& request);

// Numbers the empty cells of selection (all of them with Replace) from First on, in fill order.
// Refused when a number would pass 2048 or is held by a cell it does not number.
TShapeResult PlanFillSelection(const TDesignHeader& header, const TDesignGroups& groups, int group,
                               const TCellSelection& selection, const TFillRequest& request);

void ApplyChanges(TDesignGroups& groups, const std::vector<TGroupChanges>& changes);
void RevertChanges(TDesignGroups& groups, const std::vector<TGroupChanges>& changes);

// The refusal or remark to show the user (Chinese); empty when there is nothing to say.
QString ShapeMessage(const TShapeResult& result);
