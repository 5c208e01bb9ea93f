// Capture in step with the card, against a card and a camera simulated on this machine: the
// camera delivers each frame a latency after its exposure, drops or repeats frames, or catches
// a change half way with its rolling shutter; every frame the capture takes must show one
// pattern wholly. Also the card through the link worker.
#include "camera/CameraCapture.h"
#include "tests/CameraScene.h"
#include "tests/TestSupport.h"

#include <QThread>
#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

// The screen behind the card: every LED's level as the card's calls leave it, with the time of
// each change, so that the camera can see the screen as it stood at any moment.
class TSimulatedCard : public TCaptureCard {
public:
    TSimulatedCard(const std::vector<TSceneLed>& leds, int p08p16) : FRows(p08p16 ? 16 : 8)
    {
        for (size_t i = 0; i < leds.size(); ++i)
            FIndex[leds[i].Group * 4096 + leds[i].Point] = i;
        FLevels.assign(leds.size(), 0.0);
        FHistory.push_back({0, FLevels});
    }

    bool Show(const std::vector<TLinkCall>& calls, QString* error) override
    {
        if (FStopped) {
            *error = QStringLiteral("stopped");
            return false;
        }
        // The calls take a while: the first half changes the screen, then the rest.
        const size_t half = calls.size() / 2;
        for (size_t k = 0; k < calls.size(); ++k) {
            Apply(calls[k]);
            if (k + 1 == half || k + 1 == calls.size()) {
                std::this_thread::sleep_for(std::chrono::microseconds(CallsUs / 2));
                std::lock_guard<std::mutex> lock(FMutex);
                FHistory.push_back({CameraClockUs(), FLevels});
            }
        }
        ++Shows;
        return true;
    }
    void Stop() override { FStopped = true; }

    // The screen at time t.
    std::vector<double> At(qint64 t)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        for (auto it = FHistory.rbegin(); it != FHistory.rend(); ++it)
            if (it->first <= t)
                return it->second;
        return FHistory.front().second;
    }

    int CallsUs = 1500;
    std::atomic<int> Shows{0};

private:
    void Apply(const TLinkCall& call)
    {
        if (call.Kind == TLinkCall::ClrScr) {
            std::fill(FLevels.begin(), FLevels.end(), 0.0);
            return;
        }
        const int group = call.Args[1] / FRows,
                  point = call.Args[0] * FRows + call.Args[1] % FRows + 1;
        const auto it = FIndex.find(group * 4096 + point);
        if (it != FIndex.end())
            FLevels[it->second] = double(call.Args[2] & 0xFF) / 255.0;
    }

    int FRows;
    std::unordered_map<int, size_t> FIndex;
    std::vector<double> FLevels;
    std::mutex FMutex;
    std::deque<std::pair<qint64, std::vector<double>>> FHistory;
    std::atomic<bool> FStopped{false};
};

struct TCameraBehaviour {
    qint64 IntervalUs = 10000;
    qint64 ExposureUs = 6000;
    qint64 LatencyUs = 35000;
    int DropEvery = 0;           // every n-th frame never arrives
    int StaleEvery = 0;          // every n-th frame shows an older picture
    bool RollingShutter = false; // the top half exposed an exposure earlier than the bottom
};

class TSimulatedCamera : public TFrameSource {
public:
    TSimulatedCamera(TSimulatedCard& card, TCameraScene& scene, const TCameraBehaviour& b)
        : FCard(card), FScene(scene), FBehaviour(b)
    {
    }
    bool Open(QString*) override
    {
        FStart = CameraClockUs();
        return true;
    }
    void Close() override {}
    QString Description() const override { return QStringLiteral("simulated"); }

    bool NextFrame(TCameraFrame* frame, int timeoutMs, QString*) override
    {
        for (;;) {
            ++FIndex;
            const qint64 end = FStart + FIndex * FBehaviour.IntervalUs;
            const qint64 arrival = end + FBehaviour.LatencyUs;
            const qint64 now = CameraClockUs();
            if (arrival > now + qint64(timeoutMs) * 1000) {
                --FIndex;
                std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
                return false;
            }
            if (arrival > now)
                std::this_thread::sleep_for(std::chrono::microseconds(arrival - now));
            if (FBehaviour.DropEvery && FIndex % FBehaviour.DropEvery == 0)
                continue;
            QImage image;
            {
                // What the screen showed through the exposure: the mean of its start and end.
                // A stale frame shows the screen of three frames before.
                const qint64 stale = FBehaviour.StaleEvery && FIndex % FBehaviour.StaleEvery == 0
                                         ? 3 * FBehaviour.IntervalUs
                                         : 0;
                const qint64 start = end - stale - FBehaviour.ExposureUs;
                std::vector<double> a = FCard.At(start), b = FCard.At(end - stale);
                if (FBehaviour.RollingShutter) {
                    const std::vector<double> early = FCard.At(start - FBehaviour.ExposureUs);
                    for (size_t i = 0; i < a.size(); ++i)
                        if (FScene.Leds()[i].Camera.y() < 60)
                            a[i] = b[i] = early[i];
                }
                for (size_t i = 0; i < a.size(); ++i)
                    a[i] = 0.5 * (a[i] + b[i]);
                image = FScene.Render(a);
            }
            frame->Image = image;
            frame->ReceivedUs = CameraClockUs();
            frame->Index = FIndex;
            return true;
        }
    }

private:
    TSimulatedCard& FCard;
    TCameraScene& FScene;
    TCameraBehaviour FBehaviour;
    qint64 FStart = 0;
    qint64 FIndex = 0;
};

TPatternPlan SmallPlan()
{
    TPatternOptions o;
    o.Groups = {1};
    o.MaxPoints = 100;
    return TPatternPlan(o);
}

TEST(CameraCaptureTest, EveryFrameShowsItsPattern)
{
    struct TCase {
        const char* Name;
        TCameraBehaviour Camera;
    };
    TCase cases[] = {{"steady", {}},
                     {"dropped and stale frames", {}},
                     {"rolling shutter", {}},
                     {"long latency", {}}};
    cases[1].Camera.DropEvery = 9;
    cases[1].Camera.StaleEvery = 7;
    cases[2].Camera.RollingShutter = true;
    cases[3].Camera.LatencyUs = 180000;
    cases[3].Camera.IntervalUs = 16000;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSceneOptions o;
        o.Noise = 2;
        TCameraScene scene(o, SerpentineLeds(1, o.GridWidth, o.GridHeight));
        const TPatternPlan plan = SmallPlan();
        TSimulatedCard card(scene.Leds(), 0);
        TSimulatedCamera camera(card, scene, c.Camera);
        QString error;
        ASSERT_TRUE(camera.Open(&error));
        TCameraCapture capture(card, camera, plan);
        std::vector<TCaptureProgress> progress;
        capture.OnProgress = [&](const TCaptureProgress& p) { progress.push_back(p); };
        TCaptureRun run;
        ASSERT_TRUE(capture.Run(&run, &error)) << error.toStdString();
        ASSERT_EQ(plan.Frames().size(), run.Frames.size());
        EXPECT_FALSE(run.Picture.isNull());
        // The latency as measured: the camera's, plus its exposure, within a frame.
        const qint64 expected = c.Camera.LatencyUs + c.Camera.ExposureUs;
        EXPECT_NEAR(double(expected), double(run.LatencyUs), 1.5 * double(c.Camera.IntervalUs));
        EXPECT_NEAR(double(c.Camera.IntervalUs), double(run.FrameIntervalUs),
                    0.1 * double(c.Camera.IntervalUs));
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(int(plan.Frames().size()), progress.back().Done);
        EXPECT_GE(run.Shown, int(plan.Frames().size()) - 2);

        // Every frame taken shows its pattern in full: the decoding finds every LED.
        const TCameraDecoder decoder(plan.Code(), uint32_t(plan.MessageCount()));
        const TDecodeResult r = decoder.Decode(run.Frames);
        ASSERT_EQ(scene.Leds().size(), r.Spots.size());
        for (const TDecodedSpot& s : r.Spots) {
            const TSceneLed& led = scene.Leds()[plan.PointOf(s.Message).Point - 1];
            EXPECT_LT(std::hypot(s.X - led.Camera.x(), s.Y - led.Camera.y()), 1.5);
            EXPECT_EQ(0, s.Erasures) << s.Message;
            EXPECT_EQ(0, s.Corrected) << s.Message;
        }
    }
}

TEST(CameraCaptureTest, StopEndsTheRun)
{
    TSceneOptions o;
    TCameraScene scene(o, SerpentineLeds(1, o.GridWidth, o.GridHeight));
    const TPatternPlan plan = SmallPlan();
    TSimulatedCard card(scene.Leds(), 0);
    TSimulatedCamera camera(card, scene, TCameraBehaviour());
    QString error;
    ASSERT_TRUE(camera.Open(&error));
    TCameraCapture capture(card, camera, plan);
    capture.OnProgress = [&](const TCaptureProgress& p) {
        if (p.Done >= 6)
            capture.Stop();
    };
    TCaptureRun run;
    EXPECT_FALSE(capture.Run(&run, &error));
    EXPECT_EQ(QStringLiteral("stopped"), error);
    EXPECT_LT(card.Shows.load(), int(plan.Frames().size()));
}

TEST(CameraCaptureTest, ACameraThatSeesNoChangeEndsTheRun)
{
    TSceneOptions o;
    TCameraScene scene(o, SerpentineLeds(1, o.GridWidth, o.GridHeight));
    const TPatternPlan plan = SmallPlan();
    TSimulatedCard card(scene.Leds(), 0);
    TSimulatedCard elsewhere(scene.Leds(), 0); // the camera watches another screen
    TSimulatedCamera camera(elsewhere, scene, TCameraBehaviour());
    QString error;
    ASSERT_TRUE(camera.Open(&error));
    TCaptureOptions options;
    options.MaxLatencyMs = 400;
    TCameraCapture capture(card, camera, plan, options);
    TCaptureRun run;
    EXPECT_FALSE(capture.Run(&run, &error));
    EXPECT_EQ(QStringLiteral("the camera shows no change of the screen"), error);
}

TEST(CameraCaptureTest, TheLinkWorkerMakesTheCalls)
{
    gDllCalls.clear();
    gDllInitResult = 0;
    TLinkWorker worker(RecordingDll(), 143);
    TLinkRequest open;
    open.Kind = QStringLiteral("open");
    open.NeedsOpenLink = false;
    open.Calls = {TLinkCall::MakeNetInitial("WIRINGLINK", "127.0.0.1", 100, 2, 9000)};
    TLinkWorkerCard card(worker);
    QString error;
    // Before the link is open the card cannot show anything.
    EXPECT_FALSE(card.Show({TLinkCall::MakeClrScr()}, &error));
    EXPECT_FALSE(error.isEmpty());
    worker.Post(open);
    ASSERT_TRUE(worker.WaitIdle(5000));
    const TPatternPlan plan = SmallPlan();
    const TPatternFrame& frame = plan.Frames()[size_t(plan.FrameIndex(TPatternFrame::Bit, 0))];
    ASSERT_TRUE(card.Show(frame.Calls, &error)) << error.toStdString();
    // All calls made by the time Show returns, in order: clear, then the lit points.
    ASSERT_EQ(1 + frame.Calls.size(), gDllCalls.size());
    EXPECT_EQ("ClrScr 143 0", gDllCalls[1]);
    // Point 2 (message 1) has bit 0 set: group 2, P08, pixel (0, 9).
    EXPECT_EQ("SetPixel 143 0 9 ffffff", gDllCalls[2]);
    card.Stop();
    EXPECT_FALSE(card.Show({TLinkCall::MakeClrScr()}, &error));
}

} // namespace
