#include "link/LinkWorker.h"

#include "link/PointIndication.h"

#include <algorithm>
#include <chrono>

// The Args slots have no names: their order here must match the order in which Call and Reopen
// pass them to the library.
TLinkCall TLinkCall::MakeComInitial(int32_t port, int32_t baudRate, int32_t cardAddress,
                                    int32_t timeOut, int32_t retryTimes)
{
    TLinkCall call;
    call.Kind = ComInitial;
    call.Args[0] = port;
    call.Args[1] = baudRate;
    call.Args[2] = cardAddress;
    call.Args[3] = timeOut;
    call.Args[4] = retryTimes;
    return call;
}

TLinkCall TLinkCall::MakeNetInitial(const QByteArray& accessText, const QByteArray& remoteIP,
                                    int32_t netDelay, int32_t netMode, uint16_t udpPort)
{
    TLinkCall call;
    call.Kind = NetInitial;
    call.Text1 = accessText;
    call.Text2 = remoteIP;
    call.Args[0] = netDelay;
    call.Args[1] = netMode;
    call.Args[2] = udpPort;
    return call;
}

TLinkCall TLinkCall::MakeClrScr()
{
    TLinkCall call;
    call.Kind = ClrScr;
    return call;
}

TLinkCall TLinkCall::MakeSetPixel(int32_t x, uint16_t y, uint32_t colour)
{
    TLinkCall call;
    call.Kind = SetPixel;
    call.Args[0] = x;
    call.Args[1] = y;
    // The bits survive the signed slot: 0xFF0000FF is held as -16776961, and Call's cast back to
    // uint32_t restores it.
    call.Args[2] = int32_t(colour);
    return call;
}

TLinkCall TLinkCall::MakePoint(int32_t n, int32_t group, int32_t p08p16, uint32_t colour)
{
    const TControllerPixel pixel = PointPixel(n, group, p08p16);
    TLinkCall call = MakeSetPixel(pixel.X, pixel.Y, colour);
    call.Args[3] = group + 1;
    call.Args[4] = n;
    return call;
}

TLinkCall TLinkCall::MakeOpen()
{
    TLinkCall call;
    call.Kind = Open;
    return call;
}

TLinkCall TLinkCall::MakeRelease()
{
    TLinkCall call;
    call.Kind = Release;
    return call;
}

TPointColour TLinkCall::PointOf() const
{
    TPointColour point;
    point.Group = Args[3] - 1;
    point.Point = Args[4];
    point.Colour = uint32_t(Args[2]);
    point.X = Args[0];
    point.Y = uint16_t(Args[1]);
    return point;
}

TLinkCall TLinkCall::MakeReset(int32_t mode)
{
    TLinkCall call;
    call.Kind = Reset;
    call.Args[0] = mode;
    return call;
}

TLinkCall TLinkCall::MakeClose()
{
    TLinkCall call;
    call.Kind = Close;
    return call;
}

TLinkWorker::TLinkWorker(const TDV_Dll& dll, int32_t linkNumber, QObject* parent)
    : QObject(parent), FController(MakeCardController(dll, linkNumber))
{
    Start();
}

TLinkWorker::TLinkWorker(std::unique_ptr<TLinkController> controller, QObject* parent)
    : QObject(parent), FController(std::move(controller))
{
    Start();
}

void TLinkWorker::Start()
{
    qRegisterMetaType<TLinkState>("TLinkState");
    qRegisterMetaType<TLinkRequestId>("TLinkRequestId");
    FThread = std::thread([this] { Run(); });
}

TLinkWorker::~TLinkWorker()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FQueue.clear();
        FStop = true;
        // Makes Run leave a long request before its next call; a library call already under way
        // has to return before join() does.
        FCancelRunning = true;
    }
    FWake.notify_all();
    FThread.join();
}

TLinkRequestId TLinkWorker::Post(TLinkRequest request)
{
    std::lock_guard<std::mutex> lock(FMutex);
    if (request.ReplacesWaiting) {
        // A newer request of the same kind makes the waiting ones pointless. They vanish without a
        // Finished signal, and the new one goes to the back of the queue.
        FQueue.erase(
            std::remove_if(FQueue.begin(), FQueue.end(),
                           [&](const TQueued& q) { return q.Request.Kind == request.Kind; }),
            FQueue.end());
    }
    // From the moment a Close is posted, ReopenDue holds back further tries, even while the Close
    // still waits in the queue.
    for (const TLinkCall& call : request.Calls)
        if (call.Kind == TLinkCall::Close)
            FClosing = true;
    const TLinkRequestId id = FNextId++;
    FQueue.push_back({id, std::move(request)});
    FWake.notify_all();
    return id;
}

void TLinkWorker::Cancel(TLinkRequestId id)
{
    std::lock_guard<std::mutex> lock(FMutex);
    // The running request stops between two calls, never inside one, and still emits Finished; a
    // waiting one is just removed, without a signal.
    if (FRunning == id)
        FCancelRunning = true;
    FQueue.erase(
        std::remove_if(FQueue.begin(), FQueue.end(), [&](const TQueued& q) { return q.Id == id; }),
        FQueue.end());
    FDone.notify_all();
}

void TLinkWorker::CancelKind(const QString& kind)
{
    std::lock_guard<std::mutex> lock(FMutex);
    if (FRunning != 0 && FRunningKind == kind)
        FCancelRunning = true;
    FQueue.erase(std::remove_if(FQueue.begin(), FQueue.end(),
                                [&](const TQueued& q) { return q.Request.Kind == kind; }),
                 FQueue.end());
    FDone.notify_all();
}

bool TLinkWorker::WaitIdle(int ms)
{
    std::unique_lock<std::mutex> lock(FMutex);
    // A try at reopening does not set FRunning, so it counts as idle.
    const auto idle = [this] { return FQueue.empty() && FRunning == 0; };
    if (ms < 0) {
        FDone.wait(lock, idle);
        return true;
    }
    // False when the time ran out with work still left.
    return FDone.wait_for(lock, std::chrono::milliseconds(ms), idle);
}

bool TLinkWorker::Idle()
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FQueue.empty() && FRunning == 0;
}

TLinkState TLinkWorker::State()
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FState;
}

void TLinkWorker::EnableReopen(int firstDelayMs, int maxDelayMs)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FReopenOn = true;
    // Keeps 0 <= first <= max, so the doubling in NoteLost has a valid upper bound.
    FReopenFirstMs = std::max(0, firstDelayMs);
    FReopenMaxMs = std::max(FReopenFirstMs, maxDelayMs);
    FWake.notify_all();
}

void TLinkWorker::EnableKeepAlive(int intervalMs)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FKeepAliveMs = std::max(1, intervalMs);
    FNextKeepAlive = TClock::now() + std::chrono::milliseconds(FKeepAliveMs);
    FWake.notify_all();
}

// Called under FMutex.
bool TLinkWorker::ReopenDue(TClock::time_point now) const
{
    return FReopenOn && !FClosing && FLost && FHaveOpening && now >= FNextReopen;
}

void TLinkWorker::Run()
{
    for (;;) {
        TQueued job;
        bool reopen = false;
        bool reopenOn = false;
        {
            std::unique_lock<std::mutex> lock(FMutex);
            bool keepAlive = false;
            for (;;) {
                if (FStop)
                    return;
                // A due try comes before a request that needs the link, and when none waits.
                if (ReopenDue(TClock::now()) &&
                    (FQueue.empty() || FQueue.front().Request.NeedsOpenLink)) {
                    reopen = true;
                    break;
                }
                if (!FQueue.empty())
                    break;
                const bool aliveDue = FKeepAliveMs > 0 && FOpen && !FClosing;
                if (aliveDue && TClock::now() >= FNextKeepAlive) {
                    keepAlive = true;
                    break;
                }
                if (FReopenOn && !FClosing && FLost && FHaveOpening)
                    FWake.wait_until(lock, aliveDue ? std::min(FNextReopen, FNextKeepAlive)
                                                    : FNextReopen);
                else if (aliveDue)
                    FWake.wait_until(lock, FNextKeepAlive);
                else
                    FWake.wait(lock);
            }
            if (keepAlive) {
                FNextKeepAlive = TClock::now() + std::chrono::milliseconds(FKeepAliveMs);
                lock.unlock();
                KeepAlive();
                continue;
            }
            reopenOn = FReopenOn;
            if (!reopen) {
                job = std::move(FQueue.front());
                FQueue.pop_front();
                FRunning = job.Id;
                FRunningKind = job.Request.Kind;
                FCancelRunning = false;
            }
        }
        if (reopen) {
            Reopen();
            continue;
        }
        int32_t result = kLinkOk;
        bool cancelled = false;
        const bool skipped = job.Request.NeedsOpenLink && !FOpen;
        const int total = int(job.Request.Calls.size());
        bool lost = false;
        bool drawn = false; // a clear or a point went into the frame: show it at the end
        for (int done = 0; !skipped && done < total; ++done) {
            {
                std::lock_guard<std::mutex> lock(FMutex);
                cancelled = FCancelRunning;
            }
            if (cancelled)
                break;
            const bool wasLost = FLost;
            const TLinkCall& call = job.Request.Calls[done];
            if (drawn && (call.Kind == TLinkCall::Release || call.Kind == TLinkCall::Close)) {
                // The frame goes out before the streams end.
                drawn = false;
                const int32_t shown = FController->Show();
                if (shown != kLinkOk)
                    Note(TLinkCall(), shown);
            }
            drawn = drawn || call.Kind == TLinkCall::ClrScr || call.Kind == TLinkCall::SetPixel;
            const int32_t r = Call(call);
            if (r != kLinkOk && result == kLinkOk)
                result = r;
            if (job.Request.ReportsProgress)
                emit Progress(job.Id, done + 1, total);
            if (r != kLinkOk && job.Request.StopOnFailure)
                break;
            // The rest would only wait for a card that does not answer.
            lost = FLost && !wasLost && job.Request.NeedsOpenLink;
            if (lost)
                break;
        }
        if (drawn && !lost) {
            const bool wasLost = FLost;
            const int32_t r = FController->Show();
            if (r != kLinkOk) {
                Note(TLinkCall(), r);
                if (result == kLinkOk)
                    result = r;
                // A frame that found the link lost is shown again once it is back.
                lost = FLost && !wasLost && job.Request.NeedsOpenLink;
            }
        }
        // Only the newest picture is shown again: another one drawn since replaces it.
        if (job.Request.ReplacesWaiting && !skipped && !cancelled && !lost && result == kLinkOk) {
            FHaveShown = true;
            FShown = job.Request;
        } else if (drawn) {
            FHaveShown = false;
        }
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (FKeepAliveMs > 0)
                FNextKeepAlive = TClock::now() + std::chrono::milliseconds(FKeepAliveMs);
        }
        if (reopenOn && job.Request.ReplacesWaiting) {
            if ((skipped && FLost) || lost) {
                FHaveResend = true;
                FResend = job.Request;
            } else if (!skipped && !cancelled && result == kLinkOk && FHaveResend &&
                       FResend.Kind == job.Request.Kind) {
                FHaveResend = false;
            }
        }
        emit Finished(job.Id, result, cancelled, skipped);
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FRunning = 0;
            FRunningKind.clear();
        }
        FDone.notify_all();
    }
}

// One try at opening the lost link again. The panel keeps what it shows until the try succeeds.
void TLinkWorker::Reopen()
{
    const TLinkCall opening = FOpening;
    const int32_t result = FController->Open(opening);
    Note(opening, result);
    if (!FOpen)
        return;
    emit Reopened(FHaveResend);
    if (!FHaveResend)
        return;
    FHaveResend = false;
    std::lock_guard<std::mutex> lock(FMutex);
    const bool newer = std::any_of(FQueue.begin(), FQueue.end(), [&](const TQueued& q) {
        return q.Request.Kind == FResend.Kind;
    });
    if (!newer)
        FQueue.push_front({FNextId++, std::move(FResend)});
}

// The link was found lost: the next try comes at once after a link that was open, otherwise
// after a pause that doubles with every failed try.
void TLinkWorker::NoteLost(bool wasOpen)
{
    FLost = true;
    // With a first delay of 1000 and a maximum of 5000, an open link that is lost is tried after 0
    // ms, then after 1000, 2000, 4000, 5000 and 5000.
    if (wasOpen)
        FReopenDelayMs = 0;
    else
        FReopenDelayMs =
            FReopenDelayMs == 0 ? FReopenFirstMs : std::min(FReopenDelayMs * 2, FReopenMaxMs);
    FNextReopen = TClock::now() + std::chrono::milliseconds(FReopenDelayMs);
}

// The idle link's keep-alive: a controller that no longer answers is lost, and the point last
// shown is shown again once the link is back.
void TLinkWorker::KeepAlive()
{
    const int32_t result = FController->KeepAlive();
    const bool wasOpen = FOpen;
    TLinkCall alive;
    Note(alive, result);
    if (wasOpen && !FOpen && FHaveShown && !FHaveResend) {
        FHaveResend = true;
        FResend = FShown;
    }
}

int32_t TLinkWorker::Call(const TLinkCall& call)
{
    int32_t result = kLinkOk;
    switch (call.Kind) {
    case TLinkCall::ComInitial:
    case TLinkCall::NetInitial:
    case TLinkCall::Open:
        FReopenDelayMs = 0;
        SetState(TLinkState::Opening, kLinkOk);
        result = FController->Open(call);
        break;
    case TLinkCall::ClrScr:
        result = FController->Clear();
        break;
    case TLinkCall::SetPixel: {
        const TPointColour point = call.PointOf();
        result = FController->SetPoints(&point, 1);
        break;
    }
    case TLinkCall::Reset:
        result = FController->Reset(call.Args[0]);
        break;
    case TLinkCall::Close:
        result = FController->Close();
        break;
    case TLinkCall::Release:
        result = FController->Release();
        break;
    }
    Note(call, result);
    return result;
}

// Follows the link's state from the calls' results: the opening decides whether the link is
// open; later calls tell whether the card still answers.
void TLinkWorker::Note(const TLinkCall& call, int32_t result)
{
    TLinkState state;
    bool reopen;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        reopen = FReopenOn;
        if (call.Kind == TLinkCall::ComInitial || call.Kind == TLinkCall::NetInitial ||
            call.Kind == TLinkCall::Open || call.Kind == TLinkCall::Close)
            FClosing = false;
    }
    switch (call.Kind) {
    case TLinkCall::ComInitial:
    case TLinkCall::NetInitial:
    case TLinkCall::Open:
        FOpen = result == kLinkOk;
        state = StateOfOpening(result);
        FHaveOpening = true;
        FOpening = call;
        FLost = false;
        if (FOpen)
            FReopenDelayMs = 0;
        else if (reopen &&
                 (result == kLinkNoReply || result == kLinkPortError || result == kLinkIoError))
            NoteLost(false);
        break;
    case TLinkCall::Close:
        FOpen = false;
        FLost = false;
        FHaveResend = false;
        FHaveShown = false;
        state = TLinkState::Closed;
        break;
    default:
        if (reopen && FOpen &&
            (result == kLinkNoReply || result == kLinkIoError || result == kLinkNotOpen)) {
            FOpen = false;
            NoteLost(true);
            state = result == kLinkNoReply ? TLinkState::NoAnswer : TLinkState::Failed;
        } else if (result == kLinkOk)
            state = TLinkState::Connected;
        else if (result == kLinkNoReply)
            state = TLinkState::NoAnswer;
        else if (result == kLinkRefused)
            state = TLinkState::Refused;
        else
            return;
    }
    SetState(state, result);
}

void TLinkWorker::SetState(TLinkState state, int32_t result)
{
    bool changed;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        changed = state != FState;
        FState = state;
    }
    // Emitted after the lock is released, because a directly connected slot that calls State()
    // would otherwise block on FMutex.
    if (changed)
        emit StateChanged(state, result);
}
