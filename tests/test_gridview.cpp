// Pixels of the rendered grid view.
#include "design/GridView.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TView {
    std::unique_ptr<TDesignGroups> Groups = NewGroups();
    TDesignHeader Header{};
    int Step = 8;
    QImage Image;

    TView(int width, int height, int step) : Step(step)
    {
        Header.Width = width;
        Header.Height = height;
    }
    TGroupBlock& Block() { return (*Groups)[0]; }
    void Draw(int currentPoint)
    {
        DrawGridBackground(Image, Header.Width, Header.Height, Step);
        DrawGridCells(Image, Block(), Header, Step, currentPoint);
    }
    QRgb At(int x, int y) const { return Image.pixel(x, y) | 0xFF000000; }
};

// Colour of the grid line through pixel coordinate v, or 0 when v lies on no line.
QRgb LineColour(int v, int step, int cells)
{
    if (v % step != 0 || v == 0 || v / step >= cells)
        return 0;
    return (v / step) % 8 == 0 ? kGridLineEighth : kGridLine;
}

// Checks every pixel that lies on a grid line: vertical lines at x = i*S, horizontal ones
// over them at y = i*S; and that everything off the lines and off the discs is black.
void ExpectLines(const TView& view)
{
    const int s = view.Step;
    for (int y = 0; y < view.Image.height(); ++y) {
        for (int x = 0; x < view.Image.width(); ++x) {
            const QRgb horizontal = LineColour(y, s, view.Header.Height);
            const QRgb vertical = LineColour(x, s, view.Header.Width);
            const QRgb pixel = view.At(x, y);
            if (horizontal) {
                ASSERT_EQ(pixel, horizontal) << x << "," << y;
            } else if (vertical) {
                ASSERT_EQ(pixel, vertical) << x << "," << y;
            } else if (x % s == 0 || y % s == 0) {
                ASSERT_EQ(pixel, kViewBackground) << "outer edge " << x << "," << y;
            }
        }
    }
}

} // namespace

TEST(GridView, FortyByFortyAtEight)
{
    TView view(40, 40, 8);
    view.Draw(1);
    ASSERT_EQ(view.Image.size(), QSize(320, 320));
    ExpectLines(view);
    int vertical = 0;
    for (int x = 1; x < 320; ++x)
        vertical += view.At(x, 4) != kViewBackground && x % 8 == 0;
    EXPECT_EQ(vertical, 39);
    for (int v : {64, 128, 192, 256}) {
        EXPECT_EQ(view.At(v, 3), kGridLineEighth);
        EXPECT_EQ(view.At(3, v), kGridLineEighth);
    }
    EXPECT_EQ(view.At(8, 3), kGridLine);
    EXPECT_EQ(view.At(3, 312), kGridLine);
    // Crossings show the horizontal line's colour.
    EXPECT_EQ(view.At(64, 8), kGridLine);
    EXPECT_EQ(view.At(8, 64), kGridLineEighth);
}

TEST(GridView, FourByFiveHundredTwelveAtTwo)
{
    TView view(4, 512, 2);
    view.Draw(1);
    ASSERT_EQ(view.Image.size(), QSize(8, 1024));
    ExpectLines(view);
    // Every disc is a single pixel at (c*2 + 1, r*2 + 1).
    view.Block().Cells[3 + 511 * 4] = 9;
    DrawGridCells(view.Image, view.Block(), view.Header, 2, 1);
    EXPECT_EQ(view.At(7, 1023), kOtherPointDisc);
    EXPECT_EQ(view.At(6, 1023), kGridLine);
    EXPECT_EQ(view.At(7, 1021), kViewBackground);
    EXPECT_EQ(view.At(7, 1022), kGridLine);
}

TEST(GridView, DiscStaysInsideItsBox)
{
    for (int step = kMinStep; step <= kMaxStep; ++step) {
        TView view(8, 8, step);
        for (int i = 0; i < 64; ++i)
            view.Block().Cells[i] = 3;
        view.Draw(3);
        // The first cell's box is (1, 1) to (S - 1, S - 1).
        int white = 0;
        for (int y = 0; y <= step; ++y) {
            for (int x = 0; x <= step; ++x) {
                const bool inBox = x >= 1 && x <= step - 1 && y >= 1 && y <= step - 1;
                if (view.At(x, y) == kCurrentPointDisc) {
                    ++white;
                    EXPECT_TRUE(inBox) << "step " << step << " pixel " << x << "," << y;
                }
            }
        }
        EXPECT_GT(white, 0) << step;
        // The disc's centre is always covered, its corners are not (from step 6 on).
        EXPECT_EQ(view.At(step / 2, step / 2), kCurrentPointDisc);
        if (step >= 6) {
            EXPECT_EQ(view.At(1, 1), kViewBackground) << step;
        }
        ExpectLines(view);
    }
}

TEST(GridView, DiscColoursFollowTheCellAndTheCurrentPoint)
{
    TView view(40, 40, 8);
    view.Block().Cells[0] = 6;
    view.Block().Cells[1] = 7;
    view.Block().Cells[2] = 8;
    view.Block().Shade[3] = 100;
    view.Block().Shade[4] = 0;
    view.Block().Cells[5] = 7;  // two cells may hold it in a loaded file
    view.Block().Shade[0] = 50; // a held number hides the level
    view.Draw(7);
    const QRgb expected[] = {kOtherPointDisc, kCurrentPointDisc, kOtherPointDisc,
                             qRgb(0, 0, 100), qRgb(0, 0, 0),     kCurrentPointDisc};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(view.At(c * 8 + 4, 4), expected[c]) << "cell " << c;

    // Redrawing the cells only recolours discs and leaves the lines alone.
    view.Block().Cells[1] = 0;
    view.Block().Shade[1] = 127;
    DrawGridCells(view.Image, view.Block(), view.Header, 8, 8);
    EXPECT_EQ(view.At(12, 4), qRgb(0, 0, 127));
    EXPECT_EQ(view.At(20, 4), kCurrentPointDisc);
    EXPECT_EQ(view.At(4, 4), kOtherPointDisc);
    ExpectLines(view);
}

TEST(GridView, EmptyDesignShowsOnlyTheLines)
{
    TView view(64, 32, 4);
    view.Draw(1);
    for (int y = 0; y < view.Image.height(); ++y) {
        for (int x = 0; x < view.Image.width(); ++x) {
            if (x % 4 && y % 4) {
                ASSERT_EQ(view.At(x, y), kViewBackground) << x << "," << y;
            }
        }
    }
}

TEST(GridView, CellsOutsideTheBitmapAreClipped)
{
    // Before the first full redraw the bitmap may be smaller than the grid.
    TView view(40, 40, 16);
    view.Image = QImage(392, 345, QImage::Format_RGB32);
    view.Image.fill(Qt::white);
    for (int i = 0; i < 1600; ++i)
        view.Block().Cells[i] = 1;
    DrawGridCells(view.Image, view.Block(), view.Header, 16, 1);
    EXPECT_EQ(view.Image.size(), QSize(392, 345));
    EXPECT_EQ(view.At(8, 8), kCurrentPointDisc);
    EXPECT_EQ(view.At(0, 0), 0xFFFFFFFF);
}

// A redraw of only what changed leaves the same pixels as a redraw of every cell, through a
// long run of random edits, point changes and whole-group changes.
TEST(GridView, RepaintOfWhatChangedEqualsAFullRedraw)
{
    const struct {
        int Width, Height, Step;
    } grids[] = {{8, 6, 5}, {64, 32, 2}, {4, 512, 3}, {40, 40, 16}};
    for (const auto& grid : grids) {
        SCOPED_TRACE(testing::Message() << grid.Width << "x" << grid.Height << " at " << grid.Step);
        TView shown(grid.Width, grid.Height, grid.Step);
        TView reference(grid.Width, grid.Height, grid.Step);
        TGridRepaint repaint;
        const int cells = grid.Width * grid.Height;
        uint32_t seed = 7;
        auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        int point = 1;
        shown.Draw(point);
        repaint.Drawn(point);
        int partialPaints = 0;
        for (int step = 0; step < 300; ++step) {
            switch (next(6)) {
            case 0:
            case 1: { // a few cells change, as a command announces them
                std::vector<int> changed;
                for (uint32_t i = 0, n = 1 + next(3); i < n; ++i) {
                    const int k = int(next(uint32_t(cells)));
                    shown.Block().Cells[k] = uint16_t(next(3) ? 1 + next(12) : 0);
                    shown.Block().Shade[k] = uint8_t(next(256));
                    changed.push_back(k);
                }
                repaint.CellsChanged(changed.data(), changed.size());
                break;
            }
            case 2:
            case 3: // the current point changes without a redraw (typed), or stays
                point = int(1 + next(14));
                break;
            case 4: // a change not told cell by cell
                if (next(8) == 0) {
                    for (int k = 0; k < cells; ++k)
                        shown.Block().Cells[k] = uint16_t((k * 7 + step) % 13);
                    repaint.Invalidate();
                }
                break;
            default:
                break;
            }
            const int painted =
                repaint.Redraw(shown.Image, shown.Block(), shown.Header, shown.Step, point);
            partialPaints += painted < cells ? 1 : 0;
            reference.Block() = shown.Block();
            reference.Draw(point);
            ASSERT_EQ(reference.Image, shown.Image) << "after step " << step;
        }
        EXPECT_GT(partialPaints, 250); // most redraws painted only a few cells
    }
}

TEST(GridView, RepaintPaintsTheChangedCellsAndTheOldAndNewWhitePoint)
{
    TView view(8, 8, 4);
    view.Block().Cells[3] = 5;
    view.Block().Cells[9] = 6;
    view.Block().Cells[10] = 6; // held twice, as a loaded file may have it
    TGridRepaint repaint;
    EXPECT_EQ(64, repaint.Redraw(view.Image = QImage(32, 32, QImage::Format_RGB32), view.Block(),
                                 view.Header, view.Step, 5));
    EXPECT_EQ(0, repaint.Redraw(view.Image, view.Block(), view.Header, view.Step, 5));
    const int changed[] = {20, 21};
    repaint.CellsChanged(changed, 2);
    EXPECT_EQ(2, repaint.Redraw(view.Image, view.Block(), view.Header, view.Step, 5));
    // 5 -> 6: the cell of 5 and both cells of 6.
    EXPECT_EQ(3, repaint.Redraw(view.Image, view.Block(), view.Header, view.Step, 6));
    repaint.Invalidate();
    EXPECT_EQ(64, repaint.Redraw(view.Image, view.Block(), view.Header, view.Step, 6));
}
