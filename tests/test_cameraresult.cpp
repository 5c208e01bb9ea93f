// A camera run's result applied to a document: one step of the history, the cells that moved
// points leave emptied, refusals that change nothing, and undo back to the bytes before.
#include "camera/CameraResult.h"
#include "design/DesignDocument.h"
#include "tests/DesignText.h"
#include "tests/TestSupport.h"

#include <QImage>
#include <QTemporaryDir>
#include <QUndoStack>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 12;
constexpr int kHeight = 8;

class CameraResultTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TDesignDocument Doc;
    int Files = 0;

    void SetUp() override
    {
        TDesignHeader header{};
        header.Width = kWidth;
        header.Height = kHeight;
        auto groups = NewGroups();
        // Group 3: points 1 to 5 along row 0, and 9 in cell (4, 4). Group 6: point 1 in (0, 0).
        for (int p = 1; p <= 5; ++p)
            (*groups)[2].Cells[p - 1] = uint16_t(p);
        (*groups)[2].Cells[4 + 4 * kWidth] = 9;
        (*groups)[5].Cells[0] = 1;
        Doc.SetDesign(header, *groups);
    }

    QByteArray SavedBytes()
    {
        return SavedDocumentBytes(Doc, Dir.filePath(QStringLiteral("out%1.wzd").arg(++Files)));
    }

    static TCameraPlacement Place(int point, int column, int row, unsigned flags = 0)
    {
        TCameraPlacement p;
        p.Point = point;
        p.Column = column;
        p.Row = row;
        p.Confidence = flags ? 0.3 : 0.9;
        p.Flags = flags;
        return p;
    }

    // The camera saw group 3 along row 1 (points 1 to 4), point 5 at (4, 4) and point 6
    // unsure at (0, 7); group 6's point 2 beside its point 1.
    static TCameraResult Result()
    {
        TCameraResult r;
        r.GridWidth = kWidth;
        r.GridHeight = kHeight;
        r.OffsetKnown = true;
        TCameraGroupResult g3;
        g3.Group = 2;
        for (int p = 1; p <= 4; ++p)
            g3.Points.push_back(Place(p, p - 1, 1));
        g3.Points.push_back(Place(5, 4, 4));
        g3.Points.push_back(Place(6, 0, 7, kPlacementUnsure));
        g3.Points.push_back(Place(7, 1, 7, kPlacementConflict));
        TCameraGroupResult g6;
        g6.Group = 5;
        g6.Points.push_back(Place(2, 1, 0));
        r.Groups = {g3, g6};
        return r;
    }

    int Cell(int group, int column, int row) const
    {
        return Doc.CellValue(group, column + row * kWidth);
    }
};

TEST_F(CameraResultTest, OneStepAndItsUndo)
{
    for (const bool unsure : {false, true}) {
        SCOPED_TRACE(unsure ? "unsure points too" : "sure points only");
        const QByteArray before = SavedBytes();
        const int steps = Doc.UndoStack()->index();
        QString message = QStringLiteral("x");
        ASSERT_TRUE(ApplyCameraResult(Doc, Result(), unsure, 1, &message));
        EXPECT_TRUE(message.isEmpty());
        EXPECT_EQ(steps + 1, Doc.UndoStack()->index());
        EXPECT_EQ(steps + 1, Doc.UndoStack()->count()) << "one step for the whole run";
        for (int p = 1; p <= 4; ++p) {
            EXPECT_EQ(p, Cell(2, p - 1, 1));
            EXPECT_EQ(0, Cell(2, p - 1, 0)) << "the cell point " << p << " left";
        }
        EXPECT_EQ(0, Cell(2, 4, 0));
        EXPECT_EQ(5, Cell(2, 4, 4)) << "point 9 is overwritten, as a click does";
        EXPECT_EQ(unsure ? 6 : 0, Cell(2, 0, 7));
        EXPECT_EQ(0, Cell(2, 1, 7)) << "a point that lost its cell is not placed";
        EXPECT_EQ(1, Cell(5, 0, 0));
        EXPECT_EQ(2, Cell(5, 1, 0));
        const QByteArray after = SavedBytes();

        Doc.UndoStack()->undo();
        EXPECT_EQ(before, SavedBytes());
        Doc.UndoStack()->redo();
        EXPECT_EQ(after, SavedBytes());
        Doc.UndoStack()->undo();
    }
}

TEST_F(CameraResultTest, RefusalsChangeNothing)
{
    struct TCase {
        const char* Name;
        std::function<void(TCameraResult&)> Change;
        const char* Message;
    };
    const TCase cases[] = {
        {"grid changed", [](TCameraResult& r) { r.GridWidth = 13; },
         "网格大小已改变, 相机连线的结果未应用."},
        {"offset unknown", [](TCameraResult& r) { r.OffsetKnown = false; },
         "LED在网格中的位置未定, 请先点击一个LED所在的单元."},
        {"point twice", [](TCameraResult& r) { r.Groups[0].Points[1].Point = 1; },
         "组 3 中点 1 或其单元出现两次, 相机连线的结果未应用."},
        {"cell twice", [](TCameraResult& r) { r.Groups[0].Points[1].Column = 0; },
         "组 3 中点 2 或其单元出现两次, 相机连线的结果未应用."},
        {"point out of range", [](TCameraResult& r) { r.Groups[1].Points[0].Point = 2049; },
         "点 2049 超出 1 至 2048, 相机连线的结果未应用."},
        {"group out of range", [](TCameraResult& r) { r.Groups[1].Group = 16; },
         "组号 17 无效, 相机连线的结果未应用."},
    };
    const QByteArray before = SavedBytes();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCameraResult r = Result();
        c.Change(r);
        QString message;
        EXPECT_FALSE(ApplyCameraResult(Doc, r, true, 1, &message));
        EXPECT_EQ(QString::fromUtf8(c.Message), message);
        EXPECT_EQ(0, Doc.UndoStack()->count());
        EXPECT_EQ(before, SavedBytes());
    }
}

TEST_F(CameraResultTest, NothingNewIsNoStep)
{
    TCameraResult r = Result();
    r.Groups.pop_back();
    r.Groups[0].Points = {Place(1, 0, 0), Place(2, 1, 0)};
    QString message;
    EXPECT_TRUE(ApplyCameraResult(Doc, r, true, 1, &message));
    EXPECT_EQ(0, Doc.UndoStack()->count());
}

// A picture whose warp is known: a grid of 5 x 4 cells seen turned and in perspective, each
// LED's cell painted in its own colour around the LED. The warp puts each colour on its cell.
TEST(RectifyCameraPicture, EachCellShowsThePictureWhereItsLedIs)
{
    TCameraResult result;
    result.GridWidth = 5;
    result.GridHeight = 4;
    result.OffsetKnown = true;
    result.Offset = QPoint(1, -1); // cell = lattice cell + offset
    result.Fit.Ok = true;
    // Lattice to camera: a turn, a scale of about 20 pixels, a perspective, an offset.
    const double m[9] = {18, -5, 60, 6, 17, 50, 0.004, 0.002, 1};
    std::copy(std::begin(m), std::end(m), result.Fit.ToCamera.M);
    ASSERT_TRUE(result.Fit.ToCamera.Inverse(&result.Fit.ToLattice));
    auto colour = [](int column, int row) { return qRgb(40 * column + 20, 60 * row + 10, 200); };
    QImage camera(220, 200, QImage::Format_RGB32);
    for (int y = 0; y < camera.height(); ++y)
        for (int x = 0; x < camera.width(); ++x) {
            const QPointF l = result.Fit.ToLattice.Map(QPointF(x, y));
            const int column = int(std::lround(l.x())) + result.Offset.x();
            const int row = int(std::lround(l.y())) + result.Offset.y();
            const bool in = column >= 0 && row >= 0 && column < 5 && row < 4;
            camera.setPixel(x, y, in ? colour(column, row) : qRgb(0, 0, 0));
        }

    for (int cellPixels : {1, 8, 15}) {
        const QImage grid = RectifyCameraPicture(camera, result, cellPixels);
        ASSERT_EQ(grid.size(), QSize(5 * cellPixels, 4 * cellPixels));
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 5; ++column) {
                // The cell's centre and a pixel near its corner keep its colour.
                const int x = column * cellPixels + cellPixels / 2;
                const int y = row * cellPixels + cellPixels / 2;
                EXPECT_EQ(grid.pixel(x, y), colour(column, row))
                    << cellPixels << " px, cell " << column << ", " << row;
                if (cellPixels > 4) {
                    EXPECT_EQ(grid.pixel(column * cellPixels + 2, row * cellPixels + 2),
                              colour(column, row));
                }
            }
    }

    // Without a fit or an offset there is nothing to warp.
    TCameraResult noOffset = result;
    noOffset.OffsetKnown = false;
    EXPECT_TRUE(RectifyCameraPicture(camera, noOffset, 8).isNull());
    TCameraResult noFit = result;
    noFit.Fit.Ok = false;
    EXPECT_TRUE(RectifyCameraPicture(camera, noFit, 8).isNull());
}

// The cells placed are those the apply places: sure ones, the unsure ones when asked, never
// conflicts or points outside; per group.
TEST(CameraPlacedCells, TheCellsTheApplyPlacesPerGroup)
{
    TCameraResult result;
    result.OffsetKnown = true;
    TCameraGroupResult g;
    g.Group = 2;
    auto add = [&](int point, int column, int row, unsigned flags) {
        TCameraPlacement p;
        p.Point = point;
        p.Column = column;
        p.Row = row;
        p.Flags = flags;
        g.Points.push_back(p);
    };
    add(1, 0, 0, 0);
    add(2, 1, 0, kPlacementUnsure);
    add(3, 2, 0, kPlacementConflict);
    add(4, 3, 0, kPlacementOutside);
    add(5, -1, -1, 0);
    result.Groups.push_back(g);
    EXPECT_EQ(CameraPlacedCells(result, 2, false), std::vector<QPoint>({{0, 0}}));
    EXPECT_EQ(CameraPlacedCells(result, 2, true), std::vector<QPoint>({{0, 0}, {1, 0}}));
    EXPECT_TRUE(CameraPlacedCells(result, 1, true).empty());
    result.OffsetKnown = false;
    EXPECT_TRUE(CameraPlacedCells(result, 2, true).empty());
}

} // namespace
