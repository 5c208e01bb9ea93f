// The camera run off the window's thread.
#include "app/CameraRunner.h"

#include "camera/V4l2Source.h"

#include <QElapsedTimer>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

struct TCameraRunner::TJob {
    std::mutex Mutex;
    std::condition_variable Wake;
    std::unique_ptr<TFrameSource> Source;
    bool Replay = false;
    bool Quit = false;
    bool StartRequested = false;
    bool StopRequested = false;
    int Exposure = -1; // waiting to be applied
    TPatternOptions Options;
    int GridWidth = 0;
    int GridHeight = 0;
    std::unique_ptr<TCaptureCard> Card;
    TCameraRun* Run = nullptr;
    bool Done = false;
    quint64 Serial = 0;
    std::thread Thread;
};

bool TSettleWatch::Add(double meanLevel)
{
    FMeans.push_back(meanLevel);
    if (FMeans.size() > size_t(kFrames))
        FMeans.pop_front();
    if (FMeans.size() < size_t(kFrames))
        return FSettling;
    const auto [low, high] = std::minmax_element(FMeans.begin(), FMeans.end());
    FSettling = *high - *low > std::max(3.0, 0.04 * *high);
    return FSettling;
}

void TSettleWatch::Clear()
{
    FMeans.clear();
    FSettling = false;
}

double TSettleWatch::MeanLevel(const QImage& image)
{
    if (image.isNull())
        return 0;
    const QImage grey = image.format() == QImage::Format_Grayscale8
                            ? image
                            : image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    qint64 count = 0;
    for (int y = 0; y < grey.height(); y += 4) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); x += 4) {
            sum += line[x];
            ++count;
        }
    }
    return count ? sum / double(count) : 0;
}

namespace {

// Whether a source's error names a failure (in its own Chinese words) rather than a frame that
// was not there yet.
bool SourceFailure(const QString& error)
{
    const bool chinese = std::any_of(error.begin(), error.end(), [](QChar c) {
        return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
    });
    return chinese && !CameraPollTimeout(error) &&
           !error.contains(QStringLiteral("毫秒内没有新的相机画面"));
}

} // namespace

TCameraRunner::TCameraRunner(QObject* parent) : QObject(parent)
{
}

TCameraRunner::~TCameraRunner()
{
    Close();
    Reap(true);
}

void TCameraRunner::Open(std::unique_ptr<TFrameSource> source, bool replay)
{
    Close();
    Reap(false);
    auto job = std::make_shared<TJob>();
    job->Source = std::move(source);
    job->Replay = replay;
    job->Serial = ++FSerial;
    FJob = job;
    job->Thread = std::thread([this, job] { Main(job); });
}

void TCameraRunner::Close()
{
    if (!FJob)
        return;
    {
        std::lock_guard<std::mutex> lock(FJob->Mutex);
        FJob->Quit = true;
    }
    Stop();
    FOld.push_back(std::move(FJob));
    FJob.reset();
    FRunning = false;
}

void TCameraRunner::Reap(bool all)
{
    for (auto it = FOld.begin(); it != FOld.end();) {
        bool done = all;
        if (!done) {
            std::lock_guard<std::mutex> lock((*it)->Mutex);
            done = (*it)->Done;
        }
        if (done) {
            if ((*it)->Thread.joinable())
                (*it)->Thread.join();
            it = FOld.erase(it);
        } else {
            ++it;
        }
    }
}

void TCameraRunner::SetExposure(int exposureUs)
{
    if (!FJob)
        return;
    {
        std::lock_guard<std::mutex> lock(FJob->Mutex);
        FJob->Exposure = exposureUs;
    }
    FJob->Wake.notify_all();
}

void TCameraRunner::Start(const TPatternOptions& options, int gridWidth, int gridHeight,
                          std::unique_ptr<TCaptureCard> card)
{
    if (!FJob || FRunning)
        return;
    FRunning = true;
    {
        std::lock_guard<std::mutex> lock(FJob->Mutex);
        FJob->Options = options;
        FJob->GridWidth = gridWidth;
        FJob->GridHeight = gridHeight;
        FJob->Card = std::move(card);
        FJob->StartRequested = true;
        FJob->StopRequested = false;
    }
    FJob->Wake.notify_all();
}

void TCameraRunner::Stop()
{
    if (!FJob)
        return;
    std::lock_guard<std::mutex> lock(FJob->Mutex);
    FJob->StopRequested = true;
    if (FJob->Run)
        FJob->Run->Stop();
    else if (FJob->Card)
        FJob->Card->Stop();
    FJob->Wake.notify_all();
}

// Reports reach the window's thread only while their job is the current one.
void TCameraRunner::Post(TJob& job, std::function<void()> report)
{
    QMetaObject::invokeMethod(
        this,
        [this, serial = job.Serial, report = std::move(report)] {
            if (FJob && FJob->Serial == serial)
                report();
        },
        Qt::QueuedConnection);
}

void TCameraRunner::Main(std::shared_ptr<TJob> job)
{
    QString error;
    const bool ok = job->Source->Open(&error);
    bool exposure = false;
    int minUs = 0, maxUs = 0;
    if (ok)
        if (auto* v4l2 = dynamic_cast<TV4l2Source*>(job->Source.get()))
            exposure = v4l2->ExposureRange(&minUs, &maxUs);
    Post(*job, [this, ok, error, exposure, minUs, maxUs] {
        emit Opened(ok, ok ? QString() : CameraErrorText(error), exposure, minUs, maxUs);
    });
    QElapsedTimer sincePreview;
    sincePreview.start();
    bool previewed = false;
    bool failed = false;
    QElapsedTimer lastFrame;
    lastFrame.start();
    TSettleWatch settle;
    while (ok) {
        std::unique_lock<std::mutex> lock(job->Mutex);
        if (job->Quit)
            break;
        if (job->Exposure >= 0) {
            const int us = job->Exposure;
            job->Exposure = -1;
            lock.unlock();
            QString why;
            const bool set = job->Source->LockExposure(us, &why);
            Post(*job, [this, set, why] { emit ExposureSet(set, why); });
            continue;
        }
        if (job->StartRequested) {
            job->StartRequested = false;
            lock.unlock();
            auto outcome = std::make_shared<TCameraOutcome>();
            QString why;
            const bool done = RunJob(*job, outcome.get(), &why);
            Post(*job, [this, done, why, outcome] {
                FRunning = false;
                if (done)
                    FOutcome = outcome;
                emit Finished(done, done ? QString() : why);
            });
            break;
        }
        if (job->Replay) {
            // A recorded run is not previewed: its frames are the run's.
            job->Wake.wait_for(lock, std::chrono::milliseconds(200));
            continue;
        }
        lock.unlock();
        TCameraFrame frame;
        QString why;
        if (job->Source->NextFrame(&frame, 200, &why)) {
            lastFrame.restart();
            if (failed) {
                failed = false;
                Post(*job, [this, exposure, minUs, maxUs] {
                    emit Opened(true, QString(), exposure, minUs, maxUs);
                });
            }
            if (!previewed || sincePreview.elapsed() >= kPreviewIntervalMs) {
                previewed = true;
                sincePreview.restart();
                const QImage image = PreviewImage(frame.Image);
                // Judged on the frames previewed: eight of them span most of a second, so that
                // an exposure pulled back slowly shows as well as a quick one.
                const bool was = settle.Settling();
                if (settle.Add(TSettleWatch::MeanLevel(image)) != was)
                    Post(*job, [this, now = !was] { emit PreviewSettling(now); });
                Post(*job, [this, image] { emit PreviewFrame(image); });
            }
        } else {
            // A source that says why it failed (its stream closed, say) is reported at once, in
            // its own words; one that only waited in vain once it was silent for as long as a
            // run would wait.
            const int silence = TCaptureOptions().FrameTimeoutMs;
            const bool broken = SourceFailure(why);
            if (!failed && (broken || lastFrame.elapsed() >= silence)) {
                failed = true;
                // A silent camera is judged afresh once it delivers again.
                if (settle.Settling())
                    Post(*job, [this] { emit PreviewSettling(false); });
                settle.Clear();
                const QString text =
                    broken ? QStringLiteral("相机画面中断 (%1).").arg(why)
                           : CameraErrorText(
                                 QStringLiteral("the camera delivers no frames: ") + why, silence);
                Post(*job, [this, text] { emit PreviewFailed(text); });
            }
            std::unique_lock<std::mutex> wait(job->Mutex);
            job->Wake.wait_for(wait, std::chrono::milliseconds(200));
        }
    }
    job->Source->Close();
    std::lock_guard<std::mutex> lock(job->Mutex);
    job->Card.reset();
    job->Done = true;
}

QImage TCameraRunner::PreviewImage(const QImage& image)
{
    return image.width() > 640 ? image.scaledToWidth(640, Qt::FastTransformation) : image;
}

bool TCameraRunner::RunJob(TJob& job, TCameraOutcome* outcome, QString* error)
{
    TCameraRunOptions options;
    {
        std::lock_guard<std::mutex> lock(job.Mutex);
        options.Pattern = job.Options;
        options.GridWidth = job.GridWidth;
        options.GridHeight = job.GridHeight;
    }
    options.Replay = job.Replay;
    TCameraRun run(*job.Source, job.Replay ? nullptr : job.Card.get(), options);
    run.OnProgress = [this, &job](const TCaptureProgress& p) {
        Post(job, [this, p] { emit Progress(p.Done, p.Total, p.LeftUs, p.Settling); });
    };
    // The live picture: a frame now and then, scaled down before it leaves the run's thread.
    QElapsedTimer sincePreview;
    run.OnFrame = [this, &job, &sincePreview](const std::shared_ptr<const TGreyFrame>& grey) {
        if (sincePreview.isValid() && sincePreview.elapsed() < kPreviewIntervalMs)
            return;
        sincePreview.start();
        const QImage wrapped(grey->Level.data(), grey->Width, grey->Height, grey->Width,
                             QImage::Format_Grayscale8);
        QImage image = PreviewImage(wrapped);
        if (image.constBits() == wrapped.constBits())
            image = wrapped.copy();
        Post(job, [this, image] { emit PreviewFrame(image); });
    };
    run.OnDecoding = [this, &job] { Post(job, [this] { emit Decoding(); }); };
    {
        std::lock_guard<std::mutex> lock(job.Mutex);
        job.Run = &run;
        if (job.StopRequested)
            run.Stop();
    }
    TCameraRunError why;
    const bool ok = run.Run(outcome, &why);
    {
        std::lock_guard<std::mutex> lock(job.Mutex);
        job.Run = nullptr;
    }
    if (!ok)
        *error = why.Chinese;
    return ok;
}
