// One camera run, the same for the window, wzdtool, the benchmarks and the tests: the plan of
// the groups chosen, the capture in step with the card (or the frames of a recorded run in the
// plan's order), the decoding, the fit to the grid and the result. Runs on the calling thread;
// Stop ends it soon from any other. The frames are dropped as soon as they are decoded: what
// the run keeps is its result, the decoded spots and the all-on picture.
#pragma once

#include "camera/CameraCapture.h"
#include "camera/CameraDecoder.h"
#include "camera/CameraResult.h"
#include "camera/FrameSource.h"
#include "camera/PatternPlan.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct TCameraRunOptions {
    TPatternOptions Pattern;
    int GridWidth = 0;
    int GridHeight = 0;
    // The source replays a recorded run: its frames are the plan's, in order, and no card is
    // called.
    bool Replay = false;
    TCaptureOptions Capture;
    // The design's cells (CameraContextOf) and any clicks, for the checks of the result.
    TCameraContext Context;
};

// What a finished run hands on.
struct TCameraOutcome {
    std::shared_ptr<const TPatternPlan> Plan;
    TDecodeResult Decoded;
    TCameraResult Result;
    QImage Picture; // the all-on frame as the camera saw it
    int Shown = 0;  // patterns shown, retakes included
    int Retakes = 0;
    bool Settling = false; // the camera was still adjusting itself at the start
    qint64 FrameIntervalUs = 0;
    qint64 LatencyUs = 0;
    qint64 CalibratedUs = 0; // the frame interval and latency measured
    qint64 ProbedUs = 0;     // the chain ends found
    int Probes = 0;
    qint64 CaptureUs = 0; // from the first card call to the last frame taken
    qint64 ElapsedUs = 0; // to the result
    int GridWidth = 0;
    int GridHeight = 0;

    // Fits the result again with the click (null: without one).
    void Place(const TCameraClick* click);
    void Place(const TCameraContext& context);
};

// Why a run ended without an outcome: the cause in English (for the command line) and the same
// wholly in Chinese (for the window), both naming how long the camera was silent where it was.
struct TCameraRunError {
    bool Stopped = false;
    QString English;
    QString Chinese;
};

// The error of the capture or the decoding ("cause" or "cause: the source's own words") in both
// languages; frameTimeoutMs is how long the camera stayed silent before the capture gave up.
TCameraRunError CameraRunError(const QString& error, int frameTimeoutMs);
// Whether a source's error says only that no new frame came within the time it was given.
bool CameraPollTimeout(const QString& error);
// The window's text for an error of the capture, the decoding or the fit.
QString CameraErrorText(const QString& error,
                        int frameTimeoutMs = TCaptureOptions().FrameTimeoutMs);

class TCameraRun {
public:
    // The source must be open; card may be null for a replay.
    TCameraRun(TFrameSource& source, TCaptureCard* card, const TCameraRunOptions& options);

    bool Run(TCameraOutcome* outcome, TCameraRunError* error);
    // From any thread.
    void Stop();

    // Called on the running thread: after every plan frame taken, for every camera frame
    // received (the live picture), and when the decoding begins.
    std::function<void(const TCaptureProgress&)> OnProgress;
    std::function<void(const std::shared_ptr<const TGreyFrame>&)> OnFrame;
    std::function<void()> OnDecoding;

private:
    bool Capture(const TPatternPlan& plan, TCameraOutcome* outcome, std::vector<TGreyFrame>* frames,
                 QString* error);
    bool Replay(const TPatternPlan& plan, TCameraOutcome* outcome, std::vector<TGreyFrame>* frames,
                QString* error);

    TFrameSource& FSource;
    TCaptureCard* FCard;
    TCameraRunOptions FOptions;
    std::atomic<bool> FStop{false};
    std::mutex FMutex;
    TCameraCapture* FCapture = nullptr;
};
