// The renumbering tools on their own: a document, a session, the grid view on a bare image
// control and scripted prompts; no main window.
#include "app/RenumberTools.h"
#include "app/RenumberFrm.h"
#include "tests/ToolBench.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>
#include <functional>
#include <vector>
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

namespace {

// Each point number in at most one cell of the group: no copy of a number left behind.
void ExpectEachNumberOnce(const TDesignDocument& document, int group)
{
    const int cells = document.Header().Width * document.Header().Height;
    std::vector<int> where(kMaxCells + 1, -1);
    for (int i = 0; i < cells; ++i) {
        const int v = document.CellValue(group, i);
        if (v < 1 || v > kMaxCells)
            continue;
        EXPECT_EQ(where[size_t(v)], -1)
            << "point " << v << " in cells " << where[size_t(v)] << " and " << i;
        where[size_t(v)] = i;
    }
}

// A move of the pointer over the view with no button held, as after a release that went to
// another window.
void MoveWithNoButton(QWidget* view, const QPoint& at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
}

} // namespace

// Whatever comes in the middle of a drag ends it first: what it numbered is one step, the
// command works on the design as the drag left it, and the drag numbers nothing more.
TEST_F(RenumberTools, ACommandOrAnEditDuringADragEndsItFirst)
{
    const struct {
        const char* what;
        std::function<void()> interrupt;
        const char* row0;
        int steps;
    } cases[] = {
        {"insert", [this] { tools.MenuInsertPoint->trigger(); }, "1 3 . . . . . .", 2},
        {"delete", [this] { tools.MenuDeletePoint->trigger(); }, "1 . . . . . . .", 2},
        {"a dialog",
         [this] {
             bench.Prompts.OnDialog = [](QDialog&) { return int(QDialog::Rejected); };
             tools.MenuReverse->trigger();
         },
         "1 2 . . . . . .", 1},
        {"the cell menu",
         [this] {
             tools.MenuCellMenu->trigger();
             tools.CellMenu->hide();
         },
         "1 2 . . . . . .", 1},
        {"an edit from elsewhere",
         [this] { bench.Document.AssignPoint(0, 7, 9, bench.Session.Point()); }, "1 2 . . . . . 9",
         2},
        {"another group", [this] { bench.Session.SetGroup(3); }, "1 2 . . . . . .", 1},
        {"another window shown",
         [] {
             QWidget other;
             other.show();
         },
         "1 2 . . . . . .", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bench.Session.SetGroup(0);
        bench.Session.SetPoint(1);
        QTest::mousePress(bench.View, Qt::LeftButton, Qt::ControlModifier, Pixel(0, 0));
        QTest::mouseMove(bench.View, Pixel(1, 0));
        ASSERT_TRUE(tools.Dragging());
        c.interrupt();
        EXPECT_FALSE(tools.Dragging());
        QTest::mouseMove(bench.View, Pixel(2, 0));
        QTest::mouseMove(bench.View, Pixel(3, 1));
        EXPECT_TRUE(tools.TakeRelease(Qt::LeftButton)) << "the release ends no click";
        QTest::mouseRelease(bench.View, Qt::LeftButton, Qt::ControlModifier, Pixel(3, 1));
        EXPECT_FALSE(tools.TakeRelease(Qt::LeftButton)) << "the next release is a click";
        for (int cell = 0; cell < 8 * 6; ++cell)
            ASSERT_EQ(bench.Document.CellValue(3, cell), 0) << "numbered in the group shown now";
        bench.Session.SetGroup(0);
        EXPECT_EQ(Row(0), c.row0);
        EXPECT_EQ(Row(1), ". . . . . . . .");
        ExpectEachNumberOnce(bench.Document, 0);
        QUndoStack* history = bench.Document.UndoStack();
        EXPECT_EQ(history->count(), c.steps);
        EXPECT_TRUE(history->canUndo());
        while (history->canUndo())
            history->undo();
        EXPECT_EQ(Row(0), ". . . . . . . .");
        history->clear();
    }
}

// A release that never reaches the view (a dialog or another window took it): the next move
// with no button held ends the drag, numbering nothing more, and the next click is a click.
TEST_F(RenumberTools, ADragWhoseReleaseIsLostEndsAtTheNextMove)
{
    QWidget elsewhere(&bench.Window);
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "before any cell is entered" : "while numbering");
        bench.Document.UndoStack()->clear();
        QTest::mousePress(bench.View, Qt::LeftButton, Qt::ControlModifier, Pixel(0, 2));
        if (!pending)
            QTest::mouseMove(bench.View, Pixel(1, 2));
        QTest::mouseRelease(&elsewhere, Qt::LeftButton);
        MoveWithNoButton(bench.View, Pixel(4, 2));
        MoveWithNoButton(bench.View, Pixel(5, 3));
        EXPECT_FALSE(tools.Dragging());
        EXPECT_EQ(Row(2), pending ? ". . . . . . . ." : "1 2 . . . . . .");
        EXPECT_EQ(Row(3), ". . . . . . . .");
        EXPECT_EQ(bench.Document.UndoStack()->canUndo(), !pending);
        // The press of the next click, right or left, finds no drag running.
        QTest::mousePress(bench.View, Qt::RightButton, Qt::NoModifier, Pixel(6, 0));
        EXPECT_FALSE(tools.TakeRelease(Qt::RightButton));
        QTest::mouseRelease(bench.View, Qt::RightButton, Qt::NoModifier, Pixel(6, 0));
        QTest::mousePress(bench.View, Qt::LeftButton, Qt::NoModifier, Pixel(6, 0));
        EXPECT_FALSE(tools.TakeRelease(Qt::LeftButton));
        QTest::mouseRelease(bench.View, Qt::LeftButton, Qt::NoModifier, Pixel(6, 0));
        bench.Session.SetPoint(1);
        bench.Document.UndoStack()->undo();
    }
}

// A Shift-drag selection ends as a drag does: a release lost to another window, or another
// window shown, leaves the selection as it was then, and the next click is a click.
TEST_F(RenumberTools, ASelectionWhoseReleaseIsLostOrInterruptedStopsGrowing)
{
    QWidget elsewhere(&bench.Window);
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "another window shown" : "release lost");
        bench.Session.SetSelection(QRect());
        QTest::mousePress(bench.View, Qt::LeftButton, Qt::ShiftModifier, Pixel(0, 0));
        QTest::mouseMove(bench.View, Pixel(1, 1));
        if (shown) {
            QWidget other;
            other.show();
            QCoreApplication::processEvents();
        } else {
            QTest::mouseRelease(&elsewhere, Qt::LeftButton);
            MoveWithNoButton(bench.View, Pixel(2, 2));
        }
        MoveWithNoButton(bench.View, Pixel(4, 3));
        EXPECT_EQ(bench.Session.Selection(), QRect(QPoint(0, 0), QPoint(1, 1)));
        QTest::mousePress(bench.View, Qt::LeftButton, Qt::NoModifier, Pixel(6, 0));
        EXPECT_FALSE(tools.TakeRelease(Qt::LeftButton));
        QTest::mouseRelease(bench.View, Qt::LeftButton, Qt::NoModifier, Pixel(6, 0));
    }
}

// Leaving the grid: nothing is numbered outside it or along its edge, and the line resumes
// where the pointer comes back in.
TEST_F(RenumberTools, OutsideTheGridTheDragNumbersNothing)
{
    QTest::mousePress(bench.View, Qt::LeftButton, Qt::ControlModifier, Pixel(7, 1));
    QTest::mouseMove(bench.View, Pixel(8, 1));
    QTest::mouseMove(bench.View, Pixel(8, 2));
    QTest::mouseMove(bench.View, Pixel(9, 4));
    EXPECT_TRUE(tools.Dragging());
    QTest::mouseMove(bench.View, Pixel(7, 4));
    QTest::mouseMove(bench.View, Pixel(6, 4));
    EXPECT_TRUE(tools.TakeRelease(Qt::LeftButton));
    QTest::mouseRelease(bench.View, Qt::LeftButton, Qt::ControlModifier, Pixel(6, 4));
    const char* const want[] = {". . . . . . . .", ". . . . . . . 1", ". . . . . . . .",
                                ". . . . . . . .", ". . . . . . 3 2", ". . . . . . . ."};
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(Row(r), want[r]) << "row " << r;
}

// Point 3 placed and 4 held by a cell outside the rectangle: the fill proposes 5, and takes it.
TEST_F(RenumberTools, TheFillProposesTheNextFreeNumber)
{
    bench.Document.AssignPoint(0, 0, 3, 3);
    bench.Document.AssignPoint(0, 7, 4, 3);
    bench.Session.SetPoint(3);
    bench.Session.SetSelection(QRect(QPoint(0, 2), QPoint(2, 2)));
    int proposed = 0;
    bench.Prompts.OnDialog = [&](QDialog& dialog) {
        proposed = static_cast<TFormFill&>(dialog).spFirst->value();
        return int(QDialog::Accepted);
    };
    tools.MenuFill->trigger();
    EXPECT_EQ(proposed, 5);
    EXPECT_EQ(Row(2), "5 6 7 . . . . .");
    EXPECT_TRUE(bench.Prompts.Messages.isEmpty()) << bench.Prompts.Messages.join(' ').toStdString();
}
