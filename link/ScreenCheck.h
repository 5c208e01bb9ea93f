// Checking a wiring on the screen through the link worker: a point lit at once (a step, a jump,
// the cell under the pointer), the chase, and whole chains lit with progress. Every card call is
// a request to the worker, so the window never waits for the card.
#pragma once

#include "link/WiringCheck.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

class QTimer;
class TLinkWorker;
using TLinkRequestId = quint64;

class TScreenCheck : public QObject {
    Q_OBJECT
public:
    explicit TScreenCheck(QObject* parent = nullptr);

    // The worker that carries the calls; without one nothing is sent, and the chase follows the
    // chain on the grid alone.
    void SetWorker(TLinkWorker* worker);

    // Point n of group g alone, at once; a newer point replaces one that still waits.
    void LightPoint(int n, int group, int p08p16);

    // A whole chain in one colour, every group in its own colour, or all dark, after what was
    // asked before. A new one replaces one still running.
    void LightChain(const TChain& chain, int group, int p08p16);
    void LightAllGroups(const std::array<TChain, kGroupCount>& chains, int p08p16);
    void AllOff();
    // Stops lighting a whole chain before its next call.
    void StopWhole();
    bool WholeRunning() const { return FWhole != 0; }

    void StartChase(const TChain& chain, int from, int group, int p08p16);
    void PauseChase();
    void ResumeChase();
    // While paused: one point forward (direction > 0) or back.
    void StepChase(int direction);
    void StopChase();
    void SetChaseInterval(int ms);
    const TChase& Chase() const { return FChase; }
    int ChaseGroup() const { return FChaseGroup; }

signals:
    // The chase lit point n of its group (the window follows it).
    void ChasePoint(int n);
    // The chase started, paused, resumed or ended.
    void ChaseStateChanged();
    // The card did not carry out a step: the chase stopped. result: the library's result.
    void ChaseFailed(int32_t result);
    void WholeProgress(int done, int total);
    // A whole chain ended: completed, stopped by the user, or failed with result.
    void WholeFinished(bool completed, int32_t result);

private:
    void Post(const QString& kind, const TCardCalls& calls);
    // release: the streams end after the frame (the controller's own show comes back).
    void PostWhole(const TCardCalls& calls, bool release = false);
    void SendChaseStep(int n);
    void ChaseTimeout();
    void Schedule();
    void RequestFinished(TLinkRequestId id, int32_t result, bool cancelled, bool skipped);
    void RequestProgress(TLinkRequestId id, int done, int total);

    TLinkWorker* FWorker = nullptr;
    QElapsedTimer FClock;
    QTimer* FChaseTimer = nullptr;
    TChase FChase;
    int FChaseGroup = 0;
    int FChaseHardware = 0;
    TLinkRequestId FChaseStep = 0; // the step the card is carrying out; 0: none
    TLinkRequestId FWhole = 0;     // the whole chain being lit; 0: none
};
