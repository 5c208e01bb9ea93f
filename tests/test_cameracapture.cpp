// Capture in step with the card, against a card and a camera simulated on this machine: the
// camera delivers each frame a latency after its exposure, drops or repeats frames, or catches
// a change half way with its rolling shutter; every frame the capture takes must show one
// pattern wholly. Also the card through the link worker.
#include "camera/CameraCapture.h"
#include "tests/CameraSimulation.h"
#include "tests/TestSupport.h"

#include <QThread>
#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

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
        int CallsUs = 1500; // the card's time for a frame's calls (half its LEDs change half way)
    };
    TCase cases[] = {{"steady", {}},
                     {"dropped and stale frames", {}},
                     {"rolling shutter", {}},
                     {"long latency", {}},
                     {"gaps longer than a read waits", {}},
                     {"a card slow to light all", {}, 90000},
                     {"a stalled delivery while the latency is measured", {}, 90000}};
    cases[1].Camera.DropEvery = 9;
    cases[1].Camera.StaleEvery = 7;
    cases[2].Camera.RollingShutter = true;
    cases[3].Camera.LatencyUs = 180000;
    cases[3].Camera.IntervalUs = 16000;
    cases[4].Camera.DropEvery = 40;
    cases[4].Camera.DropRun = 14;
    cases[6].Camera.StallUs = 60000;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSceneOptions o;
        o.Noise = 2;
        TCameraScene scene(o, SerpentineLeds(1, o.GridWidth, o.GridHeight));
        const TPatternPlan plan = SmallPlan();
        TSimulatedCard card(scene.Leds(), 0);
        card.CallsUs = c.CallsUs;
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

// A pattern of many points keeps the card busy for longer than the frames the capture keeps at
// a time: the frames that came in meanwhile, the last pattern's among them, must still be read.
TEST(CameraCaptureTest, PatternsLongerThanTheFramesKept)
{
    TSceneOptions o;
    o.Noise = 2;
    o.GridWidth = 4;
    o.GridHeight = 2;
    TCameraScene scene(o, SerpentineLeds(1, o.GridWidth, o.GridHeight));
    TPatternOptions po;
    po.Groups = {1};
    po.MaxPoints = 8;
    const TPatternPlan plan(po);
    TSimulatedCard card(scene.Leds(), 0);
    card.CallsUs = 400000; // about 200 camera frames per pattern
    TCameraBehaviour behaviour;
    behaviour.IntervalUs = 2000;
    behaviour.ExposureUs = 1500;
    TSimulatedCamera camera(card, scene, behaviour);
    QString error;
    ASSERT_TRUE(camera.Open(&error));
    TCameraCapture capture(card, camera, plan);
    TCaptureRun run;
    ASSERT_TRUE(capture.Run(&run, &error)) << error.toStdString();
    EXPECT_EQ(0, run.Retakes);
    const TCameraDecoder decoder(plan.Code(), uint32_t(plan.MessageCount()));
    const TDecodeResult r = decoder.Decode(run.Frames);
    ASSERT_EQ(scene.Leds().size(), r.Spots.size());
    for (const TDecodedSpot& s : r.Spots) {
        const TSceneLed& led = scene.Leds()[plan.PointOf(s.Message).Point - 1];
        EXPECT_LT(std::hypot(s.X - led.Camera.x(), s.Y - led.Camera.y()), 1.5);
        EXPECT_EQ(0, s.Erasures) << s.Message;
    }
}

// The code spans the points that light: a chain far shorter than the points tried is coded in
// fewer bits (fewer patterns, fewer codes for misreads to form), a chain that fills more than half
// of them is not narrowed, and every LED is found either way.
TEST(CameraCaptureTest, TheCodeSpansThePointsThatLight)
{
    struct TCase {
        const char* Name;
        int MaxPoints;
        int Coded; // points a chain the patterns code
    };
    const TCase cases[] = {{"a short chain", 2048, 128},
                           {"a chain over half the points tried", 150, 150},
                           {"too few points tried to narrow", 24, 24}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSceneOptions o;
        o.Noise = 2;
        o.GridHeight = c.MaxPoints < 96 ? 2 : 8; // 24 LEDs, else 96
        TCameraScene scene(o, SerpentineLeds(1, o.GridWidth, o.GridHeight));
        TPatternOptions po;
        po.Groups = {1};
        po.MaxPoints = c.MaxPoints;
        const TPatternPlan plan(po);
        TSimulatedCard card(scene.Leds(), 0);
        TSimulatedCamera camera(card, scene, TCameraBehaviour());
        QString error;
        ASSERT_TRUE(camera.Open(&error));
        TCameraCapture capture(card, camera, plan);
        TCaptureRun run;
        ASSERT_TRUE(capture.Run(&run, &error)) << error.toStdString();
        const TPatternPlan& used = run.Plan ? *run.Plan : plan;
        EXPECT_EQ(c.Coded, used.Options().MaxPoints);
        EXPECT_EQ(used.Frames().size(), run.Frames.size());
        EXPECT_EQ(c.Coded == c.MaxPoints, run.Plan == nullptr);
        const TCameraDecoder decoder(used.Code(), uint32_t(used.MessageCount()),
                                     uint32_t(used.Options().MaxPoints));
        const TDecodeResult r = decoder.Decode(run.Frames);
        ASSERT_EQ(scene.Leds().size(), r.Spots.size());
        for (const TDecodedSpot& s : r.Spots) {
            const TSceneLed& led = scene.Leds()[used.PointOf(s.Message).Point - 1];
            EXPECT_LT(std::hypot(s.X - led.Camera.x(), s.Y - led.Camera.y()), 1.5);
            EXPECT_GE(s.Confidence, 0.4) << s.Message;
        }
    }
}

// A phone camera's automatic exposure follows the picture from the first frame: the dark
// screen brightens it, every lit pattern darkens it again, in a bright, unevenly lit room. The
// latency and the frames are still taken from the card's patterns.
TEST(CameraCaptureTest, ACameraThatAdjustsItsExposure)
{
    struct TCase {
        const char* Name;
        double TargetMean; // 0: the first frame's
        bool Settling;
        double Noise = 2;
        int Grain = 1;
        double Level = 200;
        double Tail = 1;
    };
    const TCase cases[] = {{"steady at the start", 0, false},
                           {"still settling at the start", 70, true},
                           {"grainy noise over the bright room", 0, false, 6, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSceneOptions o;
        o.Noise = c.Noise;
        o.Grain = c.Grain;
        o.Level = c.Level;
        o.Tail = c.Tail;
        o.Ambient = 110;
        o.Gradient = 90;
        o.AutoExposure = 0.1;
        o.TargetMean = c.TargetMean;
        TCameraScene scene(o, SerpentineLeds(1, o.GridWidth, o.GridHeight));
        const TPatternPlan plan = SmallPlan();
        TSimulatedCard card(scene.Leds(), 0);
        const TCameraBehaviour behaviour;
        TSimulatedCamera camera(card, scene, behaviour);
        QString error;
        ASSERT_TRUE(camera.Open(&error));
        TCameraCapture capture(card, camera, plan);
        bool settlingShown = false;
        capture.OnProgress = [&](const TCaptureProgress& p) { settlingShown |= p.Settling; };
        TCaptureRun run;
        ASSERT_TRUE(capture.Run(&run, &error)) << error.toStdString();
        EXPECT_EQ(c.Settling, run.Settling);
        EXPECT_EQ(c.Settling, settlingShown);
        const qint64 expected = behaviour.LatencyUs + behaviour.ExposureUs;
        EXPECT_NEAR(double(expected), double(run.LatencyUs), 1.5 * double(behaviour.IntervalUs));
        const TCameraDecoder decoder(plan.Code(), uint32_t(plan.MessageCount()),
                                     uint32_t(plan.Options().MaxPoints));
        const TDecodeResult r = decoder.Decode(run.Frames);
        ASSERT_EQ(scene.Leds().size(), r.Spots.size());
        for (const TDecodedSpot& s : r.Spots) {
            const TSceneLed& led = scene.Leds()[plan.PointOf(s.Message).Point - 1];
            EXPECT_LT(std::hypot(s.X - led.Camera.x(), s.Y - led.Camera.y()), 1.5);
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

// A source that can hold its automatic adjustments holds them from the start and gives them
// back however the run ends; one that cannot runs as well.
TEST(CameraCaptureTest, TheSourceHoldsItsAdjustmentsThroughTheRun)
{
    struct TCase {
        const char* Name;
        bool CanHold;
        bool Stop;
    };
    const TCase cases[] = {{"to the end", true, false},
                           {"stopped", true, true},
                           {"a source that cannot hold", false, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSceneOptions o;
        TCameraScene scene(o, SerpentineLeds(1, o.GridWidth, o.GridHeight));
        const TPatternPlan plan = SmallPlan();
        TSimulatedCard card(scene.Leds(), 0);
        TSimulatedCamera camera(card, scene, TCameraBehaviour());
        camera.CanHold = c.CanHold;
        QString error;
        ASSERT_TRUE(camera.Open(&error));
        TCameraCapture capture(card, camera, plan);
        capture.OnProgress = [&](const TCaptureProgress& p) {
            EXPECT_EQ(c.CanHold ? 1 : 0, camera.Holds.load());
            EXPECT_EQ(0, camera.Releases.load());
            if (c.Stop && p.Done >= 6)
                capture.Stop();
        };
        TCaptureRun run;
        EXPECT_EQ(!c.Stop, capture.Run(&run, &error)) << error.toStdString();
        EXPECT_EQ(c.CanHold, run.Held);
        EXPECT_EQ(c.CanHold ? 1 : 0, camera.Holds.load());
        EXPECT_EQ(c.CanHold ? 1 : 0, camera.Releases.load());
    }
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
