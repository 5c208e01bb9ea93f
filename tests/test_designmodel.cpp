// The design model's cell operations and limits.
#include "design/DesignModel.h"
#include "tests/TestSupport.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

TDesignHeader Header(int width, int height)
{
    TDesignHeader header{};
    header.Width = width;
    header.Height = height;
    return header;
}

// View position of the centre of cell (c, r) at magnification step.
int Pos(int cell, int step)
{
    return cell * step + step / 2;
}

} // namespace

TEST(DesignModel, CellIndexFollowsColumnsAndRows)
{
    const TDesignHeader header = Header(40, 40);
    // Cell (3, 2) of a 40-column grid is index 83 and covers x 24..31, y 16..23 at step 8.
    for (int x = 24; x <= 31; ++x) {
        for (int y = 16; y <= 23; ++y)
            EXPECT_EQ(CellIndexAt(header, 8, x, y), 83) << x << "," << y;
    }
    EXPECT_EQ(CellIndexAt(header, 8, 23, 16), 82);
    EXPECT_EQ(CellIndexAt(header, 8, 24, 15), 43);
    EXPECT_EQ(CellIndexAt(header, 8, 319, 319), 1599);
}

TEST(DesignModel, PositionsOutsideTheGridReachNoCell)
{
    const TDesignHeader header = Header(40, 40);
    const struct {
        int x, y;
    } outside[] = {{-1, 0},  {0, -1},    {-7, -7},     {320, 0},
                   {0, 320}, {391, 344}, {INT_MAX, 0}, {INT_MIN, INT_MIN}};
    auto groups = NewGroups();
    TGroupBlock& block = (*groups)[0];
    for (uint16_t& cell : block.Cells)
        cell = 9;
    for (const auto& p : outside) {
        EXPECT_EQ(CellIndexAt(header, 8, p.x, p.y), -1) << p.x << "," << p.y;
        EXPECT_EQ(CellValueAt(block, header, 8, p.x, p.y), 0);
        SetCellValue(block, header, 8, p.x, p.y, 0);
        SetCellValue(block, header, 8, p.x, p.y, 5);
    }
    for (uint16_t cell : block.Cells)
        ASSERT_EQ(cell, 9);
}

TEST(DesignModel, HeadersOutsideTheLimitsReachNoCellBeyondTheGroup)
{
    auto groups = NewGroups();
    TGroupBlock& block = (*groups)[1];
    const TDesignHeader headers[] = {Header(0, 40), Header(-5, 40), Header(40, 0), Header(512, 512),
                                     Header(100000, 100000)};
    for (const TDesignHeader& header : headers) {
        for (int step : {0, -3, 1, 2, 8}) {
            for (int x : {0, 5, 4095, 8191, 1 << 20}) {
                EXPECT_LE(CellIndexAt(header, step, x, x), kMaxCells - 1);
                SetCellValue(block, header, step, x, x, 7);
                (void)CellValueAt(block, header, step, x, x);
            }
        }
    }
    // Writes only landed inside the block's cells (ASan guards the rest).
    for (int i = 0; i < kMaxCells; ++i)
        EXPECT_TRUE(block.Cells[i] == 0 || block.Cells[i] == 7);
}

TEST(DesignModel, SetCellValueMovesANumberWithinItsGroupOnly)
{
    auto groups = NewGroups();
    const TDesignHeader header = Header(40, 40);
    TGroupBlock& g1 = (*groups)[0];
    TGroupBlock& g3 = (*groups)[2];
    SetCellValue(g1, header, 8, Pos(1, 8), Pos(1, 8), 5);
    SetCellValue(g3, header, 8, Pos(2, 8), Pos(0, 8), 5);
    EXPECT_EQ(g1.Cells[41], 5);
    EXPECT_EQ(g3.Cells[2], 5);
    SetCellValue(g3, header, 8, Pos(7, 8), Pos(7, 8), 5);
    EXPECT_EQ(g3.Cells[2], 0);
    EXPECT_EQ(g3.Cells[7 + 7 * 40], 5);
    EXPECT_EQ(g1.Cells[41], 5) << "another group keeps its own 5";

    // Assigning over another number replaces it; the replaced number leaves the group.
    SetCellValue(g3, header, 8, Pos(7, 8), Pos(7, 8), 6);
    int fives = 0;
    for (uint16_t cell : g3.Cells)
        fives += cell == 5;
    EXPECT_EQ(fives, 0);

    // 0 empties the target only.
    SetCellValue(g1, header, 8, Pos(9, 8), Pos(9, 8), 6);
    SetCellValue(g1, header, 8, Pos(1, 8), Pos(1, 8), 0);
    EXPECT_EQ(g1.Cells[41], 0);
    EXPECT_EQ(g1.Cells[9 + 9 * 40], 6);

    // Numbers outside 0 to 2048 are not stored.
    SetCellValue(g1, header, 8, Pos(3, 8), Pos(3, 8), 2049);
    SetCellValue(g1, header, 8, Pos(3, 8), Pos(3, 8), -1);
    EXPECT_EQ(g1.Cells[3 + 3 * 40], 0);
    SetCellValue(g1, header, 8, Pos(3, 8), Pos(3, 8), 2048);
    EXPECT_EQ(g1.Cells[3 + 3 * 40], 2048);
}

TEST(DesignModel, ClearingReachesEveryCellOfNonSquareGrids)
{
    for (const auto& [width, height] :
         {std::pair{64, 8}, std::pair{8, 64}, std::pair{512, 4}, std::pair{4, 512}}) {
        auto groups = NewGroups();
        TGroupBlock& block = (*groups)[4];
        const TDesignHeader header = Header(width, height);
        const int corners[][2] = {{width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
        for (const auto& corner : corners) {
            SetCellValue(block, header, 2, corner[0] * 2, corner[1] * 2, 11);
            SetCellValue(block, header, 2, 0, 0, 11);
            EXPECT_EQ(block.Cells[0], 11);
            EXPECT_EQ(block.Cells[corner[0] + corner[1] * width], 0) << width << "x" << height;
            SetCellValue(block, header, 2, corner[0] * 2, corner[1] * 2, 11);
            EXPECT_EQ(block.Cells[0], 0);
            EXPECT_EQ(CellValueAt(block, header, 2, corner[0] * 2 + 1, corner[1] * 2 + 1), 11);
        }
    }
}

TEST(DesignModel, ClearDesignZeroesEveryGroupAndKeepsTheHeader)
{
    auto groups = NewGroups();
    for (TGroupBlock& block : *groups) {
        block.Cells[2047] = 1;
        block.Shade[0] = 2;
        block.OutX[5] = 3;
        block.OutY[2047] = 4;
    }
    TDesignHeader header = Header(32, 64);
    ClearDesign(*groups);
    const auto* bytes = reinterpret_cast<const uint8_t*>(groups->data());
    for (size_t i = 0; i < sizeof(TDesignGroups); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(header.Width, 32);
    EXPECT_EQ(header.Height, 64);
}

TEST(DesignModel, SettingsOutsideTheLimitsTakeTheirDefaults)
{
    const struct {
        int width, height, step;
        int wantWidth, wantHeight, wantStep;
    } cases[] = {
        {32, 64, 4, 32, 64, 4},  {512, 4, 16, 512, 4, 16}, {4, 4, 2, 4, 4, 2},
        {33, 64, 8, 40, 40, 8},  {0, 40, 8, 40, 40, 8},    {40, -1, 8, 40, 40, 8},
        {3, 100, 8, 40, 40, 8},  {513, 4, 8, 40, 40, 8},   {40, 40, 1, 40, 40, 8},
        {40, 40, 17, 40, 40, 8}, {40, 40, -8, 40, 40, 8},
    };
    for (const auto& c : cases) {
        TDesignHeader header = Header(c.width, c.height);
        header.Step = c.step;
        header.Space = 77;
        ApplySettingsLimits(header);
        EXPECT_EQ(header.Width, c.wantWidth) << c.width << "x" << c.height;
        EXPECT_EQ(header.Height, c.wantHeight) << c.width << "x" << c.height;
        EXPECT_EQ(header.Step, c.wantStep) << c.step;
        EXPECT_EQ(header.Space, 77);
    }
}

TEST(DesignModel, SpacingKeepsEveryOutputColumnWithin16Bits)
{
    // The last column of group 16 is 15 x (width + space) + width - 1; group 2 starts at
    // width + space. Each pair sits at an edge of the rule.
    const struct {
        int width, space;
        bool valid;
    } cases[] = {
        {40, 0, true},     {40, -40, true},  {40, -41, false},       {40, 4326, true},
        {40, 4327, false}, {512, 128, true}, {512, 3822, true},      {512, 3823, false},
        {4, -4, true},     {4, -5, false},   {40, INT32_MIN, false}, {40, INT32_MAX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " + " << c.space);
        EXPECT_EQ(SpaceValid(c.width, c.space), c.valid);
        const long long pitch = static_cast<long long>(c.width) + c.space;
        const bool inRange = pitch >= 0 && 15 * pitch + c.width - 1 <= 65535;
        EXPECT_EQ(inRange, c.valid);
        EXPECT_EQ(c.space >= MinSpace(c.width) && c.space <= MaxSpace(c.width), c.valid);
    }
}

TEST(DesignModel, SettingsSpacingThatWouldWrapTakesItsDefault)
{
    const struct {
        int width, height, space, wantSpace;
    } cases[] = {
        {40, 40, 128, 128}, {40, 40, -40, -40}, {40, 40, -41, 0},   {40, 40, 5000, 0},
        {512, 4, 3823, 0},  {64, 32, -3, -3},   {33, 64, -35, -35}, // the grid falls back to 40 x
                                                                    // 40 first; -35 then fits
    };
    for (const auto& c : cases) {
        TDesignHeader header = Header(c.width, c.height);
        header.Step = 8;
        header.Space = c.space;
        ApplySettingsLimits(header);
        EXPECT_EQ(header.Space, c.wantSpace) << c.width << " " << c.space;
    }
}
