// Wiring by clicks on a session and its document, at view pixels; no window.
#include "app/ClickWiring.h"
#include "design/DesignDocument.h"
#include "design/WiringSession.h"
#include "tests/TestSupport.h"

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
