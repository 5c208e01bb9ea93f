// The camera run off the window's thread.
#include "app/CameraRunner.h"

#include "camera/CameraDecoder.h"
#include "camera/V4l2Source.h"

#include <QElapsedTimer>
#include <QHash>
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
    TCameraCapture* Capture = nullptr;
    bool Done = false;
    quint64 Serial = 0;
    std::thread Thread;
};

QString CameraErrorText(const QString& error)
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("stopped"), QStringLiteral("已停止, 设计未改变.")},
        {QStringLiteral("no points to capture"), QStringLiteral("没有要连线的点.")},
        {QStringLiteral("the camera delivers no frames"), QStringLiteral("相机没有送来画面.")},
        {QStringLiteral("the camera shows no change of the screen"),
         QStringLiteral("相机画面中看不到屏的变化, 请检查相机是否对准了屏.")},
        {QStringLiteral("the camera sees no lit LED"),
         QStringLiteral("相机看不到点亮的LED, 请检查相机是否对准了屏.")},
        {QStringLiteral("the camera stopped delivering frames"),
         QStringLiteral("相机不再送来画面.")},
        {QStringLiteral("the camera drops too many frames"), QStringLiteral("相机丢失的画面太多.")},
        {QStringLiteral("the link to the card is not open"),
         QStringLiteral("与控制卡的连接未打开.")},
        {QStringLiteral("frames of different sizes"), QStringLiteral("相机画面的大小不一.")},
        {QStringLiteral("too few LEDs for a lattice"), QStringLiteral("相机找到的LED太少.")},
        {QStringLiteral("no neighbouring LEDs"), QStringLiteral("相机画面中的LED排不成网格.")},
        {QStringLiteral("the LEDs form no lattice"), QStringLiteral("相机画面中的LED排不成网格.")},
        {QStringLiteral("no lattice fits the LEDs"), QStringLiteral("相机画面中的LED排不成网格.")},
    };
    const auto it = texts.find(error);
    if (it != texts.end())
        return *it;
    if (error.startsWith(QLatin1String("the card did not answer")))
        return QStringLiteral("控制卡没有应答.");
    // The sources speak Chinese already.
    return error;
}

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
    if (FJob->Capture)
        FJob->Capture->Stop();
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
                emit Finished(done, done ? QString() : CameraErrorText(why));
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
            if (!previewed || sincePreview.elapsed() >= kPreviewIntervalMs) {
                previewed = true;
                sincePreview.restart();
                const QImage image = frame.Image.width() > 640
                                         ? frame.Image.scaledToWidth(640, Qt::FastTransformation)
                                         : frame.Image;
                Post(*job, [this, image] { emit PreviewFrame(image); });
            }
        } else {
            std::unique_lock<std::mutex> wait(job->Mutex);
            job->Wake.wait_for(wait, std::chrono::milliseconds(200));
        }
    }
    job->Source->Close();
    std::lock_guard<std::mutex> lock(job->Mutex);
    job->Card.reset();
    job->Done = true;
}

bool TCameraRunner::RunJob(TJob& job, TCameraOutcome* outcome, QString* error)
{
    const auto stopped = [&job] {
        std::lock_guard<std::mutex> lock(job.Mutex);
        return job.StopRequested;
    };
    std::shared_ptr<const TPatternPlan> plan = std::make_shared<TPatternPlan>(job.Options);
    if (!plan->Valid() || plan->MessageCount() == 0) {
        *error = QStringLiteral("no points to capture");
        return false;
    }
    std::vector<TGreyFrame> frames;
    QElapsedTimer clock;
    clock.start();
    const int total = int(plan->Frames().size());
    if (job.Replay) {
        for (int i = 0; i < total; ++i) {
            if (stopped()) {
                *error = QStringLiteral("stopped");
                return false;
            }
            TCameraFrame frame;
            if (!job.Source->NextFrame(&frame, 5000, error))
                return false;
            frames.push_back(TGreyFrame::From(frame.Image));
            if (i == plan->FrameIndex(TPatternFrame::On))
                outcome->Picture = frame.Image;
            const qint64 elapsedUs = clock.nsecsElapsed() / 1000;
            const qint64 leftUs = elapsedUs * (total - i - 1) / (i + 1);
            Post(job, [this, i, total, leftUs] { emit Progress(i + 1, total, leftUs); });
        }
        outcome->Shown = total;
    } else {
        if (!job.Card) {
            *error = QStringLiteral("the link to the card is not open");
            return false;
        }
        TCameraCapture capture(*job.Card, *job.Source, *plan);
        capture.OnProgress = [this, &job](const TCaptureProgress& p) {
            Post(job, [this, p] { emit Progress(p.Done, p.Total, p.LeftUs); });
        };
        {
            std::lock_guard<std::mutex> lock(job.Mutex);
            job.Capture = &capture;
            if (job.StopRequested)
                capture.Stop();
        }
        TCaptureRun run;
        const bool ok = capture.Run(&run, error);
        {
            std::lock_guard<std::mutex> lock(job.Mutex);
            job.Capture = nullptr;
        }
        if (!ok)
            return false;
        frames = std::move(run.Frames);
        if (run.Plan)
            plan = run.Plan;
        outcome->Picture = run.Picture;
        outcome->Shown = run.Shown;
    }
    Post(job, [this] { emit Decoding(); });
    const TCameraDecoder decoder(plan->Code(), uint32_t(plan->MessageCount()),
                                 uint32_t(plan->Options().MaxPoints));
    outcome->Decoded = decoder.Decode(frames);
    if (stopped()) {
        *error = QStringLiteral("stopped");
        return false;
    }
    if (!outcome->Decoded.Error.isEmpty()) {
        *error = outcome->Decoded.Error;
        return false;
    }
    outcome->Result = BuildCameraResult(*plan, outcome->Decoded, job.GridWidth, job.GridHeight);
    if (!outcome->Result.Error.isEmpty())
        outcome->Result.Error = CameraErrorText(outcome->Result.Error);
    outcome->Plan = plan;
    outcome->ElapsedUs = clock.nsecsElapsed() / 1000;
    return true;
}
