// The wiring overlay's pixels over the grid view.
#include "design/GridView.h"
#include "design/WiringOverlay.h"
#include "tests/DesignText.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

struct TOverlay {
    TTextDesign Design;
    int Step;
    QImage Grid; // the grid view of group 1 alone
    QImage Image;

    TOverlay(const char* text, int step) : Design(DesignFromText(text)), Step(step)
    {
        DrawGridBackground(Grid, Design.Header.Width, Design.Header.Height, step);
        DrawGridCells(Grid, (*Design.Groups)[0], Design.Header, step, 1);
    }
    void Draw(TWiringScope scope, int group = 0, int currentPoint = 0)
    {
        Image = Grid.copy();
        DrawWiringOverlay(Image, Design.Header, *Design.Groups, Step, scope, group, currentPoint);
    }
    QRgb At(int x, int y) const { return Image.pixel(x, y) | 0xFF000000; }
    // Centre of a cell's disc.
    int Centre(int columnOrRow) const { return columnOrRow * Step + Step / 2; }

    // Every pixel that differs from the grid view lies where allowed says.
    void ExpectChangesOnlyWhere(const std::function<bool(int, int)>& allowed) const
    {
        ASSERT_EQ(Image.size(), Grid.size());
        int changed = 0;
        for (int y = 0; y < Image.height(); ++y) {
            for (int x = 0; x < Image.width(); ++x) {
                if (Image.pixel(x, y) != Grid.pixel(x, y)) {
                    ++changed;
                    ASSERT_TRUE(allowed(x, y)) << "pixel " << x << "," << y;
                }
            }
        }
        EXPECT_GT(changed, 0);
    }
};

// Inside the disc box of cell (c, r).
bool InDiscBox(int x, int y, int c, int r, int step)
{
    return x > c * step && x < (c + 1) * step && y > r * step && y < (r + 1) * step;
}

const char* const kBend = "6x4\n"
                          "1 2 3 . . .\n"
                          ". . 4 . . .\n"
                          ". . 5 . . 9\n"
                          ". . . . . .\n";

} // namespace

TEST(WiringOverlay, SegmentsRunFromCentreToCentreAndMarksTheEnds)
{
    TOverlay o(kBend, 4); // too small for numbers, one pixel wide lines
    o.Draw(TWiringScope::Group);
    const QRgb line = ViewChainColour(0);
    const int row0 = o.Centre(0), row2 = o.Centre(2), col2 = o.Centre(2);
    // 1 -> 2 -> 3 along row 0 up to cell 3's centre and no further.
    for (int x = o.Centre(0) + 2; x <= col2; ++x)
        EXPECT_EQ(o.At(x, row0), line) << x;
    EXPECT_EQ(o.At(col2 + 1, row0), kOtherPointDisc);
    // 3 -> 4 -> 5 down column 2 from centre to centre.
    for (int y = row0; y <= row2; ++y)
        EXPECT_EQ(o.At(col2, y), line) << y;
    EXPECT_EQ(o.At(col2, row2 + 1), kOtherPointDisc);
    // 5 -> 9 skips points 6 to 8: dashed, three pixels on, three off.
    const bool dash[] = {true, true, true, false, false, false, true, true, true, false};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(o.At(col2 + i, row2) == line, dash[i]) << i;
    // The first cell's disc green, the last one's blue, both at their centres.
    EXPECT_EQ(o.At(o.Centre(0), row0), kChainStartMark);
    EXPECT_EQ(o.At(o.Centre(5), row2), kChainEndMark);
    o.ExpectChangesOnlyWhere([&](int x, int y) {
        return (y == row0 && x <= col2) || (x == col2 && y <= row2) || (y == row2 && x >= col2) ||
               InDiscBox(x, y, 0, 0, 4) || InDiscBox(x, y, 5, 2, 4);
    });
}

TEST(WiringOverlay, TheCurrentPointsDiscStaysWhiteAboveTheMarks)
{
    TOverlay o(kBend, 4);
    const QPoint start(o.Centre(0), o.Centre(0)), end(o.Centre(5), o.Centre(2));
    const struct {
        int Current;
        QRgb Start, End;
    } cases[] = {
        {9, kChainStartMark, kCurrentPointDisc}, // wiring on at the end of the chain
        {1, kCurrentPointDisc, kChainEndMark},
        {7, kChainStartMark, kChainEndMark}, // not placed
        {0, kChainStartMark, kChainEndMark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Current);
        o.Draw(TWiringScope::AllGroups, 0, c.Current);
        EXPECT_EQ(o.At(start.x(), start.y()), c.Start);
        EXPECT_EQ(o.At(end.x(), end.y()), c.End);
    }
    // Only the chosen group's point is current.
    o.Draw(TWiringScope::AllGroups, 1, 9);
    EXPECT_EQ(o.At(end.x(), end.y()), kChainEndMark);
}

TEST(WiringOverlay, LinesThickenWithTheMagnification)
{
    for (int step : {9, 10, 31, 32, kMaxViewStep}) {
        TOverlay o("4x4\n1 2 . .\n", step);
        o.Draw(TWiringScope::Group);
        const int width = OverlayLineWidth(step);
        EXPECT_EQ(width, step >= 32 ? 5 : step >= 10 ? 3 : 1);
        // Across the segment on the grid line between the two cells.
        int covered = 0;
        for (int y = 0; y < step; ++y)
            covered += o.At(step, y) == ViewChainColour(0);
        EXPECT_EQ(covered, width) << step;
        EXPECT_EQ(o.At(step, o.Centre(0)), ViewChainColour(0));
    }
}

TEST(WiringOverlay, OneGroupOrAllGroupsEachInItsColour)
{
    // Group 1 along row 1, group 2 down column 1 crossing it, group 3 a single cell.
    const char* text = "4x4\n"
                       "group 1\n"
                       ". . . .\n"
                       "1 2 3 .\n"
                       "group 2\n"
                       ". 1 . .\n"
                       ". 2 . .\n"
                       ". 3 . .\n"
                       "group 3\n"
                       ". . . .\n"
                       ". . . .\n"
                       ". . . 1\n";
    TOverlay o(text, 6); // no numbers
    // The colours of the groups differ from one another and from the discs and marks.
    for (int g = 0; g < kGroupCount; ++g) {
        for (QRgb other : {kOtherPointDisc, kCurrentPointDisc, kChainStartMark, kChainEndMark})
            EXPECT_NE(ViewChainColour(g), other) << g;
        for (int h = 0; h < g; ++h)
            EXPECT_NE(ViewChainColour(g), ViewChainColour(h)) << g << " " << h;
    }

    const int column1 = o.Centre(1), row1 = o.Centre(1);
    const int between = 2 * 6; // on column 1's segment, on the line between rows 1 and 2
    const int single = o.Centre(3);
    o.Draw(TWiringScope::Group, 0);
    EXPECT_EQ(o.At(column1, row1), ViewChainColour(0));
    EXPECT_EQ(o.At(column1, between), kGridLine); // other groups stay hidden
    EXPECT_EQ(o.At(single, o.Centre(2)), o.Grid.pixel(single, o.Centre(2)) | 0xFF000000);

    o.Draw(TWiringScope::AllGroups, 0);
    EXPECT_EQ(o.At(column1, between), ViewChainColour(1));
    EXPECT_EQ(o.At(column1, row1), ViewChainColour(0)); // the chosen group on top at the crossing
    // A chain of one cell has only its start mark.
    EXPECT_EQ(o.At(single, o.Centre(2)), kChainStartMark);
    EXPECT_EQ(o.At(column1, o.Centre(2)), kChainEndMark);

    o.Draw(TWiringScope::AllGroups, 1);
    EXPECT_EQ(o.At(column1, row1), ViewChainColour(1)); // now group 2 is on top
}

TEST(WiringOverlay, NumbersWhereTheLargestFits)
{
    struct TFit {
        int Largest, Step;
        bool Fits;
    };
    const TFit fits[] = {{9, 7, false},    {9, 8, true},        {99, 7, false},  {99, 8, true},
                         {100, 11, false}, {100, 12, true},     {999, 12, true}, {2048, 15, false},
                         {2048, 16, true}, {1, kMinStep, false}};
    for (const TFit& f : fits)
        EXPECT_EQ(OverlayNumbersFit(f.Largest, f.Step), f.Fits) << f.Largest << " at " << f.Step;
    // Larger digits at the view's own zoom, where they fit.
    struct TScale {
        int Largest, Step, Scale;
    };
    for (const TScale& t : std::initializer_list<TScale>{
             {99, 31, 1}, {99, 32, 2}, {2048, 32, 2}, {2048, 47, 2}, {2048, 48, 3}, {9, 64, 3}})
        EXPECT_EQ(OverlayNumberScale(t.Largest, t.Step), t.Scale) << t.Largest << " at " << t.Step;

    // Point 7 alone in cell (1, 0) at 16: the digit centred in the disc's box on a black plate.
    TOverlay o("4x4\n. 7 . .\n", 16);
    o.Draw(TWiringScope::Group);
    const int x = 16 + 1 + (15 - 3) / 2, y = 1 + (15 - 5) / 2;
    // "7": the top row, then the right column.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(o.At(x + i, y), kOverlayNumber) << i;
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(o.At(x + 2, y + i), kOverlayNumber) << i;
        EXPECT_EQ(o.At(x, y + i), kOverlayNumberPlate) << i;
    }
    EXPECT_EQ(o.At(x - 1, y - 1), kOverlayNumberPlate);
    EXPECT_EQ(o.At(x + 3, y + 5), kOverlayNumberPlate);
    EXPECT_EQ(o.At(x - 2, y + 2), kChainStartMark); // the mark's disc around the plate

    // Where the largest number does not fit, no cell shows a number.
    TOverlay tight("4x4\n1 2 . .\n. . . 100\n", 11);
    tight.Draw(TWiringScope::Group);
    for (int yy = 0; yy < tight.Image.height(); ++yy) {
        for (int xx = 0; xx < tight.Image.width(); ++xx)
            ASSERT_NE(tight.At(xx, yy), kOverlayNumber) << xx << "," << yy;
    }
}

TEST(WiringOverlay, LeavesTheGridAloneWithoutPoints)
{
    // An empty group, cells outside the grid and a bad magnification draw nothing.
    TOverlay o("4x4\ncell 20 = 1\ncell 21 = 2\n", 8);
    for (int step : {8, 1, kMaxViewStep + 1}) {
        QImage image = o.Grid.copy();
        DrawWiringOverlay(image, o.Design.Header, *o.Design.Groups, step, TWiringScope::AllGroups,
                          0);
        EXPECT_EQ(image, o.Grid) << step;
    }
}
