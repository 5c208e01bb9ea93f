// A link to the card that is lost and comes back, from the window, against the headless virtual
// controller over UDP on the loopback: a card restarted on the same port, a card switched on
// after the tool, a card restarted while the tool is idle, and 重新连接 with the settings read
// again. Every library call is watched for the thread it runs on: none may hold the window.
#include "app/CheckTools.h"
#include "app/MainFrm.h"
#include "app/SpinEdit.h"
#include "link/LinkWorker.h"
#include "link/PointIndication.h"
#include "tests/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace {

TDV_Dll gLibrary;
std::atomic<int> gCallsOnWindowThread{0};

void Watch()
{
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        ++gCallsOnWindowThread;
}

// The real library, each call noting the thread it runs on.
TDV_Dll WatchedLibrary()
{
    TDV_Dll dll;
    dll.DV_ComInitial = [](int32_t link, int32_t port, int32_t baud, int32_t address,
                           int32_t timeOut, int32_t retries, int32_t reserved) {
        Watch();
        return gLibrary.DV_ComInitial(link, port, baud, address, timeOut, retries, reserved);
    };
    dll.DV_NetInitial = [](int32_t link, const char* access, const char* ip, int32_t delay,
                           int32_t mode, uint16_t port, int32_t reserved) {
        Watch();
        return gLibrary.DV_NetInitial(link, access, ip, delay, mode, port, reserved);
    };
    dll.DV_ClrScr = [](int32_t link, int32_t reserved) {
        Watch();
        return gLibrary.DV_ClrScr(link, reserved);
    };
    dll.DV_SetPixel = [](int32_t link, int32_t x, uint16_t y, uint32_t colour) {
        Watch();
        return gLibrary.DV_SetPixel(link, x, y, colour);
    };
    dll.DV_Reset = [](int32_t link, int32_t mode) {
        Watch();
        return gLibrary.DV_Reset(link, mode);
    };
    dll.DV_Close = [](int32_t link) {
        Watch();
        return gLibrary.DV_Close(link);
    };
    return dll;
}

QString PixelLine(int n)
{
    const TControllerPixel p = PointPixel(n, 0, 0);
    return QStringLiteral("PIXEL 143 %1 %2 ffffff").arg(p.X).arg(p.Y);
}

const QString kInit = QStringLiteral("INIT NET 143");
const QString kClear = QStringLiteral("CLRSCR 143");

class LinkReopen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(BindDrovanLink(gLibrary, QStringLiteral(TESSALINE_BIN_DIR)));
        gCallsOnWindowThread = 0;
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vexmoor", "Halvora").clear();
        PutSettings(
            QStringLiteral("Tessaline"),
            {{"Width", "64"}, {"Height", "32"}, {"Step", "4"}, {"P08P16", "0"}, {"WrkFile", ""}});
    }
    void TearDown() override
    {
        form.reset();
        EXPECT_EQ(gCallsOnWindowThread, 0) << "a library call ran on the window's thread";
    }

    static void PutLink(uint16_t port)
    {
        PutSettings(QStringLiteral("Halvora"), {{"bComTransfer", "0"},
                                                {"CommPort", "1"},
                                                {"RemoteIP", "127.0.0.1"},
                                                {"UDPPort", QString::number(port)},
                                                {"NetDelay", "200"}});
    }
    // A port on which no card listens (now).
    static uint16_t FreePort()
    {
        TCardProcess probe;
        if (!probe.Start({"--udp", "127.0.0.1:0"}))
            return 0;
        const uint16_t port = probe.Port;
        probe.Stop();
        return port;
    }
    void Create()
    {
        form = std::make_unique<TFormMain>(&prompts, WatchedLibrary());
        form->show();
    }
    // Runs the window (its timer included) until the card has told all of wanted, in order, or
    // ms pass; the card's lines are kept in lines.
    bool AwaitLines(TCardProcess& card, const QStringList& wanted, int ms = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            for (QString line = card.NextLine(5); !line.isEmpty(); line = card.NextLine(0))
                lines << line;
            int found = 0;
            for (const QString& line : lines)
                if (found < wanted.size() && line == wanted[found])
                    ++found;
            if (found == wanted.size())
                return true;
            if (clock.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    bool AwaitPanel(const char* text, int ms = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (form->StatusText(3) != QString::fromUtf8(text)) {
            if (clock.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    TScriptedPrompts prompts;
    std::unique_ptr<TFormMain> form;
    QStringList lines;
};

} // namespace

TEST_F(LinkReopen, ACardRestartedOnTheSamePortLightsTheNextPoint)
{
    auto card = std::make_unique<TCardProcess>();
    ASSERT_TRUE(card->Start({"--udp", "127.0.0.1:0"}));
    const uint16_t port = card->Port;
    PutLink(port);
    Create();
    form->spWrkIndex->SetValue(1);
    ASSERT_TRUE(AwaitLines(*card, {kInit, kClear, PixelLine(1)}))
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(AwaitPanel("已连接"));

    // A power cycle: the new card knows no link.
    ASSERT_TRUE(card->Stop());
    card = std::make_unique<TCardProcess>();
    ASSERT_TRUE(card->Start({"--udp", "127.0.0.1:" + QString::number(port)}));
    lines.clear();
    form->spWrkIndex->SetValue(2);
    ASSERT_TRUE(AwaitLines(*card, {kInit, kClear, PixelLine(2)}))
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(AwaitPanel("已连接"));

    // And once more while a point waits for the card that is away.
    ASSERT_TRUE(card->Stop());
    form->spWrkIndex->SetValue(3);
    EXPECT_TRUE(AwaitPanel("控制卡无应答"));
    card = std::make_unique<TCardProcess>();
    ASSERT_TRUE(card->Start({"--udp", "127.0.0.1:" + QString::number(port)}));
    lines.clear();
    ASSERT_TRUE(AwaitLines(*card, {kInit, kClear, PixelLine(3)}))
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(AwaitPanel("已连接"));
}

TEST_F(LinkReopen, ACardRestartedWhileTheToolIsIdleLightsTheCurrentPoint)
{
    auto card = std::make_unique<TCardProcess>();
    ASSERT_TRUE(card->Start({"--udp", "127.0.0.1:0"}));
    const uint16_t port = card->Port;
    PutLink(port);
    Create();
    form->spWrkIndex->SetValue(5);
    ASSERT_TRUE(AwaitLines(*card, {kInit, kClear, PixelLine(5)}))
        << lines.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(AwaitPanel("已连接"));

    // Restarted with no key pressed: the tool finds out by itself and lights point 5 again.
    ASSERT_TRUE(card->Stop());
    card = std::make_unique<TCardProcess>();
    ASSERT_TRUE(card->Start({"--udp", "127.0.0.1:" + QString::number(port)}));
    lines.clear();
    ASSERT_TRUE(AwaitLines(*card, {kInit, kClear, PixelLine(5)}, kCardQuietMs + 6000))
        << lines.join(QLatin1Char('|')).toStdString();
    // The new card ignores the repeated pixel of a link it never opened; nothing else comes first.
    QStringList told = lines;
    told.removeAll(QStringLiteral("IGNORED not initialised"));
    EXPECT_EQ(told.mid(0, 3).join(QLatin1Char('|')).toStdString(),
              QStringList({kInit, kClear, PixelLine(5)}).join(QLatin1Char('|')).toStdString());
    EXPECT_TRUE(AwaitPanel("已连接"));
}

TEST_F(LinkReopen, ACardSwitchedOnAfterTheToolIsReached)
{
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    PutLink(port);
    Create();
    form->spWrkIndex->SetValue(4);
    ASSERT_TRUE(AwaitPanel("控制卡无应答"));
    // Let the tool try a few times before the card comes.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    TCardProcess card;
    ASSERT_TRUE(card.Start({"--udp", "127.0.0.1:" + QString::number(port)}));
    // The current point lights without anything done in the window.
    ASSERT_TRUE(AwaitLines(card, {kInit, kClear, PixelLine(4)}))
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(AwaitPanel("已连接"));
}

TEST_F(LinkReopen, ReconnectReadsTheLinkSettingsAgainAndOpensAtOnce)
{
    // Incomplete settings at start: no link at all.
    PutSettings(QStringLiteral("Halvora"), {{"CommPort", "1"}, {"RemoteIP", "127.0.0.1"}});
    Create();
    form->spWrkIndex->SetValue(5);
    ASSERT_TRUE(AwaitPanel("未设置UDPPort"));
    ASSERT_NE(form->MenuReconnect, nullptr);
    EXPECT_EQ(form->MenuReconnect->text(), QStringLiteral("重新连接"));
    EXPECT_TRUE(form->StatusPanels[3]->actions().contains(form->MenuReconnect));

    TCardProcess card;
    ASSERT_TRUE(card.Start({"--udp", "127.0.0.1:0"}));
    PutLink(card.Port);
    // The card is held while the window asks: the command returns at once all the same.
    card.Pause();
    form->MenuReconnect->trigger();
    EXPECT_FALSE(form->FLink->Idle()) << "the opening should still wait for the card";
    EXPECT_TRUE(AwaitPanel("正在连接", 2000));
    card.Continue();
    ASSERT_TRUE(AwaitLines(card, {kInit, kClear, PixelLine(5)}))
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(AwaitPanel("已连接"));

    // Settings that no longer name a link close it.
    PutSettings(QStringLiteral("Halvora"), {{"CommPort", "1"}, {"RemoteIP", ""}});
    lines.clear();
    form->MenuReconnect->trigger();
    ASSERT_TRUE(AwaitLines(card, {QStringLiteral("CLOSE 143")}))
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(AwaitPanel("未设置RemoteIP"));
}

TEST_F(LinkReopen, ACardRestartedDuringAChaseLightsTheCurrentPointOnceItAnswers)
{
    auto card = std::make_unique<TCardProcess>();
    ASSERT_TRUE(card->Start({"--udp", "127.0.0.1:0"}));
    const uint16_t port = card->Port;
    PutLink(port);
    Create();
    ChangeDesign(*form, [](TDesignHeader&, TDesignGroups& groups) {
        for (int i = 0; i < 40; ++i)
            groups[0].Cells[size_t(i)] = uint16_t(i + 1);
    });
    form->spWrkIndex->SetValue(1);
    ASSERT_TRUE(AwaitLines(*card, {kInit, kClear, PixelLine(1)}));
    form->FCheckTools->ActChase->trigger();
    ASSERT_TRUE(AwaitLines(*card, {PixelLine(2)}));

    // The card goes away during the chase and comes back on the same port: a step it never
    // carried out stops the chase, and the point the window stands on lights once it answers.
    ASSERT_TRUE(card->Stop());
    EXPECT_TRUE(AwaitPanel("控制卡无应答"));
    card = std::make_unique<TCardProcess>();
    ASSERT_TRUE(card->Start({"--udp", "127.0.0.1:" + QString::number(port)}));
    lines.clear();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(AwaitLines(*card, {kInit}, 6000)) << lines.join('|').toStdString();
    const int current = form->Session()->Point();
    ASSERT_TRUE(AwaitLines(*card, {kInit, kClear, PixelLine(current)}, 3000))
        << lines.join('|').toStdString();
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_TRUE(AwaitPanel("已连接"));
}
