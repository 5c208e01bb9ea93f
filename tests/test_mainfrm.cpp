// The main window: layout, caption, status bar, centring, point assignment and the live
// indication, driven through its handlers with scripted prompts and a recording controller.
#include "app/ChainPanel.h"
#include "app/ChineseTexts.h"
#include "app/ImageView.h"
#include "app/MainFrm.h"
#include "app/SpinEdit.h"
#include "design/GridView.h"
#include "tests/TestSupport.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QListView>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Fixture that builds a fresh window for each test, wired to scripted prompts and the recording
// controller. Tests call the window's handlers directly and then compare its fields, the pixels of
// its picture and the list of recorded controller calls.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The call record is global and outlives a test, so it is emptied before the window is
        // built. Calls made during construction therefore still show up, which the test without a
        // link relies on.
        gDllCalls.clear();
        gDllInitResult = 0;
        form = std::make_unique<TFormMain>(&prompts, RecordingDll());
        // With the timer stopped, the tick count is exactly what a test asks for; a stray timeout
        // in an event loop would shift the tenth and eleventh tick that many checks depend on.
        form->TimerDisplay->stop(); // the tests tick it themselves
    }
    void TearDown() override
    {
        // The window goes first and the stored settings are cleared after it, so that the next
        // test starts again as a first start, without the link settings that OpenTheLink writes.
        form.reset();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vexmoor", "Halvora").clear();
    }

    // A window whose link to the (recording) controller opened at its creation.
    void OpenTheLink()
    {
        // The window from SetUp is destroyed before the settings are written, and the new one is
        // built after them, because the link opens during construction. The calls of that opening
        // are dropped at the end, so a test sees only what it causes itself.
        form.reset();
        PutSettings(QStringLiteral("Halvora"),
                    {{"CommPort", "3"}, {"RemoteIP", "10.0.0.5"}, {"UDPPort", "6000"}});
        form = std::make_unique<TFormMain>(&prompts, RecordingDll());
        form->TimerDisplay->stop();
        SettleLink(*form);
        ASSERT_TRUE(form->FComm.Connected);
        gDllCalls.clear();
    }

    // Centre of cell (c, r) in view pixels.
    QPoint Cell(int c, int r) const { return {c * form->FStep + 1, r * form->FStep + 1}; }
    void Click(Qt::MouseButton button, int c, int r)
    {
        // The point lies one pixel inside the cell's left and top edges: with a step of 8, cell
        // (3, 0) gives (25, 1). It is worked out from the present FStep, so it stays right after a
        // change of step.
        const QPoint p = Cell(c, r);
        form->DemoMouseUp(button, p.x(), p.y());
    }
    int Ticks(int count)
    {
        // Returns how many controller calls the ticks caused, not the total recorded. The link is
        // settled before the second reading so that calls set off by the last tick are counted
        // too.
        const size_t before = gDllCalls.size();
        for (int i = 0; i < count; ++i)
            form->TimerDisplayTimer();
        SettleLink(*form);
        return int(gDllCalls.size() - before);
    }
    QRgb DiscColour(int c, int r) const
    {
        // Samples the middle of the cell, away from its edges: with a step of 8, cell (3, 0) is
        // read at (28, 4). The alpha byte is forced to 255 because qRgb, which the expected
        // colours use, sets it so.
        const int s = form->FStep;
        return form->Demo->Picture.pixel(c * s + s / 2, r * s + s / 2) | 0xFF000000;
    }

    // Declared before the window, which holds a pointer to it. Members are destroyed in reverse
    // order, so the prompts outlive the window even if TearDown did not reset it.
    TScriptedPrompts prompts;
    std::unique_ptr<TFormMain> form;
};

} // namespace

TEST_F(MainWindow, LayoutAndTexts)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("异形屏连线设置"));
    EXPECT_EQ(form->font().pixelSize(), 12);
    // 宋体, or the font that stands in for it here, asked for by its own name.
    QFont song(QStringLiteral("宋体"));
    song.setPixelSize(12);
    EXPECT_EQ(QFontInfo(form->font()).family(), QFontInfo(song).family());
    if (QFontDatabase::hasFamily(QStringLiteral("宋体"))) {
        EXPECT_EQ(form->font().family(), QStringLiteral("宋体"));
    }
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    EXPECT_EQ(form->Panel1->height(), 37);
    // The tool bar is 181 wide, more only if the point-number box had to grow for its digits.
    EXPECT_EQ(form->Panel2->size(), QSize(181 + form->spWrkIndex->width() - 47, 29));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("组号"));
    EXPECT_EQ(form->Label1->pos(), QPoint(8, 8));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("点序"));
    EXPECT_EQ(form->Label2->pos(), QPoint(104, 8));
    EXPECT_EQ(form->OutOrder->geometry().topLeft(), QPoint(36, 4));
    EXPECT_EQ(form->OutOrder->width(), 41);
    ASSERT_EQ(form->OutOrder->count(), 16);
    EXPECT_EQ(form->OutOrder->itemText(0), QStringLiteral(" 1"));
    EXPECT_EQ(form->OutOrder->itemText(8), QStringLiteral(" 9"));
    EXPECT_EQ(form->OutOrder->itemText(9), QStringLiteral("10"));
    EXPECT_EQ(form->OutOrder->itemText(15), QStringLiteral("16"));
    EXPECT_EQ(form->OutOrder->currentIndex(), 0);
    EXPECT_EQ(form->spWrkIndex->pos(), QPoint(132, 4));
    EXPECT_EQ(form->spWrkIndex->height(), 21);
    EXPECT_GE(form->spWrkIndex->width(), 47);
    // Four digits fit in the box with the window's font.
    EXPECT_EQ(form->spWrkIndex->font(), form->font());
    EXPECT_GE(form->spWrkIndex->TextRoom(), form->spWrkIndex->TextNeed(QStringLiteral("2048")));
    EXPECT_EQ(form->spWrkIndex->minimum(), 1);
    EXPECT_EQ(form->spWrkIndex->maximum(), 2048);
    EXPECT_EQ(form->spWrkIndex->Value(), 1);
    EXPECT_EQ(form->Status->height(), 19);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form->StatusPanels[i]->width(), 96);
        EXPECT_EQ(form->StatusPanels[i]->alignment(), Qt::AlignCenter);
        // Panel 3 tells the link's state (here: no link settings stored).
        EXPECT_EQ(form->StatusText(i).isEmpty(), i < 3) << i;
    }
    EXPECT_EQ(form->Demo->geometry(), QRect(1, 4, 392, 345));
    EXPECT_EQ(form->TimerDisplay->interval(), 100);

    const QStringList menus = {"文件", "编辑", "工具", "检查", "连线", "形状", "帮助"};
    const QList<QAction*> top = form->menuBar()->actions();
    ASSERT_EQ(top.size(), menus.size());
    for (int i = 0; i < menus.size(); ++i)
        EXPECT_EQ(top[i]->text(), menus[i]);
    EXPECT_EQ(top.last()->menu(), nullptr) << "Help acts on its own";
    QStringList edit;
    for (QAction* a : form->N6->actions()) {
        edit << (a->isSeparator()
                     ? QStringLiteral("-")
                     : a->text() + QLatin1Char(' ') + QKeySequence::listToString(a->shortcuts()));
    }
    EXPECT_EQ(edit,
              QStringList({"撤销 Ctrl+Z", "重做 Ctrl+Y; Ctrl+Shift+Z", "-", "连线检查 F6", "-",
                           "在当前点前插入 Ctrl+I", "删除当前点 Ctrl+Shift+D", "反转范围... Ctrl+R",
                           "移动范围... Ctrl+M", "填充所选矩形... Ctrl+F", "-",
                           "单元菜单 Shift+F10", "键盘布线 F2"}));
    EXPECT_FALSE(form->MenuUndo->isEnabled());
    EXPECT_FALSE(form->MenuRedo->isEnabled());
    EXPECT_FALSE(form->ChainPanel->isVisibleTo(form.get())) << "hidden at first start";
    QStringList file;
    for (QAction* a : form->N1->actions())
        file << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(file, QStringList({"新建设计", "装入设计", "保存设计", "另存设计", "早前版本...", "-",
                                 "导出为...", "导入...", "-", "退  出"}));
    QStringList tools;
    for (QAction* a : form->N4->actions())
        tools << a->text();
    EXPECT_EQ(tools, QStringList({"装入背景", "设    置", "重新连接", "控制器设置..."}));
    for (QAction* a : form->findChildren<QAction*>())
        EXPECT_FALSE(a->text().contains(QLatin1Char('&'))) << a->text().toStdString();

    EXPECT_EQ(form->DlgOpen.Filter, QStringLiteral("图片文件|*.jpg;*.jpeg;*.bmp"));
    EXPECT_EQ(form->DlgSaveDesign.Title, QStringLiteral("保存设计文件"));
    EXPECT_EQ(form->DlgSaveDesign.DefaultExt, QStringLiteral("wzd"));
    EXPECT_EQ(form->DlgSaveDesign.Filter, QStringLiteral("异形屏设计文件(*.wzd)|*.wzd"));
    EXPECT_EQ(form->DlgOpenDesign.Title, QStringLiteral("打开设计文件"));
    EXPECT_EQ(form->DlgOpenDesign.Filter, form->DlgSaveDesign.Filter);
    EXPECT_EQ(QtFilterOf(form->DlgOpen.Filter), QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp)"));
}

// Qt fires neither action of a shortcut held twice.
TEST_F(MainWindow, EveryShortcutBelongsToOneAction)
{
    std::map<QString, QStringList> owners;
    for (QAction* a : form->findChildren<QAction*>()) {
        for (const QKeySequence& key : a->shortcuts())
            owners[key.toString()] << a->objectName();
    }
    ASSERT_GT(owners.size(), 10u);
    for (const auto& [key, names] : owners)
        EXPECT_EQ(names.size(), 1) << key.toStdString() << ": " << names.join(' ').toStdString();
}

TEST_F(MainWindow, CaptionFollowsTheFileName)
{
    form->UpdateCaption();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("异形屏连线设置 V2.10"));
    form->Document()->SetFileName(QStringLiteral("/home/site a/x.wzd"));
    form->UpdateCaption();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("异形屏连线设置 V2.10 [/home/site a/x.wzd]"));
}

TEST_F(MainWindow, ResizeCentresTheToolBarAndTheView)
{
    form->show();
    // The full redraw gives the view its 320 by 320 pixels, 40 cells of 8, which the arithmetic
    // below takes for granted.
    form->DrawDesign(true);
    const QSize sizes[] = {{900, 700}, {429, 475}, {250, 200}, {1200, 300}};
    for (const QSize& size : sizes) {
        form->resize(size);
        QCoreApplication::processEvents();
        const int panelLeft = (form->Panel1->width() - form->Panel2->width()) / 2;
        EXPECT_EQ(form->Panel2->x(), panelLeft) << size.width();
        const QSize client = form->ScrollBox->viewport()->size();
        // Each direction is decided by itself. A viewport 600 wide puts the view at (600 - 320) /
        // 2 = 140, while one of 320 or less pins it 4 pixels from the edge so that its start stays
        // reachable. The 1200 by 300 window has one case in each direction.
        const int left = client.width() > 320 ? (client.width() - 320) / 2 : 4;
        const int top = client.height() > 320 ? (client.height() - 320) / 2 : 4;
        EXPECT_EQ(form->Demo->pos(), QPoint(left, top)) << size.width() << "x" << size.height();
    }
}

TEST_F(MainWindow, FullRedrawSizesTheViewAndWritesPanelZero)
{
    EXPECT_EQ(form->Header().Width, 40);
    EXPECT_EQ(form->FStep, 8);
    form->DrawDesign(true);
    EXPECT_EQ(form->Demo->size(), QSize(320, 320));
    EXPECT_EQ(form->Demo->Picture.size(), QSize(320, 320));
    EXPECT_EQ(form->StatusText(0), QStringLiteral("40x40"));
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Width = 4; });
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Height = 512; });
    // The step is changed along with the design size, so the expected view is 4 * 2 = 8 wide and
    // 512 * 2 = 1024 high.
    form->FStep = 2;
    form->DrawDesign(false);
    EXPECT_EQ(form->StatusText(0), QStringLiteral("40x40")) << "only a full redraw writes it";
    form->DrawDesign(true);
    EXPECT_EQ(form->Demo->size(), QSize(8, 1024));
    EXPECT_EQ(form->StatusText(0), QStringLiteral("4x512"));
}

TEST_F(MainWindow, MouseMoveShowsTheCellAndItsNumber)
{
    form->DrawDesign(true);
    // Pixel (29, 16) falls in column 29 / 8 = 3 and row 16 / 8 = 2. The later move to (31, 23) is
    // the last pixel of the same cell, which is index 3 + 2 * 40 = 83.
    form->DemoMouseMove(3 * 8 + 5, 2 * 8);
    EXPECT_EQ(form->StatusText(1), QStringLiteral("(3,2)"));
    EXPECT_EQ(form->StatusText(2), QStringLiteral("0"));
    ChangeDesign(*form,
                 [&](TDesignHeader&, TDesignGroups& g) { g[form->CurrentGroup()].Cells[83] = 12; });
    form->DemoMouseMove(31, 23);
    EXPECT_EQ(form->StatusText(2), QStringLiteral("12"));
    // Outside the grid the panels keep what they show.
    for (const QPoint p : {QPoint(-3, 5), QPoint(320, 5), QPoint(5, 1000)}) {
        // The negative case needs its own check, since -3 / 8 is 0 in C++ and would pass for
        // column 0. The other two points are past the end: 320 / 8 is column 40 and 1000 / 8 is
        // row 125, where the last of each is 39.
        form->DemoMouseMove(p.x(), p.y());
        EXPECT_EQ(form->StatusText(1), QStringLiteral("(3,2)"));
        EXPECT_EQ(form->StatusText(2), QStringLiteral("12"));
    }
}

TEST_F(MainWindow, ClickingAssignsAdvancesAndClears)
{
    form->DrawDesign(true);
    form->spWrkIndex->SetValue(12);
    ChangeDesign(*form, [&](TDesignHeader&, TDesignGroups& g) {
        g[form->CurrentGroup()].Cells[5] = 12;
    });                          // cell B holds 12
    Click(Qt::LeftButton, 3, 0); // cell A is empty
    // A number sits in one cell at a time: placing 12 in cell 3 takes it out of cell 5. The box
    // stays at 12, so placing a point does not move on to the next one.
    EXPECT_EQ(form->CurrentBlock().Cells[3], 12);
    EXPECT_EQ(form->CurrentBlock().Cells[5], 0);
    EXPECT_EQ(form->spWrkIndex->Value(), 12);
    EXPECT_EQ(DiscColour(3, 0), kCurrentPointDisc);
    EXPECT_TRUE(form->Document()->Modified());

    // A click on the cell holding the current number advances it.
    ChangeDesign(*form,
                 [&](TDesignHeader&, TDesignGroups& g) { g[form->CurrentGroup()].Cells[7] = 13; });
    // The flag is lowered before each click, so that finding it raised afterwards proves that this
    // click raised it and not an earlier one.
    form->Document()->SetModified(false);
    Click(Qt::LeftButton, 3, 0);
    EXPECT_EQ(form->spWrkIndex->Value(), 13);
    // An advance by click leaves the idle counter at 10, so the new point is shown on the very
    // next tick. A typed number sets it to 0 and has to wait for the eleventh.
    EXPECT_EQ(form->FIndication.FIdleTicks, 10);
    EXPECT_EQ(DiscColour(3, 0), kOtherPointDisc);
    EXPECT_EQ(DiscColour(7, 0), kCurrentPointDisc);
    EXPECT_TRUE(form->Document()->Modified());

    // A cell holding another number: nothing changes but the mark.
    form->Document()->SetModified(false);
    Click(Qt::LeftButton, 3, 0);
    // The box is at 13 and the cell holds 12, so the click neither overwrites the cell nor
    // advances. The modified flag is raised all the same, and by the middle button too.
    EXPECT_EQ(form->spWrkIndex->Value(), 13);
    EXPECT_EQ(form->CurrentBlock().Cells[3], 12);
    EXPECT_TRUE(form->Document()->Modified());

    // Middle does nothing to the cells; right clears only the target.
    form->Document()->SetModified(false);
    Click(Qt::MiddleButton, 7, 0);
    EXPECT_EQ(form->CurrentBlock().Cells[7], 13);
    EXPECT_TRUE(form->Document()->Modified());
    Click(Qt::RightButton, 3, 0);
    EXPECT_EQ(form->CurrentBlock().Cells[3], 0);
    EXPECT_EQ(form->CurrentBlock().Cells[7], 13);
    EXPECT_EQ(DiscColour(3, 0), qRgb(0, 0, 0));

    // Releases outside the grid change no cell.
    form->spWrkIndex->SetValue(20);
    // One point for each side of the grid: left, above, right and below. The limit is 320, as 320
    // / 8 = 40 is one past the last column or row.
    for (const QPoint p : {QPoint(-1, 3), QPoint(3, -9), QPoint(320, 3), QPoint(3, 320)}) {
        form->DemoMouseUp(Qt::LeftButton, p.x(), p.y());
        form->DemoMouseUp(Qt::RightButton, p.x(), p.y());
    }
    int held = 0;
    for (uint16_t cell : form->CurrentBlock().Cells)
        held += cell != 0;
    // The one cell left is 7, holding 13. Cell 5 lost its number when 12 moved to cell 3, and the
    // right click then emptied cell 3.
    EXPECT_EQ(held, 1);
}

TEST_F(MainWindow, DoubleClickAssignsThenAdvances)
{
    form->DrawDesign(true);
    form->spWrkIndex->SetValue(4);
    Click(Qt::LeftButton, 9, 9);
    // A double click reaches the handler as two releases: the first places 4 in the empty cell,
    // the second finds the current number there and advances to 5.
    Click(Qt::LeftButton, 9, 9);
    EXPECT_EQ(form->CurrentBlock().Cells[9 + 9 * 40], 4);
    EXPECT_EQ(form->spWrkIndex->Value(), 5);
}

TEST_F(MainWindow, AdvanceStopsAt2048)
{
    form->DrawDesign(true);
    form->spWrkIndex->SetValue(2048);
    int changes = 0;
    // Connected after the box was set to 2048, so that change is not counted; what is left to
    // count is what the clicks cause.
    QObject::connect(form->spWrkIndex, &TSpinEdit::Change, [&] { ++changes; });
    Click(Qt::LeftButton, 0, 0);
    // The counter is put at a value the clicks do not produce, so the 10 below must come from the
    // second click. At the top of the range that click still makes the highlight due, although the
    // number stays and no change is signalled.
    form->FIndication.FIdleTicks = 3;
    Click(Qt::LeftButton, 0, 0);
    EXPECT_EQ(form->spWrkIndex->Value(), 2048);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(form->FIndication.FIdleTicks, 10);
}

TEST_F(MainWindow, TypedNumbersChangeTheCounterSynchronously)
{
    // A non-zero start shows whether the counter was reset. It is read straight after SetValue
    // with no event processing between, so the change has to be handled before SetValue returns.
    form->FIndication.FIdleTicks = 7;
    form->spWrkIndex->SetValue(30);
    EXPECT_EQ(form->FIndication.FIdleTicks, 0);
    form->FIndication.FIdleTicks = 7;
    form->spWrkIndex->SetValue(30); // same text: no change event
    EXPECT_EQ(form->FIndication.FIdleTicks, 7);
    form->spWrkIndex->SetValue(5000);
    EXPECT_EQ(form->spWrkIndex->Value(), 2048);
}

TEST_F(MainWindow, WithoutALinkNothingIsCalledAndTheHighlightStillMoves)
{
    // The settings of a first start are incomplete: no library call at start.
    EXPECT_FALSE(form->FComm.Enabled);
    EXPECT_TRUE(gDllCalls.empty());
    form->DrawDesign(true);
    ChangeDesign(*form,
                 [&](TDesignHeader&, TDesignGroups& g) { g[form->CurrentGroup()].Cells[0] = 1; });
    ChangeDesign(*form,
                 [&](TDesignHeader&, TDesignGroups& g) { g[form->CurrentGroup()].Cells[1] = 2; });
    // The eleven ticks settle point 1 and move the highlight to it, yet cause no controller call.
    // The highlight follows the same count of ticks as the link does in the next test.
    EXPECT_EQ(Ticks(11), 0);
    EXPECT_EQ(DiscColour(0, 0), kCurrentPointDisc);
    form->spWrkIndex->SetValue(2);
    Ticks(10);
    EXPECT_EQ(DiscColour(1, 0), kOtherPointDisc) << "not yet settled";
    Ticks(1);
    EXPECT_EQ(DiscColour(1, 0), kCurrentPointDisc);
    // With no link open, closing makes no calls either, unlike the reset and close that an open
    // link gets.
    form->close();
    EXPECT_TRUE(gDllCalls.empty());
}

TEST_F(MainWindow, TheLinkShowsTheSettledPoint)
{
    OpenTheLink();
    form->DrawDesign(true);
    EXPECT_EQ(Ticks(10), 0);
    // The point is due on the eleventh tick, as a pair of calls: the screen is cleared, then one
    // pixel is lit. Point 1 of the first group is at column 0, row 0.
    EXPECT_EQ(Ticks(1), 2);
    EXPECT_EQ(gDllCalls, (std::vector<std::string>{"ClrScr 143 0", "SetPixel 143 0 0 ffffff"}));
    EXPECT_TRUE(form->TimerDisplay->isActive()) << "restarted after the call";

    // Nothing again while nothing changes.
    EXPECT_EQ(Ticks(40), 0);

    // Several changes: only the last is sent.
    gDllCalls.clear();
    form->spWrkIndex->SetValue(3);
    Ticks(4);
    form->spWrkIndex->SetValue(9);
    // The second change starts the count again, so the four ticks before it do not help and 3 is
    // never sent. Point 9 is the first of the second column: (9 - 1) / 8 = 1, remainder 0.
    EXPECT_EQ(Ticks(10), 0);
    EXPECT_EQ(Ticks(1), 2);
    EXPECT_EQ(gDllCalls.back(), "SetPixel 143 1 0 ffffff");

    // An advance by click goes out on the next tick, in the current group's rows.
    gDllCalls.clear();
    // Setting the index selects the group but leaves the number at 9; the reset to 1 belongs to
    // OutOrderChange, which is not called here.
    form->OutOrder->setCurrentIndex(1);
    ChangeDesign(*form,
                 [&](TDesignHeader&, TDesignGroups& g) { g[form->CurrentGroup()].Cells[0] = 9; });
    Click(Qt::LeftButton, 0, 0);
    EXPECT_EQ(Ticks(1), 2);
    // The click advanced from 9 to 10. Point 10 gives column (10 - 1) / 8 = 1 with remainder 1,
    // and the second group starts at row 8, hence row 8 + 1 = 9.
    EXPECT_EQ(gDllCalls.back(), "SetPixel 143 1 9 ffffff");

    // P16 and an emptied box (reads as 1).
    gDllCalls.clear();
    // With P08P16 at 1 a group takes 16 rows instead of 8, so point 1 of the second group moves to
    // row 16.
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.P08P16 = 1; });
    form->spWrkIndex->Editor()->setText(QString());
    Ticks(11);
    EXPECT_EQ(gDllCalls.back(), "SetPixel 143 0 16 ffffff");

    // A typed number outside 1 to 2048 is not sent, but the view is redrawn.
    gDllCalls.clear();
    form->spWrkIndex->Editor()->setText(QStringLiteral("0"));
    Ticks(11);
    EXPECT_TRUE(gDllCalls.empty());
}

TEST_F(MainWindow, AGroupChangeShowsPointOneAgain)
{
    OpenTheLink();
    form->DrawDesign(true);
    Ticks(11);
    gDllCalls.clear();
    form->spWrkIndex->SetValue(30);
    ChangeDesign(*form, [&](TDesignHeader&, TDesignGroups& g) { g[4].Cells[100] = 1; });
    form->OutOrder->setCurrentIndex(4);
    // Called by hand because setting the index does not run it. It puts the number back to 1 and
    // sends nothing itself; the calls wait for the ticks.
    form->OutOrderChange();
    EXPECT_EQ(form->spWrkIndex->Value(), 1);
    EXPECT_TRUE(gDllCalls.empty());
    // After a group change the point is due on the tenth tick, one sooner than after a typed
    // number. Group index 4 starts at row 4 * 8 = 32.
    EXPECT_EQ(Ticks(9), 0);
    EXPECT_EQ(Ticks(1), 2);
    EXPECT_EQ(gDllCalls.back(), "SetPixel 143 0 32 ffffff");
    EXPECT_EQ(DiscColour(100 % 40, 100 / 40), kCurrentPointDisc);
}

TEST_F(MainWindow, ClosingResetsThenClosesTheLink)
{
    OpenTheLink();
    form->close();
    // The order matters: the controller is reset while the link is still open. The list holds just
    // these two because OpenTheLink has emptied the record.
    EXPECT_EQ(gDllCalls, (std::vector<std::string>{"Reset 143 1", "Close 143"}));
}

TEST_F(MainWindow, BackgroundImportShadesTheCurrentGroup)
{
    QTemporaryDir dir;
    const QString bmp = dir.filePath(QStringLiteral("shape.BMP"));
    // A single pixel has to fill the whole 40 by 40 grid, so the first and last cells, 0 and 1599,
    // must get the same level and index 1600 must stay untouched. The capital extension checks
    // that its case does not matter.
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.fill(qRgb(64, 63, 0));
    ASSERT_TRUE(picture.save(bmp, "BMP"));
    form->DrawDesign(true);
    form->OutOrder->setCurrentIndex(2);
    // A level in another group, to show later that the import touches the chosen group alone.
    // ChangeDesign does not raise the modified flag, or the check after the cancelled dialog would
    // fail.
    ChangeDesign(*form, [&](TDesignHeader&, TDesignGroups& g) { g[0].Shade[0] = 9; });

    // Cancelled: nothing changes.
    form->MenuLoadBkClick();
    EXPECT_FALSE(form->Document()->Modified());
    EXPECT_EQ(prompts.Dialogs, QStringList({QString()}));

    prompts.FileNames = {bmp};
    form->MenuLoadBkClick();
    EXPECT_TRUE(form->Document()->Modified());
    const TGroupBlock& block = form->Document()->Group(2);
    EXPECT_EQ(block.Shade[0], 63);
    EXPECT_EQ(block.Shade[1599], 63);
    EXPECT_EQ(block.Shade[1600], 0);
    EXPECT_EQ(form->Document()->Group(0).Shade[0], 9);
    // An empty cell shows its shade as the blue part of its colour, so level 63 appears as (0, 0,
    // 63).
    EXPECT_EQ(DiscColour(39, 39), qRgb(0, 0, 63));
    EXPECT_EQ(form->StatusText(0), QStringLiteral("40x40"));

    // A picture that cannot be imported is an error naming the file; the levels, the view and
    // the modified state stay.
    const QString empty = dir.filePath(QStringLiteral("empty.jpg"));
    ASSERT_TRUE(WriteWholeFile(empty, QByteArray()));
    const QString damaged = dir.filePath(QStringLiteral("damaged.jpg"));
    // The hex escape ends at the g, which is no hex digit; a text starting with a to f would be
    // swallowed into it. Four escaped bytes and seven letters make the length of 11.
    ASSERT_TRUE(WriteWholeFile(damaged, QByteArray("\xFF\xD8\xFF\xE0garbage", 11)));
    for (const QString& name : {empty, damaged, dir.filePath(QStringLiteral("missing.bmp")),
                                dir.filePath(QStringLiteral("shape.png"))}) {
        SCOPED_TRACE(name.toStdString());
        // Both states are tried because a failed import must neither raise the flag nor lower it;
        // one state alone would miss half of that.
        for (const bool modified : {false, true}) {
            form->Document()->SetModified(modified);
            prompts.Errors.clear();
            prompts.FileNames = {name};
            form->MenuLoadBkClick();
            ASSERT_EQ(prompts.Errors.size(), 1);
            EXPECT_TRUE(prompts.Errors[0].contains(QFileInfo(name).fileName()))
                << prompts.Errors[0].toStdString();
            EXPECT_EQ(form->Document()->Modified(), modified);
            EXPECT_EQ(block.Shade[0], 63);
            EXPECT_EQ(block.Shade[1599], 63);
            EXPECT_EQ(DiscColour(39, 39), qRgb(0, 0, 63));
        }
    }
}

TEST(Prompts, BoxesSpeakChineseAndCarryTheProgramsCaption)
{
    QTranslator qtTexts;
    // Fails before the translator is installed, so leaving the test here does not affect the ones
    // after it.
    ASSERT_TRUE(LoadChineseQtTexts(qtTexts)) << "qt6-translations-l10n is missing (scripts/setup)";
    QCoreApplication::installTranslator(&qtTexts);
    QMessageBox prompt;
    TQtPrompts::SetUpYesNoCancel(prompt, QStringLiteral("    设计有修改, 要保存吗?    "),
                                 QStringLiteral("连线设置"));
    QStringList buttons;
    // Strips the keyboard mnemonic in either form, a bracketed one such as (&Y) or a bare
    // ampersand, so that the wording alone is compared.
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
        buttons << prompt.button(b)->text().remove(
            QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    EXPECT_EQ(buttons, QStringList({"是", "否", "取消"}));
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("连线设置"));

    QMessageBox error;
    TQtPrompts::SetUpError(error, QStringLiteral("无法读取设计文件"));
    EXPECT_EQ(error.windowTitle(), QString::fromUtf8(kProgramCaption));
    EXPECT_EQ(error.button(QMessageBox::Ok)
                  ->text()
                  .remove(QRegularExpression(QStringLiteral("\\(&.\\)|&"))),
              QStringLiteral("确定"));
    // The application is shared by all tests in the process, so the translation is taken out again
    // before the translator goes out of scope.
    QCoreApplication::removeTranslator(&qtTexts);
}

// The design dialogs show the filter's text once and list only design files, with their sizes
// and dates in Chinese like the rest of the window.
TEST(Prompts, FileDialogsShowTheFilterAsWrittenAndListInChinese)
{
    EXPECT_EQ(QtFilterOf(QStringLiteral("异形屏设计文件(*.wzd)|*.wzd")),
              QStringLiteral("异形屏设计文件(*.wzd)"));
    EXPECT_EQ(QtFilterOf(QStringLiteral("图片文件|*.jpg;*.jpeg;*.bmp")),
              QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp)"));

    QTemporaryDir dir;
    const QString design = dir.filePath(QStringLiteral("a.wzd"));
    ASSERT_TRUE(WriteWholeFile(design, QByteArray(2500, 'x')));
    ASSERT_TRUE(WriteWholeFile(dir.filePath(QStringLiteral("b.txt")), QByteArray(10, 'x')));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    {
        QFile file(design);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 3, 5), QTime(14, 7)),
                                     QFileDevice::FileModificationTime));
    }
    TProgramTexts texts;
    TFileDialog dialog;
    dialog.Title = QStringLiteral("打开设计文件");
    dialog.Filter = QStringLiteral("异形屏设计文件(*.wzd)|*.wzd");
    dialog.FileName = design;
    QStringList listed;
    QString shownFilter, size, time, designType, folderType;
    QStringList headers;
    QTimer look;
    look.setInterval(20);
    int ticks = 0;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!box)
            return;
        auto* view = box->findChild<QListView*>(QStringLiteral("listView"));
        const QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        listed.clear();
        for (int row = 0; row < model->rowCount(root); ++row) {
            listed << model->index(row, 0, root).data().toString();
            if (listed.last() == QStringLiteral("a.wzd")) {
                size = model->index(row, 1, root).data().toString();
                designType = model->index(row, 2, root).data().toString();
                time = model->index(row, 3, root).data().toString();
            }
            if (listed.last() == QStringLiteral("sub"))
                folderType = model->index(row, 2, root).data().toString();
        }
        if ((size.isEmpty() || folderType.isEmpty()) && ++ticks < 250)
            return; // the folder is still being read (files and folders may come apart)
        shownFilter = box->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
        for (int column = 0; column < 4; ++column)
            headers << model->headerData(column, Qt::Horizontal).toString();
        box->reject();
    });
    look.start();
    TQtPrompts prompts;
    EXPECT_FALSE(prompts.Execute(nullptr, dialog));
    EXPECT_EQ(shownFilter, QStringLiteral("异形屏设计文件(*.wzd)"));
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("a.wzd"), QStringLiteral("sub")}));
    EXPECT_EQ(size, QStringLiteral("2.4 KB"));
    EXPECT_EQ(designType, QStringLiteral("设计文件"));
    EXPECT_EQ(folderType, QStringLiteral("文件夹"));
    EXPECT_EQ(time, QStringLiteral("2026/3/5 14:07"));
    EXPECT_EQ(headers, (QStringList{QStringLiteral("名称"), QStringLiteral("大小"),
                                    QStringLiteral("类型"), QStringLiteral("修改日期")}));
}

// A design that cannot be loaded: the window's box speaks Chinese and carries the program's
// caption; wzdtool says the same in English, as it always did.
TEST(Prompts, AFailedLoadIsReportedInChineseByTheWindowAndInEnglishByWzdtool)
{
    QTemporaryDir dir;
    const QString shortFile = dir.filePath(QStringLiteral("short.wzd"));
    ASSERT_TRUE(WriteWholeFile(shortFile, QByteArray(10, '\0')));
    const QString folder = dir.filePath(QStringLiteral("folder.wzd"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Each case pairs a file with the two full messages expected for it; %1 is replaced by the
    // path. The short file holds 10 bytes of the 96 needed, and the folder has a design file's
    // name but is not a regular file.
    const struct {
        QString Name;
        QString Window;
        QString Tool;
    } cases[] = {
        {shortFile,
         QStringLiteral("无法读取设计文件 \"%1\": 文件不完整, 应有 96 字节, 只有 10 字节."),
         QStringLiteral("Cannot read the design file \"%1\": it ends after 10 of 96 bytes.")},
        {folder, QStringLiteral("无法打开设计文件 \"%1\": 它不是普通文件."),
         QStringLiteral("Cannot open the design file \"%1\": it is not a regular file.")},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        const QString shown = QDir::toNativeSeparators(c.Name);
        {
            TProgramTexts texts;
            // Without scripted prompts the window puts up real message boxes, which is what this
            // test wants to read.
            TFormMain form(nullptr, RecordingDll());
            form.TimerDisplay->stop();
            QString title, text;
            QTimer answer;
            answer.setInterval(10);
            QObject::connect(&answer, &QTimer::timeout, [&] {
                // LoadDesign does not return until its box is answered, so the timer does it from
                // inside the box's event loop. Title and text are copied first, because the click
                // closes the box.
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    title = box->windowTitle();
                    text = box->text();
                    box->button(QMessageBox::Ok)->click();
                }
            });
            answer.start();
            EXPECT_FALSE(form.LoadDesign(c.Name));
            EXPECT_EQ(title, QString::fromUtf8(kProgramCaption));
            EXPECT_EQ(text, c.Window.arg(shown));
        }

        QProcess tool;
        tool.start(QStringLiteral(TESSALINE_BIN_DIR "/wzdtool"), {QStringLiteral("info"), c.Name});
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitCode(), 2);
        // The whole error output is compared, including the program's prefix and the final
        // newline, so any extra line would fail the test.
        EXPECT_EQ(QString::fromUtf8(tool.readAllStandardError()),
                  QStringLiteral("wzdtool: ") + c.Tool.arg(shown) + QLatin1Char('\n'));
    }
}
