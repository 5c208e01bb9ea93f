// The renumbering tools on their own: a document, a session, the grid view on a bare image
// control and scripted prompts; no main window.
#include "app/RenumberTools.h"
#include "design/RenumberFrm.h"
#include "tests/ToolBench.h"

#include <QAction>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

namespace {

// Drives the tools with synthetic mouse and key events on the bench's grid view and reads the
// results from the document, the session and the view. No release event is sent: a test ends a
// drag by calling TakeRelease itself, and the return value tells whether the tools took that
// release.
class RenumberTools : public ::testing::Test {
protected:
    // Declared before the menu and the tools, because the tools are built on references into the
    // bench and must be destroyed before it.
    TToolBench bench{8, 6, 10};
    QMenu menu;
    TRenumberTools tools{bench.Session, *bench.Grid, bench.Prompts, &menu, &bench.Window};

    // Centre of a cell at the bench's step of 10, so cell (3, 1) is pixel (35, 15), clear of the
    // grid lines.
    QPoint Pixel(int c, int r) const { return {c * 10 + 5, r * 10 + 5}; }
    // One row of the session's current group as text, with a dot for an empty cell. It follows
    // SetGroup, so the group must be set before rows are compared.
    std::string Row(int r) const
    {
        std::string text;
        for (int c = 0; c < 8; ++c) {
            const int v = bench.Document.CellValue(bench.Session.Group(), c + r * 8);
            text += (c ? " " : "") + (v ? std::to_string(v) : std::string("."));
        }
        return text;
    }
};

} // namespace

TEST_F(RenumberTools, CtrlDragNumbersAndSetsTheSessionsPoint)
{
    bench.Session.SetGroup(2);
    bench.Session.SetPoint(4);
    QTest::mousePress(bench.View, Qt::LeftButton, Qt::ControlModifier, Pixel(0, 1));
    // A single move from column 0 to column 3 must number the columns between as well, giving 4 to
    // 7.
    QTest::mouseMove(bench.View, Pixel(3, 1));
    EXPECT_TRUE(tools.Dragging());
    EXPECT_EQ(Row(1), "4 5 6 7 . . . .");
    EXPECT_GT(bench.Redraws, 1) << "the grid is redrawn as the cells are numbered";
    // Cleared first, so that the value checked after the release can only come from the release.
    bench.Session.Indication.FIdleTicks = 0;
    EXPECT_TRUE(tools.TakeRelease(Qt::LeftButton));
    EXPECT_FALSE(tools.Dragging());
    EXPECT_EQ(bench.Session.Point(), 7);
    EXPECT_EQ(bench.Session.Indication.FIdleTicks, kSettleTicks) << "lit at the next tick";
    EXPECT_EQ(bench.Document.UndoStack()->count(), 1);

    // Esc on the grid takes a drag back; the release after it is taken too.
    QTest::mousePress(bench.View, Qt::LeftButton, Qt::ControlModifier, Pixel(0, 3));
    QTest::mouseMove(bench.View, Pixel(2, 3));
    EXPECT_EQ(Row(3), "8 9 10 . . . . .") << "7 is placed: the drag goes on after it";
    QTest::keyClick(bench.View, Qt::Key_Escape);
    EXPECT_EQ(Row(3), ". . . . . . . .");
    EXPECT_TRUE(tools.TakeRelease(Qt::LeftButton));
    // The aborted drag had reached 10, yet the session keeps the point of the last finished drag.
    EXPECT_EQ(bench.Session.Point(), 7);
    EXPECT_FALSE(tools.TakeRelease(Qt::LeftButton)) << "the next release is a click";
}

TEST_F(RenumberTools, TheSelectionIsTheSessionsAndTheFillNumbersIt)
{
    bench.Session.SetPoint(3);
    QTest::mousePress(bench.View, Qt::LeftButton, Qt::ShiftModifier, Pixel(1, 0));
    QTest::mouseMove(bench.View, Pixel(2, 1));
    EXPECT_TRUE(tools.TakeRelease(Qt::LeftButton));
    EXPECT_EQ(bench.Session.Selection(), QRect(QPoint(1, 0), QPoint(2, 1)));
    EXPECT_TRUE(tools.MenuFill->isEnabled());
    // A frame is one pixel larger than its cells, to take in the closing grid line: two columns of
    // 10 give 21.
    EXPECT_EQ(bench.View->SelectionFrame, QRect(10, 0, 21, 21));

    // A selection set on the session shows and enables the fill as well.
    bench.Session.SetSelection(QRect(QPoint(4, 2), QPoint(6, 2)));
    EXPECT_EQ(bench.View->SelectionFrame, QRect(40, 20, 31, 11));
    // Stands in for the user. It must be set before the trigger, and the cast holds only while the
    // fill form is the dialog this action opens.
    bench.Prompts.OnDialog = [](QDialog& dialog) {
        EXPECT_EQ(static_cast<TFormFill&>(dialog).spFirst->value(), 3);
        return int(QDialog::Accepted);
    };
    tools.MenuFill->trigger();
    EXPECT_EQ(Row(2), ". . . . 3 4 5 .");
    EXPECT_FALSE(bench.Session.HasSelection());
    EXPECT_TRUE(bench.View->SelectionFrame.isNull());
    // Selecting cells twice added nothing to the history; only the fill did.
    EXPECT_EQ(bench.Document.UndoStack()->count(), 1);
}

TEST_F(RenumberTools, KeysComeOnlyFromTheWidgetsItWatches)
{
    auto* watched = new QLineEdit(&bench.Window);
    auto* other = new QLineEdit(&bench.Window);
    tools.WatchKeys(watched);
    const QRect cells(QPoint(0, 0), QPoint(1, 1));
    bench.Session.SetSelection(cells);
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_EQ(bench.Session.Selection(), cells);
    QTest::keyClick(watched, Qt::Key_Escape);
    EXPECT_FALSE(bench.Session.HasSelection());

    // A watched widget that goes first takes its filter with it.
    delete watched;
    bench.Session.SetSelection(cells);
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_TRUE(bench.Session.HasSelection());
}

TEST_F(RenumberTools, KeyboardWiringAsksTheGridForPointerAndClicks)
{
    // With no cell under the pointer, wiring starts at the top left cell, which the frame and the
    // coordinates below rely on.
    QCursor::setPos(bench.View->mapToGlobal(QPoint(-50, -50))); // the pointer off the grid
    tools.MenuKeyboard->trigger();
    ASSERT_TRUE(tools.KeyboardWiring());
    EXPECT_EQ(bench.View->CursorFrame, QRect(0, 0, 11, 11));
    // Drops whatever switching the mode on requested, so the list holds only what the four keys
    // ask for.
    bench.Requests.clear();
    QTest::keyClick(bench.View, Qt::Key_Right);
    QTest::keyClick(bench.View, Qt::Key_Down);
    QTest::keyClick(bench.View, Qt::Key_Space);
    QTest::keyClick(bench.View, Qt::Key_Delete);
    EXPECT_EQ(bench.Requests,
              (QStringList{QStringLiteral("point 15 5"), QStringLiteral("point 15 15"),
                           QStringLiteral("click 1 15 15"), QStringLiteral("click 2 15 15")}));
    EXPECT_EQ(bench.View->CursorFrame, QRect(10, 10, 11, 11));
    QTest::keyClick(bench.View, Qt::Key_Plus);
    EXPECT_EQ(bench.Session.Point(), 2);
    // The frames follow the magnification.
    bench.Session.SetStep(4);
    // The cursor stays on cell (1, 1); only its pixels change, to 1 * 4 for the corner and 4 + 1
    // for the size.
    EXPECT_EQ(bench.View->CursorFrame, QRect(4, 4, 5, 5));
    QTest::keyClick(bench.View, Qt::Key_Escape);
    EXPECT_FALSE(tools.KeyboardWiring());
    EXPECT_TRUE(bench.View->CursorFrame.isNull());
}
