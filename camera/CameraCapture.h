// Capture in step with the card: each frame of the plan is shown on the card, and the camera
// frame taken for it is one exposed wholly after the card answered the frame's calls and before
// the next frame's calls began. Patterns follow one another without waiting for the camera's
// latency: frames are matched to patterns by the time they were received, less the latency,
// which is measured at the start (all off, all on, all off) and corrected on the way from
// where each pattern's run of equal frames lies. A pattern and its complement that do not
// differ where LEDs lit (a stale frame, a rolling shutter caught half way) are shown again.
// Before the patterns, the points above half of those tried are lit alone, then above half of
// that, while none shows: the code then spans only the points that can exist, so a short chain
// costs a short run and fewer misreads form valid codes. Changes are judged against the
// picture's overall light, which a camera's automatic exposure moves.
#pragma once

#include "camera/CameraDecoder.h"
#include "camera/FrameSource.h"
#include "camera/PatternPlan.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TLinkWorker;

// What the capture asks of the card.
class TCaptureCard {
public:
    virtual ~TCaptureCard();
    // Runs calls on the card in order and returns once the card answered all of them; false
    // (with the reason) when one failed or Stop was called.
    virtual bool Show(const std::vector<TLinkCall>& calls, QString* error) = 0;
    // Ends a Show in progress soon (from any thread).
    virtual void Stop() {}
};

// The card through the link worker: each Show one request of kind "camera".
class TLinkWorkerCard : public TCaptureCard {
public:
    explicit TLinkWorkerCard(TLinkWorker& worker);
    ~TLinkWorkerCard() override;
    bool Show(const std::vector<TLinkCall>& calls, QString* error) override;
    void Stop() override;

private:
    TLinkWorker& FWorker;
    QMetaObject::Connection FConnection;
    std::mutex FMutex;
    std::condition_variable FDone;
    std::map<quint64, std::pair<int32_t, bool>> FFinished; // id: result, completed
    bool FStopped = false;
};

struct TCaptureOptions {
    int MaxLatencyMs = 3000;   // the longest a change may take to show in the camera's frames
    int FrameTimeoutMs = 3000; // no frame for this long ends the run
    int MaxRetakes = 3;        // per pattern pair; then the better reading is kept
    bool FindChainEnds = true; // narrow the plan to the points that light
    bool HoldSettings = true;  // the source's automatic adjustments held through the run
    int SmallestProbe = 16;    // the plan is not narrowed below this many points a chain
};

struct TCaptureProgress {
    int Done = 0; // plan frames taken
    int Total = 0;
    qint64 ElapsedUs = 0;
    qint64 LeftUs = 0; // estimated
    // The picture's overall light was still changing at the start (a camera adjusting its
    // exposure, white balance or focus); the run goes on, its readings may be weaker.
    bool Settling = false;
};

struct TCaptureRun {
    // The plan the patterns followed when it was narrowed to the points that light (null: the
    // plan given); Frames and the decoding follow it.
    std::shared_ptr<const TPatternPlan> Plan;
    std::vector<TGreyFrame> Frames; // one per plan frame, in the plan's order
    QImage Picture;                 // the all-on frame as the camera saw it
    qint64 FrameIntervalUs = 0;
    qint64 LatencyUs = 0; // from the card's answer to a frame that shows it wholly
    int Shown = 0;        // patterns shown, retakes included
    int Retakes = 0;      // patterns shown again
    int CardCalls = 0;
    qint64 ElapsedUs = 0;
    // Where the time went: the frame interval and the latency measured, the chain ends found,
    // the patterns shown (each from the start of the run).
    qint64 CalibratedUs = 0;
    qint64 ProbedUs = 0;
    int Probes = 0;        // frames shown to find where the chains end
    bool Settling = false; // as in TCaptureProgress
    bool Held = false;     // the source held its automatic adjustments
};

class TCameraCapture {
public:
    // The source must be open.
    TCameraCapture(TCaptureCard& card, TFrameSource& source, const TPatternPlan& plan,
                   const TCaptureOptions& options = TCaptureOptions());

    // Runs the whole capture on the calling thread; false with the reason when it failed or
    // was stopped. The card's screen is cleared at the end.
    bool Run(TCaptureRun* run, QString* error);
    // From any thread.
    void Stop();

    // Called on the running thread after every plan frame taken.
    std::function<void(const TCaptureProgress&)> OnProgress;
    // Called on the running thread for every frame the camera delivered (the live picture).
    std::function<void(const std::shared_ptr<const TGreyFrame>&)> OnFrame;

private:
    TCaptureCard& FCard;
    TFrameSource& FSource;
    const TPatternPlan& FPlan;
    TCaptureOptions FOptions;
    std::atomic<bool> FStop{false};
};
