// Pixels of the rendered grid view.
#include "design/GridView.h"
#include "design/GroupColours.h"
#include "design/ViewZoom.h"
#include "tests/DesignText.h"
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
// over them at y = i*S; and (edgesBlack) that the outer edges, on no line, are black.
void ExpectLines(const TView& view, bool edgesBlack = true)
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
            } else if (edgesBlack && (x % s == 0 || y % s == 0)) {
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
    // The stored magnifications and the view's zoom beyond them.
    for (int step = kMinStep; step <= kMaxViewStep; ++step) {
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

TEST(GridView, EveryPointAtEveryZoomLiesInTheCellDrawnUnderIt)
{
    // A 9 x 5 grid whose cells hold their own index + 1; current point 1.
    TDesignHeader header{};
    header.Width = 9;
    header.Height = 5;
    for (int step = kMinStep; step <= kMaxViewStep; ++step) {
        TView view(9, 5, step);
        for (int i = 0; i < 45; ++i)
            view.Block().Cells[i] = uint16_t(i + 1);
        view.Draw(1);
        for (int y = 0; y < view.Image.height(); y += std::max(1, step / 5)) {
            for (int x = 0; x < view.Image.width(); ++x) {
                const int cell = CellIndexAt(view.Header, step, x, y);
                ASSERT_EQ(cell, x / step + (y / step) * 9) << step << ": " << x << "," << y;
                // A disc pixel is the colour of the cell's own value.
                if (view.At(x, y) == kCurrentPointDisc) {
                    ASSERT_EQ(cell, 0) << step << ": " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(CellIndexAt(view.Header, step, 9 * step, 0), -1);
        EXPECT_EQ(CellIndexAt(view.Header, step, 0, 5 * step), -1);
    }

    // A zoom takes every pixel of the view to a place in the same cell.
    for (int from = kMinStep; from <= kMaxViewStep; ++from) {
        for (int to : {kMinStep, 3, 7, 16, 17, 48, kMaxViewStep}) {
            for (int x = 0; x < 9 * from; ++x) {
                const QPointF at = ZoomedPosition(QPointF(x, x / 2), from, to);
                ASSERT_EQ(CellIndexAt(header, to, int(at.x()), int(at.y())),
                          CellIndexAt(header, from, x, x / 2))
                    << from << " to " << to << " at " << x;
            }
        }
    }
}

TEST(GridView, ZoomStepsFitAndScrollAboutThePointer)
{
    struct TLadder {
        int Step, In, Out;
    };
    for (const TLadder& l : std::initializer_list<TLadder>{{2, 3, 2},
                                                           {8, 10, 7},
                                                           {9, 10, 8},
                                                           {16, 20, 14},
                                                           {17, 20, 16},
                                                           {48, 56, 40},
                                                           {64, 64, 56}}) {
        EXPECT_EQ(ZoomStepIn(l.Step), l.In) << l.Step;
        EXPECT_EQ(ZoomStepOut(l.Step), l.Out) << l.Step;
    }
    EXPECT_GT(ZoomStepIn(kMaxStep), kMaxStep);

    struct TFit {
        int Width, Height;
        QSize Room;
        int Step;
    };
    for (const TFit& f : std::initializer_list<TFit>{{64, 32, QSize(1000, 650), 15},
                                                     {4, 4, QSize(1000, 1000), kMaxViewStep},
                                                     {16, 10, QSize(1000, 660), 62},
                                                     {512, 4, QSize(800, 600), kMinStep},
                                                     {0, 4, QSize(800, 600), kMinStep}})
        EXPECT_EQ(FitStep(f.Width, f.Height, f.Room), f.Step) << f.Width << "x" << f.Height;

    // The view point under the pointer stays under it: pointer 300 pixels into the visible part,
    // the view 4 pixels from the scrolled area's edge, scrolled by 120 at 8 pixels a cell.
    for (int to : {2, 12, 48, 64}) {
        const int offset = ZoomedScroll(120, 300, 4, 8, to);
        const double before = (120 + 300 - 4) / 8.0; // in cells
        const double after = double(offset + 300 - 4) / to;
        if (offset > 0)
            EXPECT_NEAR(after, before, 1.0 / to) << to;
        else
            EXPECT_LE(to, 8); // zoomed out so far that the view no longer scrolls
    }
}

TEST(GridView, OtherGroupsShowFaintlyWhereTheCurrentOneIsEmpty)
{
    const TTextDesign d = DesignFromText("4x4\n"
                                         "group 1\n1 2 . .\n"
                                         "group 2\n. 1 2 .\n"
                                         "group 3\n. . 1 .\n. . . 2\n");
    (*d.Groups)[0].Shade[11] = 90;
    const int step = 10;
    auto draw = [&](int current, const TGridLook& look) {
        QImage image;
        DrawGridBackground(image, 4, 4, step);
        DrawGridCells(image, (*d.Groups)[size_t(current)], d.Header, step, 1, look);
        return image;
    };
    const QImage plain = draw(0, {});
    const auto cells = FaintGroupCells(d.Header, *d.Groups, 0);
    TGridLook look;
    look.Faint = cells.data();
    const QImage faint = draw(0, look);
    auto at = [&](const QImage& image, int cell) {
        return image.pixel((cell % 4) * step + step / 2, (cell / 4) * step + step / 2) | 0xFF000000;
    };
    // The current group's own cells win; a cell of two other groups shows the lower one.
    const QRgb expected[12] = {kCurrentPointDisc, kOtherPointDisc,     FaintGroupColour(1),
                               qRgb(0, 0, 0),     qRgb(0, 0, 0),       qRgb(0, 0, 0),
                               qRgb(0, 0, 0),     FaintGroupColour(2), qRgb(0, 0, 0),
                               qRgb(0, 0, 0),     qRgb(0, 0, 0),       qRgb(0, 0, 90)};
    for (int cell = 0; cell < 12; ++cell)
        EXPECT_EQ(at(faint, cell), expected[cell]) << cell;
    EXPECT_EQ(cells[2], 1);
    EXPECT_EQ(cells[1], 1);
    EXPECT_EQ(cells[0], -1); // group 1's own cells are not another group's
    // Only those discs differ from the plain view; the lines are untouched.
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const int cell = (x / step) + (y / step) * 4;
            if (cell != 2 && cell != 7) {
                ASSERT_EQ(faint.pixel(x, y), plain.pixel(x, y)) << x << "," << y;
            }
        }
    }
    // From group 3, groups 1 and 2 show under it.
    const auto fromThree = FaintGroupCells(d.Header, *d.Groups, 2);
    EXPECT_EQ(fromThree[0], 0);
    EXPECT_EQ(fromThree[1], 0);
    EXPECT_EQ(fromThree[2], 1);
    EXPECT_EQ(fromThree[7], -1);
}

TEST(GridView, APictureShowsUnderTheGridScaledToItsAreaWithItsOpacity)
{
    // Four quadrants, 2 x 2 pixels, stretched over a 6 x 4 grid at 20 pixels a cell.
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(200, 100, 0));
    picture.setPixel(1, 0, qRgb(0, 200, 100));
    picture.setPixel(0, 1, qRgb(100, 0, 200));
    picture.setPixel(1, 1, qRgb(240, 240, 240));
    const int step = 20;
    TView view(6, 4, step);
    view.Block().Cells[0] = 1;  // numbered cells keep their discs
    view.Block().Shade[5] = 77; // the picture replaces the levels
    const QImage scaled = ScaledGridPicture(picture, 6, 4, step);
    ASSERT_EQ(scaled.size(), QSize(120, 80));
    for (double opacity : {1.0, 0.5, 0.0}) {
        DrawGridBackground(view.Image, 6, 4, step, &scaled, opacity);
        const QImage under = view.Image.copy();
        TGridLook look;
        look.Under = &under;
        DrawGridCells(view.Image, view.Block(), view.Header, step, 1, look);
        auto expect = [&](int x, int y, QRgb full) {
            const QRgb pixel = view.At(x, y);
            EXPECT_NEAR(qRed(pixel), qRed(full) * opacity, 2) << x << "," << y << " " << opacity;
            EXPECT_NEAR(qGreen(pixel), qGreen(full) * opacity, 2) << x << "," << y;
            EXPECT_NEAR(qBlue(pixel), qBlue(full) * opacity, 2) << x << "," << y;
        };
        // Centres of the four quadrants' corner cells, far from the blend between them.
        expect(5 * step + 10, 10, qRgb(0, 200, 100));
        expect(10, 3 * step + 10, qRgb(100, 0, 200));
        expect(5 * step + 10, 3 * step + 10, qRgb(240, 240, 240));
        expect(5 * step + 5, 5, qRgb(0, 200, 100)); // the level's cell shows the picture
        EXPECT_EQ(view.At(10, 10), kCurrentPointDisc);
        ExpectLines(view, false); // the lines lie over the picture
        // Without the picture's layer, the same background draws the levels' discs.
        DrawGridCells(view.Image, view.Block(), view.Header, step, 1);
        EXPECT_EQ(view.At(5 * step + 10, 10), qRgb(0, 0, 77));
    }

    // A cell emptied later shows the picture again after a repaint of what changed.
    DrawGridBackground(view.Image, 6, 4, step, &scaled, 1);
    const QImage under = view.Image.copy();
    TGridLook look;
    look.Under = &under;
    TGridRepaint repaint;
    repaint.Redraw(view.Image, view.Block(), view.Header, step, 1, look);
    view.Block().Cells[0] = 0;
    const int changed = 0;
    repaint.CellsChanged(&changed, 1);
    EXPECT_EQ(repaint.Redraw(view.Image, view.Block(), view.Header, step, 1, look), 1);
    // A full redraw starts from a copy of the layer, into the bitmap's own memory when it fits.
    QImage full(under.size(), QImage::Format_RGB32);
    full.fill(Qt::white);
    const uchar* memory = full.constBits();
    CopyGridLayer(full, under);
    EXPECT_EQ(full, under);
    EXPECT_EQ(full.constBits(), memory);
    DrawGridCells(full, view.Block(), view.Header, step, 1, look);
    EXPECT_EQ(view.Image, full);
    QImage small(4, 4, QImage::Format_RGB32);
    CopyGridLayer(small, under);
    EXPECT_EQ(small, under);
    EXPECT_EQ(view.At(10, 10), under.pixel(10, 10) | 0xFF000000);
}
