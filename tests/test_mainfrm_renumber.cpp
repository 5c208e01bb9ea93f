// The main window's renumbering tools: the cell menu, the keys, the range and fill dialogs, the
// rectangle selection, numbering by dragging and wiring from the keyboard.
#include "app/ImageView.h"
#include "app/MainFrm.h"
#include "app/RenumberTools.h"
#include "app/ShapeTools.h"
#include "app/SpinEdit.h"
#include "design/DesignDocument.h"
#include "app/RenumberFrm.h"
#include "app/ShapeFrm.h"
#include "tests/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <functional>
#include <set>
#include <gtest/gtest.h>

namespace {

class MainWindowRenumber : public ::testing::Test {
protected:
    void SetUp() override
    {
        gDllCalls.clear();
        gDllInitResult = 0;
        form = std::make_unique<TFormMain>(&prompts, RecordingDll());
        form->TimerDisplay->stop(); // the tests tick it themselves
        form->Document()->SetGridSize(8, 6);
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->spWrkIndex->setFocus();
        tools = form->RenumberTools;
    }

    QPoint Pixel(int c, int r) const
    {
        const int s = form->FStep;
        return {c * s + s / 2, r * s + s / 2};
    }
    int Cell(int c, int r) const
    {
        return form->Document()->CellValue(form->CurrentGroup(), c + r * 8);
    }
    // Row r of the current group as text, "." for an empty cell.
    std::string Row(int r) const
    {
        std::string text;
        for (int c = 0; c < 8; ++c) {
            const int v = Cell(c, r);
            text += (c ? " " : "") + (v ? std::to_string(v) : std::string("."));
        }
        return text;
    }
    // Points 1..n along row 0, then row 1...
    void Chain(int n)
    {
        std::vector<std::pair<int, int>> values;
        for (int p = 1; p <= n; ++p)
            values.emplace_back(p - 1, p);
        form->Document()->EditCells(0, TCellField::Cells, values, 1, 1, QStringLiteral("chain"));
        form->Document()->UndoStack()->clear();
    }
    int Steps() const { return form->Document()->UndoStack()->count(); }

    TScriptedPrompts prompts;
    std::unique_ptr<TFormMain> form;
    TRenumberTools* tools = nullptr;
};

} // namespace

TEST_F(MainWindowRenumber, CellMenuComesWithCtrlAndAPlainRightClickStillClears)
{
    Chain(10);
    QTest::mousePress(form->Demo, Qt::RightButton, Qt::ControlModifier, Pixel(4, 0));
    QTest::mouseRelease(form->Demo, Qt::RightButton, Qt::ControlModifier, Pixel(4, 0));
    EXPECT_EQ(Cell(4, 0), 5) << "a right click with Ctrl does not clear";
    EXPECT_TRUE(tools->CellMenu->isVisible());
    EXPECT_EQ(tools->CellInsert->text(), QStringLiteral("在点 5 前插入"));
    EXPECT_EQ(tools->CellDelete->text(), QStringLiteral("删除点 5"));
    EXPECT_FALSE(tools->CellFill->isEnabled()) << "nothing selected";
    tools->CellMenu->hide();
    tools->CellInsert->trigger();
    EXPECT_EQ(Row(0), "1 2 3 4 6 7 8 9");
    EXPECT_EQ(Row(1), "10 11 . . . . . .");
    EXPECT_EQ(form->spWrkIndex->Value(), 5) << "the freed number is current";
    EXPECT_EQ(Steps(), 1);

    // On an empty cell the menu offers no insert or delete.
    QTest::mousePress(form->Demo, Qt::RightButton, Qt::ControlModifier, Pixel(6, 3));
    QTest::mouseRelease(form->Demo, Qt::RightButton, Qt::ControlModifier, Pixel(6, 3));
    EXPECT_FALSE(tools->CellInsert->isEnabled());
    EXPECT_FALSE(tools->CellDelete->isEnabled());
    tools->CellMenu->hide();

    // The menu item opens the menu for the cell under the pointer.
    QCursor::setPos(form->Demo->mapToGlobal(Pixel(0, 1)));
    tools->MenuCellMenu->trigger();
    EXPECT_TRUE(tools->CellMenu->isVisible());
    EXPECT_EQ(tools->CellDelete->text(), QStringLiteral("删除点 10"));
    tools->CellMenu->hide();

    // Without a modifier the right click clears, as ever.
    QTest::mousePress(form->Demo, Qt::RightButton, Qt::NoModifier, Pixel(0, 0));
    QTest::mouseRelease(form->Demo, Qt::RightButton, Qt::NoModifier, Pixel(0, 0));
    EXPECT_EQ(Cell(0, 0), 0);
    EXPECT_FALSE(tools->CellMenu->isVisible());
}

TEST_F(MainWindowRenumber, KeysInsertAndDeleteAtTheCurrentPointFromThePointNumberBox)
{
    Chain(10);
    ASSERT_TRUE(form->spWrkIndex->hasFocus());
    form->spWrkIndex->SetValue(3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(Row(0), "1 2 4 5 6 7 8 9");
    EXPECT_EQ(form->spWrkIndex->Value(), 3);
    form->spWrkIndex->SetValue(5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Row(0), "1 2 4 . 5 6 7 8");
    EXPECT_EQ(Row(1), "9 10 . . . . . .");
    EXPECT_EQ(Steps(), 2);
    EXPECT_TRUE(prompts.Messages.isEmpty());

    // Refusals say why in a message and change nothing.
    form->spWrkIndex->SetValue(3);
    tools->MenuDeletePoint->trigger();
    form->spWrkIndex->SetValue(40);
    tools->MenuInsertPoint->trigger();
    EXPECT_EQ(prompts.Messages, (QStringList{QStringLiteral("点 3 不存在, 操作未执行."),
                                             QStringLiteral("点 40 及其后没有点, 操作未执行.")}));
    EXPECT_EQ(Steps(), 2);

    // Undo brings back the chain and the point that was current.
    form->MenuUndoClick();
    form->MenuUndoClick();
    EXPECT_EQ(Row(0), "1 2 3 4 5 6 7 8");
    EXPECT_EQ(form->spWrkIndex->Value(), 3);
}

TEST_F(MainWindowRenumber, RangeDialogsReverseAndShift)
{
    Chain(10);
    form->spWrkIndex->SetValue(2);
    QStringList titles;
    prompts.OnDialog = [&](QDialog& dialog) {
        titles << dialog.windowTitle();
        auto& range = static_cast<TFormRange&>(dialog);
        EXPECT_EQ(range.spFirst->value(), 2) << "the current point comes first";
        EXPECT_EQ(range.spLast->value(), 10) << "and the highest point last";
        range.spLast->setValue(5);
        range.spShift->setValue(3);
        return int(QDialog::Accepted);
    };
    tools->MenuReverse->trigger();
    EXPECT_EQ(Row(0), "1 5 4 3 2 6 7 8");
    EXPECT_EQ(form->spWrkIndex->Value(), 2);
    tools->MenuShift->trigger();
    // 2..5 move to 5..8; 6..8 take 2..4.
    EXPECT_EQ(Row(0), "1 8 7 6 5 2 3 4");
    EXPECT_EQ(form->spWrkIndex->Value(), 5);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("反转范围"), QStringLiteral("移动范围")}));

    // Cancel changes nothing; a refused range is told.
    prompts.OnDialog = [](QDialog&) { return int(QDialog::Rejected); };
    tools->MenuReverse->trigger();
    prompts.OnDialog = [](QDialog& dialog) {
        auto& range = static_cast<TFormRange&>(dialog);
        range.spFirst->setValue(30);
        range.spLast->setValue(40);
        return int(QDialog::Accepted);
    };
    tools->MenuReverse->trigger();
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("范围 30 至 40 内没有点, 操作未执行.")});
    EXPECT_EQ(Steps(), 2);
}

TEST_F(MainWindowRenumber, ShiftDragSelectsARectangleThatTheFillNumbers)
{
    Chain(2);
    // Shift with a click on one cell is a plain click.
    form->spWrkIndex->SetValue(3);
    QTest::mousePress(form->Demo, Qt::LeftButton, Qt::ShiftModifier, Pixel(7, 5));
    QTest::mouseRelease(form->Demo, Qt::LeftButton, Qt::ShiftModifier, Pixel(7, 5));
    EXPECT_EQ(Cell(7, 5), 3);
    EXPECT_FALSE(tools->HasSelection());
    form->MenuUndoClick();
    form->spWrkIndex->SetValue(3);

    EXPECT_FALSE(tools->MenuFill->isEnabled());
    QTest::mousePress(form->Demo, Qt::LeftButton, Qt::ShiftModifier, Pixel(1, 0));
    QTest::mouseMove(form->Demo, Pixel(2, 1));
    QTest::mouseMove(form->Demo, Pixel(3, 2));
    QTest::mouseRelease(form->Demo, Qt::LeftButton, Qt::ShiftModifier, Pixel(3, 2));
    ASSERT_TRUE(tools->HasSelection());
    EXPECT_EQ(tools->Selection(), QRect(QPoint(1, 0), QPoint(3, 2)));
    EXPECT_TRUE(tools->MenuFill->isEnabled());
    EXPECT_EQ(Cell(3, 2), 0) << "the selection's release is no click";
    const int s = form->FStep;
    EXPECT_EQ(form->Demo->SelectionFrame, QRect(s, 0, 3 * s + 1, 3 * s + 1));

    // The current point 2 is placed: the fill offers to go on after it.
    form->spWrkIndex->SetValue(2);
    prompts.OnDialog = [](QDialog& dialog) {
        auto& fill = static_cast<TFormFill&>(dialog);
        EXPECT_EQ(fill.spFirst->value(), 3);
        fill.CbSnake->setChecked(true);
        fill.CbCorner->setCurrentIndex(3); // bottom right
        return int(QDialog::Accepted);
    };
    tools->MenuFill->trigger();
    // Cell (1, 0) holds 2 and is passed over.
    EXPECT_EQ(Row(0), "1 2 10 9 . . . .");
    EXPECT_EQ(Row(1), ". 6 7 8 . . . .");
    EXPECT_EQ(Row(2), ". 5 4 3 . . . .");
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("矩形中已有编号的 1 个单元未改动.")});
    EXPECT_EQ(form->spWrkIndex->Value(), 10);
    EXPECT_FALSE(tools->HasSelection());
    EXPECT_TRUE(form->Demo->SelectionFrame.isNull());
    EXPECT_EQ(Steps(), 1);

    // Esc drops a selection.
    QTest::mousePress(form->Demo, Qt::LeftButton, Qt::ShiftModifier, Pixel(5, 3));
    QTest::mouseMove(form->Demo, Pixel(6, 4));
    QTest::mouseRelease(form->Demo, Qt::LeftButton, Qt::ShiftModifier, Pixel(6, 4));
    ASSERT_TRUE(tools->HasSelection());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(tools->HasSelection());
}

TEST_F(MainWindowRenumber, CtrlDragNumbersTheCellsEnteredAsOneStep)
{
    form->spWrkIndex->SetValue(4);
    QTest::mousePress(form->Demo, Qt::LeftButton, Qt::ControlModifier, Pixel(0, 2));
    QTest::mouseMove(form->Demo, Pixel(5, 2)); // a fast move: the cells between count too
    QTest::mouseMove(form->Demo, Pixel(6, 3));
    EXPECT_TRUE(tools->Dragging());
    EXPECT_EQ(Row(2), "4 5 6 7 8 9 . .") << "each cell shows as it is numbered";
    QTest::mouseRelease(form->Demo, Qt::LeftButton, Qt::ControlModifier, Pixel(6, 3));
    EXPECT_FALSE(tools->Dragging());
    EXPECT_EQ(Row(3), ". . . . . . 10 .") << "the release is no click";
    EXPECT_EQ(form->spWrkIndex->Value(), 10);
    EXPECT_EQ(Steps(), 1);
    EXPECT_TRUE(form->Document()->Modified());

    form->MenuUndoClick();
    EXPECT_EQ(Row(2), ". . . . . . . .");
    EXPECT_EQ(Row(3), ". . . . . . . .");
    EXPECT_EQ(form->spWrkIndex->Value(), 4);
    form->MenuRedoClick();
    EXPECT_EQ(Row(2), "4 5 6 7 8 9 . .");

    // Esc during a drag takes it back, and the release after it does nothing.
    form->spWrkIndex->SetValue(11);
    QTest::mousePress(form->Demo, Qt::LeftButton, Qt::ControlModifier, Pixel(0, 4));
    QTest::mouseMove(form->Demo, Pixel(3, 4));
    EXPECT_EQ(Cell(3, 4), 14);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(Row(4), ". . . . . . . .");
    QTest::mouseMove(form->Demo, Pixel(5, 4));
    QTest::mouseRelease(form->Demo, Qt::LeftButton, Qt::ControlModifier, Pixel(5, 4));
    EXPECT_EQ(Row(4), ". . . . . . . .");
    EXPECT_EQ(Steps(), 1);
    EXPECT_FALSE(form->Document()->UndoStack()->canRedo());
    EXPECT_EQ(form->spWrkIndex->Value(), 11);

    // Ctrl with a click on one cell is a plain click: on the cell of the current point it
    // advances.
    form->spWrkIndex->SetValue(10);
    QTest::mousePress(form->Demo, Qt::LeftButton, Qt::ControlModifier, Pixel(6, 3));
    QTest::mouseRelease(form->Demo, Qt::LeftButton, Qt::ControlModifier, Pixel(6, 3));
    EXPECT_EQ(form->spWrkIndex->Value(), 11);
}

TEST_F(MainWindowRenumber, DragPastTheLastNumberSaysSo)
{
    form->spWrkIndex->SetValue(2047);
    QTest::mousePress(form->Demo, Qt::LeftButton, Qt::ControlModifier, Pixel(0, 0));
    QTest::mouseMove(form->Demo, Pixel(4, 0));
    QTest::mouseRelease(form->Demo, Qt::LeftButton, Qt::ControlModifier, Pixel(4, 0));
    EXPECT_EQ(Row(0), "2047 2048 . . . . . .");
    EXPECT_EQ(prompts.Messages,
              QStringList{QStringLiteral("编号已到 2048, 其后经过的格子未编号.")});
}

TEST_F(MainWindowRenumber, KeyboardWiringWithACellCursor)
{
    const QImage before = form->Demo->Picture;
    QCursor::setPos(form->Demo->mapToGlobal(QPoint(-50, -50))); // the pointer off the grid
    tools->MenuKeyboard->trigger();
    ASSERT_TRUE(tools->KeyboardWiring());
    EXPECT_TRUE(form->Demo->hasFocus());
    EXPECT_EQ(tools->CursorCell(), QPoint(0, 0));
    const int s = form->FStep;
    EXPECT_EQ(form->Demo->CursorFrame, QRect(0, 0, s + 1, s + 1));

    // The frame is drawn over the view: the bitmap stays as it was, and on screen only the
    // frame's outline differs from it.
    EXPECT_EQ(form->Demo->Picture, before);
    QTest::keyClick(form->Demo, Qt::Key_Right);
    QTest::keyClick(form->Demo, Qt::Key_Down);
    EXPECT_EQ(tools->CursorCell(), QPoint(1, 1));
    const QImage shown = form->Demo->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = form->Demo->Picture.convertToFormat(QImage::Format_RGB32);
    const QRect frame(s, s, s + 1, s + 1);
    int differ = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool outline =
                frame.contains(x, y) && !frame.adjusted(1, 1, -1, -1).contains(x, y);
            if (!outline)
                ASSERT_EQ(shown.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
            else
                differ += shown.pixel(x, y) != picture.pixel(x, y);
        }
    }
    EXPECT_GT(differ, 0);
    EXPECT_EQ(form->StatusText(1), QStringLiteral("(1,1)"));

    // Space or Enter is a left click, Delete a right click, + and - step the point.
    form->spWrkIndex->SetValue(7);
    QTest::keyClick(form->Demo, Qt::Key_Space);
    EXPECT_EQ(Cell(1, 1), 7);
    QTest::keyClick(form->Demo, Qt::Key_Return);
    EXPECT_EQ(form->spWrkIndex->Value(), 8);
    QTest::keyClick(form->Demo, Qt::Key_Left);
    QTest::keyClick(form->Demo, Qt::Key_Enter);
    EXPECT_EQ(Cell(0, 1), 8);
    QTest::keyClick(form->Demo, Qt::Key_Delete);
    EXPECT_EQ(Cell(0, 1), 0);
    QTest::keyClick(form->Demo, Qt::Key_Plus);
    QTest::keyClick(form->Demo, Qt::Key_Plus);
    QTest::keyClick(form->Demo, Qt::Key_Minus);
    EXPECT_EQ(form->spWrkIndex->Value(), 9);
    // The cursor stays in the grid.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(form->Demo, Qt::Key_Up);
    EXPECT_EQ(tools->CursorCell(), QPoint(0, 0));

    // Esc gives the focus back to the point-number box and hides the frame.
    QTest::keyClick(form->Demo, Qt::Key_Escape);
    EXPECT_FALSE(tools->KeyboardWiring());
    EXPECT_TRUE(form->spWrkIndex->hasFocus());
    EXPECT_TRUE(form->Demo->CursorFrame.isNull());
    // Arrows now act on the box, and a click on the grid does not take the focus (neither the
    // view nor the scrolling area around it).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(form->spWrkIndex->Value(), 10);
    QTest::mouseClick(form->Demo, Qt::LeftButton, Qt::NoModifier, Pixel(4, 4));
    EXPECT_TRUE(form->spWrkIndex->hasFocus());

    // F2 starts it again, on the cell of the current point.
    form->spWrkIndex->SetValue(7);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_TRUE(tools->KeyboardWiring());
    EXPECT_EQ(tools->CursorCell(), QPoint(1, 1));
}

// Status panel 2 shows the number of the cell under the pointer: it follows every change of
// that cell, not only the next move of the mouse.
TEST_F(MainWindowRenumber, TheStatusBarFollowsChangesOfTheCellUnderThePointer)
{
    Chain(5);
    QTest::mouseMove(form->Demo, Pixel(2, 0));
    ASSERT_EQ(form->StatusText(2), QStringLiteral("3"));
    const struct {
        const char* What;
        std::function<void()> Do;
        int Shown;
    } steps[] = {
        {"insert before point 2", [&] { tools->InsertBefore(2); }, 4},
        {"delete point 4", [&] { tools->DeleteAt(4); }, 0},
        {"undo", [&] { form->MenuUndoClick(); }, 4},
        {"right click",
         [&] { form->DemoMouseUp(Qt::RightButton, Pixel(2, 0).x(), Pixel(2, 0).y()); }, 0},
        {"left click",
         [&] {
             form->spWrkIndex->SetValue(9);
             form->DemoMouseUp(Qt::LeftButton, Pixel(2, 0).x(), Pixel(2, 0).y());
         },
         9},
        {"another group",
         [&] {
             form->OutOrder->setCurrentIndex(1);
             form->OutOrderChange();
         },
         0},
    };
    for (const auto& step : steps) {
        step.Do();
        EXPECT_EQ(form->StatusText(2), QString::number(step.Shown)) << step.What;
        EXPECT_EQ(form->StatusText(1), QStringLiteral("(2,0)")) << step.What;
    }

    // Keyboard wiring shows the cursor's cell, and its clicks too.
    form->OutOrder->setCurrentIndex(0);
    form->OutOrderChange();
    form->spWrkIndex->SetValue(5);
    tools->MenuKeyboard->trigger();
    ASSERT_EQ(tools->CursorCell(), QPoint(3, 0));
    QTest::keyClick(form->Demo, Qt::Key_Delete);
    EXPECT_EQ(form->StatusText(1), QStringLiteral("(3,0)"));
    EXPECT_EQ(form->StatusText(2), QStringLiteral("0"));
    QTest::keyClick(form->Demo, Qt::Key_Space);
    EXPECT_EQ(form->StatusText(2), QStringLiteral("5"));
}

// F2 puts the cursor on the current point's cell; when that point is not placed, on the cell
// under the pointer; else it stays where it was.
TEST_F(MainWindowRenumber, KeyboardWiringStartsAtTheCurrentPointOrThePointer)
{
    Chain(3); // (0,0) (1,0) (2,0)
    const struct {
        int Current;
        QPoint Pointer; // (-1, -1): off the grid
        QPoint Cursor;
    } cases[] = {
        {2, {5, 4}, {1, 0}},
        {3, {-1, -1}, {2, 0}},
        {4, {5, 4}, {5, 4}}, // point 4 is next, not placed: Space places it under the pointer
        {9, {-1, -1}, {5, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Current);
        form->spWrkIndex->SetValue(c.Current);
        const QPoint at =
            c.Pointer.x() < 0 ? QPoint(-40, -40) : Pixel(c.Pointer.x(), c.Pointer.y());
        QCursor::setPos(form->Demo->mapToGlobal(at));
        tools->MenuKeyboard->trigger();
        ASSERT_TRUE(tools->KeyboardWiring());
        EXPECT_EQ(tools->CursorCell(), c.Cursor);
        tools->StopKeyboardWiring();
    }
    form->spWrkIndex->SetValue(4);
    QCursor::setPos(form->Demo->mapToGlobal(Pixel(6, 2)));
    tools->MenuKeyboard->trigger();
    QTest::keyClick(form->Demo, Qt::Key_Space);
    EXPECT_EQ(Cell(6, 2), 4);
    EXPECT_EQ(Row(0), "1 2 3 . . . . .");
}

// A command key in the middle of a drag ends the drag first: one step for the drag, the command
// on the design as the drag left it, and the rest of the drag numbers nothing. A dialog's
// command ends it before the dialog shows; the release lost to the dialog leaves no drag
// running, undo is at hand, and the next plain click is a plain click.
TEST_F(MainWindowRenumber, ACommandKeyDuringADragEndsItFirst)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* row0;
        int steps;
    } cases[] = {
        {Qt::Key_I, Qt::ControlModifier, "1 3 . . . . . .", 2},
        {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, "1 . . . . . . .", 2},
        {Qt::Key_R, Qt::ControlModifier, "1 2 . . . . . .", 1},
        {Qt::Key_M, Qt::ControlModifier, "1 2 . . . . . .", 1},
        {Qt::Key_P, Qt::ControlModifier, "1 2 . . . . . .", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(int(c.modifiers) | c.key).toString().toStdString());
        form->spWrkIndex->SetValue(1);
        bool dialog = false;
        prompts.OnDialog = [&](QDialog&) {
            dialog = true;
            EXPECT_FALSE(tools->Dragging()) << "the drag runs on under the dialog";
            return int(QDialog::Rejected);
        };
        QTest::mousePress(form->Demo, Qt::LeftButton, Qt::ControlModifier, Pixel(0, 0));
        QTest::mouseMove(form->Demo, Pixel(1, 0));
        ASSERT_TRUE(tools->Dragging());
        EXPECT_FALSE(form->MenuUndo->isEnabled());
        QTest::keyClick(form->spWrkIndex, c.key, c.modifiers);
        EXPECT_FALSE(tools->Dragging());
        EXPECT_TRUE(form->MenuUndo->isEnabled());
        QTest::mouseMove(form->Demo, Pixel(2, 0));
        if (dialog) {
            // The release went to the dialog; the pointer comes back with no button held.
            QWidget elsewhere;
            QTest::mouseRelease(&elsewhere, Qt::LeftButton);
            QMouseEvent move(QEvent::MouseMove, QPointF(Pixel(3, 0)),
                             QPointF(form->Demo->mapToGlobal(Pixel(3, 0))), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(form->Demo, &move);
        } else {
            QTest::mouseRelease(form->Demo, Qt::LeftButton, Qt::ControlModifier, Pixel(2, 0));
        }
        EXPECT_EQ(Row(0), c.row0);
        EXPECT_EQ(Steps(), c.steps);
        // A plain click on an empty cell places the current point there, as ever.
        const int point = form->spWrkIndex->Value();
        QTest::mouseClick(form->Demo, Qt::LeftButton, Qt::NoModifier, Pixel(5, 1));
        EXPECT_EQ(Cell(5, 1), point);
        EXPECT_EQ(Steps(), c.steps + 1);
        while (form->Document()->UndoStack()->canUndo())
            form->MenuUndoClick();
        EXPECT_EQ(Row(0), ". . . . . . . .");
        form->Document()->UndoStack()->clear();
    }
}

// Past the bottom of the window the view scrolls with the drag, and only cells in sight are
// numbered, one after the other down the column.
TEST_F(MainWindowRenumber, TheViewFollowsADragAndOnlyCellsInSightAreNumbered)
{
    form->Document()->SetGridSize(4, 512);
    form->DrawDesign(true);
    QScrollBar* down = form->ScrollBox->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return down->maximum() > 0; }, 2000))
        << "the grid fits the window";
    QTest::qWait(20); // the layout settles
    QWidget* viewport = form->ScrollBox->viewport();
    const int s = form->FStep;
    std::set<int> numbered;
    int unseen = 0;
    QObject::connect(form->Document(), &TDesignDocument::CellsChanged, form.get(),
                     [&](int group, const QList<int>& cells) {
                         const QRect sight(form->Demo->mapFrom(viewport, QPoint(0, 0)),
                                           viewport->size());
                         for (const int cell : cells) {
                             if (form->Document()->CellValue(group, cell) == 0)
                                 continue;
                             numbered.insert(cell);
                             if (!sight.contains(QRect(cell % 4 * s, cell / 4 * s, s, s)))
                                 ++unseen;
                         }
                     });
    const int rowsInSight = viewport->height() / s;
    QTest::mousePress(form->Demo, Qt::LeftButton, Qt::ControlModifier, Pixel(1, 0));
    // Below the window, over column 1.
    const auto below = [&] {
        return QPoint(Pixel(1, 0).x(),
                      form->Demo->mapFrom(viewport, QPoint(0, viewport->height() + 300)).y());
    };
    QTest::mouseMove(form->Demo, below());
    EXPECT_GT(numbered.size(), 1u);
    EXPECT_EQ(unseen, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return down->value() >= 2 * viewport->height(); }, 5000))
        << "the view did not follow the drag";
    QTest::mouseRelease(form->Demo, Qt::LeftButton, Qt::ControlModifier, below());
    EXPECT_EQ(unseen, 0);
    EXPECT_GT(int(numbered.size()), 2 * rowsInSight);
    // Column 1 numbered from the top without a gap, nothing else.
    int last = 0;
    while (last < 512 && form->Document()->CellValue(0, 1 + 4 * last) == last + 1)
        ++last;
    EXPECT_EQ(size_t(last), numbered.size());
    for (int cell = 0; cell < 4 * 512; ++cell) {
        if (cell % 4 != 1 || cell / 4 >= last) {
            ASSERT_EQ(form->Document()->CellValue(0, cell), 0) << "cell " << cell;
        }
    }
    EXPECT_EQ(form->spWrkIndex->Value(), last);
    EXPECT_EQ(Steps(), 1);
    // The view stops once the drag has ended.
    const int at = down->value();
    QTest::qWait(150);
    EXPECT_EQ(down->value(), at);
}

// The shape tools in the window: a selection takes the keys from the point box, the arrows move
// the block, a move to another group shows that group, and undo the group the points came from.
TEST_F(MainWindowRenumber, ShapeCommandsTakeTheKeysAndShowTheGroupTheyMoveTo)
{
    Chain(3);
    TShapeTools* shapes = form->FShapeTools;
    QTest::mousePress(form->Demo, Qt::LeftButton, Qt::ShiftModifier, Pixel(0, 0));
    QTest::mouseMove(form->Demo, Pixel(1, 0));
    QTest::mouseRelease(form->Demo, Qt::LeftButton, Qt::ShiftModifier, Pixel(1, 0));
    EXPECT_TRUE(form->Demo->hasFocus()) << "the selection has the keys";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(Row(0), ". . 3 . . . . .");
    EXPECT_EQ(Row(1), "1 2 . . . . . .");
    EXPECT_EQ(form->spWrkIndex->Value(), 1) << "Down moved the block, not the point";

    prompts.OnDialog = [](QDialog& dialog) {
        static_cast<TFormToGroup&>(dialog).CbGroup->setCurrentIndex(4);
        return int(QDialog::Accepted);
    };
    shapes->MenuToGroup->trigger();
    EXPECT_EQ(form->CurrentGroup(), 4);
    EXPECT_EQ(form->OutOrder->currentIndex(), 4);
    EXPECT_EQ(Row(1), "1 2 . . . . . .");
    EXPECT_EQ(Steps(), 2);
    form->MenuUndoClick();
    EXPECT_EQ(form->CurrentGroup(), 0);
    EXPECT_EQ(Row(1), "1 2 . . . . . .");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(form->Session()->HasSelection());
    EXPECT_TRUE(form->spWrkIndex->hasFocus()) << "the keys back in the point box";
}
