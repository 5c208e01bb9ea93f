// The camera run as every caller uses it: captured against a simulated card and camera, or
// replayed from the recorded frames, it places every LED in its cell; it reports progress, the
// live picture and the decoding; it stops; its errors name the cause and the camera's silence
// in English and wholly in Chinese.
#include "camera/CameraRun.h"
#include "camera/ImageFolderSource.h"
#include "tests/CameraSimulation.h"
#include "tests/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

TCameraRunOptions FullGridOptions(const TSceneOptions& scene, int maxPoints)
{
    TCameraRunOptions o;
    o.Pattern.Groups = {1};
    o.Pattern.MaxPoints = maxPoints;
    o.GridWidth = scene.GridWidth;
    o.GridHeight = scene.GridHeight;
    return o;
}

// LEDs that span the grid fit it upright and upside down: one click on an LED settles it.
void ExpectEveryLedInItsCell(const TCameraOutcome& run, const std::vector<TSceneLed>& leds)
{
    ASSERT_TRUE(run.Result.Error.isEmpty()) << run.Result.Error.toStdString();
    ASSERT_FALSE(run.Result.OffsetKnown);
    ASSERT_EQ(1, run.Result.ClicksNeeded);
    TCameraOutcome outcome = run;
    const TSceneLed& clicked = leds[leds.size() / 3];
    TCameraContext context;
    context.Clicks.push_back({clicked.Camera, clicked.Column, clicked.Row});
    outcome.Place(context);
    ASSERT_TRUE(outcome.Result.OffsetKnown) << outcome.Result.ClickError.toStdString();
    ASSERT_EQ(1u, outcome.Result.Groups.size());
    const TCameraGroupResult& g = outcome.Result.Groups[0];
    EXPECT_EQ(1, g.Group);
    ASSERT_EQ(leds.size(), g.Points.size());
    for (const TCameraPlacement& p : g.Points) {
        const TSceneLed& led = leds[size_t(p.Point - 1)];
        EXPECT_TRUE(p.Sure()) << p.Point;
        EXPECT_EQ(led.Column, p.Column) << p.Point;
        EXPECT_EQ(led.Row, p.Row) << p.Point;
    }
}

// The run live, then the same frames replayed from a folder: the same cells, and the progress,
// the live picture and the decoding reported on the way.
TEST(CameraRunTest, CapturedAndReplayedRunsPlaceEveryLedInItsCell)
{
    TSceneOptions so;
    so.Noise = 2;
    TCameraScene scene(so, SerpentineLeds(1, so.GridWidth, so.GridHeight));
    const TCameraRunOptions options = FullGridOptions(so, 100);
    const int total = int(TPatternPlan(options.Pattern).Frames().size());
    {
        TSimulatedCard card(scene.Leds(), 0);
        TSimulatedCamera camera(card, scene, TCameraBehaviour());
        QString error;
        ASSERT_TRUE(camera.Open(&error));
        TCameraRun run(camera, &card, options);
        std::vector<TCaptureProgress> progress;
        int frames = 0, decoding = 0;
        run.OnProgress = [&](const TCaptureProgress& p) { progress.push_back(p); };
        run.OnFrame = [&](const std::shared_ptr<const TGreyFrame>& f) {
            frames += f->Width == so.Width && f->Height == so.Height ? 1 : 0;
        };
        run.OnDecoding = [&] { ++decoding; };
        TCameraOutcome outcome;
        TCameraRunError failure;
        ASSERT_TRUE(run.Run(&outcome, &failure)) << failure.English.toStdString();
        ExpectEveryLedInItsCell(outcome, scene.Leds());
        EXPECT_FALSE(outcome.Picture.isNull());
        EXPECT_GE(outcome.Shown, total - 2);
        EXPECT_GT(outcome.LatencyUs, 0);
        EXPECT_GE(outcome.ElapsedUs, outcome.CaptureUs);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(total, progress.back().Done);
        EXPECT_GE(frames, total);
        EXPECT_EQ(1, decoding);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<QImage> recorded = scene.RenderPlan(TPatternPlan(options.Pattern));
    for (size_t i = 0; i < recorded.size(); ++i)
        ASSERT_TRUE(recorded[i].save(
            dir.filePath(QStringLiteral("frame%1.png").arg(i, 3, 10, QLatin1Char('0')))));
    TImageFolderSource folder(dir.path());
    QString error;
    ASSERT_TRUE(folder.Open(&error)) << error.toStdString();
    TCameraRunOptions replay = options;
    replay.Replay = true;
    TCameraRun run(folder, nullptr, replay);
    int progressed = 0;
    run.OnProgress = [&](const TCaptureProgress& p) { progressed = p.Done; };
    TCameraOutcome outcome;
    TCameraRunError failure;
    ASSERT_TRUE(run.Run(&outcome, &failure)) << failure.English.toStdString();
    ExpectEveryLedInItsCell(outcome, scene.Leds());
    EXPECT_EQ(total, progressed);
    EXPECT_EQ(total, outcome.Shown);
}

// The time left comes from the rate the patterns are taken at, not from the time the start (which
// measured the latency) took: every estimate is near the time the rest really took.
TEST(CameraRunTest, TimeLeftFollowsThePatterns)
{
    TSceneOptions so;
    so.Noise = 2;
    TCameraScene scene(so, SerpentineLeds(1, so.GridWidth, so.GridHeight));
    const TCameraRunOptions options = FullGridOptions(so, 2048);
    TSimulatedCard card(scene.Leds(), 0);
    TCameraBehaviour behaviour;
    behaviour.IntervalUs = 33333;
    behaviour.LatencyUs = 150000;
    TSimulatedCamera camera(card, scene, behaviour);
    QString error;
    ASSERT_TRUE(camera.Open(&error));
    TCameraRun run(camera, &card, options);
    std::vector<std::pair<TCaptureProgress, qint64>> progress; // with the time it came
    run.OnProgress = [&](const TCaptureProgress& p) { progress.emplace_back(p, CameraClockUs()); };
    TCameraOutcome outcome;
    TCameraRunError failure;
    ASSERT_TRUE(run.Run(&outcome, &failure)) << failure.English.toStdString();
    const qint64 end = progress.back().second;
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(2, progress.front().first.Done);
    // Every estimate while a second or more is left (the last ones are too short to judge).
    int judged = 0;
    for (const auto& [p, at] : progress) {
        const double actual = double(end - at), estimate = double(p.LeftUs);
        if (actual < 1e6)
            continue;
        ++judged;
        EXPECT_LT(estimate, 1.6 * actual) << p.Done << " of " << p.Total << ", " << actual / 1e6;
        EXPECT_GT(estimate, 0.5 * actual) << p.Done << " of " << p.Total << ", " << actual / 1e6;
    }
    EXPECT_GE(judged, 3);
}

// A source that never delivers.
class TSilentSource : public TFrameSource {
public:
    bool Open(QString*) override { return true; }
    void Close() override {}
    QString Description() const override { return QStringLiteral("silent"); }
    bool NextFrame(TCameraFrame*, int timeoutMs, QString* error) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 20)));
        *error = QStringLiteral("%1 毫秒内没有新的相机画面").arg(timeoutMs);
        return false;
    }
};

TEST(CameraRunTest, StopsAndSilenceEndTheRunWithTheirOwnTexts)
{
    TSceneOptions so;
    TCameraScene scene(so, SerpentineLeds(1, so.GridWidth, so.GridHeight));
    TCameraRunOptions options = FullGridOptions(so, 100);
    {
        SCOPED_TRACE("stopped half way");
        TSimulatedCard card(scene.Leds(), 0);
        TSimulatedCamera camera(card, scene, TCameraBehaviour());
        QString error;
        ASSERT_TRUE(camera.Open(&error));
        TCameraRun run(camera, &card, options);
        std::thread stopper([&run] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            run.Stop();
        });
        TCameraOutcome outcome;
        TCameraRunError failure;
        EXPECT_FALSE(run.Run(&outcome, &failure));
        stopper.join();
        EXPECT_TRUE(failure.Stopped);
        EXPECT_EQ("已停止, 设计未改变.", failure.Chinese.toStdString());
    }
    {
        SCOPED_TRACE("a camera silent from the start");
        TSimulatedCard card(scene.Leds(), 0);
        TSilentSource silent;
        options.Capture.FrameTimeoutMs = 400;
        TCameraRun run(silent, &card, options);
        TCameraOutcome outcome;
        TCameraRunError failure;
        EXPECT_FALSE(run.Run(&outcome, &failure));
        EXPECT_FALSE(failure.Stopped);
        EXPECT_EQ("相机 0.4 秒内没有送来画面.", failure.Chinese.toStdString());
        EXPECT_EQ("the camera delivered no frames for 0.4 s", failure.English.toStdString());
    }
    {
        SCOPED_TRACE("no card for a live run");
        TSilentSource silent;
        TCameraRun run(silent, nullptr, options);
        TCameraOutcome outcome;
        TCameraRunError failure;
        EXPECT_FALSE(run.Run(&outcome, &failure));
        EXPECT_EQ("与控制卡的连接未打开.", failure.Chinese.toStdString());
    }
}

TEST(CameraRunTest, ErrorsNameTheCauseInEachLanguage)
{
    struct TCase {
        const char* Error;
        int TimeoutMs;
        const char* English;
        const char* Chinese;
    };
    const TCase cases[] = {
        // The reader's poll interval is no part of the message; the silence is.
        {"the camera delivers no frames: 100 毫秒内没有新的相机画面", 3000,
         "the camera delivered no frames for 3 s", "相机 3 秒内没有送来画面."},
        // The source's own cause, in Chinese, is kept.
        {"the camera stopped delivering frames: 相机视频流已断开: 127.0.0.1:8080", 3000,
         "the camera delivered no frame for 3 s during the run (相机视频流已断开: 127.0.0.1:8080)",
         "相机在连线中 3 秒没有再送来画面 (相机视频流已断开: 127.0.0.1:8080)."},
        {"the camera stopped delivering frames: no frame in time", 2500,
         "the camera delivered no frame for 2.5 s during the run",
         "相机在连线中 2.5 秒没有再送来画面."},
        {"the card did not answer (result -3)", 3000, "the card did not answer (result -3)",
         "控制卡没有应答 (结果 -3)."},
        {"expected 24 frames, got 20", 3000, "expected 24 frames, got 20",
         "录下的画面数不对: 需要 24 张, 得到 20 张."},
        {"文件夹里的图片已全部读完 (20 张)", 3000, "文件夹里的图片已全部读完 (20 张)",
         "文件夹里的图片已全部读完 (20 张)"},
        {"the camera shows no change of the screen", 3000,
         "the camera shows no change of the screen; is it aimed at the screen?",
         "相机画面中看不到屏的变化, 请检查相机是否对准了屏."},
        // A cause the window does not know is still said in Chinese alone.
        {"something new", 3000, "something new", "相机连线失败."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Error);
        const TCameraRunError e = CameraRunError(QString::fromUtf8(c.Error), c.TimeoutMs);
        EXPECT_EQ(c.English, e.English.toStdString());
        EXPECT_EQ(c.Chinese, e.Chinese.toStdString());
        EXPECT_FALSE(e.Stopped);
    }
    EXPECT_TRUE(CameraRunError(QStringLiteral("stopped"), 3000).Stopped);
}

} // namespace
