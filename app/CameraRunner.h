// The camera run (TCameraRun) off the window's thread: the source is opened and previewed on a
// thread of its own, the run follows on the same thread, and every report comes back to the
// window's thread as a signal. A source that replays a recorded run gives the plan's frames in
// order, and the card is not called.
#pragma once

#include "camera/CameraRun.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

// Whether a still picture's overall light is still moving (a camera adjusting its exposure,
// white balance or focus), judged on the mean levels of its last frames as the capture judges
// them at its start.
class TSettleWatch {
public:
    static constexpr int kFrames = 8;
    // Takes the next frame's mean level; returns whether the picture is settling.
    bool Add(double meanLevel);
    bool Settling() const { return FSettling; }
    void Clear();

    // The mean level of a picture, on every fourth pixel of every fourth row.
    static double MeanLevel(const QImage& image);

private:
    std::deque<double> FMeans;
    bool FSettling = false;
};

class TCameraRunner : public QObject {
    Q_OBJECT
public:
    explicit TCameraRunner(QObject* parent = nullptr);
    // Stops what runs and waits for it.
    ~TCameraRunner() override;

    // Opens source on a thread of its own and sends its frames as PreviewFrame until a run
    // starts; a source open before is closed. replay: the source's frames are a recorded run.
    void Open(std::unique_ptr<TFrameSource> source, bool replay);
    // Closes the source; returns at once.
    void Close();
    bool IsOpen() const { return FJob != nullptr; }
    // Fixed exposure in microseconds, applied on the source's thread.
    void SetExposure(int exposureUs);
    // Runs the plan of options on the open source with card (null for a replay); the result is
    // fitted to a grid of the given size.
    void Start(const TPatternOptions& options, int gridWidth, int gridHeight,
               std::unique_ptr<TCaptureCard> card);
    // Ends the run soon; Finished follows with the stop.
    void Stop();
    bool Running() const { return FRunning; }

    // The last finished run's outcome (after Finished with ok).
    const std::shared_ptr<TCameraOutcome>& Outcome() const { return FOutcome; }

    // Smallest preview interval, in milliseconds.
    static constexpr int kPreviewIntervalMs = 100;

signals:
    // exposure: whether the source can fix it; minUs..maxUs its range when known (else 0).
    void Opened(bool ok, const QString& error, bool exposure, int minUs, int maxUs);
    // The camera's picture before and during the run, at most every kPreviewIntervalMs.
    void PreviewFrame(const QImage& image);
    // The open source stopped delivering frames before a run (wholly Chinese); a frame
    // coming again is sent as PreviewFrame, and Opened follows with ok.
    void PreviewFailed(const QString& error);
    // The previewed picture's light started or stopped moving (TSettleWatch).
    void PreviewSettling(bool settling);
    void ExposureSet(bool ok, const QString& error);
    // settling: the picture was still adjusting itself when the patterns began.
    void Progress(int done, int total, qint64 leftUs, bool settling);
    void Decoding();
    // error: wholly Chinese, empty with ok.
    void Finished(bool ok, const QString& error);

private:
    struct TJob;
    void Main(std::shared_ptr<TJob> job);
    bool RunJob(TJob& job, TCameraOutcome* outcome, QString* error);
    static QImage PreviewImage(const QImage& image);
    void Post(TJob& job, std::function<void()> report);
    void Reap(bool all);

    std::shared_ptr<TJob> FJob;
    std::vector<std::shared_ptr<TJob>> FOld; // closed, their threads ending
    std::shared_ptr<TCameraOutcome> FOutcome;
    bool FRunning = false;
    quint64 FSerial = 0;
};
