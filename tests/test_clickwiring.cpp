// Wiring by clicks on a session and its document, at view pixels; no window. A cell pick takes
// the clicks instead, on the session and through the grid view.
#include "app/ClickWiring.h"
#include "app/DemoGridView.h"
#include "app/ImageView.h"
#include "design/DesignDocument.h"
#include "design/WiringSession.h"
#include "tests/TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

namespace {

// A 6 x 4 grid at 8 pixels a cell; group 2 holds 1 2 3 along row 0, the current point is 3.
struct TClickBench {
    TDesignDocument Document;
    TWiringSession Session{Document};

    TClickBench()
    {
        TDesignHeader header = Document.Header();
        header.Width = 6;
        header.Height = 4;
        auto groups = NewGroups();
        for (int i = 0; i < 3; ++i)
            (*groups)[2].Cells[i] = uint16_t(i + 1);
        Document.SetDesign(header, *groups);
        Session.SetStep(8);
        Session.SetGroup(2);
        Session.SetPoint(3);
    }

    std::vector<int> Row0() const
    {
        std::vector<int> cells;
        for (int c = 0; c < 6; ++c)
            cells.push_back(Document.CellValue(2, c));
        return cells;
    }
};

} // namespace

TEST(ClickWiring, EachClickOnTheGrid)
{
    const struct {
        const char* Name;
        Qt::MouseButton Button;
        int X, Y;
        std::vector<int> Row0;
        int Point;
        bool Step; // one undoable step
    } cases[] = {
        {"left on an empty cell", Qt::LeftButton, 3 * 8 + 4, 4, {1, 2, 0, 3, 0, 0}, 3, true},
        {"left on the current point", Qt::LeftButton, 2 * 8, 7, {1, 2, 3, 0, 0, 0}, 4, true},
        {"left on another point", Qt::LeftButton, 1 * 8 + 7, 0, {1, 2, 3, 0, 0, 0}, 3, false},
        {"right on a point", Qt::RightButton, 0, 0, {0, 2, 3, 0, 0, 0}, 3, true},
        {"right on an empty cell", Qt::RightButton, 5 * 8, 0, {1, 2, 3, 0, 0, 0}, 3, false},
        {"left past the grid", Qt::LeftButton, 6 * 8, 0, {1, 2, 3, 0, 0, 0}, 3, false},
        {"right below the grid", Qt::RightButton, 0, 4 * 8, {1, 2, 3, 0, 0, 0}, 3, false},
        {"middle on an empty cell", Qt::MiddleButton, 4 * 8, 0, {1, 2, 3, 0, 0, 0}, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TClickBench bench;
        ClickAtPixel(bench.Session, c.Button, c.X, c.Y);
        EXPECT_EQ(bench.Row0(), c.Row0);
        EXPECT_EQ(bench.Session.Point(), c.Point);
        EXPECT_EQ(bench.Document.UndoStack()->count(), c.Step ? 1 : 0);
        EXPECT_EQ(CellValueAtPixel(bench.Session, c.X, c.Y),
                  c.X < 6 * 8 && c.Y < 4 * 8 ? c.Row0[size_t(c.X / 8)] : 0);
        if (c.Step) {
            bench.Document.UndoStack()->undo();
            EXPECT_EQ(bench.Row0(), (std::vector<int>{1, 2, 3, 0, 0, 0}));
        }
    }
}

// The same clicks while a cell pick is on: nothing is wired, and a left click in the grid gives
// its cell (column and row from 0).
TEST(ClickWiring, ACellPickTakesTheClicks)
{
    const struct {
        const char* Name;
        Qt::MouseButton Button;
        int X, Y;
        QPoint Picked; // (-1, -1): none
    } cases[] = {
        {"left on an empty cell", Qt::LeftButton, 3 * 8 + 4, 4, {3, 0}},
        {"left on the current point", Qt::LeftButton, 2 * 8, 7, {2, 0}},
        {"left on another point", Qt::LeftButton, 1 * 8 + 7, 2 * 8, {1, 2}},
        {"left in the last cell", Qt::LeftButton, 6 * 8 - 1, 4 * 8 - 1, {5, 3}},
        {"right on a point", Qt::RightButton, 0, 0, {-1, -1}},
        {"left past the grid", Qt::LeftButton, 6 * 8, 0, {-1, -1}},
        {"middle on an empty cell", Qt::MiddleButton, 4 * 8, 0, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TClickBench bench;
        QSignalSpy changed(&bench.Session, &TWiringSession::CellPickChanged);
        bench.Session.SetCellPick(true);
        bench.Session.SetCellPick(true);
        EXPECT_EQ(changed.count(), 1);
        QSignalSpy picked(&bench.Session, &TWiringSession::CellPicked);
        ClickAtPixel(bench.Session, c.Button, c.X, c.Y);
        EXPECT_EQ(bench.Row0(), (std::vector<int>{1, 2, 3, 0, 0, 0}));
        EXPECT_EQ(bench.Session.Point(), 3);
        EXPECT_EQ(bench.Document.UndoStack()->count(), 0);
        EXPECT_FALSE(bench.Document.Modified());
        ASSERT_EQ(picked.count(), c.Picked.x() < 0 ? 0 : 1);
        if (c.Picked.x() >= 0) {
            EXPECT_EQ(picked.at(0).at(0).toPoint(), c.Picked);
        }
        // Ended, the click wires again.
        bench.Session.SetCellPick(false);
        EXPECT_EQ(changed.count(), 2);
        EXPECT_FALSE(bench.Session.PickCell(QPoint(0, 0)));
        ClickAtPixel(bench.Session, Qt::LeftButton, 4 * 8, 0);
        EXPECT_EQ(bench.Document.CellValue(2, 4), 3);
        EXPECT_EQ(picked.count(), c.Picked.x() < 0 ? 0 : 1);
    }
}

// Through the window's grid view: while the pick is on, a press (plain, with Ctrl or Shift, or
// a double click) reaches no tool and its release wires nothing; the keyboard's click neither.
TEST(ClickWiring, TheGridViewGivesThePickItsPress)
{
    TClickBench bench;
    TImageView view;
    view.resize(6 * 8, 4 * 8);
    int ups = 0;
    TDemoGridView::THandlers handlers;
    handlers.Up = [&](Qt::MouseButton button, int x, int y) {
        ++ups;
        ClickAtPixel(bench.Session, button, x, y);
    };
    QObject::connect(&view, &TImageView::MouseUp, &view,
                     [&](Qt::MouseButton button, int x, int y) { handlers.Up(button, x, y); });
    TDemoGridView grid(view, nullptr, bench.Session, handlers);
    QSignalSpy pressed(&grid, &TGridViewInterface::CellPressed);
    QSignalSpy doubled(&grid, &TDemoGridView::CellDoubleClicked);
    QSignalSpy picked(&bench.Session, &TWiringSession::CellPicked);

    bench.Session.SetCellPick(true);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(4 * 8 + 3, 3 * 8 + 3));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, QPoint(1, 1));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, QPoint(3 * 8, 1));
    QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(1, 1));
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(5 * 8, 2 * 8));
    grid.ClickAt(Qt::LeftButton, QPoint(3, 0));
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(doubled.count(), 0);
    EXPECT_EQ(ups, 1) << "only the keyboard's click, taken by the pick";
    EXPECT_EQ(bench.Row0(), (std::vector<int>{1, 2, 3, 0, 0, 0}));
    EXPECT_EQ(bench.Document.UndoStack()->count(), 0);
    std::vector<QPoint> cells;
    for (const QList<QVariant>& p : picked)
        cells.push_back(p.at(0).toPoint());
    ASSERT_GE(cells.size(), 5u);
    EXPECT_EQ(cells[0], QPoint(4, 3));
    EXPECT_EQ(cells[1], QPoint(0, 0));
    EXPECT_EQ(cells[2], QPoint(3, 0));
    EXPECT_EQ(cells.back(), QPoint(3, 0));

    // Ended, a click wires as before.
    bench.Session.SetCellPick(false);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(4 * 8 + 3, 3));
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(bench.Document.CellValue(2, 4), 3);
}
