// Checking a wiring on the screen from the window, against the headless virtual controller over
// UDP on the loopback with the real controller library: what the card is told, line by line, for
// stepping, jumping, the chase, the cell under the pointer and whole chains.
#include "app/CheckTools.h"
#include "app/ImageView.h"
#include "app/MainFrm.h"
#include "app/PointNumberWindow.h"
#include "app/SpinEdit.h"
#include "design/GroupColours.h"
#include "link/LinkWorker.h"
#include "link/PointIndication.h"
#include "tests/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

QString PixelLine(int n, int group, int p08p16, const char* colour = "ffffff")
{
    const TControllerPixel p = PointPixel(n, group, p08p16);
    return QStringLiteral("PIXEL 143 %1 %2 %3").arg(p.X).arg(p.Y).arg(QLatin1String(colour));
}

// Point n of group lit in the group's colour, as the card's log writes it.
QString GroupPixelLine(int n, int group)
{
    const QByteArray colour =
        QByteArray::number(GroupColour(group) & 0xFFFFFF, 16).rightJustified(6, '0');
    return PixelLine(n, group, 0, colour.constData());
}

const QString kClear = QStringLiteral("CLRSCR 143");

class CheckOnCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(card.Start({"--udp", "127.0.0.1:0"}));
        PutSettings(QStringLiteral("Halvora"), {{"bComTransfer", "0"},
                                                {"CommPort", "1"},
                                                {"RemoteIP", "127.0.0.1"},
                                                {"UDPPort", QString::number(card.Port)},
                                                {"NetDelay", "200"}});
        PutSettings(
            QStringLiteral("Tessaline"),
            {{"Width", "64"}, {"Height", "32"}, {"Step", "4"}, {"P08P16", "0"}, {"WrkFile", ""}});
        TDV_Dll dll;
        ASSERT_TRUE(BindDrovanLink(dll, QStringLiteral(TESSALINE_BIN_DIR)));
        form = std::make_unique<TFormMain>(&prompts, dll);
        form->TimerDisplay->stop(); // the settled indication is ticked by hand
        tools = form->findChild<TCheckTools*>();
        ASSERT_NE(tools, nullptr);
        ASSERT_EQ(card.NextLine(), QStringLiteral("INIT NET 143"));
        SettleLink(*form);
        form->DrawDesign(true);
    }

    void TearDown() override
    {
        if (form)
            form->FLink->WaitIdle(5000);
        form.reset();
        card.Continue();
    }

    // Cells of group g: point numbers row by row from cell 0 (0 leaves a cell empty).
    void Wire(int g, const std::vector<int>& cells)
    {
        ChangeDesign(*form, [&](TDesignHeader&, TDesignGroups& groups) {
            for (size_t i = 0; i < cells.size(); ++i)
                groups[size_t(g)].Cells[i] = uint16_t(cells[i]);
        });
    }

    // Runs the window's events until condition holds or ms pass, collecting the card's lines.
    bool PumpUntil(const std::function<bool()>& condition, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            ReadLines(5);
        }
        return true;
    }
    void ReadLines(int waitMs)
    {
        for (QString line = card.NextLine(waitMs); !line.isEmpty(); line = card.NextLine(0)) {
            lines << line;
            times << clock.elapsed();
        }
    }
    // Waits for count more lines than there are now.
    bool AwaitLines(int count, int ms = 5000)
    {
        const int wanted = lines.size() + count;
        return PumpUntil([&] { return lines.size() >= wanted; }, ms);
    }
    // Waits for the worker to finish and the window to take in its reports, then for any late
    // line of the card.
    void Settle()
    {
        SettleLink(*form);
        QCoreApplication::processEvents();
        ReadLines(100);
    }

    TCardProcess card;
    TScriptedPrompts prompts;
    std::unique_ptr<TFormMain> form;
    TCheckTools* tools = nullptr;
    QStringList lines;
    QList<qint64> times;
    QElapsedTimer clock;
};

} // namespace

TEST_F(CheckOnCard, StepsForwardAndBackOverAGapAtOnce)
{
    // Group 3 holds 1 2 3 . 5 6 . . 9 10: gaps at 4, 7 and 8.
    Wire(2, {1, 2, 3, 0, 5, 6, 0, 0, 9, 10});
    form->OutOrder->setCurrentIndex(2);
    form->spWrkIndex->SetValue(1);
    const int steps[] = {1, 1, 1, 1, 1, -1, -1};
    const int expected[] = {2, 3, 5, 6, 9, 6, 5};
    for (size_t i = 0; i < std::size(steps); ++i) {
        (steps[i] > 0 ? tools->ActNextPoint : tools->ActPrevPoint)->trigger();
        EXPECT_EQ(form->spWrkIndex->Value(), expected[i]);
        // Lit at once, without a tick of the settle timer.
        ASSERT_TRUE(AwaitLines(2)) << lines.join(QLatin1Char('|')).toStdString();
    }
    QStringList wanted;
    for (int n : expected)
        wanted << kClear << PixelLine(n, 2, 0);
    EXPECT_EQ(lines, wanted);
    // The grid's white disc is on the current point; the settled number is not sent again.
    EXPECT_EQ(form->FIndication.FShownPoint, QStringLiteral("5"));
    for (int tick = 0; tick < 25; ++tick)
        form->TimerDisplayTimer();
    Settle();
    EXPECT_EQ(lines.size(), wanted.size()) << lines.join(QLatin1Char('|')).toStdString();

    // At either end of the chain a step stays where it is and sends nothing.
    form->spWrkIndex->SetValue(10);
    form->FIndication.FShownPoint = form->spWrkIndex->text();
    tools->ActNextPoint->trigger();
    EXPECT_EQ(form->spWrkIndex->Value(), 10);
    form->spWrkIndex->SetValue(1);
    form->FIndication.FShownPoint = form->spWrkIndex->text();
    tools->ActPrevPoint->trigger();
    EXPECT_EQ(form->spWrkIndex->Value(), 1);
    Settle();
    EXPECT_EQ(lines.size(), wanted.size()) << lines.join(QLatin1Char('|')).toStdString();

    // A jump lights any point at once, held by a cell or not.
    tools->spJump->setValue(8);
    tools->BtnJump->click();
    EXPECT_EQ(form->spWrkIndex->Value(), 8);
    ASSERT_TRUE(AwaitLines(2));
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({kClear, PixelLine(8, 2, 0)}));
}

TEST_F(CheckOnCard, ChaseOfThirtyPointsPausedSteppedResumedStopped)
{
    // Thirty points of group 1 in a snake over the first row, in point order from the left.
    std::vector<int> cells;
    for (int n = 1; n <= 30; ++n)
        cells.push_back(n);
    Wire(0, cells);
    tools->spChaseSpeed->setValue(0.1);
    form->spWrkIndex->SetValue(1);
    clock.start();
    tools->ActChase->trigger();
    EXPECT_EQ(tools->Check.Chase().State(), TChase::Running);
    EXPECT_EQ(tools->ActChase->text(), QStringLiteral("暂停追点"));

    // Up to point 6, then paused: nothing more comes.
    ASSERT_TRUE(PumpUntil([&] { return lines.contains(PixelLine(6, 0, 0)); }, 10000));
    tools->ActChase->trigger();
    EXPECT_EQ(tools->Check.Chase().State(), TChase::Paused);
    EXPECT_EQ(tools->ActChase->text(), QStringLiteral("继续追点"));
    Settle();
    const int paused = form->spWrkIndex->Value();
    EXPECT_EQ(lines.last(), PixelLine(paused, 0, 0));
    PumpUntil([] { return false; }, 400);
    EXPECT_EQ(lines.last(), PixelLine(paused, 0, 0)) << "the chase went on while paused";
    EXPECT_TRUE(tools->LblChase->text().contains(QStringLiteral("点序 %1").arg(paused)))
        << tools->LblChase->text().toStdString();

    // A step while paused, forward by the button and back by the key, each once the card has
    // answered the one before.
    tools->BtnChaseStep->click();
    ASSERT_TRUE(AwaitLines(2));
    EXPECT_EQ(form->spWrkIndex->Value(), paused + 1);
    Settle();
    tools->ActPrevPoint->trigger();
    ASSERT_TRUE(AwaitLines(2));
    EXPECT_EQ(form->spWrkIndex->Value(), paused);

    // Resumed up to point 20, then stopped: the points came one by one, in order.
    tools->BtnChase->click();
    EXPECT_EQ(tools->Check.Chase().State(), TChase::Running);
    ASSERT_TRUE(PumpUntil([&] { return lines.contains(PixelLine(20, 0, 0)); }, 10000));
    tools->ActChaseStop->trigger();
    EXPECT_EQ(tools->Check.Chase().State(), TChase::Stopped);
    Settle();
    const int last = form->spWrkIndex->Value();
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(lines.last(), PixelLine(last, 0, 0)) << "the chase went on after the stop";

    QStringList wanted;
    std::vector<int> order;
    for (int n = 1; n <= paused; ++n)
        order.push_back(n);
    order.push_back(paused + 1);
    for (int n = paused; n <= last; ++n)
        order.push_back(n);
    for (int n : order)
        wanted << kClear << PixelLine(n, 0, 0);
    EXPECT_EQ(lines, wanted);
    // At 0.1 s a step, the ten steps from 10 to 20 took at least 0.9 s.
    const int at10 = lines.indexOf(PixelLine(10, 0, 0), 2 * (paused + 2));
    const int at20 = lines.indexOf(PixelLine(20, 0, 0));
    ASSERT_GT(at10, 0);
    EXPECT_GE(times[at20] - times[at10], 900);
}

TEST_F(CheckOnCard, WholeChainOf2048LitThenCleared)
{
    // Every cell of the 64 x 32 grid, numbered in a scattered order.
    std::vector<int> cells(kMaxCells);
    for (int i = 0; i < kMaxCells; ++i)
        cells[size_t(i)] = (i * 1031) % kMaxCells + 1;
    Wire(5, cells);
    form->OutOrder->setCurrentIndex(5);
    tools->BtnLightChain->click();
    EXPECT_TRUE(tools->WholeProgress->isVisible() || !tools->Panel->isVisible());
    ASSERT_TRUE(PumpUntil([&] { return !tools->Check.WholeRunning(); }, 30000));
    ASSERT_TRUE(AwaitLines(kMaxCells + 1 - lines.size(), 10000)) << lines.size();
    EXPECT_EQ(tools->LblWhole->text(), QStringLiteral("已完成"));
    ASSERT_EQ(lines.size(), kMaxCells + 1);
    EXPECT_EQ(lines[0], kClear);
    for (int n = 1; n <= kMaxCells; ++n)
        ASSERT_EQ(lines[n], PixelLine(n, 5, 0)) << n;

    tools->BtnAllOff->click();
    ASSERT_TRUE(AwaitLines(1));
    EXPECT_EQ(lines.last(), kClear);
    Settle();
    EXPECT_EQ(lines.size(), kMaxCells + 2);
}

TEST_F(CheckOnCard, AllGroupsInTheirColoursAndStoppingALongRun)
{
    Wire(0, {1, 2});
    Wire(1, {0, 0, 1});
    Wire(15, {3});
    tools->ActLightGroups->trigger();
    ASSERT_TRUE(AwaitLines(5));
    Settle();
    EXPECT_EQ(lines, QStringList({kClear, GroupPixelLine(1, 0), GroupPixelLine(2, 0),
                                  GroupPixelLine(1, 1), GroupPixelLine(3, 15)}));

    // A long run stopped while the card is held: what was sent is all that comes.
    std::vector<int> cells(kMaxCells);
    for (int i = 0; i < kMaxCells; ++i)
        cells[size_t(i)] = i + 1;
    Wire(0, cells);
    lines.clear();
    tools->BtnLightChain->click();
    ASSERT_TRUE(AwaitLines(50));
    card.Pause();
    tools->BtnWholeStop->click();
    EXPECT_EQ(tools->LblWhole->text(), QStringLiteral("已停止"));
    EXPECT_FALSE(tools->BtnWholeStop->isEnabled());
    card.Continue();
    Settle();
    PumpUntil([] { return false; }, 300);
    EXPECT_LT(lines.size(), kMaxCells + 1);
    for (int i = 1; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], PixelLine(i, 0, 0)) << i;
}

TEST_F(CheckOnCard, PointingAtACellLightsItsLed)
{
    Wire(4, {7, 0, 12});
    form->OutOrder->setCurrentIndex(4);
    const int s = form->FStep;
    // Off: pointing sends nothing.
    emit form->Demo->MouseMove(1, 1);
    Settle();
    EXPECT_TRUE(lines.isEmpty());

    tools->ActShowCell->trigger();
    EXPECT_TRUE(tools->ChkShowCell->isChecked());
    emit form->Demo->MouseMove(1, 1); // holds 7
    emit form->Demo->MouseMove(2, 2); // the same cell: nothing more
    ASSERT_TRUE(AwaitLines(2));
    emit form->Demo->MouseMove(s + 1, 1);     // empty
    emit form->Demo->MouseMove(2 * s + 1, 1); // holds 12
    ASSERT_TRUE(AwaitLines(2));
    Settle();
    EXPECT_EQ(lines, QStringList({kClear, PixelLine(7, 4, 0), kClear, PixelLine(12, 4, 0)}));
    // The point number and the status panels are those of a pointer move.
    EXPECT_EQ(form->spWrkIndex->Value(), 1);
    EXPECT_EQ(form->StatusText(2), QStringLiteral("12"));

    // Off again: the current point comes back on the next tick.
    tools->ChkShowCell->click();
    EXPECT_FALSE(tools->ActShowCell->isChecked());
    form->TimerDisplayTimer();
    ASSERT_TRUE(AwaitLines(2));
    EXPECT_EQ(lines.mid(4), QStringList({kClear, PixelLine(1, 4, 0)}));
}

TEST_F(CheckOnCard, ASilentCardStopsTheChaseAndTheWindowAnswers)
{
    std::vector<int> cells;
    for (int n = 1; n <= 30; ++n)
        cells.push_back(n);
    Wire(0, cells);
    tools->spChaseSpeed->setValue(0.1);
    tools->ActChase->trigger();
    ASSERT_TRUE(PumpUntil([&] { return lines.contains(PixelLine(3, 0, 0)); }, 10000));
    card.Pause();

    // The card is silent: every event of the window is handled at once meanwhile.
    QElapsedTimer longest;
    qint64 worst = 0;
    int answered = 0;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] { ++answered; });
    probe.start();
    const bool stopped = PumpUntil(
        [&] {
            longest.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            worst = std::max(worst, longest.elapsed());
            return tools->Check.Chase().State() == TChase::Stopped;
        },
        20000);
    ASSERT_TRUE(stopped) << "the chase goes on against a silent card";
    EXPECT_TRUE(tools->Check.Chase().Failed());
    EXPECT_GT(answered, 5);
    EXPECT_LT(worst, 500) << "an event took as long as a call to the card";
    EXPECT_TRUE(tools->LblChase->text().startsWith(QStringLiteral("控制卡无应答")))
        << tools->LblChase->text().toStdString();
    EXPECT_FALSE(tools->Panel->isHidden());
    EXPECT_EQ(tools->ActChase->text(), QStringLiteral("开始追点"));
    const int stoppedAt = form->spWrkIndex->Value();
    EXPECT_TRUE(tools->LblChase->text().endsWith(QString::number(stoppedAt)));

    // Back again, the card takes the next step the technician asks for.
    card.Continue();
    Settle();
    lines.clear();
    tools->ActNextPoint->trigger();
    // (after the link is opened again, should the card have lost it)
    ASSERT_TRUE(PumpUntil([&] { return lines.contains(PixelLine(stoppedAt + 1, 0, 0)); }, 10000))
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.last(), PixelLine(stoppedAt + 1, 0, 0));
}

TEST(CheckTools, MenuPanelAndLargeNumber)
{
    TScriptedPrompts prompts;
    TFormMain form(&prompts, RecordingDll());
    form.TimerDisplay->stop();
    auto* tools = form.findChild<TCheckTools*>();
    ASSERT_NE(tools, nullptr);
    QStringList items;
    for (QAction* a : tools->MenuCheck->actions()) {
        if (!a->isSeparator())
            items << a->text() + QLatin1Char(' ') + a->shortcut().toString();
    }
    EXPECT_EQ(items, QStringList({"上一点 F7", "下一点 F8", "跳到点序 F9", "开始追点 F5",
                                  "停止追点 Shift+F5", "指格亮灯 F4", "本组全亮 ", "各组分色点亮 ",
                                  "全部熄灭 ", "大字点序 F12", "检查面板 F3"}));
    // The panel and the large number are hidden at first: the window is as it always was.
    EXPECT_TRUE(tools->Panel->isHidden());
    EXPECT_TRUE(tools->BigNumber->isHidden());
    EXPECT_EQ(tools->spChaseSpeed->minimum(), 0.1);
    EXPECT_EQ(tools->spChaseSpeed->maximum(), 5.0);

    // The large number follows the group and the point number.
    tools->ActBigNumber->trigger();
    EXPECT_TRUE(tools->BigNumber->isVisible());
    EXPECT_TRUE(tools->ChkBigNumber->isChecked());
    form.OutOrder->setCurrentIndex(6);
    form.spWrkIndex->SetValue(1234);
    EXPECT_EQ(tools->BigNumber->GroupText(), QStringLiteral("第 7 组"));
    EXPECT_EQ(tools->BigNumber->PointText(), QStringLiteral("1234"));
    tools->BigNumber->close();
    EXPECT_FALSE(tools->ActBigNumber->isChecked());

    // An empty group has nothing to chase.
    tools->ActChase->trigger();
    EXPECT_EQ(tools->Check.Chase().State(), TChase::Stopped);
    EXPECT_EQ(tools->LblChase->text(), QStringLiteral("本组没有点"));
}
