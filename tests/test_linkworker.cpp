// The link worker: the controller calls in the order asked, off the caller's thread, a newer
// point replacing a waiting one, cancelling, the link's state from the calls' results, and a lost
// link opened again.
#include "link/LinkWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A controller library whose calls are logged, answer with set results and may be held at a gate
// until the test opens it.
struct TFakeCard {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<std::string> Calls;
    std::vector<std::chrono::steady_clock::time_point> Times;
    int32_t InitResult = 0;
    int32_t PixelResult = 0;
    int FailedClears = 0; // so many next clears get no reply
    int FailedPixels = 0; // so many next pixels get no reply
    bool Hold = false;    // calls wait while this is set
    int Waiting = 0;      // calls waiting at the gate
    std::thread::id CallerThread;

    int32_t Enter(const std::string& call, int32_t result)
    {
        std::unique_lock<std::mutex> lock(Mutex);
        CallerThread = std::this_thread::get_id();
        ++Waiting;
        Changed.notify_all();
        Changed.wait(lock, [this] { return !Hold; });
        --Waiting;
        Calls.push_back(call);
        Times.push_back(std::chrono::steady_clock::now());
        return result;
    }
    void SetHold(bool hold)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Hold = hold;
        Changed.notify_all();
    }
    // Waits until a call is held at the gate.
    bool AwaitHeld()
    {
        std::unique_lock<std::mutex> lock(Mutex);
        return Changed.wait_for(lock, std::chrono::seconds(5), [this] { return Waiting > 0; });
    }
    int32_t ClearResult()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return FailedClears > 0 && FailedClears-- > 0 ? kLinkNoReply : kLinkOk;
    }
    int32_t NextPixelResult()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return FailedPixels > 0 && FailedPixels-- > 0 ? kLinkNoReply : PixelResult;
    }
    void FailPixels(int count)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        FailedPixels = count;
    }
    void SetInitResult(int32_t result)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        InitResult = result;
    }
    std::vector<std::chrono::steady_clock::time_point> CallTimes()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Times;
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Calls;
    }
};

TFakeCard* gCard = nullptr;

TDV_Dll FakeDll()
{
    TDV_Dll dll;
    dll.DV_ComInitial = [](int32_t link, int32_t port, int32_t baud, int32_t address, int32_t,
                           int32_t, int32_t) {
        return gCard->Enter("com " + std::to_string(link) + " " + std::to_string(port) + " " +
                                std::to_string(baud) + " " + std::to_string(address),
                            gCard->InitResult);
    };
    dll.DV_NetInitial = [](int32_t link, const char* access, const char* ip, int32_t, int32_t,
                           uint16_t port, int32_t) {
        int32_t result;
        {
            std::lock_guard<std::mutex> lock(gCard->Mutex);
            result = gCard->InitResult;
        }
        return gCard->Enter("net " + std::to_string(link) + " " + access + " " + ip + " " +
                                std::to_string(port),
                            result);
    };
    dll.DV_ClrScr = [](int32_t, int32_t) { return gCard->Enter("clear", gCard->ClearResult()); };
    dll.DV_SetPixel = [](int32_t, int32_t x, uint16_t y, uint32_t colour) {
        char text[48];
        snprintf(text, sizeof text, "pixel %d %d %06x", x, y, colour);
        return gCard->Enter(text, gCard->NextPixelResult());
    };
    dll.DV_Reset = [](int32_t, int32_t mode) {
        return gCard->Enter("reset " + std::to_string(mode), 0);
    };
    dll.DV_Close = [](int32_t) { return gCard->Enter("close", 0); };
    return dll;
}

TLinkRequest Open()
{
    TLinkRequest r;
    r.Kind = QStringLiteral("open");
    r.NeedsOpenLink = false;
    r.Calls = {TLinkCall::MakeNetInitial("ACCESSTEXT", " 10.0.0.5", 300, 2, 6000)};
    return r;
}

TLinkRequest Point(int x, int y)
{
    TLinkRequest r;
    r.Kind = QStringLiteral("point");
    r.ReplacesWaiting = true;
    r.Calls = {TLinkCall::MakeClrScr(), TLinkCall::MakeSetPixel(x, uint16_t(y), 0xFFFFFF)};
    return r;
}

TLinkRequest Close()
{
    TLinkRequest r;
    r.Kind = QStringLiteral("close");
    r.Calls = {TLinkCall::MakeReset(1), TLinkCall::MakeClose()};
    return r;
}

class LinkWorker : public ::testing::Test {
protected:
    void SetUp() override { gCard = &card; }
    void TearDown() override
    {
        card.SetHold(false);
        worker.reset();
        gCard = nullptr;
    }
    void Start() { worker = std::make_unique<TLinkWorker>(FakeDll(), 143); }

    TFakeCard card;
    std::unique_ptr<TLinkWorker> worker;
};

} // namespace

TEST_F(LinkWorker, RunsTheCallsInTheOrderAskedOffTheCallersThread)
{
    Start();
    worker->Post(Open());
    worker->Post(Point(0, 0));
    ASSERT_TRUE(worker->WaitIdle(5000)); // a second point would replace a waiting first one
    worker->Post(Point(1, 2));
    worker->Post(Close());
    ASSERT_TRUE(worker->WaitIdle(5000));
    EXPECT_EQ(card.Log(), (std::vector<std::string>{"net 143 ACCESSTEXT  10.0.0.5 6000", "clear",
                                                    "pixel 0 0 ffffff", "clear", "pixel 1 2 ffffff",
                                                    "reset 1", "close"}));
    EXPECT_NE(card.CallerThread, std::this_thread::get_id());
    EXPECT_EQ(worker->State(), TLinkState::Closed);
}

TEST_F(LinkWorker, ANewerPointReplacesOneStillWaitingButNotOneRunning)
{
    Start();
    worker->Post(Open());
    ASSERT_TRUE(worker->WaitIdle(5000));
    card.SetHold(true);
    // Posting never waits for the card: every Post below returns while a call is held.
    worker->Post(Point(1, 0));
    ASSERT_TRUE(card.AwaitHeld());
    for (int x = 2; x <= 6; ++x)
        worker->Post(Point(x, 0));
    worker->Post(Close()); // not a point: stays behind the last one
    EXPECT_FALSE(worker->Idle());
    card.SetHold(false);
    ASSERT_TRUE(worker->WaitIdle(5000));
    const std::vector<std::string> log = card.Log();
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()),
              (std::vector<std::string>{"clear", "pixel 1 0 ffffff", "clear", "pixel 6 0 ffffff",
                                        "reset 1", "close"}));
}

TEST_F(LinkWorker, NothingButAnOpeningRunsOnALinkThatDidNotOpen)
{
    card.InitResult = kLinkRefused;
    Start();
    std::vector<TLinkRequestId> skipped;
    QObject::connect(
        worker.get(), &TLinkWorker::Finished, worker.get(),
        [&](TLinkRequestId id, int32_t, bool, bool wasSkipped) {
            if (wasSkipped)
                skipped.push_back(id);
        },
        Qt::DirectConnection);
    worker->Post(Open());
    const TLinkRequestId point = worker->Post(Point(0, 0));
    const TLinkRequestId close = worker->Post(Close());
    ASSERT_TRUE(worker->WaitIdle(5000));
    EXPECT_EQ(card.Log().size(), 1u);
    EXPECT_EQ(worker->State(), TLinkState::Refused);
    EXPECT_EQ(skipped, (std::vector<TLinkRequestId>{point, close}));
}

TEST_F(LinkWorker, CancelDropsAWaitingRequestAndStopsARunningOneBetweenCalls)
{
    Start();
    worker->Post(Open());
    ASSERT_TRUE(worker->WaitIdle(5000));
    std::vector<std::pair<int, int>> progress;
    std::vector<bool> cancelled;
    QObject::connect(
        worker.get(), &TLinkWorker::Progress, worker.get(),
        [&](TLinkRequestId, int done, int total) {
            progress.push_back({done, total});
        },
        Qt::DirectConnection);
    QObject::connect(
        worker.get(), &TLinkWorker::Finished, worker.get(),
        [&](TLinkRequestId, int32_t, bool wasCancelled, bool) {
            cancelled.push_back(wasCancelled);
        },
        Qt::DirectConnection);

    // A whole chain, lit pixel by pixel with progress, cancelled while its second call is held.
    TLinkRequest chain;
    chain.Kind = QStringLiteral("chain");
    chain.ReportsProgress = true;
    chain.Calls.push_back(TLinkCall::MakeClrScr());
    for (int n = 0; n < 5; ++n)
        chain.Calls.push_back(TLinkCall::MakeSetPixel(n, 0, 0xFF));
    card.SetHold(true);
    const TLinkRequestId running = worker->Post(chain);
    ASSERT_TRUE(card.AwaitHeld());
    const TLinkRequestId waiting = worker->Post(Point(7, 7));
    worker->Cancel(waiting);
    worker->Cancel(running);
    card.SetHold(false);
    ASSERT_TRUE(worker->WaitIdle(5000));
    const std::vector<std::string> log = card.Log();
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()),
              std::vector<std::string>{"clear"})
        << "the held call ends, nothing after it runs";
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 6}}));
    EXPECT_EQ(cancelled, std::vector<bool>{true});

    // Cancelling by kind; other kinds run on.
    card.SetHold(true);
    worker->Post(chain);
    ASSERT_TRUE(card.AwaitHeld());
    worker->Post(Point(3, 3));
    worker->Post(chain);
    worker->CancelKind(QStringLiteral("chain"));
    card.SetHold(false);
    ASSERT_TRUE(worker->WaitIdle(5000));
    const std::vector<std::string> after = card.Log();
    EXPECT_EQ(std::vector<std::string>(after.begin() + 2, after.end()),
              (std::vector<std::string>{"clear", "clear", "pixel 3 3 ffffff"}));
}

TEST_F(LinkWorker, TheStateFollowsTheResults)
{
    const struct {
        int32_t Init;
        int32_t Pixel;
        TLinkState AfterOpen;
        TLinkState AfterPoint;
    } cases[] = {
        {kLinkOk, kLinkOk, TLinkState::Connected, TLinkState::Connected},
        {kLinkOk, kLinkNoReply, TLinkState::Connected, TLinkState::NoAnswer},
        {kLinkRefused, kLinkOk, TLinkState::Refused, TLinkState::Refused},
        {kLinkNoReply, kLinkOk, TLinkState::NoAnswer, TLinkState::NoAnswer},
        {kLinkPortError, kLinkOk, TLinkState::PortUnavailable, TLinkState::PortUnavailable},
        {kLinkBadArgument, kLinkOk, TLinkState::BadSettings, TLinkState::BadSettings},
        {-1, kLinkOk, TLinkState::Failed, TLinkState::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Init << " then " << c.Pixel);
        card.InitResult = c.Init;
        card.PixelResult = c.Pixel;
        Start();
        std::vector<TLinkState> seen;
        QObject::connect(
            worker.get(), &TLinkWorker::StateChanged, worker.get(),
            [&](TLinkState state, int32_t) { seen.push_back(state); }, Qt::DirectConnection);
        worker->Post(Open());
        ASSERT_TRUE(worker->WaitIdle(5000));
        EXPECT_EQ(worker->State(), c.AfterOpen);
        EXPECT_EQ(seen.front(), TLinkState::Opening);
        worker->Post(Point(0, 0));
        ASSERT_TRUE(worker->WaitIdle(5000));
        EXPECT_EQ(worker->State(), c.AfterPoint);
        // A card that answers again is connected again.
        card.PixelResult = kLinkOk;
        worker->Post(Point(0, 1));
        ASSERT_TRUE(worker->WaitIdle(5000));
        EXPECT_EQ(worker->State() == TLinkState::Connected, c.Init == kLinkOk);
        worker.reset();
    }
}

TEST_F(LinkWorker, StoppingLetsTheHeldCallEndAndDropsTheRest)
{
    Start();
    card.SetHold(true);
    worker->Post(Open());
    ASSERT_TRUE(card.AwaitHeld());
    worker->Post(Point(1, 1));
    std::thread release([this] {
        QThread::msleep(100);
        card.SetHold(false);
    });
    worker.reset();
    release.join();
    EXPECT_EQ(card.Log().size(), 1u);
}

TEST(LinkSettings, TheMissingSettingIsNamed)
{
    const struct {
        const char* RemoteIP;
        uint16_t CommPort;
        bool Serial;
        uint16_t UDPPort;
        int32_t BaudRate;
        const char* Missing;
    } cases[] = {
        {"", 1, false, 6000, 0, "RemoteIP"},        {"10.0.0.5", 0, false, 6000, 0, "CommPort"},
        {"10.0.0.5", 1, false, 0, 9600, "UDPPort"}, {"10.0.0.5", 1, true, 0, 0, "BaudRate"},
        {"10.0.0.5", 1, false, 6000, 0, ""},        {"10.0.0.5", 1, true, 0, 9600, ""},
    };
    for (const auto& c : cases) {
        TCommSettings comm;
        comm.RemoteIP = c.RemoteIP;
        comm.CommPort = c.CommPort;
        comm.ComTransfer = c.Serial;
        comm.UDPPort = c.UDPPort;
        comm.BaudRate = c.BaudRate;
        EXPECT_EQ(MissingLinkSetting(comm), QString::fromLatin1(c.Missing)) << c.RemoteIP;
    }
}

TEST_F(LinkWorker, ALostLinkIsTriedAgainWithAGrowingPauseUntilTheCardAnswers)
{
    using namespace std::chrono;
    card.InitResult = kLinkNoReply;
    Start();
    std::vector<TLinkState> seen;
    QObject::connect(
        worker.get(), &TLinkWorker::StateChanged, worker.get(),
        [&](TLinkState state, int32_t) { seen.push_back(state); }, Qt::DirectConnection);
    const int first = 40, most = 160;
    worker->EnableReopen(first, most);
    worker->Post(Open());
    worker->Post(Point(4, 5)); // finds no link: lit once the link is back
    QThread::msleep(1000);
    const std::vector<std::string> tries = card.Log();
    const std::vector<steady_clock::time_point> times = card.CallTimes();
    ASSERT_GE(tries.size(), 3u);
    for (const std::string& call : tries)
        EXPECT_EQ(call, "net 143 ACCESSTEXT  10.0.0.5 6000");
    // Never sooner than the pause, which doubles up to its bound: at most 8 tries in a second.
    int pause = first;
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(duration_cast<milliseconds>(times[i] - times[i - 1]).count(), pause)
            << "try " << i;
        pause = std::min(2 * pause, most);
    }
    EXPECT_LE(tries.size(), 8u);

    card.SetInitResult(kLinkOk);
    QElapsedTimer clock;
    clock.start();
    while (worker->State() != TLinkState::Connected && clock.elapsed() < 5000)
        QThread::msleep(10);
    ASSERT_TRUE(worker->WaitIdle(5000));
    const std::vector<std::string> log = card.Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"net 143 ACCESSTEXT  10.0.0.5 6000", "clear",
                                        "pixel 4 5 ffffff"}));
    // The tries in the background do not show as openings.
    EXPECT_EQ(seen, (std::vector<TLinkState>{TLinkState::Opening, TLinkState::NoAnswer,
                                             TLinkState::Connected}));
    // Once open, nothing more is tried.
    QThread::msleep(3 * most);
    EXPECT_EQ(card.Log().size(), log.size());
}

TEST_F(LinkWorker, WhatIsOpenedAgainAndWhatIsNot)
{
    const std::string net = "net 143 ACCESSTEXT  10.0.0.5 6000";
    const struct {
        const char* Name;
        bool Reopen;
        int32_t Init;
        int FailedClears;
        bool CloseFirst;
        std::vector<std::string> Log;
    } cases[] = {
        // The card restarted: it does not know the link; the point's pixel is not sent to a card
        // that did not answer its clear, and the point is lit once the link is open again.
        {"card restarted",
         true,
         kLinkOk,
         1,
         false,
         {net, "clear", net, "clear", "pixel 2 3 ffffff"}},
        {"as before without reopening",
         false,
         kLinkOk,
         1,
         false,
         {net, "clear", "pixel 2 3 ffffff"}},
        {"no answer, without reopening", false, kLinkNoReply, 0, false, {net}},
        {"access text refused", true, kLinkRefused, 0, false, {net}},
        {"settings unusable", true, kLinkBadArgument, 0, false, {net}},
        {"closed link", true, kLinkOk, 0, true, {net, "reset 1", "close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        card.Calls.clear();
        card.InitResult = c.Init;
        card.FailedClears = c.FailedClears;
        Start();
        if (c.Reopen)
            worker->EnableReopen(20, 40);
        worker->Post(Open());
        if (c.CloseFirst)
            worker->Post(Close());
        worker->Post(Point(2, 3));
        ASSERT_TRUE(worker->WaitIdle(5000));
        QThread::msleep(300); // several pauses
        ASSERT_TRUE(worker->WaitIdle(5000));
        EXPECT_EQ(card.Log(), c.Log);
        worker.reset();
    }
}

TEST_F(LinkWorker, AnIdleCardGetsItsLastDrawingCallAgainAfterTheQuietPeriod)
{
    const std::string net = "net 143 ACCESSTEXT  10.0.0.5 6000";
    const std::string pixel = "pixel 2 3 ffffff";
    constexpr int kQuietMs = 150;
    TLinkRequest clearOnly = Point(2, 3);
    clearOnly.Calls.pop_back();
    const struct {
        const char* Name;
        std::vector<TLinkRequest> Requests;
        std::vector<std::string> First; // the calls before any repeat
        std::string Repeat;             // empty: nothing more is called
    } cases[] = {
        {"a point lit", {Open(), Point(2, 3)}, {net, "clear", pixel}, pixel},
        {"only cleared", {Open(), clearOnly}, {net, "clear"}, "clear"},
        {"nothing drawn yet", {Open()}, {net}, ""},
        {"closed", {Open(), Point(2, 3), Close()}, {net, "clear", pixel, "reset 1", "close"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        card.Calls.clear();
        card.Times.clear();
        worker = std::make_unique<TLinkWorker>(MakeCardController(FakeDll(), 143, kQuietMs));
        worker->EnableReopen(20, 40);
        worker->EnableKeepAlive(20);
        for (const TLinkRequest& request : c.Requests)
            worker->Post(request);
        ASSERT_TRUE(worker->WaitIdle(5000));
        QThread::msleep(3 * kQuietMs + 100);
        worker.reset();
        const std::vector<std::string> log = card.Log();
        const auto times = card.CallTimes();
        ASSERT_GE(log.size(), c.First.size());
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + long(c.First.size())),
                  c.First);
        if (c.Repeat.empty()) {
            EXPECT_EQ(log.size(), c.First.size());
            continue;
        }
        EXPECT_GE(log.size(), c.First.size() + 2) << "asked again while idle";
        for (size_t i = c.First.size(); i < log.size(); ++i) {
            EXPECT_EQ(log[i], c.Repeat);
            EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(kQuietMs))
                << "asked again " << i << " within the quiet period";
        }
    }
}

TEST_F(LinkWorker, ACardRestartedWhileIdleGetsTheLinkAndItsPointBack)
{
    const std::string net = "net 143 ACCESSTEXT  10.0.0.5 6000";
    const std::string pixel = "pixel 2 3 ffffff";
    worker = std::make_unique<TLinkWorker>(MakeCardController(FakeDll(), 143, 100));
    worker->EnableReopen(20, 40);
    worker->EnableKeepAlive(20);
    worker->Post(Open());
    worker->Post(Point(2, 3));
    ASSERT_TRUE(worker->WaitIdle(5000));
    // The next repeat finds a card that knows no link.
    card.FailPixels(1);
    QElapsedTimer clock;
    clock.start();
    while (card.Log().size() < 7 && clock.elapsed() < 3000)
        QThread::msleep(10);
    const std::vector<std::string> log = card.Log();
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 7),
              std::vector<std::string>({net, "clear", pixel, pixel, net, "clear", pixel}));
    EXPECT_EQ(worker->State(), TLinkState::Connected);
}
