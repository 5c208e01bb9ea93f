// Live point indication: from the timer tick that finds a settled point number to the PIXEL line
// of the virtual controller, over UDP on the loopback, with the real controller library.
#include "link/CommSettings.h"
#include "link/DV_Dll.h"
#include "link/PointIndication.h"

#include "bench/VirtualController.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

// Measures how long a settled point number takes to appear as a pixel on the virtual controller.
// Each iteration announces a new number, lets it settle through ticks that must show nothing, then
// times the deciding tick, the two library calls and the wait for the controller's line. The link
// is opened once before the loop and closed after it.
void BM_IndicationToPixel(benchmark::State& state)
{
    TController controller;
    TDV_Dll dll;
    if (!BindDrovanLink(dll, QStringLiteral(TESSALINE_BIN_DIR)))
        Fail("cannot bind the controller library in " TESSALINE_BIN_DIR);
    if (dll.DV_NetInitial(kLinkNumber, "WIRINGLINK", "127.0.0.1", 500, 2, controller.Port, 0) != 0)
        Fail("the link to the virtual controller did not open");
    controller.AwaitLine("INIT NET " + std::to_string(kLinkNumber), 2000);

    const int32_t group = 3;
    const int32_t p08p16 = 0;
    TPointIndication indication;
    int32_t n = 0;
    for (auto _ : state) {
        // Runs from 1 to 2048 and then starts again at 1, so the number changes in every
        // iteration.
        n = n % 2048 + 1;
        const QString boxText = QString::number(n);
        indication.PointChanged();
        for (int i = 0; i < kSettleTicks; ++i) {
            if (indication.Tick(boxText))
                Fail("a number was shown before it settled");
        }
        // The expected text is built before the clock starts; the pixel is worked out again inside
        // the timed part, where it belongs to the display's work.
        const TControllerPixel pixel = PointPixel(n, group, p08p16);
        const std::string expected = "PIXEL " + std::to_string(kLinkNumber) + " " +
                                     std::to_string(pixel.X) + " " + std::to_string(pixel.Y) +
                                     " ffffff";

        const auto start = std::chrono::steady_clock::now();
        // What the display timer does on a settled number.
        if (!indication.Tick(boxText))
            Fail("the settled number was not shown");
        const TControllerPixel shown = PointPixel(n, group, p08p16);
        // The clear must come first, or it would wipe the new pixel. If it fails, no pixel is
        // sent.
        if (dll.DV_ClrScr(kLinkNumber, 0) != 0 ||
            dll.DV_SetPixel(kLinkNumber, shown.X, shown.Y, kIndicationColour) != 0)
            Fail("the controller did not acknowledge");
        controller.AwaitLine(expected, 2000);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    dll.DV_Close(kLinkNumber);
    state.SetLabel("UDP loopback, virtual controller");
}

} // namespace

BENCHMARK(BM_IndicationToPixel)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
