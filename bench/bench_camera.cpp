// Camera wiring: decoding the frames of a 2048-point run at 1280 x 720, and fitting its result
// to the grid.
#include "camera/CameraDecoder.h"
#include "camera/CameraResult.h"
#include "tests/CameraScene.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kWidth = 64, kHeight = 32;

// One output of 2048 LEDs on a 64 x 32 grid, seen a little from the left and below, with blur,
// halo, an ambient gradient and noise; one LED in 40 hidden.
struct TRunFrames {
    std::unique_ptr<TPatternPlan> Plan;
    std::unique_ptr<TCameraScene> Scene;
    std::vector<TGreyFrame> Frames;

    TRunFrames()
    {
        TPatternOptions po;
        po.Groups = {0};
        po.MaxPoints = 2048;
        Plan = std::make_unique<TPatternPlan>(po);
        TSceneOptions o;
        o.Width = 1280;
        o.Height = 720;
        o.GridWidth = kWidth;
        o.GridHeight = kHeight;
        o.Corners[0] = {70, 60};
        o.Corners[1] = {1210, 110};
        o.Corners[2] = {1230, 650};
        o.Corners[3] = {50, 690};
        o.Blur = 1.3;
        o.Halo = 0.08;
        o.Noise = 3;
        o.Gradient = 40;
        std::vector<TSceneLed> leds = SerpentineLeds(0, kWidth, kHeight);
        for (size_t i = 0; i < leds.size(); ++i)
            if (i % 40 == 17)
                leds[i].Brightness = 0;
            else if (i % 11 == 4)
                leds[i].Brightness = 0.4;
        Scene = std::make_unique<TCameraScene>(o, leds);
        for (const QImage& image : Scene->RenderPlan(*Plan))
            Frames.push_back(TGreyFrame::From(image));
    }
};

TRunFrames& Run()
{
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
    int wrong = 0;
    for (const TDecodedSpot& s : result.Spots) {
        const TSceneLed& led = run.Scene->Leds()[size_t(run.Plan->PointOf(s.Message).Point - 1)];
        if (led.Brightness <= 0 ||
            std::hypot(s.X - led.Camera.x(), s.Y - led.Camera.y()) > 0.3 * result.Spacing)
            ++wrong;
    }
    state.counters["frames"] = double(run.Frames.size());
    state.counters["found_pct"] = 100.0 * double(result.Spots.size() - size_t(wrong)) / visible;
    state.counters["misread"] = wrong;
    state.SetLabel(std::to_string(run.Frames.size()) + " frames of 1280 x 720");
}
BENCHMARK(BM_CameraDecode2048)->Unit(benchmark::kMillisecond);

void BM_CameraResult2048(benchmark::State& state)
{
    TRunFrames& run = Run();
    const TCameraDecoder decoder(run.Plan->Code(), uint32_t(run.Plan->MessageCount()));
    const TDecodeResult decoded = decoder.Decode(run.Frames);
    TCameraResult result;
    for (auto _ : state) {
        result = BuildCameraResult(*run.Plan, decoded, kWidth, kHeight);
        benchmark::DoNotOptimize(result.Groups.data());
    }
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

} // namespace

BENCHMARK_MAIN();
