// Camera wiring: decoding the frames of a 2048-point run at 1280 x 720, fitting its result to
// the grid, and a whole run: the card calls on the virtual controller over UDP, a camera at
// 30 frames per second with 100 ms latency watching the screen, the decoding and the result.
#include "camera/CameraDecoder.h"
#include "camera/CameraResult.h"
#include "camera/CameraRun.h"
#include "link/DV_Dll.h"
#include "link/LinkWorker.h"
#include "tests/CameraSimulation.h"
#include "bench/VirtualController.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

// Times the path from camera pictures of an LED output to its wiring, and checks the answers
// against a simulated scene whose LEDs are known. Two benchmarks share one set of rendered frames:
// one times the decoding of frames into spots, the other the fit of those spots to the grid. The
// third times a whole run, in which a capture drives the virtual controller and a simulated
// camera, before decoding and fitting. Scene, plan and fit must agree on the grid size and on the
// numbering of the points, or the comparisons mean nothing.
constexpr int kWidth = 64, kHeight = 32;

// One output of 2048 LEDs on a 64 x 32 grid, seen a little from the left and below, with blur,
// halo, an ambient gradient and noise; one LED in 40 hidden, one in 11 dim.
TSceneOptions ViewOptions()
{
    TSceneOptions o;
    o.Width = 1280;
    o.Height = 720;
    o.GridWidth = kWidth;
    o.GridHeight = kHeight;
    // Clockwise from the top left, with y pointing down. The left edge is 630 pixels tall (60 to
    // 690) and the right one 540 (110 to 650), which gives the perspective of a view from the
    // left.
    o.Corners[0] = {70, 60};
    o.Corners[1] = {1210, 110};
    o.Corners[2] = {1230, 650};
    o.Corners[3] = {50, 690};
    o.Blur = 1.3;
    o.Halo = 0.08;
    o.Noise = 3;
    o.Gradient = 40;
    return o;
}

std::vector<TSceneLed> Output()
{
    std::vector<TSceneLed> leds = SerpentineLeds(0, kWidth, kHeight);
    // The hidden test comes first, so an LED that meets both conditions stays hidden: 257 % 40 is
    // 17 and 257 % 11 is 4, and it gets 0, not 0.4. The first test hides 51 of the 2048 LEDs.
    for (size_t i = 0; i < leds.size(); ++i)
        if (i % 40 == 17)
            leds[i].Brightness = 0;
        else if (i % 11 == 4)
            leds[i].Brightness = 0.4;
    return leds;
}

TPatternPlan OutputPlan()
{
    TPatternOptions po;
    po.Groups = {0};
    // 2048 is 64 x 32, one point for each LED of Output(). The checks below use a point's number
    // less 1 as an index into that list, so a plan with more points than LEDs could index past its
    // end.
    po.MaxPoints = 2048;
    return TPatternPlan(po);
}

struct TRunFrames {
    std::unique_ptr<TPatternPlan> Plan;
    std::unique_ptr<TCameraScene> Scene;
    std::vector<TGreyFrame> Frames;

    TRunFrames()
    {
        // The plan must exist before the scene can render it. The conversion to grey happens here
        // too, so the decoding benchmark does not measure it.
        Plan = std::make_unique<TPatternPlan>(OutputPlan());
        Scene = std::make_unique<TCameraScene>(ViewOptions(), Output());
        for (const QImage& image : Scene->RenderPlan(*Plan))
            Frames.push_back(TGreyFrame::From(image));
    }
};

TRunFrames& Run()
{
    // Built at the first call and kept until the program ends. The library may call a benchmark
    // function several times to settle its iteration count, and both users ask for the frames
    // before their loops, so the rendering is neither repeated nor timed.
    static TRunFrames run;
    return run;
}

void BM_CameraDecode2048(benchmark::State& state)
{
    TRunFrames& run = Run();
    const TCameraDecoder decoder(run.Plan->Code(), uint32_t(run.Plan->MessageCount()));
    TDecodeResult result;
    for (auto _ : state) {
        result = decoder.Decode(run.Frames);
        benchmark::DoNotOptimize(result.Spots.data());
    }
    int visible = 0;
    for (const TSceneLed& l : run.Scene->Leds())
        visible += l.Brightness > 0;
    // A spot is wrong if its message names a hidden LED, or if it lies further from the named LED
    // than 0.3 of the spacing: at a spacing of 20 pixels, more than 6 pixels away. Points count
    // from 1 and the LED list from 0, hence the - 1.
    int wrong = 0;
    for (const TDecodedSpot& s : result.Spots) {
        const TSceneLed& led = run.Scene->Leds()[size_t(run.Plan->PointOf(s.Message).Point - 1)];
        if (led.Brightness <= 0 ||
            std::hypot(s.X - led.Camera.x(), s.Y - led.Camera.y()) > 0.3 * result.Spacing)
            ++wrong;
    }
    state.counters["frames"] = double(run.Frames.size());
    // Wrong spots are taken off first, so a misread message cannot raise the share of visible LEDs
    // found.
    state.counters["found_pct"] = 100.0 * double(result.Spots.size() - size_t(wrong)) / visible;
    state.counters["misread"] = wrong;
    state.SetLabel(std::to_string(run.Frames.size()) + " frames of 1280 x 720");
}
BENCHMARK(BM_CameraDecode2048)->Unit(benchmark::kMillisecond);

void BM_CameraResult2048(benchmark::State& state)
{
    TRunFrames& run = Run();
    const TCameraDecoder decoder(run.Plan->Code(), uint32_t(run.Plan->MessageCount()));
    // Decoded once, before the loop, so that only the fit is timed.
    const TDecodeResult decoded = decoder.Decode(run.Frames);
    TCameraResult result;
    for (auto _ : state) {
        result = BuildCameraResult(*run.Plan, decoded, kWidth, kHeight);
        benchmark::DoNotOptimize(result.Groups.data());
    }
    // Counts only the placements the fit calls sure although column or row is wrong. A wrong
    // placement that is not sure is left out, because the result already marks it as doubtful.
    int wrongSure = 0;
    for (const TCameraPlacement& p : result.Groups[0].Points) {
        const TSceneLed& led = run.Scene->Leds()[size_t(p.Point - 1)];
        if (p.Sure() && (p.Column != led.Column || p.Row != led.Row))
            ++wrongSure;
    }
    state.counters["sure"] = result.Sure();
    state.counters["found"] = result.Found();
    state.counters["wrong_unflagged"] = wrongSure;
}
BENCHMARK(BM_CameraResult2048)->Unit(benchmark::kMillisecond);

// From the first card call to the result: the capture against the virtual controller (for the
// card's timing) and the simulated camera (30 frames per second, 100 ms latency, 20 ms
// exposure), then the decoding and the fit.
void BM_CameraRun2048(benchmark::State& state)
{
    TController controller;
    controller.Drain();
    TDV_Dll dll;
    if (!BindDrovanLink(dll, QStringLiteral(TESSALINE_BIN_DIR)))
        Fail("cannot bind the controller library in " TESSALINE_BIN_DIR);
    TLinkWorker worker(dll, 143);
    OpenLinkToCard(worker, controller.Port);
    const std::vector<TSceneLed> leds = Output();
    int visible = 0;
    for (const TSceneLed& l : leds)
        visible += l.Brightness > 0;
    TCameraOutcome run;
    double captureS = 0, decodeS = 0;
    TCameraRunOptions options;
    options.Pattern.Groups = {0};
    options.Pattern.MaxPoints = 2048;
    options.GridWidth = kWidth;
    options.GridHeight = kHeight;
    for (auto _ : state) {
        TCameraScene scene(ViewOptions(), leds);
        TLinkWorkerCard real(worker);
        TSimulatedCard card(scene.Leds(), 0, &real);
        TCameraBehaviour behaviour;
        behaviour.IntervalUs = 33333;
        behaviour.LatencyUs = 100000;
        behaviour.ExposureUs = 20000;
        TSimulatedCamera camera(card, scene, behaviour);
        QString error;
        camera.Open(&error);
        TCameraRun cameraRun(camera, &card, options);
        TCameraRunError failure;
        if (!cameraRun.Run(&run, &failure))
            Fail("the run failed: " + failure.English.toStdString());
        captureS = double(run.CaptureUs) / 1e6;
        decodeS = double(run.ElapsedUs - run.CaptureUs) / 1e6;
        state.SetIterationTime(double(run.ElapsedUs) / 1e6);
    }
    const TCameraResult& result = run.Result;
    int wrongSure = 0;
    for (const TCameraPlacement& p : result.Groups[0].Points) {
        const TSceneLed& led = leds[size_t(p.Point - 1)];
        if (p.Sure() && (p.Column != led.Column || p.Row != led.Row))
            ++wrongSure;
    }
    state.counters["capture_s"] = captureS;
    state.counters["decode_fit_s"] = decodeS;
    state.counters["shown"] = run.Shown;
    state.counters["retakes"] = run.Retakes;
    state.counters["latency_ms"] = double(run.LatencyUs) / 1000.0;
    state.counters["found_pct"] = 100.0 * result.Found() / visible;
    state.counters["sure"] = result.Sure();
    state.counters["wrong_unflagged"] = wrongSure;
    state.SetLabel("2048 LEDs, 30 fps, 100 ms latency, UDP loopback");
}
BENCHMARK(BM_CameraRun2048)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
