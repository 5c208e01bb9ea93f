// The link worker: runs the controller library's calls on a thread of its own, so that a card
// that is slow or silent never holds the window. Calls come in requests (a list of calls run in
// order); requests run one after another in the order they were posted. A request may replace
// a waiting one of the same kind (a newer settled point), be cancelled while it waits or between
// its calls, and report its progress call by call. When told to (EnableReopen), the worker also
// opens a lost link again by itself, on its own thread, with a growing pause between tries.
#pragma once

#include "link/Controller.h"
#include "link/DV_Dll.h"
#include "link/LinkState.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One call of the controller library with its arguments (the link number is the worker's).
struct TLinkCall {
    // Open: the opening of a controller that takes no arguments; Release: ends its streams.
    enum TKind { ComInitial, NetInitial, ClrScr, SetPixel, Reset, Close, Open, Release };
    TKind Kind = ClrScr;
    // In the order of the function's arguments after the link number. SetPixel made by
    // MakePoint also holds the group + 1 and the point in Args[3] and Args[4].
    int32_t Args[5] = {};
    QByteArray Text1; // NetInitial: the access text
    QByteArray Text2; // NetInitial: the remote address

    static TLinkCall MakeComInitial(int32_t port, int32_t baudRate, int32_t cardAddress,
                                    int32_t timeOut, int32_t retryTimes);
    static TLinkCall MakeNetInitial(const QByteArray& accessText, const QByteArray& remoteIP,
                                    int32_t netDelay, int32_t netMode, uint16_t udpPort);
    static TLinkCall MakeClrScr();
    static TLinkCall MakeSetPixel(int32_t x, uint16_t y, uint32_t colour);
    // Point n of group g at its card frame pixel (PointPixel), naming the point too.
    static TLinkCall MakePoint(int32_t n, int32_t group, int32_t p08p16, uint32_t colour);
    static TLinkCall MakeReset(int32_t mode);
    static TLinkCall MakeClose();
    static TLinkCall MakeOpen();
    static TLinkCall MakeRelease();
    // The point a SetPixel call lights (Group -1 when it names only the frame pixel).
    TPointColour PointOf() const;
};

struct TLinkRequest {
    QString Kind; // names what the request is for ("open", "point", "close"...)
    std::vector<TLinkCall> Calls;
    // Posting drops every waiting request of the same kind (not one already running).
    bool ReplacesWaiting = false;
    // Runs only while the link is open (a request that opens it does not need this).
    bool NeedsOpenLink = true;
    // Stops at the first call that fails.
    bool StopOnFailure = false;
    // Emits Progress after every call.
    bool ReportsProgress = false;
};

using TLinkRequestId = quint64;

class TLinkWorker : public QObject {
    Q_OBJECT
public:
    // The card through its library.
    TLinkWorker(const TDV_Dll& dll, int32_t linkNumber, QObject* parent = nullptr);
    // Any controller.
    explicit TLinkWorker(std::unique_ptr<TLinkController> controller, QObject* parent = nullptr);
    // Drops the waiting requests, lets the running call end and stops the thread.
    ~TLinkWorker() override;

    TLinkRequestId Post(TLinkRequest request);
    // Drops a waiting request, or stops a running one before its next call.
    void Cancel(TLinkRequestId id);
    // Cancels every waiting or running request of kind.
    void CancelKind(const QString& kind);
    // Blocks until no request waits or runs, or ms have passed (ms < 0: no limit); true when idle.
    bool WaitIdle(int ms = -1);
    bool Idle();
    // The link as the worker last saw it.
    TLinkState State();
    // From now on a link that is lost is opened again with the last opening call run: after an
    // opening the card did not answer (or whose port could not be opened), at once after a call
    // the card stopped answering, then after firstDelayMs, and twice as long after each failed
    // try, at most maxDelayMs apart. A try takes as long as the library lets an opening take.
    // The calls of a request stop at the first one that finds the link lost; the last request
    // that replaces waiting ones (the settled point) and did not reach the card is run again once
    // the link is back. An opening the card refused or whose settings are wrong is not tried
    // again, and neither is a link that was closed.
    void EnableReopen(int firstDelayMs = 500, int maxDelayMs = 3000);
    // From now on an open link that stays idle for intervalMs gets the controller's keep-alive;
    // one the controller does not answer is lost, and the last request that replaced waiting
    // ones (the settled point) is run again once the link is back.
    void EnableKeepAlive(int intervalMs = 1000);

signals:
    // Emitted from the worker's thread: connect with a queued (or automatic) connection.
    void StateChanged(TLinkState state, int32_t result);
    void Progress(TLinkRequestId id, int done, int total);
    // result: 0, or the first failing call's result; cancelled: stopped before its end; skipped:
    // not run because the link was not open.
    void Finished(TLinkRequestId id, int32_t result, bool cancelled, bool skipped);
    // A lost link was opened again by the worker; resent: the request that had not reached the
    // controller runs again (otherwise what the controller showed is gone with its restart).
    void Reopened(bool resent);

private:
    struct TQueued {
        TLinkRequestId Id;
        TLinkRequest Request;
    };

    void Run();
    int32_t Call(const TLinkCall& call);
    void Note(const TLinkCall& call, int32_t result);
    void SetState(TLinkState state, int32_t result);
    bool ReopenDue(std::chrono::steady_clock::time_point now) const;
    void Reopen();
    void NoteLost(bool wasOpen);
    void KeepAlive();
    void Start();

    using TClock = std::chrono::steady_clock;

    std::unique_ptr<TLinkController> FController;
    std::mutex FMutex;
    std::condition_variable FWake; // a request came, or the worker is to stop
    std::condition_variable FDone; // a request ended
    std::deque<TQueued> FQueue;
    TLinkRequestId FNextId = 1;
    TLinkRequestId FRunning = 0; // 0: none
    QString FRunningKind;
    bool FCancelRunning = false;
    bool FStop = false;
    bool FOpen = false; // touched by the worker's thread only
    TLinkState FState = TLinkState::Closed;
    // Reopening: the policy is set under FMutex; the rest belongs to the worker's thread.
    bool FReopenOn = false;
    int FReopenFirstMs = 500;
    int FReopenMaxMs = 3000;
    bool FClosing = false; // a request that closes the link was posted (under FMutex)
    bool FHaveOpening = false;
    TLinkCall FOpening; // the last opening call run
    bool FLost = false; // the link is to be opened again
    int FReopenDelayMs = 0;
    TClock::time_point FNextReopen;
    bool FHaveResend = false;
    TLinkRequest FResend;
    // Keep-alive: the interval is set under FMutex; the rest belongs to the worker's thread.
    int FKeepAliveMs = 0; // 0: none
    TClock::time_point FNextKeepAlive;
    bool FHaveShown = false;
    TLinkRequest FShown; // the last request that replaced waiting ones and reached the card
    std::thread FThread;
};
