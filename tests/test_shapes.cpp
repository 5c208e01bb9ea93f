// Shapes of wired cells, planned on small text designs: selections, move, mirror, rotate, move to
// another group, stamp and fill, their refusals; then as document commands, undone to the saved
// bytes, and the round trips that must give back the file byte for byte.
#include "design/DesignDocument.h"
#include "design/ShapeCommands.h"
#include "design/Shapes.h"
#include "files/DesignFile.h"
#include "tests/DesignText.h"
#include "tests/TestSupport.h"
#include "tests/TextGroup.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QUndoStack>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A design of one or two groups written as TextGroup rows ("1 2 | . 3"), in the same grid.
struct TWorld {
    TDesignHeader Header{};
    std::unique_ptr<TDesignGroups> Groups = NewGroups();
};

TWorld World(const std::string& group1, const std::string& group2 = std::string())
{
    TWorld world;
    const TTextGroup first = ParseTextGroup(group1);
    world.Header.Width = first.Width;
    world.Header.Height = first.Height;
    std::memcpy((*world.Groups)[0].Cells, first.Block->Cells, sizeof first.Block->Cells);
    if (!group2.empty()) {
        const TTextGroup second = ParseTextGroup(group2);
        EXPECT_EQ(second.Width, first.Width);
        EXPECT_EQ(second.Height, first.Height);
        std::memcpy((*world.Groups)[1].Cells, second.Block->Cells, sizeof second.Block->Cells);
    }
    return world;
}

// A selection written as words: "all" (group 1's points), "screen", "C,R" or "C0,R0-C1,R1"
// adds, a leading '~' takes away.
TCellSelection Selection(const TWorld& world, const char* text)
{
    TCellSelection selection(world.Header.Width, world.Header.Height);
    const QStringList words = QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString word : words) {
        if (word == QLatin1String("all")) {
            selection = TCellSelection::GroupCells((*world.Groups)[0], world.Header.Width,
                                                   world.Header.Height);
            continue;
        }
        if (word == QLatin1String("screen")) {
            selection =
                TCellSelection::ScreenCells(*world.Groups, world.Header.Width, world.Header.Height);
            continue;
        }
        const bool remove = word.startsWith(QLatin1Char('~'));
        if (remove)
            word.remove(0, 1);
        const QStringList corners = word.split(QLatin1Char('-'));
        const QStringList a = corners.front().split(QLatin1Char(','));
        const QStringList b = corners.back().split(QLatin1Char(','));
        if (a.size() != 2 || b.size() != 2) {
            ADD_FAILURE() << "bad selection word " << word.toStdString();
            continue;
        }
        if (remove)
            selection.RemoveRect(a[0].toInt(), a[1].toInt(), b[0].toInt(), b[1].toInt());
        else
            selection.AddRect(a[0].toInt(), a[1].toInt(), b[0].toInt(), b[1].toInt());
    }
    return selection;
}

std::string Text(const TWorld& world, int group)
{
    return GroupText((*world.Groups)[group], world.Header.Width, world.Header.Height);
}

using TPlan = std::function<TShapeResult(const TWorld&, const TCellSelection&)>;

TPlan Transform(TShapeKind kind, int columns = 0, int rows = 0, int group = 0)
{
    return [=](const TWorld& w, const TCellSelection& s) {
        TShapeTransform t;
        t.Kind = kind;
        t.Columns = columns;
        t.Rows = rows;
        t.Group = group;
        return PlanTransform(w.Header, *w.Groups, 0, s, t);
    };
}
TPlan Move(int columns, int rows)
{
    return Transform(TShapeKind::Move, columns, rows);
}
TPlan ToGroup(int group)
{
    return Transform(TShapeKind::ToGroup, 0, 0, group);
}

// Stamps at (column, row), count copies a step apart, numbered on (first 0) or from first.
TPlan Stamp(int column, int row, int count, int stepColumns, int stepRows, int first = 0,
            int group = 0)
{
    return [=](const TWorld& w, const TCellSelection& s) {
        TStampRequest r;
        r.Group = group;
        r.Continue = first == 0;
        r.First = first;
        r.Column = column;
        r.Row = row;
        r.Count = count;
        r.StepColumns = stepColumns;
        r.StepRows = stepRows;
        return PlanStamp(w.Header, *w.Groups, 0, s, r);
    };
}

TPlan Fill(TFillOrder order, bool snake, TFillCorner corner, bool replace = false, int first = 1)
{
    return [=](const TWorld& w, const TCellSelection& s) {
        TFillRequest r;
        r.Order = order;
        r.Snake = snake;
        r.Corner = corner;
        r.Replace = replace;
        r.First = first;
        return PlanFillSelection(w.Header, *w.Groups, 0, s, r);
    };
}

constexpr auto kRows = TFillOrder::Rows;
constexpr auto kColumns = TFillOrder::Columns;
constexpr auto kTL = TFillCorner::TopLeft;
constexpr auto kBR = TFillCorner::BottomRight;
constexpr auto kBL = TFillCorner::BottomLeft;

// Plans, checks the plan changed nothing and is well formed, applies it, compares both groups,
// reverts and checks the design is back byte for byte.
void RunPlan(const char* group1, const char* group2, const char* selection, const TPlan& plan,
             const char* want1, const char* want2)
{
    SCOPED_TRACE(std::string(group1) + " / " + group2 + " / " + selection);
    TWorld world = World(group1, group2);
    const auto before = std::make_unique<TDesignGroups>(*world.Groups);
    const TShapeResult result = plan(world, Selection(world, selection));
    ASSERT_TRUE(result.Ok()) << ShapeMessage(result).toStdString();
    EXPECT_EQ(std::memcmp(before.get(), world.Groups.get(), sizeof(TDesignGroups)), 0);
    for (const TGroupChanges& g : result.Changes) {
        for (size_t i = 0; i < g.Changes.size(); ++i) {
            const TCellChange& c = g.Changes[i];
            EXPECT_LT(c.Cell, world.Header.Width * world.Header.Height);
            EXPECT_EQ(c.Old, (*before)[g.Group].Cells[c.Cell]);
            EXPECT_NE(c.Old, c.New);
            if (i > 0) {
                EXPECT_LT(g.Changes[i - 1].Cell, c.Cell);
            }
        }
    }
    ApplyChanges(*world.Groups, result.Changes);
    EXPECT_EQ(Text(world, 0), want1);
    EXPECT_EQ(Text(world, 1), *group2 ? std::string(want2) : Text(World(group1), 1));
    RevertChanges(*world.Groups, result.Changes);
    EXPECT_EQ(std::memcmp(before.get(), world.Groups.get(), sizeof(TDesignGroups)), 0);
}

} // namespace

TEST(Shapes, SelectionsOfAnyShape)
{
    const TWorld world = World("1 . 3 . | . . . . | . 2 . 4", ". 7 . . | . . . . | . . . 9");
    TCellSelection s = Selection(world, "0,0-3,2 ~1,0-2,1 ~9,9");
    EXPECT_EQ(s.Count(), 8);
    EXPECT_FALSE(s.Contains(1, 1));
    EXPECT_TRUE(s.Contains(3, 1));
    EXPECT_EQ(s.Bounds(), QRect(0, 0, 4, 3));
    // Rectangles reaching past the grid keep to it.
    s = Selection(world, "2,1-7,7");
    EXPECT_EQ(s.Count(), 4);
    EXPECT_EQ(s.Cells(), (std::vector<int>{6, 7, 10, 11}));
    EXPECT_EQ(Selection(world, "all").Cells(), (std::vector<int>{0, 2, 9, 11}));
    EXPECT_EQ(Selection(world, "screen").Cells(), (std::vector<int>{0, 1, 2, 9, 11}));
    EXPECT_TRUE(Selection(world, "~0,0-3,2").Empty());
    EXPECT_TRUE(Selection(world, "~0,0-3,2").Bounds().isNull());
    // A grid of more than 2048 cells: the cells past the last index are no cells of it.
    TCellSelection big(100, 30);
    big.AddRect(0, 19, 99, 21);
    EXPECT_EQ(big.Count(), 148);
    EXPECT_FALSE(big.Contains(48, 20));
}

TEST(Shapes, TheSelectionFollowsItsBlock)
{
    const TWorld world = World(". . . . | . . . . | . . . .");
    const TCellSelection l = Selection(world, "0,0-0,2 1,2");
    const struct {
        TShapeTransform transform;
        std::vector<int> cells;
    } cases[] = {
        {{TShapeKind::Move, 2, 0, 0}, {2, 6, 10, 11}},
        {{TShapeKind::Move, 3, 1, 0}, {7, 11}}, // cells moved off the grid are dropped
        {{TShapeKind::MirrorX, 0, 0, 0}, {1, 5, 8, 9}},
        {{TShapeKind::Rotate90, 0, 0, 0}, {0, 1, 2, 4}},
        {{TShapeKind::ToGroup, 0, 0, 3}, {0, 4, 8, 9}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransformedSelection(l, c.transform).Cells(), c.cells);
}

TEST(Shapes, MoveMirrorRotate)
{
    const struct {
        const char* design;
        const char* selection;
        TPlan plan;
        const char* want;
    } cases[] = {
        // A group one column off, moved back whole.
        {". 1 2 3 | . 6 5 4", "all", Move(-1, 0), "1 2 3 . | 6 5 4 ."},
        // A move onto the cells the block leaves.
        {"1 2 3 . | . . . .", "0,0-2,0", Move(1, 0), ". 1 2 3 | . . . ."},
        {"1 2 . | 4 3 . | . . .", "0,0-1,1", Move(1, 1), ". . . | . 1 2 | . 4 3"},
        // Empty cells of the selection, and values that are no points, stay.
        {"1 3000 | . .", "0,0-1,0", Move(0, 1), ". 3000 | 1 ."},
        {"1 2 . | 4 3 .", "0,0-1,1", Transform(TShapeKind::MirrorX), "2 1 . | 3 4 ."},
        {"1 2 . | 4 3 .", "0,0-1,1", Transform(TShapeKind::MirrorY), "4 3 . | 1 2 ."},
        // Mirrored about the selection, not about its points: an empty column counts.
        {"1 . . | 2 . .", "0,0-2,1", Transform(TShapeKind::MirrorX), ". . 1 | . . 2"},
        {"1 2 | 4 3", "all", Transform(TShapeKind::Rotate90), "4 1 | 3 2"},
        {"1 2 | 4 3", "all", Transform(TShapeKind::Rotate180), "3 4 | 2 1"},
        {"1 2 | 4 3", "all", Transform(TShapeKind::Rotate270), "2 3 | 1 4"},
        // An upside-down module turned back in one step.
        {"16 15 14 13 | 9 10 11 12 | 8 7 6 5 | 1 2 3 4", "all", Transform(TShapeKind::Rotate180),
         "4 3 2 1 | 5 6 7 8 | 12 11 10 9 | 13 14 15 16"},
        // A row turned upright about its centre; with sides that differ by one the block keeps
        // its top left.
        {". . . | 1 2 3 | . . .", "0,1-2,1", Transform(TShapeKind::Rotate90),
         ". 1 . | . 2 . | . 3 ."},
        {". . . | 1 2 3 | . . .", "0,1-2,1", Transform(TShapeKind::Rotate270),
         ". 3 . | . 2 . | . 1 ."},
        {"1 2 . | . . . | . . .", "0,0-1,0", Transform(TShapeKind::Rotate90),
         "1 . . | 2 . . | . . ."},
        // An L with a hole, turned about its bounds' centre.
        {"1 . . | 2 . . | 3 4 5", "all ~0,1", Transform(TShapeKind::Rotate270),
         ". . 5 | 2 . 4 | 1 . 3"},
    };
    for (const auto& c : cases)
        RunPlan(c.design, "", c.selection, c.plan, c.want, "");
}

TEST(Shapes, MoveToAnotherGroupKeepsTheNumbers)
{
    RunPlan("1 2 | . 3", ". . | 5 .", "0,0-1,0", ToGroup(1), ". . | . 3", "1 2 | 5 .");
    // The cells of the screen: only the current group's points move.
    RunPlan("1 . | . 2", ". 7 | . .", "screen", ToGroup(1), ". . | . .", "1 7 | . 2");
}

TEST(Shapes, StampAModule)
{
    const char* module = "1 2 . . . . | 4 3 . . . .";
    const struct {
        const char* design;
        const char* selection;
        TPlan plan;
        const char* want1;
        const char* want2;
    } cases[] = {
        // Along the row, continuing the chain: the next numbers, in the module's order.
        {module, "0,0-1,1", Stamp(2, 0, 2, 2, 0), "1 2 5 6 9 10 | 4 3 8 7 12 11", ""},
        // From a chosen number, with a gap between copies.
        {module, "0,0-1,1", Stamp(3, 0, 1, 0, 0, 20), "1 2 . 20 21 . | 4 3 . 23 22 .", ""},
        // Into another group: its chain goes on from its own highest number.
        {module, "0,0-1,1", Stamp(2, 0, 2, 2, 0, 0, 1), module, ". . 6 7 10 11 | 5 . 9 8 13 12"},
        // Down a column; the module's empty cells stay empty in the copies.
        {"1 . | . 2 | . . | . .", "0,0-1,1", Stamp(0, 2, 1, 0, 2), "1 . | . 2 | 3 . | . 4", ""},
    };
    for (const auto& c : cases) {
        const char* group2 = c.want2[0] ? ". . . . . . | 5 . . . . ." : "";
        RunPlan(c.design, group2, c.selection, c.plan, c.want1, c.want2);
    }
}

TEST(Shapes, FillAnyOutline)
{
    const char* empty5x4 = ". . . . . | . . . . . | . . . . . | . . . . .";
    const char* outline = "0,0-4,1 0,2-1,3 ~2,0";
    const struct {
        const char* design;
        const char* selection;
        TPlan plan;
        const char* want;
    } cases[] = {
        // An L with a hole, a snake of rows from the top left.
        {empty5x4, outline, Fill(kRows, true, kTL),
         "1 2 . 3 4 | 9 8 7 6 5 | 10 11 . . . | 13 12 . . ."},
        {empty5x4, outline, Fill(kRows, false, kTL),
         "1 2 . 3 4 | 5 6 7 8 9 | 10 11 . . . | 12 13 . . ."},
        // From the bottom right, in columns.
        {empty5x4, outline, Fill(kColumns, true, kBR, false, 5),
         "17 10 . 7 6 | 16 11 9 8 5 | 15 12 . . . | 14 13 . . ."},
        // A row left out entirely keeps the snake's turn: rows 0 and 2 run the same way.
        {". . . | . . . | . . .", "0,0-2,0 0,2-2,2", Fill(kRows, true, kTL),
         "1 2 3 | . . . | 4 5 6"},
        {". . . | . . . | . . .", "0,0-2,0 0,2-2,2", Fill(kRows, true, kBL),
         "4 5 6 | . . . | 1 2 3"},
        // Numbered cells are skipped, or numbered too with Replace.
        {"9 . . | . 9 .", "0,0-2,1", Fill(kRows, true, kTL), "9 1 2 | 4 9 3"},
        {"1 2 . | . 7 .", "0,0-2,1", Fill(kRows, true, kTL, true), "1 2 3 | 6 5 4"},
    };
    for (const auto& c : cases)
        RunPlan(c.design, "", c.selection, c.plan, c.want, "");
}

TEST(Shapes, RefusalsChangeNothingAndSayWhy)
{
    const struct {
        const char* design1;
        const char* design2;
        const char* selection;
        TPlan plan;
        TShapeError error;
        const char* message;
    } cases[] = {
        {"1 2 . | . . .", "", "~0,0", Move(1, 0), TShapeError::NoPoints,
         "选区中没有本组的点, 操作未执行."},
        {"1 . . | . . .", "", "1,0-2,1", Move(1, 0), TShapeError::NoPoints,
         "选区中没有本组的点, 操作未执行."},
        {"1 2 .", "", "all", Move(2, 0), TShapeError::OutsideGrid,
         "结果超出网格 (列 3, 行 0), 操作未执行."},
        {"1 2 3", "", "all", Transform(TShapeKind::Rotate90), TShapeError::OutsideGrid,
         "结果超出网格 (列 1, 行 -1), 操作未执行."},
        {"1 2 5", "", "0,0-1,0", Move(1, 0), TShapeError::Occupied,
         "1 个目标单元已有编号 (第一个: 列 2, 行 0), 操作未执行."},
        // A value that is no point blocks like a number.
        {"1 2 . | 3000 . .", "", "0,0-1,0", Transform(TShapeKind::Rotate90), TShapeError::Occupied,
         "1 个目标单元已有编号 (第一个: 列 0, 行 1), 操作未执行."},
        {"1 2 | . .", "6 . | . 7", "all", ToGroup(1), TShapeError::Occupied,
         "1 个目标单元已有编号 (第一个: 列 0, 行 0), 操作未执行."},
        {"1 2 | . .", ". . | 2 .", "all", ToGroup(1), TShapeError::NumberTaken,
         "点 2 已被目标组的其他单元占用, 操作未执行."},
        {"1 2 | . .", "", "all", ToGroup(0), TShapeError::SameGroup,
         "目标组就是当前组, 操作未执行."},
        // Stamps that leave the grid, land on the module or on each other, or reuse numbers.
        {"1 2 . . .", "", "all", Stamp(2, 0, 2, 2, 0), TShapeError::OutsideGrid,
         "结果超出网格 (列 5, 行 0), 操作未执行."},
        {"1 2 . . .", "", "all", Stamp(1, 0, 1, 0, 0), TShapeError::Occupied,
         "1 个目标单元已有编号 (第一个: 列 1, 行 0), 操作未执行."},
        {"1 2 . . . .", "", "all", Stamp(2, 0, 2, 1, 0), TShapeError::Occupied,
         "1 个目标单元已有编号 (第一个: 列 3, 行 0), 操作未执行."},
        {"1 2 . . . 3", "", "0,0-1,0", Stamp(2, 0, 1, 0, 0, 3), TShapeError::NumberTaken,
         "点 3 已被目标组的其他单元占用, 操作未执行."},
        {"1 2 . . . .", "", "all", Stamp(2, 0, 1, 0, 0, 2048), TShapeError::PastLimit,
         "编号将超过 2048, 操作未执行."},
        {"1 2 . . . .", "", "all", Stamp(2, 0, 0, 0, 0), TShapeError::BadCount,
         "份数 0 无效, 操作未执行."},
        // Fills with nothing to number, a number held outside, past 2048.
        {"1 2 | . .", "", "0,0-1,0", Fill(kRows, false, kTL), TShapeError::NothingToFill,
         "选区中没有空单元, 操作未执行."},
        {". . | . 2", "", "0,0-1,0", Fill(kRows, false, kTL), TShapeError::NumberTaken,
         "点 2 已被目标组的其他单元占用, 操作未执行."},
        {". . | . .", "", "0,0-1,1", Fill(kRows, false, kTL, false, 2046), TShapeError::PastLimit,
         "编号将超过 2048, 操作未执行."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.design1) + " / " + c.selection + " / " + c.message);
        const TWorld world = World(c.design1, c.design2);
        const auto before = std::make_unique<TDesignGroups>(*world.Groups);
        const TShapeResult result = c.plan(world, Selection(world, c.selection));
        EXPECT_EQ(result.Error, c.error);
        EXPECT_TRUE(result.Changes.empty());
        EXPECT_EQ(ShapeMessage(result), QString::fromUtf8(c.message));
        EXPECT_EQ(std::memcmp(before.get(), world.Groups.get(), sizeof(TDesignGroups)), 0);
    }
}

// ---- on a document -----------------------------------------------------------------------

class ShapeCommandsTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TDesignDocument Doc;
    int Files = 0;

    // A 9 x 9 grid: group 1 holds a 3 x 2 module (points 1 to 6) at columns 1 to 3, rows 1
    // to 2, and a point 7 at the far corner; group 2 holds points 1 and 2.
    void SetUp() override
    {
        TTextDesign design = DesignFromText("9x9\n"
                                            ". . . . . . . . .\n"
                                            ". 1 2 3 . . . . .\n"
                                            ". 6 5 4 . . . . .\n"
                                            ". . . . . . . . .\n"
                                            ". . . . . . . . .\n"
                                            ". . . . . . . . .\n"
                                            ". . . . . . . . 7\n"
                                            ". . . . . . . . .\n"
                                            ". . . . . . . . .\n"
                                            "group 2\n"
                                            ". . . . . . . . .\n"
                                            ". . . . . . . . .\n"
                                            ". . . . . . . . .\n"
                                            ". . . . . . . . .\n"
                                            ". . . . . . . . .\n"
                                            ". . . . . . . . .\n"
                                            ". . . . . . . . .\n"
                                            ". . . . . . . . .\n"
                                            "1 2 . . . . . . .\n");
        const QString name = Dir.filePath(QStringLiteral("shapes.wzd"));
        ASSERT_EQ(QString(), SaveDesignFile(name, design.Header, *design.Groups));
        ASSERT_EQ(QString(), LoadDesignDocument(Doc, name));
    }

    QByteArray SavedBytes()
    {
        return SavedDocumentBytes(Doc, Dir.filePath(QStringLiteral("out%1.wzd").arg(++Files)));
    }

    TCellSelection Module() const
    {
        TCellSelection s(Doc.Header().Width, Doc.Header().Height);
        s.AddRect(1, 1, 3, 2);
        return s;
    }
};

TEST_F(ShapeCommandsTest, EachOperationIsOneStepUndoneToTheSavedBytes)
{
    const QByteArray saved = SavedBytes();
    const TCellSelection module = Module();
    TFillRequest fill;
    fill.Snake = true;
    fill.Corner = TFillCorner::BottomLeft;
    fill.First = 8;
    TStampRequest stamp;
    stamp.Column = 1;
    stamp.Row = 3;
    stamp.Count = 2;
    stamp.StepColumns = 4;
    TCellSelection hollow(9, 9);
    hollow.AddRect(4, 0, 8, 5);
    hollow.RemoveRect(5, 1, 6, 2);
    const std::vector<std::pair<const char*, std::function<TShapeResult()>>> operations = {
        {"move",
         [&] {
             return TransformSelection(Doc, 0, module, {TShapeKind::Move, 4, 3, 0}, 3);
         }},
        {"mirror",
         [&] {
             return TransformSelection(Doc, 0, module, {TShapeKind::MirrorY, 0, 0, 0}, 3);
         }},
        {"rotate",
         [&] {
             return TransformSelection(Doc, 0, module, {TShapeKind::Rotate90, 0, 0, 0}, 3);
         }},
        {"to group",
         [&] {
             return TransformSelection(Doc, 0, module, {TShapeKind::ToGroup, 0, 0, 2}, 3);
         }},
        {"stamp", [&] { return StampModule(Doc, 0, module, stamp, 3); }},
        {"fill", [&] { return FillSelection(Doc, 0, hollow, fill, 3); }},
        {"clear the selection", [&] { return ClearSelectedCells(Doc, 0, module, 3); }},
        {"clear the group", [&] { return ClearGroupCells(Doc, 0, 3); }},
    };
    QUndoStack* stack = Doc.UndoStack();
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        const TShapeResult result = run();
        ASSERT_TRUE(result.Ok()) << ShapeMessage(result).toStdString();
        EXPECT_EQ(stack->count(), 1);
        const QByteArray changed = SavedBytes();
        EXPECT_NE(changed, saved);
        stack->undo();
        EXPECT_EQ(SavedBytes(), saved);
        stack->redo();
        EXPECT_EQ(SavedBytes(), changed);
        stack->undo();
        stack->clear();
    }
    // A refusal leaves no step.
    EXPECT_FALSE(TransformSelection(Doc, 0, module, {TShapeKind::Move, 7, 0, 0}, 3).Ok());
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(SavedBytes(), saved);
}

TEST_F(ShapeCommandsTest, RoundTripsGiveBackTheFile)
{
    const QByteArray saved = SavedBytes();
    // The module alone, the whole group (bounds 8 x 6, around the corner point), and a 3 x 2
    // block whose quarter turns round their place.
    TCellSelection wide(9, 9);
    wide.AddRect(1, 1, 3, 2);
    wide.AddRect(4, 3, 4, 3);
    const std::vector<std::pair<const char*, TCellSelection>> selections = {
        {"module", Module()},
        {"group", TCellSelection::GroupCells(Doc.Group(0), 9, 9)},
        {"odd block", wide},
    };
    const std::vector<std::pair<const char*, std::vector<TShapeKind>>> trips = {
        {"mirror x twice", {TShapeKind::MirrorX, TShapeKind::MirrorX}},
        {"mirror y twice", {TShapeKind::MirrorY, TShapeKind::MirrorY}},
        {"rotate 90 four times",
         {TShapeKind::Rotate90, TShapeKind::Rotate90, TShapeKind::Rotate90, TShapeKind::Rotate90}},
        {"rotate 180 twice", {TShapeKind::Rotate180, TShapeKind::Rotate180}},
        {"rotate 90 and 270", {TShapeKind::Rotate90, TShapeKind::Rotate270}},
    };
    for (const auto& [selectionName, selection] : selections) {
        for (const auto& [tripName, kinds] : trips) {
            SCOPED_TRACE(std::string(selectionName) + ", " + tripName);
            // The selection turns with the block, as the window's selection follows it.
            TCellSelection held = selection;
            for (TShapeKind kind : kinds) {
                const TShapeTransform transform{kind, 0, 0, 0};
                const TShapeResult result = TransformSelection(Doc, 0, held, transform, 1);
                ASSERT_TRUE(result.Ok()) << ShapeMessage(result).toStdString();
                held = TransformedSelection(held, transform);
            }
            EXPECT_EQ(held, selection);
            EXPECT_EQ(SavedBytes(), saved);
        }
    }
}

// Emptying the selected cells or the whole group: only the current group's cells, the others and
// the background levels kept; nothing to empty leaves no step.
TEST_F(ShapeCommandsTest, ClearingEmptiesTheSelectionOrTheGroupInOneStep)
{
    const TGroupBlock group2 = Doc.Group(1);
    const TCellSelection module = Module();
    std::vector<int> outside;
    for (int k = 0; k < 81; ++k)
        if (Doc.CellValue(0, k) != 0 && !module.ContainsIndex(k))
            outside.push_back(k);
    ASSERT_FALSE(outside.empty());

    TShapeResult result = ClearSelectedCells(Doc, 0, module, 3);
    ASSERT_TRUE(result.Ok());
    EXPECT_EQ(result.Points, 6);
    for (int k : module.Cells())
        EXPECT_EQ(Doc.CellValue(0, k), 0) << k;
    for (int k : outside)
        EXPECT_NE(Doc.CellValue(0, k), 0) << k;
    EXPECT_EQ(Doc.UndoStack()->count(), 1);
    EXPECT_EQ(Doc.UndoStack()->undoText(), QStringLiteral("清除所选单元"));

    // Nothing left in the selection: refused, no step.
    result = ClearSelectedCells(Doc, 0, module, 3);
    EXPECT_EQ(result.Error, TShapeError::NoPoints);
    EXPECT_EQ(Doc.UndoStack()->count(), 1);

    result = ClearGroupCells(Doc, 0, 3);
    ASSERT_TRUE(result.Ok());
    EXPECT_EQ(result.Points, int(outside.size()));
    EXPECT_TRUE(TCellSelection::GroupCells(Doc.Group(0), 9, 9).Empty());
    EXPECT_EQ(std::memcmp(&Doc.Group(1), &group2, sizeof group2), 0);
    EXPECT_EQ(Doc.UndoStack()->count(), 2);
    EXPECT_EQ(Doc.UndoStack()->undoText(), QStringLiteral("清空本组"));
    EXPECT_TRUE(ClearGroupCells(Doc, 0, 3).Changes.empty());
    EXPECT_EQ(Doc.UndoStack()->count(), 2);
}
