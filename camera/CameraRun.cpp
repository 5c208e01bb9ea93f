// One camera run from the plan to the result.
#include "camera/CameraRun.h"

#include <QHash>
#include <QRegularExpression>

void TCameraOutcome::Place(const TCameraClick* click)
{
    TCameraContext context;
    if (click)
        context.Clicks.push_back(*click);
    Place(context);
}

void TCameraOutcome::Place(const TCameraContext& context)
{
    if (!Plan)
        return;
    Result = BuildCameraResult(*Plan, Decoded, GridWidth, GridHeight, context);
    if (!Result.Error.isEmpty())
        Result.Error = CameraErrorText(Result.Error);
}

namespace {

bool HasChinese(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

QString Seconds(int ms)
{
    return QString::number(ms / 1000.0, 'g', 3);
}

} // namespace

bool CameraPollTimeout(const QString& error)
{
    static const QRegularExpression poll(QStringLiteral("^\\d+ 毫秒内没有新的相机画面$"));
    return poll.match(error).hasMatch() || error == QLatin1String("no frame in time");
}

TCameraRunError CameraRunError(const QString& error, int frameTimeoutMs)
{
    TCameraRunError e;
    // "cause: detail", the detail being the source's own words about its last frame.
    QString cause = error, detail;
    const int colon = error.indexOf(QLatin1String(": "));
    if (colon > 0 && !HasChinese(error.left(colon))) {
        cause = error.left(colon);
        detail = error.mid(colon + 2).trimmed();
    }
    // The source's "no new frame within the poll interval" says nothing of the silence itself.
    if (CameraPollTimeout(detail) || !HasChinese(detail))
        detail.clear();
    const QString silence = Seconds(frameTimeoutMs);

    struct TText {
        const char* English;
        QString Chinese;
    };
    static const QHash<QString, TText> texts = {
        {QStringLiteral("stopped"), {"stopped", QStringLiteral("已停止, 设计未改变.")}},
        {QStringLiteral("no points to capture"),
         {"no points to capture", QStringLiteral("没有要连线的点.")}},
        {QStringLiteral("the camera delivers no frames"),
         {"the camera delivered no frames for %1 s", QStringLiteral("相机 %1 秒内没有送来画面.")}},
        {QStringLiteral("the camera stopped delivering frames"),
         {"the camera delivered no frame for %1 s during the run",
          QStringLiteral("相机在连线中 %1 秒没有再送来画面.")}},
        {QStringLiteral("the camera shows no change of the screen"),
         {"the camera shows no change of the screen; is it aimed at the screen?",
          QStringLiteral("相机画面中看不到屏的变化, 请检查相机是否对准了屏.")}},
        {QStringLiteral("the camera sees no lit LED"),
         {"the camera sees no lit LED; is it aimed at the screen?",
          QStringLiteral("相机看不到点亮的LED, 请检查相机是否对准了屏.")}},
        {QStringLiteral("the camera drops too many frames"),
         {"the camera drops too many frames", QStringLiteral("相机丢失的画面太多.")}},
        {QStringLiteral("the link to the card is not open"),
         {"the link to the card is not open", QStringLiteral("与控制卡的连接未打开.")}},
        {QStringLiteral("frames of different sizes"),
         {"the camera's frames differ in size", QStringLiteral("相机画面的大小不一.")}},
        {QStringLiteral("too few LEDs for a lattice"),
         {"too few LEDs found for a lattice", QStringLiteral("相机找到的LED太少.")}},
        {QStringLiteral("no neighbouring LEDs"),
         {"the LEDs form no lattice", QStringLiteral("相机画面中的LED排不成网格.")}},
        {QStringLiteral("the LEDs form no lattice"),
         {"the LEDs form no lattice", QStringLiteral("相机画面中的LED排不成网格.")}},
        {QStringLiteral("no lattice fits the LEDs"),
         {"no lattice fits the LEDs", QStringLiteral("相机画面中的LED排不成网格.")}},
    };
    static const QRegularExpression card(
        QStringLiteral("^the card did not answer \\(result (-?\\d+)\\)"));
    static const QRegularExpression count(QStringLiteral("^expected (\\d+) frames, got (\\d+)"));
    const auto it = texts.find(cause);
    if (it != texts.end()) {
        e.Stopped = cause == QLatin1String("stopped");
        e.English = QString::fromLatin1(it->English);
        e.Chinese = it->Chinese;
        if (e.English.contains(QLatin1String("%1")))
            e.English = e.English.arg(silence);
        if (e.Chinese.contains(QLatin1String("%1")))
            e.Chinese = e.Chinese.arg(silence);
    } else if (const auto m = card.match(error); m.hasMatch()) {
        e.English = QStringLiteral("the card did not answer (result %1)").arg(m.captured(1));
        e.Chinese = QStringLiteral("控制卡没有应答 (结果 %1).").arg(m.captured(1));
        detail.clear();
    } else if (const auto m = count.match(error); m.hasMatch()) {
        e.English = error;
        e.Chinese = QStringLiteral("录下的画面数不对: 需要 %1 张, 得到 %2 张.")
                        .arg(m.captured(1), m.captured(2));
    } else if (HasChinese(error)) {
        // The sources, the fit and the apply speak Chinese already.
        e.English = error;
        e.Chinese = error;
        detail.clear();
    } else {
        e.English = error;
        e.Chinese = QStringLiteral("相机连线失败.");
    }
    if (!detail.isEmpty()) {
        e.English += QStringLiteral(" (%1)").arg(detail);
        if (e.Chinese.endsWith(QLatin1Char('.')))
            e.Chinese.chop(1);
        e.Chinese += QStringLiteral(" (%1).").arg(detail);
    }
    return e;
}

QString CameraErrorText(const QString& error, int frameTimeoutMs)
{
    return CameraRunError(error, frameTimeoutMs).Chinese;
}

TCameraRun::TCameraRun(TFrameSource& source, TCaptureCard* card, const TCameraRunOptions& options)
    : FSource(source), FCard(card), FOptions(options)
{
}

void TCameraRun::Stop()
{
    FStop = true;
    std::lock_guard<std::mutex> lock(FMutex);
    if (FCapture)
        FCapture->Stop();
    else if (FCard)
        FCard->Stop();
}

bool TCameraRun::Run(TCameraOutcome* outcome, TCameraRunError* error)
{
    *outcome = TCameraOutcome();
    *error = TCameraRunError();
    const qint64 started = CameraClockUs();
    const auto fail = [&](const QString& why) {
        *error = CameraRunError(FStop ? QStringLiteral("stopped") : why,
                                FOptions.Capture.FrameTimeoutMs);
        return false;
    };
    std::shared_ptr<const TPatternPlan> plan = std::make_shared<TPatternPlan>(FOptions.Pattern);
    if (!plan->Valid() || plan->MessageCount() == 0)
        return fail(QStringLiteral("no points to capture"));
    outcome->GridWidth = FOptions.GridWidth;
    outcome->GridHeight = FOptions.GridHeight;
    QString why;
    {
        std::vector<TGreyFrame> frames;
        const bool ok = FOptions.Replay ? Replay(*plan, outcome, &frames, &why)
                                        : Capture(*plan, outcome, &frames, &why);
        if (!ok)
            return fail(why);
        outcome->CaptureUs = CameraClockUs() - started;
        if (FStop)
            return fail(QStringLiteral("stopped"));
        if (OnDecoding)
            OnDecoding();
        // The capture may have narrowed the plan to the points that light.
        if (outcome->Plan)
            plan = outcome->Plan;
        const TCameraDecoder decoder(plan->Code(), uint32_t(plan->MessageCount()),
                                     uint32_t(plan->Options().MaxPoints));
        outcome->Decoded = decoder.Decode(frames);
        // The frames go here: the decoded spots are all the review needs of them.
    }
    if (FStop)
        return fail(QStringLiteral("stopped"));
    if (!outcome->Decoded.Error.isEmpty())
        return fail(outcome->Decoded.Error);
    outcome->Plan = plan;
    outcome->Place(FOptions.Context);
    outcome->ElapsedUs = CameraClockUs() - started;
    return true;
}

bool TCameraRun::Capture(const TPatternPlan& plan, TCameraOutcome* outcome,
                         std::vector<TGreyFrame>* frames, QString* error)
{
    if (!FCard) {
        *error = QStringLiteral("the link to the card is not open");
        return false;
    }
    TCameraCapture capture(*FCard, FSource, plan, FOptions.Capture);
    capture.OnProgress = OnProgress;
    capture.OnFrame = OnFrame;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FCapture = &capture;
    }
    if (FStop)
        capture.Stop();
    TCaptureRun run;
    const bool ok = capture.Run(&run, error);
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FCapture = nullptr;
    }
    if (!ok)
        return false;
    *frames = std::move(run.Frames);
    if (run.Plan)
        outcome->Plan = run.Plan;
    outcome->Settling = run.Settling;
    outcome->Picture = std::move(run.Picture);
    outcome->Shown = run.Shown;
    outcome->Retakes = run.Retakes;
    outcome->FrameIntervalUs = run.FrameIntervalUs;
    outcome->LatencyUs = run.LatencyUs;
    outcome->CalibratedUs = run.CalibratedUs;
    outcome->ProbedUs = run.ProbedUs;
    outcome->Probes = run.Probes;
    return true;
}

bool TCameraRun::Replay(const TPatternPlan& plan, TCameraOutcome* outcome,
                        std::vector<TGreyFrame>* frames, QString* error)
{
    const int total = int(plan.Frames().size());
    const int onFrame = plan.FrameIndex(TPatternFrame::On);
    const qint64 started = CameraClockUs();
    frames->reserve(size_t(total));
    for (int i = 0; i < total; ++i) {
        if (FStop) {
            *error = QStringLiteral("stopped");
            return false;
        }
        TCameraFrame frame;
        if (!FSource.NextFrame(&frame, FOptions.Capture.FrameTimeoutMs, error))
            return false;
        auto grey = std::make_shared<TGreyFrame>(TGreyFrame::From(frame.Image));
        if (OnFrame)
            OnFrame(grey);
        frames->push_back(*grey);
        if (i == onFrame)
            outcome->Picture = frame.Image;
        if (OnProgress) {
            TCaptureProgress p;
            p.Done = i + 1;
            p.Total = total;
            p.ElapsedUs = CameraClockUs() - started;
            p.LeftUs = p.ElapsedUs * (total - i - 1) / (i + 1);
            OnProgress(p);
        }
    }
    outcome->Shown = total;
    return true;
}
