// Undo and redo in the window, the repaint of what changed, and the chain panel: driven through
// the window's handlers, keys and menus, with scripted prompts and a recording controller.
#include "app/ChainPanel.h"
#include "app/ImageView.h"
#include "app/MainFrm.h"
#include "app/SpinEdit.h"
#include "design/Chains.h"
#include "design/GridView.h"
#include "files/DesignFile.h"
#include "tests/TestSupport.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>
#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// What the technician would save and where they are at one moment.
struct TState {
    QByteArray File; // the design file a save would write
    int Group;
    int Point;

    bool operator==(const TState& o) const
    {
        return File == o.File && Group == o.Group && Point == o.Point;
    }
};

class WindowHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        gDllCalls.clear();
        gDllInitResult = 0;
        PutSettings(QStringLiteral("Tessaline"),
                    {{QStringLiteral("ChainPanel"), QStringLiteral("0")}});
        form = std::make_unique<TFormMain>(&prompts, RecordingDll());
        form->TimerDisplay->stop(); // the tests tick it themselves
        form->DrawDesign(true);
    }

    void Click(Qt::MouseButton button, int c, int r)
    {
        form->DemoMouseUp(button, c * form->FStep + 1, r * form->FStep + 1);
    }
    // Ctrl+Z and the like, sent where the keyboard focus is.
    void Key(int key, Qt::KeyboardModifiers modifiers)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    // A full redraw of the same moment, for comparison with the view that was repainted in part.
    QImage FullView() const
    {
        QImage image;
        DrawGridBackground(image, form->Header().Width, form->Header().Height, form->FStep);
        DrawGridCells(image, form->CurrentBlock(), form->Header(), form->FStep,
                      form->spWrkIndex->Value());
        return image;
    }
    TState State() const
    {
        TDesignHeader header = form->Header();
        auto groups = std::make_unique<TDesignGroups>(form->Document()->Groups());
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_EQ(QString(), WriteDesign(buffer, header, *groups));
        return {buffer.data(), form->CurrentGroup(), form->spWrkIndex->Value()};
    }
    void ShowActive()
    {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->spWrkIndex->setFocus();
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    TScriptedPrompts prompts;
    std::unique_ptr<TFormMain> form;
};

} // namespace

// Twenty points by clicks (one number moved from another cell), a clear and a background import,
// all undone step by step with Ctrl+Z in the point-number box, then redone with both redo keys.
TEST_F(WindowHistory, UndoAndRedoRetraceEveryStep)
{
    ShowActive();
    const QString bmp = dir.filePath(QStringLiteral("shape.bmp"));
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(qRgb(90, 90, 90));
    ASSERT_TRUE(picture.save(bmp, "BMP"));

    // before[i]: the moment step i starts; after[i]: the moment it ends.
    std::vector<TState> before, after;
    auto step = [&](const std::function<void()>& action) {
        before.push_back(State());
        action();
        after.push_back(State());
    };
    for (int p = 1; p <= 20; ++p) {
        step([&] { Click(Qt::LeftButton, p % 7, p / 7); }); // assigns p
        step([&] { Click(Qt::LeftButton, p % 7, p / 7); }); // advances to p + 1
    }
    step([&] { Click(Qt::LeftButton, 10, 10); }); // 21 into an empty cell
    form->spWrkIndex->SetValue(5);                // typed: no step of its own
    step([&] { Click(Qt::LeftButton, 12, 12); }); // 5 moves here from its cell
    step([&] { Click(Qt::RightButton, 3, 0); });  // clears point 3
    prompts.FileNames = {bmp};
    step([&] { form->MenuLoadBkClick(); });
    ASSERT_EQ(0, form->CurrentBlock().Cells[5]) << "5 moved away";
    ASSERT_EQ(5, form->CurrentBlock().Cells[12 + 12 * 40]);
    ASSERT_EQ(0, form->CurrentBlock().Cells[3]);
    ASSERT_NE(0, form->CurrentBlock().Shade[0]);
    form->spWrkIndex->SetValue(30);

    const int steps = int(before.size());
    EXPECT_EQ(steps, form->Document()->UndoStack()->count());
    for (int i = steps - 1; i >= 0; --i) {
        ASSERT_TRUE(form->MenuUndo->isEnabled());
        form->Document()->SetModified(false);
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(form->Document()->Modified());
        EXPECT_EQ(form->FIndication.FIdleTicks, 10) << "the next tick lights the point";
        const TState now = State();
        ASSERT_TRUE(now == before[i])
            << "undo of step " << i << ": file " << (now.File == before[i].File) << ", group "
            << now.Group << ", point " << now.Point << " for " << before[i].Point;
        ASSERT_EQ(FullView(), form->Demo->Picture);
    }
    EXPECT_FALSE(form->MenuUndo->isEnabled());
    for (int i = 0; i < steps; ++i) {
        ASSERT_TRUE(form->MenuRedo->isEnabled());
        if (i % 2)
            Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        else
            Key(Qt::Key_Y, Qt::ControlModifier);
        ASSERT_TRUE(State() == after[i]) << "redo of step " << i;
        ASSERT_EQ(FullView(), form->Demo->Picture);
    }
    EXPECT_FALSE(form->MenuRedo->isEnabled());
    EXPECT_EQ(form->spWrkIndex, QApplication::focusWidget()) << "the box keeps the focus";
}

TEST_F(WindowHistory, TheBoxesOwnTextUndoDoesNotTakeTheKeys)
{
    ShowActive();
    Click(Qt::LeftButton, 2, 2);
    QLineEdit* edit = form->spWrkIndex->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("7"));
    ASSERT_EQ(form->spWrkIndex->text(), QStringLiteral("7"));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(0, form->CurrentBlock().Cells[2 + 2 * 40]) << "the design was undone";
    EXPECT_EQ(form->spWrkIndex->Value(), 1) << "the point of the step undone";
    // Other keys still reach the box.
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(form->spWrkIndex->Value(), 2);
}

TEST_F(WindowHistory, UndoGoesBackToTheGroupOfTheStep)
{
    Click(Qt::LeftButton, 1, 1); // group 1, point 1
    form->OutOrder->setCurrentIndex(4);
    form->OutOrderChange();
    form->spWrkIndex->SetValue(9);
    form->FIndication.FShownPoint = QStringLiteral("9");
    form->MenuUndoClick();
    EXPECT_EQ(form->CurrentGroup(), 0);
    EXPECT_EQ(form->spWrkIndex->Value(), 1);
    EXPECT_TRUE(form->FIndication.FShownPoint.isEmpty()) << "shown again in the other group";
    EXPECT_EQ(form->Demo->Picture, FullView());
    EXPECT_EQ(0, form->CurrentBlock().Cells[41]);
    form->MenuRedoClick();
    EXPECT_EQ(1, form->CurrentBlock().Cells[41]);
}

TEST_F(WindowHistory, NewLoadAndGridChangeStartANewHistory)
{
    const QString name = dir.filePath(QStringLiteral("a.wzd"));
    {
        auto groups = NewGroups();
        TDesignHeader header = form->Header();
        ASSERT_EQ(QString(), SaveDesignFile(name, header, *groups));
    }
    const struct {
        const char* Name;
        std::function<void()> Change;
    } cases[] = {
        {"New",
         [&] {
             prompts.Answers = {TPrompts::No};
             form->Document()->SetModified(false);
             form->MenuNewClick();
         }},
        {"Load",
         [&] {
             form->Document()->SetModified(false);
             prompts.FileNames = {name};
             form->MenuLoadClick();
         }},
        {"grid size",
         [&] {
             form->Document()->SetModified(false);
             prompts.OnDialog = [](QDialog& dialog) {
                 dialog.findChild<TSpinEdit*>(QStringLiteral("spWidth"))->SetValue(30);
                 return int(QDialog::Accepted);
             };
             form->MenuSetupClick();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Click(Qt::LeftButton, 0, 0);
        Click(Qt::LeftButton, 0, 0);
        ASSERT_TRUE(form->MenuUndo->isEnabled());
        c.Change();
        EXPECT_FALSE(form->MenuUndo->isEnabled());
        EXPECT_FALSE(form->MenuRedo->isEnabled());
        EXPECT_EQ(0, form->Document()->UndoStack()->count());
    }
}

TEST_F(WindowHistory, ClicksThatChangeNoCellLeaveNoStep)
{
    Click(Qt::MiddleButton, 0, 0);
    Click(Qt::RightButton, 0, 0);
    form->spWrkIndex->SetValue(2048);
    Click(Qt::LeftButton, 0, 0);
    Click(Qt::LeftButton, 0, 0); // at 2048 the point stays
    EXPECT_EQ(1, form->Document()->UndoStack()->count());
    EXPECT_TRUE(form->Document()->Modified());
}

TEST_F(WindowHistory, ChainPanelFollowsEditsAndSelectsFindings)
{
    ASSERT_FALSE(form->ChainPanel->isVisibleTo(form.get()));
    form->MenuChains->trigger();
    EXPECT_TRUE(form->ChainPanel->isVisibleTo(form.get()));
    EXPECT_TRUE(form->MenuChains->isChecked());
    EXPECT_EQ(StoredSettings(QStringLiteral("Tessaline")).value(QStringLiteral("ChainPanel")),
              QStringLiteral("1"));

    // Group 1: points 1, 2 and 4; group 3 holds 1 after the empty group 2.
    for (int p : {1, 2, 4}) {
        form->spWrkIndex->SetValue(p);
        Click(Qt::LeftButton, p, 0);
    }
    form->OutOrder->setCurrentIndex(2);
    form->OutOrderChange();
    Click(Qt::LeftButton, 5, 5);
    QApplication::processEvents(); // the panel updates once per burst of changes

    QTreeWidget* list = form->ChainPanel->List();
    QStringList lines;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        lines << list->topLevelItem(i)->text(0);
        for (int j = 0; j < list->topLevelItem(i)->childCount(); ++j)
            lines << QStringLiteral("  ") + list->topLevelItem(i)->child(j)->text(0);
    }
    EXPECT_EQ(lines.join('\n'), QStringLiteral("第1组: 3点, 最大点序 4\n"
                                               "  缺少点序 3\n"
                                               "第3组: 1点, 最大点序 1\n"
                                               "  第2组为空, 本组没有输出表"));
    EXPECT_EQ(form->ChainSummary->text(), QStringLiteral("2项"));

    // A click on the missing point selects group 1 and point 3, lit at the next tick.
    QTreeWidgetItem* missing = list->topLevelItem(0)->child(0);
    const QRect rect = list->visualItemRect(missing);
    form->show();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(form->CurrentGroup(), 0);
    EXPECT_EQ(form->spWrkIndex->Value(), 3);
    EXPECT_EQ(form->FIndication.FIdleTicks, 10);
    EXPECT_EQ(form->Demo->Picture, FullView());

    // Undo of the last click removes the finding of group 3.
    form->MenuUndoClick();
    QApplication::processEvents();
    EXPECT_EQ(form->ChainSummary->text(), QStringLiteral("1项"));
    form->MenuChains->trigger();
    EXPECT_FALSE(form->ChainPanel->isVisibleTo(form.get()));
    EXPECT_EQ(StoredSettings(QStringLiteral("Tessaline")).value(QStringLiteral("ChainPanel")),
              QStringLiteral("0"));

    // The summary opens the panel.
    QTest::mouseClick(form->ChainSummary, Qt::LeftButton);
    EXPECT_TRUE(form->ChainPanel->isVisibleTo(form.get()));
}

// In the window of the default size the chain summary shows its whole text beside the four
// panels, with the window's font.
TEST_F(WindowHistory, ChainSummaryShowsInFullAtTheDefaultWidth)
{
    ShowActive();
    ASSERT_EQ(form->frameGeometry().width(), 429) << "the status bar widens the window";
    EXPECT_EQ(form->ChainSummary->font(), form->font());
    const QFontMetrics metrics(form->ChainSummary->font());
    const int room = form->ChainSummary->contentsRect().width();
    for (const QString& text :
         {QStringLiteral("正常"), QStringLiteral("8项"), QStringLiteral("99项"),
          QStringLiteral("999项"), QStringLiteral("999+")})
        EXPECT_LE(metrics.horizontalAdvance(text), room) << text.toStdString();
    for (QLabel* panel : form->StatusPanels) {
        EXPECT_EQ(panel->width(), 96);
        EXPECT_LT(panel->geometry().right(), form->ChainSummary->geometry().left());
    }

    // Counts the room cannot hold are cut to 999+; the hint tells the number.
    const struct {
        size_t Findings;
        const char* Text;
    } counts[] = {{0, "正常"}, {1, "1项"}, {999, "999项"}, {1000, "999+"}, {40000, "999+"}};
    for (const auto& c : counts) {
        TDesignChains chains;
        chains.Findings.assign(c.Findings, TChainFinding(TChainFindingKind::MissingPoints, 0));
        EXPECT_EQ(ChainSummaryText(chains), QString::fromUtf8(c.Text)) << c.Findings;
        EXPECT_TRUE(ChainSummaryHint(chains).contains(QString::number(c.Findings)) ||
                    c.Findings == 0);
    }
}

TEST_F(WindowHistory, PanelShownStateIsTakenAtStart)
{
    PutSettings(QStringLiteral("Tessaline"), {{QStringLiteral("ChainPanel"), QStringLiteral("1")}});
    TFormMain other(&prompts, RecordingDll());
    other.TimerDisplay->stop();
    EXPECT_TRUE(other.ChainPanel->isVisibleTo(&other));
    EXPECT_TRUE(other.MenuChains->isChecked());
}

// The panel and wzdtool check state the same findings of a file, from the same chains.
TEST_F(WindowHistory, PanelAndWzdtoolListTheSameFindings)
{
    auto groups = NewGroups();
    TDesignHeader header = form->Header();
    header.Width = 8;
    header.Height = 8;
    (*groups)[0].Cells[0] = 1;
    (*groups)[0].Cells[1] = 3;
    (*groups)[0].Cells[2] = 3;
    (*groups)[0].Cells[70] = 4;
    (*groups)[2].Cells[9] = 2;
    const QString name = dir.filePath(QStringLiteral("faulty.wzd"));
    ASSERT_EQ(QString(), SaveDesignFile(name, header, *groups));
    prompts.FileNames = {name};
    form->MenuLoadClick();
    form->MenuChains->trigger();

    const TDesignChains chains = DesignChains(form->Header(), form->Document()->Groups());
    QStringList english, shown;
    for (const TChainFinding& finding : chains.Findings) {
        english << FindingText(finding, form->Header());
        shown << ChainFindingText(finding, form->Header());
    }
    QTreeWidget* list = form->ChainPanel->List();
    QStringList listed;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        for (int j = 0; j < list->topLevelItem(i)->childCount(); ++j)
            listed << list->topLevelItem(i)->child(j)->text(0);
    }
    EXPECT_EQ(listed, shown);
    EXPECT_EQ(english,
              QStringList({"Group 1: missing point 2", "Group 1: point 3 held by cells 1, 2",
                           "Group 1: cell 70 holds 4 but lies outside the 8 x 8 grid",
                           "Group 3: gets no output tables, as group 2 before it is empty",
                           "Group 3: missing point 1"}));
    EXPECT_EQ(shown,
              QStringList({"缺少点序 2", "点序 3 重复: (1,0) (2,0)", "#70 在网格之外, 点序 4",
                           "第2组为空, 本组没有输出表", "缺少点序 1"}));
}

// Undone back to the saved design: no mark before the title and no question at the close, though
// the modified flag stays up; one step beyond it brings both back.
TEST_F(WindowHistory, UndoBackToTheSavedDesignLeavesNothingToSave)
{
    ShowActive();
    const QString name = dir.filePath(QStringLiteral("a.wzd"));
    prompts.FileNames = {name};
    Click(Qt::LeftButton, 0, 0);
    ASSERT_EQ(TFormMain::Saved, form->SaveCommand());
    auto marked = [&] { return form->windowHandle()->title().startsWith(QStringLiteral("* ")); };
    EXPECT_FALSE(marked());
    Click(Qt::LeftButton, 0, 0); // on to point 2
    Click(Qt::LeftButton, 1, 0);
    EXPECT_TRUE(marked());
    form->MenuUndoClick();
    form->MenuUndoClick();
    EXPECT_FALSE(marked());
    EXPECT_TRUE(form->Document()->Modified());
    EXPECT_TRUE(form->ConfirmSave());
    EXPECT_TRUE(prompts.Asked.isEmpty());
    form->MenuUndoClick(); // below the saved design
    EXPECT_TRUE(marked());
    EXPECT_FALSE(form->ConfirmSave()); // asked, and the scripted answer is Cancel
    EXPECT_EQ(prompts.Asked.size(), 1);
}

// A chain of 4 whose 4 is unplaced: once the group's length is given (本组点数... in the group's
// menu), the panel shows the missing last point, and a click on it selects point 4. Another
// design drops the length.
TEST_F(WindowHistory, TheChainPanelShowsAMissingLastPointOnceTheLengthIsGiven)
{
    form->MenuChains->trigger();
    for (int p : {1, 2, 3}) {
        form->spWrkIndex->SetValue(p);
        Click(Qt::LeftButton, p, 0);
    }
    QApplication::processEvents();
    QTreeWidget* list = form->ChainPanel->List();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->childCount(), 0) << "nothing tells the length yet";

    QString title;
    prompts.OnDialog = [&](QDialog& dialog) {
        title = dialog.windowTitle();
        auto* ask = qobject_cast<QInputDialog*>(&dialog);
        if (!ask)
            return int(QDialog::Rejected);
        ask->setIntValue(4);
        return int(QDialog::Accepted);
    };
    emit form->ChainPanel->LengthAsked(0);
    QApplication::processEvents();
    EXPECT_EQ(title, QStringLiteral("本组点数"));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("第1组: 3点, 最大点序 3, 全链 4点"));
    ASSERT_EQ(list->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->child(0)->text(0), QStringLiteral("缺少点序 4"));
    EXPECT_EQ(form->ChainSummary->text(), QStringLiteral("1项"));

    form->show();
    const QRect rect = list->visualItemRect(list->topLevelItem(0)->child(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(form->spWrkIndex->Value(), 4);

    // Placed, the point is no longer missing.
    Click(Qt::LeftButton, 4, 0);
    QApplication::processEvents();
    EXPECT_EQ(form->ChainSummary->text(), QStringLiteral("正常"));

    form->Document()->SetModified(false);
    form->MenuNewClick();
    QApplication::processEvents();
    EXPECT_EQ(form->ChainSummary->text(), QStringLiteral("正常"));
    EXPECT_EQ(form->ChainPanel->List()->topLevelItemCount(), 0);
}
