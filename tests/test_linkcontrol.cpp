// The window's link on its own: the control on the recording controller library, its state in a
// bare label; no main window.
#include "app/LinkControl.h"
#include "link/LinkWorker.h"
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TCommSettings NetSettings()
{
    TCommSettings comm;
    comm.Enabled = true;
    comm.CommPort = 3;
    comm.RemoteIP = "10.0.0.5";
    comm.UDPPort = 6000;
    comm.NetDelay = 200;
    comm.NetMode = 2;
    return comm;
}

struct TLinkBench {
    QWidget Window;
    QLabel* Panel = new QLabel(&Window);
    TLinkControl Control;

    TLinkBench(const TDV_Dll& dll, const TCommSettings& comm)
    {
        gDllCalls.clear();
        gDllInitResult = 0;
        Control.Dll = dll;
        Control.Comm = comm;
        Control.SetStatePanel(Panel);
    }

    // Waits for the worker, then takes in what it reported.
    std::vector<std::string> Settle()
    {
        EXPECT_TRUE(Control.Worker->WaitIdle(5000));
        QCoreApplication::processEvents();
        std::vector<std::string> calls;
        calls.swap(gDllCalls);
        return calls;
    }
};

} // namespace

TEST(LinkControl, OpensLightsOnlyPointsInRangeAndClosesAfterTheCallsBefore)
{
    TLinkBench bench(RecordingDll(), NetSettings());
    bench.Control.Open();
    const std::vector<std::string> opening = bench.Settle();
    ASSERT_EQ(opening.size(), 1u);
    EXPECT_EQ(opening[0].rfind("NetInitial 143 ", 0), 0u) << opening[0];
    EXPECT_NE(opening[0].find("[10.0.0.5] 200 2 6000"), std::string::npos) << opening[0];
    EXPECT_TRUE(bench.Control.Opening());
    EXPECT_EQ(bench.Control.State, TLinkState::Connected);
    EXPECT_TRUE(bench.Control.Comm.Connected);
    EXPECT_EQ(bench.Panel->text(), LinkStateText(TLinkState::Connected));
    EXPECT_EQ(bench.Panel->toolTip(), LinkStateHint(TLinkState::Connected));

    for (int outside : {0, -1, 2049})
        bench.Control.ShowPoint(outside, 0, 0);
    bench.Control.ShowPoint(1, 0, 0);
    EXPECT_EQ(bench.Settle(),
              (std::vector<std::string>{"ClrScr 143 0", "SetPixel 143 0 0 ffffff"}));

    bench.Control.ShowPoint(1, 0, 0);
    bench.Control.Close(bench.Window);
    EXPECT_TRUE(bench.Window.isEnabled());
    EXPECT_FALSE(bench.Control.Opening());
    EXPECT_FALSE(bench.Control.Comm.Connected);
    const std::vector<std::string> closing = bench.Settle();
    ASSERT_GE(closing.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(closing.end() - 2, closing.end()),
              (std::vector<std::string>{"Reset 143 1", "Close 143"}));

    // Closed: nothing more reaches the card, and a second close waits for nothing.
    bench.Control.ShowPoint(2, 0, 0);
    bench.Control.Close(bench.Window);
    EXPECT_TRUE(bench.Settle().empty());
}

TEST(LinkControl, ALinkThatCannotOpenIsShownAndNeverCalled)
{
    TCommSettings withoutAddress = NetSettings();
    withoutAddress.Enabled = false;
    withoutAddress.RemoteIP.clear();
    const struct {
        const char* Name;
        TDV_Dll Dll;
        TCommSettings Comm;
        TLinkState Shown;
        QString Missing;
    } cases[] = {
        {"no library", TDV_Dll{}, NetSettings(), TLinkState::LibraryMissing, QString()},
        {"no address", RecordingDll(), withoutAddress, TLinkState::Incomplete,
         QStringLiteral("RemoteIP")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLinkBench bench(c.Dll, c.Comm);
        bench.Control.Open();
        bench.Control.ShowPoint(1, 0, 0);
        EXPECT_TRUE(bench.Settle().empty());
        EXPECT_FALSE(bench.Control.Opening());
        EXPECT_EQ(bench.Control.State, c.Shown);
        EXPECT_EQ(bench.Panel->text(), LinkStateText(c.Shown, c.Missing));
        bench.Control.Close(bench.Window);
        EXPECT_TRUE(bench.Settle().empty());
    }
}

TEST(LinkControl, ReopeningFollowsTheSettingsAsTheyAreNow)
{
    TLinkBench bench(RecordingDll(), NetSettings());
    bench.Control.Open();
    bench.Settle();

    // Settings that no longer name a link close the open one.
    bench.Control.Comm.Enabled = false;
    bench.Control.Comm.RemoteIP.clear();
    bench.Control.Reopen();
    EXPECT_FALSE(bench.Control.Opening());
    EXPECT_EQ(bench.Panel->text(), LinkStateText(TLinkState::Incomplete, "RemoteIP"));
    EXPECT_EQ(bench.Settle(), (std::vector<std::string>{"Close 143"}));

    // Complete again: opened with the new address and access text.
    bench.Control.Comm = NetSettings();
    bench.Control.Comm.RemoteIP = "10.0.0.9";
    bench.Control.NetAccessText = "key";
    bench.Control.Reopen();
    const std::vector<std::string> opening = bench.Settle();
    ASSERT_EQ(opening.size(), 1u);
    EXPECT_EQ(opening[0].rfind("NetInitial 143 key [10.0.0.9]", 0), 0u) << opening[0];
    EXPECT_TRUE(bench.Control.Opening());
    EXPECT_EQ(bench.Panel->text(), LinkStateText(TLinkState::Connected));
}
