// Renumbering of a group's chain, planned on small text designs.
#include "design/Renumber.h"
#include "tests/TextGroup.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

using TPlan = std::function<TRenumberResult(const TTextGroup&)>;

TPlan Insert(int n)
{
    return [n](const TTextGroup& g) { return PlanInsertBefore(*g.Block, g.Width, g.Height, n); };
}
TPlan Delete(int n)
{
    return [n](const TTextGroup& g) { return PlanDeletePoint(*g.Block, g.Width, g.Height, n); };
}
TPlan Reverse(int a, int b)
{
    return [a, b](const TTextGroup& g) { return PlanReverse(*g.Block, g.Width, g.Height, a, b); };
}
TPlan Shift(int a, int b, int k)
{
    return
        [a, b, k](const TTextGroup& g) { return PlanShift(*g.Block, g.Width, g.Height, a, b, k); };
}

// Checks the form of a plan's changes against the group they were planned on: ascending cell
// indices inside the grid, each once, Old as the group holds it, Old != New.
void ExpectWellFormed(const TTextGroup& group, const TCellChanges& changes)
{
    for (size_t i = 0; i < changes.size(); ++i) {
        const TCellChange& c = changes[i];
        EXPECT_LT(c.Cell, group.Width * group.Height);
        EXPECT_EQ(c.Old, group.Block->Cells[c.Cell]) << "cell " << c.Cell;
        EXPECT_NE(c.Old, c.New) << "cell " << c.Cell;
        if (i > 0) {
            EXPECT_LT(changes[i - 1].Cell, c.Cell);
        }
    }
}

// Plans on the design, applies, compares, reverts, and checks the group is back byte for byte.
void RunPlan(const std::string& design, const TPlan& plan, const std::string& want, int wantCurrent)
{
    SCOPED_TRACE(design);
    TTextGroup group = ParseTextGroup(design);
    TGroupBlock before;
    std::memcpy(&before, group.Block.get(), sizeof before);
    const TRenumberResult result = plan(group);
    ASSERT_TRUE(result.Ok()) << RenumberMessage(result).toStdString();
    EXPECT_EQ(std::memcmp(&before, group.Block.get(), sizeof before), 0)
        << "a plan changes nothing";
    ExpectWellFormed(group, result.Changes);
    ApplyChanges(*group.Block, result.Changes);
    EXPECT_EQ(GroupText(group), want);
    EXPECT_EQ(result.CurrentPoint, wantCurrent);
    RevertChanges(*group.Block, result.Changes);
    EXPECT_EQ(std::memcmp(&before, group.Block.get(), sizeof before), 0);
}

} // namespace

TEST(Renumber, ChainOperations)
{
    const struct {
        const char* design;
        TPlan plan;
        const char* want;
        int current;
    } cases[] = {
        // Insert: n and everything above move up; n is free and current.
        {"1 2 3 | 6 5 4", Insert(3), "1 2 4 | 7 6 5", 3},
        {"1 2 3 | 6 5 4", Insert(1), "2 3 4 | 7 6 5", 1},
        {"1 2 3 | 6 5 4", Insert(6), "1 2 3 | 7 5 4", 6},
        {"1 . 5 | . 9 .", Insert(3), "1 . 6 | . 10 .", 3}, // n itself may be a gap
        {"1 2 3 | 2047 2046 .", Insert(2046), "1 2 3 | 2048 2047 .", 2046},
        // Delete: n empties, everything above moves down; n stays current.
        {"1 2 3 | 6 5 4", Delete(3), "1 2 . | 5 4 3", 3},
        {"1 2 3 | 6 5 4", Delete(6), "1 2 3 | . 5 4", 6},
        {"1 2 3 | 6 5 4", Delete(1), ". 1 2 | 5 4 3", 1},
        {"3 3 4 | 1 . .", Delete(3), ". . 3 | 1 . .", 3}, // a number held twice goes from both
        // Reverse: v in a..b becomes a + b - v; gaps inside turn round with the run.
        {"1 2 3 | 6 5 4", Reverse(2, 5), "1 5 4 | 6 2 3", 2},
        {"1 2 3 | 6 5 4", Reverse(1, 6), "6 5 4 | 1 2 3", 1},
        {"1 2 . | 6 5 4", Reverse(2, 4), "1 4 . | 6 5 2", 2},
        {"1 2 . | . 5 4", Reverse(3, 6), "1 2 . | . 4 5", 3},
        // Shift: the run moves; the numbers it passes over close up behind it.
        {"1 2 3 | 6 5 4", Shift(2, 3, 2), "1 4 5 | 6 3 2", 4},
        {"1 2 3 | 6 5 4", Shift(4, 6, -2), "1 5 6 | 4 3 2", 2},
        {"1 2 3 | . . .", Shift(2, 3, 3), "1 5 6 | . . .", 5}, // into a gap: a plain shift
        {"1 . . | 6 5 4", Shift(4, 6, -2), "1 . . | 4 3 2", 2},
        {"1 2 3 | . 5 .", Shift(1, 2, 2), "3 4 1 | . 5 .", 3},
        {"1 2 3 | . . .", Shift(1, 3, 2045), "2046 2047 2048 | . . .", 2046},
    };
    for (const auto& c : cases)
        RunPlan(c.design, c.plan, c.want, c.current);
}

TEST(Renumber, RefusalsChangeNothingAndSayWhy)
{
    const struct {
        const char* design;
        TPlan plan;
        TRenumberError error;
        const char* message;
    } cases[] = {
        {"1 2 | 2048 .", Insert(2), TRenumberError::PastLimit, "编号将超过 2048, 操作未执行."},
        {"1 2 | 4 .", Insert(5), TRenumberError::NoPointFrom, "点 5 及其后没有点, 操作未执行."},
        {"1 2 | 4 .", Insert(0), TRenumberError::BadRange, "范围 0 至 0 无效, 操作未执行."},
        {"1 2 | 4 .", Delete(3), TRenumberError::NoSuchPoint, "点 3 不存在, 操作未执行."},
        {"1 2 | 4 .", Delete(2049), TRenumberError::NoSuchPoint, "点 2049 不存在, 操作未执行."},
        {"1 2 | 4 .", Reverse(3, 3), TRenumberError::BadRange, "范围 3 至 3 无效, 操作未执行."},
        {"1 2 | 4 .", Reverse(4, 2), TRenumberError::BadRange, "范围 4 至 2 无效, 操作未执行."},
        {"1 2 | 4 .", Reverse(2040, 2049), TRenumberError::BadRange,
         "范围 2040 至 2049 无效, 操作未执行."},
        {"1 2 | 9 .", Reverse(5, 8), TRenumberError::EmptyRange,
         "范围 5 至 8 内没有点, 操作未执行."},
        {"1 2 | 9 .", Shift(5, 8, 1), TRenumberError::EmptyRange,
         "范围 5 至 8 内没有点, 操作未执行."},
        {"1 2 | 9 .", Shift(1, 2, 0), TRenumberError::ZeroShift, "移动量为 0, 操作未执行."},
        {"1 2 | 9 .", Shift(1, 9, 2040), TRenumberError::PastLimit, "编号将超过 2048, 操作未执行."},
        {"1 2 | 9 .", Shift(2, 9, -2), TRenumberError::BelowOne, "编号将小于 1, 操作未执行."},
    };
    for (const auto& c : cases) {
        TTextGroup group = ParseTextGroup(c.design);
        const std::string before = GroupText(group);
        const TRenumberResult result = c.plan(group);
        EXPECT_EQ(result.Error, c.error) << c.design << " " << c.message;
        EXPECT_TRUE(result.Changes.empty()) << c.message;
        EXPECT_EQ(RenumberMessage(result), QString::fromUtf8(c.message));
        EXPECT_EQ(GroupText(group), before);
    }
}

TEST(Renumber, OnlyTheGridsPointsTakePart)
{
    // A 2 x 2 grid: entries beyond its four cells, and a value above 2048 in it (a loaded file
    // may carry both), stay where they are.
    TTextGroup group = ParseTextGroup("1 2 | 3 3000");
    group.Block->Cells[4] = 2;
    group.Block->Cells[2047] = 3;
    for (const TPlan& plan : {Insert(1), Delete(1), Reverse(1, 3), Shift(2, 3, 5)}) {
        const TRenumberResult result = plan(group);
        ASSERT_TRUE(result.Ok());
        for (const TCellChange& c : result.Changes) {
            EXPECT_LT(c.Cell, 3);
            EXPECT_NE(c.Old, 3000);
        }
    }
    // 3000 is no point: it neither blocks an insert nor counts as the range's point.
    EXPECT_TRUE(Insert(3)(group).Ok());
    EXPECT_EQ(Reverse(2049, 3000)(group).Error, TRenumberError::BadRange);
}

TEST(Renumber, FillOrders)
{
    // A 3 x 2 rectangle at columns 1..3, rows 1..2 of a 5 x 4 grid, numbered from 1.
    const struct {
        TFillOrder order;
        bool snake;
        TFillCorner corner;
        const char* want;
    } cases[] = {
        {TFillOrder::Rows, false, TFillCorner::TopLeft, "1 2 3 | 4 5 6"},
        {TFillOrder::Rows, true, TFillCorner::TopLeft, "1 2 3 | 6 5 4"},
        {TFillOrder::Rows, false, TFillCorner::TopRight, "3 2 1 | 6 5 4"},
        {TFillOrder::Rows, true, TFillCorner::TopRight, "3 2 1 | 4 5 6"},
        {TFillOrder::Rows, false, TFillCorner::BottomLeft, "4 5 6 | 1 2 3"},
        {TFillOrder::Rows, true, TFillCorner::BottomLeft, "6 5 4 | 1 2 3"},
        {TFillOrder::Rows, false, TFillCorner::BottomRight, "6 5 4 | 3 2 1"},
        {TFillOrder::Rows, true, TFillCorner::BottomRight, "4 5 6 | 3 2 1"},
        {TFillOrder::Columns, false, TFillCorner::TopLeft, "1 3 5 | 2 4 6"},
        {TFillOrder::Columns, true, TFillCorner::TopLeft, "1 4 5 | 2 3 6"},
        {TFillOrder::Columns, false, TFillCorner::TopRight, "5 3 1 | 6 4 2"},
        {TFillOrder::Columns, true, TFillCorner::TopRight, "5 4 1 | 6 3 2"},
        {TFillOrder::Columns, false, TFillCorner::BottomLeft, "2 4 6 | 1 3 5"},
        {TFillOrder::Columns, true, TFillCorner::BottomLeft, "2 3 6 | 1 4 5"},
        {TFillOrder::Columns, false, TFillCorner::BottomRight, "6 4 2 | 5 3 1"},
        {TFillOrder::Columns, true, TFillCorner::BottomRight, "6 3 2 | 5 4 1"},
    };
    for (const auto& c : cases) {
        TTextGroup group = ParseTextGroup(". . . . . | . . . . . | . . . . . | . . . . .");
        TFillRequest request;
        // Corners given in either order name the same rectangle.
        request.Column0 = 3;
        request.Row0 = 1;
        request.Column1 = 1;
        request.Row1 = 2;
        request.Order = c.order;
        request.Snake = c.snake;
        request.Corner = c.corner;
        const TRenumberResult result = PlanFill(*group.Block, 5, 4, request);
        ASSERT_TRUE(result.Ok());
        EXPECT_EQ(result.CurrentPoint, 6);
        ApplyChanges(*group.Block, result.Changes);
        TTextGroup want = ParseTextGroup(c.want);
        const std::string text = GroupText(group);
        // Compare the rectangle alone; everything around it stays empty.
        for (int r = 0; r < 4; ++r) {
            for (int c2 = 0; c2 < 5; ++c2) {
                const bool inRect = c2 >= 1 && c2 <= 3 && r >= 1 && r <= 2;
                const int got = group.Block->Cells[c2 + r * 5];
                const int wantValue = inRect ? want.Block->Cells[(c2 - 1) + (r - 1) * 3] : 0;
                EXPECT_EQ(got, wantValue) << text << " want " << c.want;
            }
        }
    }
}

TEST(Renumber, FillSkipsOrReplacesNumberedCellsAndRefusesCollisions)
{
    const struct {
        const char* design;
        int first;
        bool replace;
        const char* want; // empty: refused with error
        TRenumberError error;
        int skipped;
    } cases[] = {
        // 4 x 2 grid, the whole grid as the rectangle, rows, straight, from the top left.
        {". 1 . . | . . 2 .", 3, false, "3 1 4 5 | 6 7 2 8", TRenumberError::None, 2},
        {". 1 . . | . . 2 .", 3, true, "3 4 5 6 | 7 8 9 10", TRenumberError::None, 0},
        {". 5 . . | . . . .", 1, false, "", TRenumberError::Collision, 1}, // 5 is not numbered
        {". 5 . . | . . . .", 1, true, "1 2 3 4 | 5 6 7 8", TRenumberError::None, 0},
        {". . . . | . . . 9", 3, false, "", TRenumberError::Collision, 1},
        {". . . . | . . . .", 2041, false, "2041 2042 2043 2044 | 2045 2046 2047 2048",
         TRenumberError::None, 0},
        {". . . . | . . . .", 2042, false, "", TRenumberError::PastLimit, 0},
        {"1 2 3 4 | 5 6 7 8", 9, false, "", TRenumberError::NothingToFill, 8},
        {". . . . | . . . .", 0, false, "", TRenumberError::BadRange, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.design) + " from " + std::to_string(c.first));
        TTextGroup group = ParseTextGroup(c.design);
        TFillRequest request;
        request.Column1 = 3;
        request.Row1 = 1;
        request.First = c.first;
        request.Replace = c.replace;
        const TRenumberResult result = PlanFill(*group.Block, 4, 2, request);
        EXPECT_EQ(result.Error, c.error);
        if (c.error != TRenumberError::None) {
            EXPECT_TRUE(result.Changes.empty());
            EXPECT_FALSE(RenumberMessage(result).isEmpty());
            continue;
        }
        ExpectWellFormed(group, result.Changes);
        EXPECT_EQ(result.Skipped, c.skipped);
        ApplyChanges(*group.Block, result.Changes);
        EXPECT_EQ(GroupText(group), c.want);
    }
    // Skipped cells are told.
    TRenumberResult skipped;
    skipped.Skipped = 2;
    EXPECT_EQ(RenumberMessage(skipped), QStringLiteral("矩形中已有编号的 2 个单元未改动."));

    // Corners outside the grid are refused.
    TTextGroup group = ParseTextGroup(". . | . .");
    for (const auto& corners : {std::array<int, 4>{0, 0, 2, 1}, std::array<int, 4>{-1, 0, 1, 1},
                                std::array<int, 4>{0, 0, 1, 2}}) {
        TFillRequest request;
        request.Column0 = corners[0];
        request.Row0 = corners[1];
        request.Column1 = corners[2];
        request.Row1 = corners[3];
        EXPECT_EQ(PlanFill(*group.Block, 2, 2, request).Error, TRenumberError::OutsideGrid);
    }
}

TEST(Renumber, CellLineStepsToANeighbourEveryTime)
{
    EXPECT_EQ(CellLine(0, 0, 3, 0),
              (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(CellLine(2, 2, 0, 0), (std::vector<std::pair<int, int>>{{2, 2}, {1, 1}, {0, 0}}));
    EXPECT_EQ(CellLine(0, 0, 1, 3),
              (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 2}, {1, 3}}));
    EXPECT_EQ(CellLine(5, 5, 5, 5), (std::vector<std::pair<int, int>>{{5, 5}}));
    for (int c1 = -7; c1 <= 7; ++c1) {
        for (int r1 = -7; r1 <= 7; ++r1) {
            const auto line = CellLine(0, 0, c1, r1);
            ASSERT_EQ(int(line.size()), std::max(std::abs(c1), std::abs(r1)) + 1);
            EXPECT_EQ(line.front(), std::make_pair(0, 0));
            EXPECT_EQ(line.back(), std::make_pair(c1, r1));
            for (size_t i = 1; i < line.size(); ++i) {
                EXPECT_LE(std::abs(line[i].first - line[i - 1].first), 1);
                EXPECT_LE(std::abs(line[i].second - line[i - 1].second), 1);
            }
            // The line stays within half a cell of the straight line between the ends.
            for (const auto& [c, r] : line)
                EXPECT_LE(std::abs(c * r1 - r * c1), std::max(std::abs(c1), std::abs(r1)));
        }
    }
}

TEST(Renumber, DragNumbersTheCellsEnteredInOrder)
{
    const struct {
        const char* design;
        int current;
        std::vector<std::pair<int, int>> samples; // first is the press
        const char* want;
        int last;
        QRect bounds = {}; // none: the grid
    } cases[] = {
        // A fast drag along a row: the cells between samples are numbered too.
        {". . . . . | . . . . .", 7, {{0, 0}, {4, 0}}, "7 8 9 10 11 | . . . . .", 11},
        // Back over a cell numbered in this drag: it keeps its number.
        {". . . . . | . . . . .", 1, {{0, 0}, {2, 0}, {0, 0}, {0, 1}}, "1 2 3 . . | 4 . . . .", 4},
        // Pressing a numbered cell goes on after its number; numbered cells are passed over.
        {"5 . 2 . . | . . . . .", 1, {{0, 0}, {4, 0}}, "5 6 2 7 8 | . . . . .", 8},
        // A current point already placed was the last one given: the drag goes on after it.
        {". . . . . | 1 . . . .", 1, {{0, 0}, {2, 0}}, "2 3 4 . . | 1 . . . .", 4},
        // A number held elsewhere moves, as with a click.
        {". . . . . | . . 2 . .", 1, {{0, 0}, {2, 0}}, "1 2 3 . . | . . . . .", 3},
        // A diagonal drag.
        {". . . . . | . . . . .", 1, {{0, 0}, {1, 1}, {3, 1}}, "1 . . . . | . 2 3 4 .", 4},
        // Numbering stops at 2048.
        {". . . . . | . . . . .", 2047, {{0, 0}, {4, 0}}, "2047 2048 . . . | . . . . .", 2048},
        // Leaving the grid ends the line there.
        {". . . . . | . . . . .", 1, {{3, 0}, {9, 0}}, ". . . 1 2 | . . . . .", 2},
        // Moves along the outside number nothing; the line resumes where the pointer comes back.
        {". . . . . | . . . . . | . . . . .",
         1,
         {{4, 0}, {5, 0}, {5, 1}, {5, 2}, {4, 2}},
         ". . . . 1 | . . . . . | . . . . 2",
         2},
        {". . . . . | . . . . . | . . . . .",
         1,
         {{4, 0}, {6, 1}, {6, 3}, {3, 2}},
         ". . . . 1 | . . . . . | . . . 3 2",
         3},
        // A fast move back in: from the first cell inside on the way.
        {". . . . . | . . . . .",
         1,
         {{0, 0}, {-1, 0}, {-1, 1}, {3, 1}},
         "1 . . . . | 2 3 4 5 .",
         5},
        // Cells beyond the bounds count as outside.
        {". . . . . | . . . . . | . . . . .",
         1,
         {{1, 0}, {1, 2}, {3, 2}, {3, 0}},
         ". 1 . 4 . | . 2 . 3 . | . . . . .",
         4,
         QRect(0, 0, 5, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design);
        TTextGroup group = ParseTextGroup(c.design);
        TGroupBlock before;
        std::memcpy(&before, group.Block.get(), sizeof before);
        TDragNumbering drag(*group.Block, group.Width, group.Height, c.current);
        drag.SetBounds(c.bounds);
        // Steps applied as they come give the same group as the whole drag's changes.
        TGroupBlock live;
        std::memcpy(&live, group.Block.get(), sizeof live);
        ApplyChanges(live, drag.Press(c.samples[0].first, c.samples[0].second));
        for (size_t i = 1; i < c.samples.size(); ++i)
            ApplyChanges(live, drag.MoveTo(c.samples[i].first, c.samples[i].second));
        EXPECT_EQ(GroupText(live, group.Width, group.Height), c.want);
        const TCellChanges changes = drag.Changes();
        ExpectWellFormed(group, changes);
        ApplyChanges(*group.Block, changes);
        EXPECT_EQ(GroupText(group), c.want);
        EXPECT_EQ(drag.LastPoint(), c.last);
        EXPECT_EQ(drag.ReachedLimit(), c.last == 2048);
        RevertChanges(*group.Block, changes);
        EXPECT_EQ(std::memcmp(&before, group.Block.get(), sizeof before), 0);
    }
}

TEST(Renumber, DragPressOutsideTheGridStartsNothing)
{
    TTextGroup group = ParseTextGroup(". . | . .");
    TDragNumbering drag(*group.Block, 2, 2, 1);
    EXPECT_TRUE(drag.Press(2, 0).empty());
    EXPECT_FALSE(drag.Pressed());
    EXPECT_TRUE(drag.MoveTo(0, 0).empty());
    EXPECT_TRUE(drag.Changes().empty());
}

// The number a fill proposes is one the fill then takes.
TEST(Renumber, TheProposedFillStartIsFree)
{
    const struct {
        const char* design;
        std::vector<int> cells; // the selection
        int from;
        int want;
        bool fits; // the fill from want is taken
    } cases[] = {
        // 4 x 2 grid: 3 placed and 4 held outside the selection of two cells: 5 and 6 are free.
        {"1 2 3 4 | . . . .", {4, 5}, 4, 5, true},
        {"1 2 3 . | . . . 4", {4, 5}, 4, 5, true},
        {"1 2 3 . | . . . 6", {4, 5}, 4, 4, true},
        {"1 2 3 . | . . . 5", {4, 5}, 4, 6, true},     // from 4 the fill would reach 5
        {". 7 . . | 9 . . .", {0, 2, 3}, 6, 10, true}, // 6-8 and 7-9 collide
        {". 2 . . | . . . .", {0, 1}, 1, 1, true},     // 2 is in the selection, left as it is
        {". . . . | . . . .", {0, 1, 2}, 2046, 2046, true},
        {". . . . | . . 2047 .", {0, 1}, 2046, 2046, false}, // nothing fits below 2049
        {"1 2 3 4 | 5 6 7 8", {0, 1}, 9, 9, false},          // nothing to fill
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.design) + " from " + std::to_string(c.from));
        TTextGroup group = ParseTextGroup(c.design);
        const int start =
            FreeFillStart(*group.Block, group.Width, group.Height, c.cells, false, c.from);
        EXPECT_EQ(start, c.want);
        const TRenumberResult fill =
            PlanFillOrder(*group.Block, group.Width, group.Height, c.cells, false, start);
        EXPECT_EQ(fill.Ok(), c.fits) << RenumberMessage(fill).toStdString();
    }
}
