// The shape tools on their own: a document, a session, the grid view on a bare image control and
// scripted prompts; no main window. Selections made by drags and menus and drawn cell by cell,
// the menu's transforms and their refusals, the arrow keys, the stamp and the fill of an outline.
#include "app/RenumberTools.h"
#include "app/ShapeTools.h"
#include "app/RenumberFrm.h"
#include "app/ShapeFrm.h"
#include "tests/TextGroup.h"
#include "tests/ToolBench.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace {

class ShapeTools : public ::testing::Test {
protected:
    TToolBench bench{6, 4, 10};
    QMenu menu;
    TRenumberTools renumber{bench.Session, *bench.Grid, bench.Prompts, &menu, &bench.Window};
    TShapeTools tools{bench.Session, *bench.Grid, bench.Prompts, &bench.Window};

    // Groups 1 and 2 from rows in TextGroup notation ("1 2 .|. 4 3"), on the bench's grid.
    void Load(const std::string& group1, const std::string& group2 = std::string())
    {
        auto groups = NewGroups();
        const std::string texts[] = {group1, group2};
        for (int g = 0; g < 2; ++g) {
            if (texts[g].empty())
                continue;
            const TTextGroup text = ParseTextGroup(texts[g]);
            ASSERT_EQ(text.Width, bench.Document.Header().Width);
            ASSERT_EQ(text.Height, bench.Document.Header().Height);
            std::memcpy((*groups)[g].Cells, text.Block->Cells, sizeof text.Block->Cells);
        }
        bench.Document.SetDesign(bench.Document.Header(), *groups);
        bench.Redraw();
    }
    // A group's rows in the same notation.
    std::string Rows(int group = 0) const
    {
        const TDesignHeader& h = bench.Document.Header();
        std::string text;
        for (int r = 0; r < h.Height; ++r) {
            for (int c = 0; c < h.Width; ++c) {
                const int v = bench.Document.CellValue(group, c + r * h.Width);
                text += (c ? " " : r ? "|" : "") + (v ? std::to_string(v) : std::string("."));
            }
        }
        return text;
    }
    QPoint Pixel(int c, int r) const { return {c * 10 + 5, r * 10 + 5}; }
    // A drag from one cell to another with the modifiers held; whether the release was taken.
    bool Drag(Qt::KeyboardModifiers modifiers, QPoint from, QPoint to)
    {
        QTest::mousePress(bench.View, Qt::LeftButton, modifiers, Pixel(from.x(), from.y()));
        QTest::mouseMove(bench.View, Pixel(to.x(), to.y()));
        return renumber.TakeRelease(Qt::LeftButton);
    }
    std::vector<int> Selected() const { return bench.Session.SelectedCells().Cells(); }
    int Steps() const { return bench.Document.UndoStack()->count(); }
};

} // namespace

TEST_F(ShapeTools, ModifierDragsAddAndTakeCellsAndEscTakesBackTheDragUnderWay)
{
    EXPECT_TRUE(Drag(Qt::ShiftModifier, {0, 0}, {1, 1}));
    EXPECT_TRUE(bench.Session.SelectionIsRect());
    EXPECT_EQ(bench.View->SelectionFrame, QRect(0, 0, 21, 21));

    // Ctrl+Shift adds a rectangle: an L of 4 + 2 cells.
    EXPECT_TRUE(Drag(Qt::ShiftModifier | Qt::ControlModifier, {2, 1}, {3, 1}));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 6, 7, 8, 9}));
    EXPECT_FALSE(bench.Session.SelectionIsRect());
    EXPECT_EQ(bench.Session.Selection(), QRect(QPoint(0, 0), QPoint(3, 1)));
    EXPECT_TRUE(bench.View->SelectionFrame.isNull()) << "an L is no rectangle: drawn as cells";

    // Alt+Shift takes cells away, also the last ones.
    EXPECT_TRUE(Drag(Qt::ShiftModifier | Qt::AltModifier, {3, 0}, {3, 3}));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 6, 7, 8}));
    EXPECT_TRUE(Drag(Qt::ShiftModifier | Qt::AltModifier, {0, 0}, {5, 3}));
    EXPECT_FALSE(bench.Session.HasSelection());

    // A click with the modifiers held is a click and leaves the selection.
    bench.Session.SetSelection(QRect(QPoint(0, 0), QPoint(1, 0)));
    QTest::mousePress(bench.View, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                      Pixel(4, 2));
    EXPECT_FALSE(renumber.TakeRelease(Qt::LeftButton));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));

    // Esc during an addition gives back what was selected at its press; Esc after it clears.
    QTest::mousePress(bench.View, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                      Pixel(0, 2));
    QTest::mouseMove(bench.View, Pixel(2, 3));
    EXPECT_EQ(bench.Session.SelectedCells().Count(), 8);
    QTest::keyClick(bench.View, Qt::Key_Escape);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(renumber.TakeRelease(Qt::LeftButton)) << "the release of the taken-back drag";
    QTest::keyClick(bench.View, Qt::Key_Escape);
    EXPECT_FALSE(bench.Session.HasSelection());
    EXPECT_EQ(Steps(), 0) << "selecting changes no cell";
}

TEST_F(ShapeTools, SelectionsOfAnyShapeAreDrawnCellByCellAtTheSessionsStep)
{
    Load("1 . . . . .|2 . . . . .|. . . . . .|. . . . . .",
         "5 6 . . . .|. . . . . .|. . . . . .|. . . . . 7");
    tools.MenuSelectGroup->trigger();
    EXPECT_EQ(Selected(), (std::vector<int>{0, 6}));
    tools.MenuSelectScreen->trigger();
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 6, 23}));

    // An L of three cells: its outline runs round it, the other cell's round that one.
    TCellSelection cells(6, 4);
    cells.Add(0, 0);
    cells.Add(1, 0);
    cells.Add(0, 1);
    cells.Add(5, 3);
    bench.Session.SetSelectedCells(cells);
    auto sorted = [](QVector<QLine> lines) {
        std::sort(lines.begin(), lines.end(), [](const QLine& a, const QLine& b) {
            return std::make_tuple(a.x1(), a.y1(), a.x2(), a.y2()) <
                   std::make_tuple(b.x1(), b.y1(), b.x2(), b.y2());
        });
        return lines;
    };
    auto outline = [&](int s) {
        return sorted({QLine(0, 0, 2 * s, 0), QLine(s, s, 2 * s, s), QLine(0, 2 * s, s, 2 * s),
                       QLine(0, 0, 0, 2 * s), QLine(s, s, s, 2 * s), QLine(2 * s, 0, 2 * s, s),
                       QLine(5 * s, 3 * s, 6 * s, 3 * s), QLine(5 * s, 4 * s, 6 * s, 4 * s),
                       QLine(5 * s, 3 * s, 5 * s, 4 * s), QLine(6 * s, 3 * s, 6 * s, 4 * s)});
    };
    EXPECT_EQ(sorted(bench.View->SelectionOutline), outline(10));
    EXPECT_EQ(bench.View->SelectionArea.boundingRect(), QRect(0, 0, 60, 40));
    EXPECT_TRUE(bench.View->SelectionArea.contains(QPoint(15, 5)));
    EXPECT_FALSE(bench.View->SelectionArea.contains(QPoint(15, 15))) << "the L's inner corner";

    // What shows: the selected cells tinted, the others as drawn.
    bench.View->show();
    const QImage shown = bench.View->grab().toImage();
    EXPECT_NE(shown.pixel(15, 5), bench.View->Picture.pixel(15, 5));
    EXPECT_EQ(shown.pixel(15, 15), bench.View->Picture.pixel(15, 15));

    // At another magnification the same cells, from their cells.
    bench.Session.SetStep(64);
    EXPECT_EQ(sorted(bench.View->SelectionOutline), outline(64));
    tools.MenuSelectNone->trigger();
    EXPECT_TRUE(bench.View->SelectionOutline.isEmpty());
    EXPECT_TRUE(bench.View->SelectionArea.isEmpty());
}

namespace {

struct TMenuCase {
    const char* Name;
    const char* Group1;
    const char* Group2;
    QRect Selected; // null: nothing selected, the whole group
    QAction* TShapeTools::*Action;
    int Columns, Rows, Target; // the move dialog's shift, the group dialog's group
    const char* After1;
    const char* After2;
    const char* Message; // a part of the message shown; "" for none
};

const char* const kEmpty = ". . . . . .|. . . . . .|. . . . . .|. . . . . .";

} // namespace

TEST_F(ShapeTools, MenuCommandsWorkOnTheSelectionOrTheGroupAsOneStepOrAreRefused)
{
    const QRect none;
    const QRect block(QPoint(0, 0), QPoint(1, 1));
    const TMenuCase cases[] = {
        {"an upside-down module turned", "3 4 . . . .|2 1 . . . .|. . . . . .|. . . . . .", "",
         none, &TShapeTools::MenuRotate180, 0, 0, 0,
         "1 2 . . . .|4 3 . . . .|. . . . . .|. . . . . .", "", ""},
        {"mirrored left and right", "1 2 5 . . .|4 3 . . . .|. . . . . .|. . . . . .", "", block,
         &TShapeTools::MenuMirrorX, 0, 0, 0, "2 1 5 . . .|3 4 . . . .|. . . . . .|. . . . . .", "",
         ""},
        {"mirrored top and bottom", "1 2 . . . .|. . . . . .|. 3 . . . .|. . . . . .", "", none,
         &TShapeTools::MenuMirrorY, 0, 0, 0, ". 3 . . . .|. . . . . .|1 2 . . . .|. . . . . .", "",
         ""},
        {"turned clockwise", "1 2 . . . .|4 3 . . . .|. . . . . .|. . . . . .", "", block,
         &TShapeTools::MenuRotate90, 0, 0, 0, "4 1 . . . .|3 2 . . . .|. . . . . .|. . . . . .", "",
         ""},
        {"turned three quarters", "1 2 . . . .|4 3 . . . .|. . . . . .|. . . . . .", "", block,
         &TShapeTools::MenuRotate270, 0, 0, 0, "2 3 . . . .|1 4 . . . .|. . . . . .|. . . . . .",
         "", ""},
        {"a group one column off moved back", ". 1 2 3 . .|. . . 4 . .|. . . . . .|. . . . . .", "",
         none, &TShapeTools::MenuMove, -1, 1, 0, ". . . . . .|1 2 3 . . .|. . 4 . . .|. . . . . .",
         "", ""},
        {"moved to group 2", "1 2 . . . .|. . . . . 3|. . . . . .|. . . . . .", kEmpty,
         QRect(QPoint(0, 0), QPoint(1, 0)), &TShapeTools::MenuToGroup, 0, 0, 1,
         ". . . . . .|. . . . . 3|. . . . . .|. . . . . .",
         "1 2 . . . .|. . . . . .|. . . . . .|. . . . . .", ""},
        {"a move out of the grid", ". . . . 1 2|. . . . . .|. . . . . .|. . . . . .", "", none,
         &TShapeTools::MenuMove, 1, 0, 0, ". . . . 1 2|. . . . . .|. . . . . .|. . . . . .", "",
         "超出网格"},
        {"a move onto a numbered cell", "1 2 . . . .|. . . . . .|. . . . . .|. . . . . .", "",
         QRect(QPoint(0, 0), QPoint(0, 0)), &TShapeTools::MenuMove, 1, 0, 0,
         "1 2 . . . .|. . . . . .|. . . . . .|. . . . . .", "", "已有编号"},
        {"a turn out of the grid", "1 2 3 4 5 6|. . . . . .|. . . . . .|. . . . . .", "", none,
         &TShapeTools::MenuRotate90, 0, 0, 0, "1 2 3 4 5 6|. . . . . .|. . . . . .|. . . . . .", "",
         "超出网格"},
        {"a move onto cells of the target group", "1 2 . . . .|. . . . . .|. . . . . .|. . . . . .",
         ". 7 . . . .|. . . . . .|. . . . . .|. . . . . .", none, &TShapeTools::MenuToGroup, 0, 0,
         1, "1 2 . . . .|. . . . . .|. . . . . .|. . . . . .",
         ". 7 . . . .|. . . . . .|. . . . . .|. . . . . .", "已有编号"},
        {"a selection without points", "1 2 . . . .|. . . . . .|. . . . . .|. . . . . .", "",
         QRect(QPoint(3, 2), QPoint(4, 3)), &TShapeTools::MenuMirrorX, 0, 0, 0,
         "1 2 . . . .|. . . . . .|. . . . . .|. . . . . .", "", "没有本组的点"},
        {"an empty group", kEmpty, "", none, &TShapeTools::MenuRotate180, 0, 0, 0, kEmpty, "",
         "本组没有点"},
    };
    for (const TMenuCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Load(c.Group1, c.Group2);
        bench.Session.SetSelection(c.Selected);
        bench.Prompts.Messages.clear();
        int dialogs = 0;
        bench.Prompts.OnDialog = [&](QDialog& dialog) {
            ++dialogs;
            if (auto* move = qobject_cast<TFormShapeMove*>(&dialog)) {
                move->spColumns->setValue(c.Columns);
                move->spRows->setValue(c.Rows);
            } else if (auto* group = qobject_cast<TFormToGroup*>(&dialog)) {
                EXPECT_EQ(group->Group(), 1) << "the next group is offered";
                group->CbGroup->setCurrentIndex(c.Target);
            } else {
                ADD_FAILURE() << "another dialog";
            }
            return int(QDialog::Accepted);
        };
        const std::string before1 = Rows(0), before2 = Rows(1);
        (tools.*(c.Action))->trigger();
        EXPECT_EQ(Rows(0), c.After1);
        if (*c.After2) {
            EXPECT_EQ(Rows(1), c.After2);
        }
        const bool refused = *c.Message != 0;
        if (refused) {
            ASSERT_EQ(bench.Prompts.Messages.size(), 1);
            EXPECT_TRUE(bench.Prompts.Messages[0].contains(QString::fromUtf8(c.Message)))
                << bench.Prompts.Messages[0].toStdString();
            EXPECT_EQ(Steps(), 0);
        } else {
            EXPECT_TRUE(bench.Prompts.Messages.isEmpty());
            EXPECT_EQ(Steps(), 1);
            bench.Document.UndoStack()->undo();
            EXPECT_EQ(Rows(0), before1) << "undone";
            EXPECT_EQ(Rows(1), before2);
        }
        EXPECT_EQ(dialogs,
                  c.Action == &TShapeTools::MenuMove || c.Action == &TShapeTools::MenuToGroup ? 1
                                                                                              : 0);
    }
}

TEST_F(ShapeTools, TheSelectionFollowsItsBlockAndTheArrowKeysMoveItWhenTheGridHasTheKeys)
{
    auto* pointBox = new QLineEdit(&bench.Window);
    auto* selector = new QComboBox(&bench.Window);
    tools.SetPointBox(pointBox);
    bool keyboardWiring = false;
    tools.SetArrowKeysTaken([&] { return keyboardWiring; });
    bench.Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bench.Window));
    selector->setFocus();
    Load("1 2 . . . .|. 3 . . . .|. . . . . .|. . . . . .");

    // A selection gives the grid the keys.
    bench.Session.SetSelection(QRect(QPoint(0, 0), QPoint(1, 0)));
    EXPECT_TRUE(bench.View->hasFocus());
    QTest::keyClick(bench.View, Qt::Key_Down);
    EXPECT_EQ(Rows(), "1 2 . . . .|. 3 . . . .|. . . . . .|. . . . . .")
        << "2 would land on 3, which stays: refused";
    EXPECT_EQ(bench.Prompts.Messages.size(), 1);
    QTest::keyClick(bench.View, Qt::Key_Right);
    QTest::keyClick(bench.View, Qt::Key_Right);
    EXPECT_EQ(Rows(), ". . 1 2 . .|. 3 . . . .|. . . . . .|. . . . . .");
    EXPECT_EQ(bench.Session.Selection(), QRect(QPoint(2, 0), QPoint(3, 0)));
    EXPECT_EQ(Steps(), 2) << "one step a key";

    // Turned, the selection holds the turned block.
    tools.MenuRotate90->trigger();
    EXPECT_EQ(Rows(), ". . 1 . . .|. 3 2 . . .|. . . . . .|. . . . . .");
    EXPECT_EQ(bench.Session.Selection(), QRect(QPoint(2, 0), QPoint(2, 1)));
    // Undo and redo take the selection with the cells.
    bench.Document.UndoStack()->undo();
    EXPECT_EQ(Rows(), ". . 1 2 . .|. 3 . . . .|. . . . . .|. . . . . .");
    EXPECT_EQ(bench.Session.Selection(), QRect(QPoint(2, 0), QPoint(3, 0)));
    bench.Document.UndoStack()->undo();
    EXPECT_EQ(bench.Session.Selection(), QRect(QPoint(1, 0), QPoint(2, 0)));
    bench.Document.UndoStack()->redo();
    bench.Document.UndoStack()->redo();
    EXPECT_EQ(Rows(), ". . 1 . . .|. 3 2 . . .|. . . . . .|. . . . . .");
    EXPECT_EQ(bench.Session.Selection(), QRect(QPoint(2, 0), QPoint(2, 1)));

    // Keyboard wiring keeps its arrows; keys with modifiers are left alone.
    keyboardWiring = true;
    QTest::keyClick(bench.View, Qt::Key_Left);
    keyboardWiring = false;
    QTest::keyClick(bench.View, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(Steps(), 3);

    // Esc drops the selection and gives the keys back where they came from; the arrows then
    // move nothing.
    QTest::keyClick(bench.View, Qt::Key_Escape);
    EXPECT_TRUE(selector->hasFocus());
    QTest::keyClick(bench.View, Qt::Key_Left);
    EXPECT_EQ(Steps(), 3);

    // Where they came from is gone: the point box.
    bench.Session.SetSelection(QRect(QPoint(0, 0), QPoint(1, 0)));
    delete selector;
    tools.MenuSelectNone->trigger();
    EXPECT_TRUE(pointBox->hasFocus());
}

TEST_F(ShapeTools, AWiredModuleIsStampedAlongARowAndAnOutlineWithAHoleIsFilledAsASnake)
{
    Load("1 2 . . . .|4 3 . . . .|. . . . . .|. . . . . .");
    EXPECT_FALSE(tools.MenuStamp->isEnabled());
    bench.Session.SetSelection(QRect(QPoint(0, 0), QPoint(1, 1)));
    ASSERT_TRUE(tools.MenuStamp->isEnabled());
    bench.Prompts.OnDialog = [](QDialog& dialog) {
        auto& stamp = static_cast<TFormStamp&>(dialog);
        // Offered: one copy right beside the module, numbered on.
        EXPECT_EQ(stamp.spColumn->value(), 2);
        EXPECT_EQ(stamp.spRow->value(), 0);
        EXPECT_EQ(stamp.spStepColumns->value(), 2);
        EXPECT_EQ(stamp.spStepRows->value(), 0);
        EXPECT_TRUE(stamp.RbContinue->isChecked());
        EXPECT_EQ(stamp.CbGroup->currentIndex(), 0);
        stamp.spCount->setValue(2);
        return int(QDialog::Accepted);
    };
    tools.MenuStamp->trigger();
    EXPECT_EQ(Rows(), "1 2 5 6 9 10|4 3 8 7 12 11|. . . . . .|. . . . . .");
    EXPECT_EQ(Steps(), 1) << "both copies one step";
    EXPECT_TRUE(bench.Prompts.Messages.isEmpty());

    // On the copies: refused, nothing changed.
    bench.Prompts.OnDialog = [](QDialog&) { return int(QDialog::Accepted); };
    tools.MenuStamp->trigger();
    ASSERT_EQ(bench.Prompts.Messages.size(), 1);
    EXPECT_TRUE(bench.Prompts.Messages[0].contains(QStringLiteral("已有编号")));
    EXPECT_EQ(Steps(), 1);

    // Below it, from a chosen number.
    bench.Prompts.OnDialog = [](QDialog& dialog) {
        auto& stamp = static_cast<TFormStamp&>(dialog);
        stamp.spColumn->setValue(0);
        stamp.spRow->setValue(2);
        stamp.RbFirst->setChecked(true);
        stamp.spFirst->setValue(20);
        return int(QDialog::Accepted);
    };
    tools.MenuStamp->trigger();
    EXPECT_EQ(Rows(), "1 2 5 6 9 10|4 3 8 7 12 11|20 21 . . . .|23 22 . . . .");

    // Cells without points are no module.
    bench.Prompts.Messages.clear();
    int dialogs = 0;
    bench.Prompts.OnDialog = [&](QDialog&) { return ++dialogs, int(QDialog::Rejected); };
    bench.Session.SetSelection(QRect(QPoint(4, 2), QPoint(5, 3)));
    tools.MenuStamp->trigger();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(bench.Prompts.Messages, QStringList{QStringLiteral("请先选择一个已布线的模块.")});

    // An outline of two full rows and a leg, a column taken out: a snake from the bottom left
    // keeps each row's direction as over the full rows.
    Load(kEmpty);
    Drag(Qt::ShiftModifier, {0, 0}, {5, 1});
    Drag(Qt::ShiftModifier | Qt::ControlModifier, {0, 2}, {1, 3});
    Drag(Qt::ShiftModifier | Qt::AltModifier, {2, 0}, {2, 1});
    bench.Prompts.OnDialog = [](QDialog& dialog) {
        auto& fill = static_cast<TFormFill&>(dialog);
        EXPECT_EQ(fill.windowTitle(), QStringLiteral("填充选区"));
        EXPECT_EQ(fill.LabelRect->text(), QStringLiteral("(0,0) - (5,3), 14 个单元"));
        fill.CbSnake->setChecked(true);
        fill.CbCorner->setCurrentIndex(2); // bottom left
        return int(QDialog::Accepted);
    };
    tools.MenuFillShape->trigger();
    EXPECT_EQ(Rows(), "14 13 . 12 11 10|5 6 . 7 8 9|4 3 . . . .|1 2 . . . .");
    EXPECT_EQ(Steps(), 1);
    EXPECT_FALSE(bench.Session.HasSelection());

    // The rectangle fill of the renumbering tools fills such a selection's cells only.
    bench.Document.UndoStack()->undo();
    Drag(Qt::ShiftModifier, {0, 0}, {5, 1});
    Drag(Qt::ShiftModifier | Qt::AltModifier, {2, 0}, {2, 1});
    bench.Prompts.OnDialog = [](QDialog&) { return int(QDialog::Accepted); };
    renumber.MenuFill->trigger();
    EXPECT_EQ(Rows(), "1 2 . 3 4 5|6 7 . 8 9 10|. . . . . .|. . . . . .");
}

// A drag still under way is its own step, ended before a shape command's step of several edits.
TEST_F(ShapeTools, ADragUnderWayEndsAsItsOwnStepBeforeACommand)
{
    Load("1 2 . . . .|. . . . . .|. . . . . .|. . . . . .", kEmpty);
    bench.Session.SetPoint(3);
    bench.Session.SetSelection(QRect(QPoint(0, 0), QPoint(1, 0)));
    QTest::mousePress(bench.View, Qt::LeftButton, Qt::ControlModifier, Pixel(0, 2));
    QTest::mouseMove(bench.View, Pixel(2, 2), 0);
    ASSERT_EQ(Rows(), "1 2 . . . .|. . . . . .|3 4 5 . . .|. . . . . .");
    bench.Prompts.OnDialog = [](QDialog&) { return int(QDialog::Accepted); };
    for (QAction* command : {tools.MenuToGroup, tools.MenuMirrorX}) {
        SCOPED_TRACE(command->objectName().toStdString());
        command->trigger();
        EXPECT_EQ(Steps(), 2) << "the drag's step, then the command's";
        bench.Document.UndoStack()->undo();
        EXPECT_EQ(Rows(), "1 2 . . . .|. . . . . .|3 4 5 . . .|. . . . . .");
        EXPECT_EQ(Rows(1), kEmpty);
        EXPECT_EQ(Steps(), 2);
        // Again with a drag under way.
        renumber.TakeRelease(Qt::LeftButton);
        bench.Document.UndoStack()->undo();
        bench.Document.UndoStack()->clear();
        bench.Session.SetPoint(3);
        QTest::mousePress(bench.View, Qt::LeftButton, Qt::ControlModifier, Pixel(0, 2));
        QTest::mouseMove(bench.View, Pixel(2, 2), 0);
    }
}

// The camera's LEDs of the current group are selected (cells outside the grid left out); the
// item waits for an applied run and goes with a new design.
TEST_F(ShapeTools, TheLedsTheCameraFoundAreSelectedForTheCurrentGroup)
{
    Load("1 2 . . . .|. . . . . .|. . . . . .|. . . . . .");
    EXPECT_FALSE(tools.MenuSelectCamera->isEnabled());
    std::vector<std::vector<QPoint>> cells(16);
    cells[0] = {{0, 0}, {1, 0}, {5, 3}, {6, 0}};
    cells[1] = {{2, 2}};
    bench.Session.SetCameraCells(cells);
    ASSERT_TRUE(tools.MenuSelectCamera->isEnabled());
    tools.MenuSelectCamera->trigger();
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 23}));
    bench.Session.SetGroup(1);
    tools.MenuSelectCamera->trigger();
    EXPECT_EQ(Selected(), (std::vector<int>{14}));
    bench.Session.SetGroup(2);
    tools.MenuSelectCamera->trigger();
    EXPECT_FALSE(bench.Session.HasSelection()) << "none found in this group";
    EXPECT_EQ(Steps(), 0);

    bench.Session.SetGroup(0);
    Load("1 . . . . .|. . . . . .|. . . . . .|. . . . . .");
    EXPECT_FALSE(tools.MenuSelectCamera->isEnabled()) << "a new design forgets the run";
    EXPECT_TRUE(bench.Session.CameraCells(0).empty());
}

// Delete on a selection empties its cells in one step (keyboard wiring keeps its own Delete);
// 清空本组 empties the current group in one step.
TEST_F(ShapeTools, DeleteEmptiesTheSelectionAndTheMenuTheGroupEachInOneStep)
{
    bool keyboardWiring = false;
    tools.SetArrowKeysTaken([&] { return keyboardWiring; });
    Load("1 2 3 . . .|. 6 5 4 . .|. . . . . .|7 . . . . .",
         "1 . . . . .|. . . . . .|. . . . . .|. . . . . .");
    EXPECT_FALSE(tools.MenuClearSelection->isEnabled());
    QTest::keyClick(bench.View, Qt::Key_Delete);
    EXPECT_EQ(Steps(), 0) << "no selection, nothing emptied";

    bench.Session.SetSelection(QRect(QPoint(1, 0), QPoint(2, 1)));
    EXPECT_TRUE(tools.MenuClearSelection->isEnabled());
    keyboardWiring = true;
    QTest::keyClick(bench.View, Qt::Key_Delete);
    EXPECT_EQ(Steps(), 0);
    keyboardWiring = false;
    QTest::keyClick(bench.View, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Steps(), 0);
    QTest::keyClick(bench.View, Qt::Key_Delete);
    EXPECT_EQ(Rows(), "1 . . . . .|. . . 4 . .|. . . . . .|7 . . . . .");
    EXPECT_EQ(Steps(), 1);
    EXPECT_TRUE(bench.Prompts.Messages.isEmpty());
    QTest::keyClick(bench.View, Qt::Key_Delete);
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(bench.Prompts.Messages.size(), 1) << "nothing left to empty: said so";

    tools.MenuClearGroup->trigger();
    EXPECT_EQ(Rows(), ". . . . . .|. . . . . .|. . . . . .|. . . . . .");
    EXPECT_EQ(Rows(1), "1 . . . . .|. . . . . .|. . . . . .|. . . . . .");
    EXPECT_EQ(Steps(), 2);
    bench.Document.UndoStack()->undo();
    EXPECT_EQ(Rows(), "1 . . . . .|. . . 4 . .|. . . . . .|7 . . . . .");
    bench.Document.UndoStack()->undo();
    EXPECT_EQ(Rows(), "1 2 3 . . .|. 6 5 4 . .|. . . . . .|7 . . . . .");
}
