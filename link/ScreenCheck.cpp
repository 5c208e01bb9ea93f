#include "link/ScreenCheck.h"

#include "link/LinkWorker.h"
#include "link/PointIndication.h"

#include <QTimer>

namespace {

std::vector<TLinkCall> LinkCalls(const TCardCalls& calls)
{
    std::vector<TLinkCall> linkCalls;
    linkCalls.reserve(calls.size());
    for (const TCardCall& call : calls) {
        TLinkCall linkCall = call.Kind == TCardCall::ClrScr
                                 ? TLinkCall::MakeClrScr()
                                 : TLinkCall::MakeSetPixel(call.X, call.Y, call.Colour);
        if (call.Kind == TCardCall::SetPixel && call.Group >= 0) {
            linkCall.Args[3] = call.Group + 1;
            linkCall.Args[4] = call.Point;
        }
        linkCalls.push_back(linkCall);
    }
    return linkCalls;
}

const char* const kPointKind = "point"; // the settled point's kind: either replaces the other
const char* const kChaseKind = "chase";
const char* const kWholeKind = "whole";

} // namespace

TScreenCheck::TScreenCheck(QObject* parent) : QObject(parent), FChaseTimer(new QTimer(this))
{
    FClock.start();
    FChaseTimer->setSingleShot(true);
    connect(FChaseTimer, &QTimer::timeout, this, &TScreenCheck::ChaseTimeout);
}

void TScreenCheck::SetWorker(TLinkWorker* worker)
{
    if (FWorker)
        disconnect(FWorker, nullptr, this, nullptr);
    FWorker = worker;
    if (!FWorker)
        return;
    connect(FWorker, &TLinkWorker::Finished, this, &TScreenCheck::RequestFinished,
            Qt::QueuedConnection);
    connect(FWorker, &TLinkWorker::Progress, this, &TScreenCheck::RequestProgress,
            Qt::QueuedConnection);
}

void TScreenCheck::LightPoint(int n, int group, int p08p16)
{
    if (!FWorker || !PointInRange(n))
        return;
    TLinkRequest request;
    request.Kind = QLatin1String(kPointKind);
    request.ReplacesWaiting = true;
    request.Calls = LinkCalls(PointCalls(n, group, p08p16, kIndicationColour));
    FWorker->Post(std::move(request));
}

void TScreenCheck::LightChain(const TChain& chain, int group, int p08p16)
{
    PostWhole(ChainCalls(chain, group, p08p16, kIndicationColour));
}

void TScreenCheck::LightAllGroups(const std::array<TChain, kGroupCount>& chains, int p08p16)
{
    PostWhole(AllGroupsCalls(chains, p08p16));
}

void TScreenCheck::AllOff()
{
    PostWhole(AllOffCalls(), true);
}

void TScreenCheck::PostWhole(const TCardCalls& calls, bool release)
{
    StopWhole();
    if (!FWorker) {
        emit WholeFinished(false, kLinkNotOpen);
        return;
    }
    TLinkRequest request;
    request.Kind = QLatin1String(kWholeKind);
    request.StopOnFailure = true;
    request.ReportsProgress = calls.size() > 1;
    request.Calls = LinkCalls(calls);
    if (release)
        request.Calls.push_back(TLinkCall::MakeRelease());
    FWhole = FWorker->Post(std::move(request));
}

void TScreenCheck::StopWhole()
{
    if (!FWhole)
        return;
    // A request still waiting is dropped without a word from the worker: end it here.
    FWorker->Cancel(FWhole);
    FWhole = 0;
    emit WholeFinished(false, kLinkOk);
}

void TScreenCheck::StartChase(const TChain& chain, int from, int group, int p08p16)
{
    StopChase();
    FChaseGroup = group;
    FChaseHardware = p08p16;
    const int n = FChase.Start(chain, from, FClock.elapsed());
    emit ChaseStateChanged();
    if (n)
        SendChaseStep(n);
}

void TScreenCheck::PauseChase()
{
    if (FChase.State() != TChase::Running)
        return;
    FChase.Pause();
    FChaseTimer->stop();
    emit ChaseStateChanged();
}

void TScreenCheck::ResumeChase()
{
    if (FChase.State() != TChase::Paused)
        return;
    FChase.Resume();
    Schedule();
    emit ChaseStateChanged();
}

void TScreenCheck::StepChase(int direction)
{
    if (const int n = FChase.Step(direction, FClock.elapsed()))
        SendChaseStep(n);
}

void TScreenCheck::StopChase()
{
    FChaseTimer->stop();
    if (FChaseStep && FWorker)
        FWorker->Cancel(FChaseStep);
    FChaseStep = 0;
    if (FChase.State() == TChase::Stopped)
        return;
    FChase.Stop();
    emit ChaseStateChanged();
}

void TScreenCheck::SetChaseInterval(int ms)
{
    FChase.SetInterval(ms);
    Schedule();
}

void TScreenCheck::SendChaseStep(int n)
{
    emit ChasePoint(n);
    if (!FWorker) {
        FChase.Answered(true);
        Schedule();
        return;
    }
    TLinkRequest request;
    request.Kind = QLatin1String(kChaseKind);
    request.StopOnFailure = true;
    request.Calls = LinkCalls(PointCalls(n, FChaseGroup, FChaseHardware, kIndicationColour));
    FChaseStep = FWorker->Post(std::move(request));
}

void TScreenCheck::Schedule()
{
    const int64_t wait = FChase.TimeToNext(FClock.elapsed());
    if (wait < 0)
        FChaseTimer->stop();
    else
        FChaseTimer->start(int(wait));
}

void TScreenCheck::ChaseTimeout()
{
    if (const int n = FChase.Due(FClock.elapsed())) {
        SendChaseStep(n);
        return;
    }
    if (FChase.State() == TChase::Stopped)
        emit ChaseStateChanged(); // past the last point
    else
        Schedule();
}

void TScreenCheck::RequestFinished(TLinkRequestId id, int32_t result, bool cancelled, bool skipped)
{
    if (id != 0 && id == FChaseStep) {
        FChaseStep = 0;
        // Without an open link the chase goes on along the grid alone.
        const bool ok = skipped || (!cancelled && result == kLinkOk);
        FChase.Answered(ok);
        if (!ok) {
            FChaseTimer->stop();
            emit ChaseFailed(result);
            emit ChaseStateChanged();
            return;
        }
        Schedule();
    } else if (id != 0 && id == FWhole) {
        FWhole = 0;
        emit WholeFinished(!cancelled && !skipped && result == kLinkOk,
                           skipped ? kLinkNotOpen : result);
    }
}

void TScreenCheck::RequestProgress(TLinkRequestId id, int done, int total)
{
    if (id != 0 && id == FWhole)
        emit WholeProgress(done, total);
}
