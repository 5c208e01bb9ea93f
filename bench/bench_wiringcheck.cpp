// Lighting a whole chain of 2048 points on the virtual controller over UDP on the loopback, with
// the real controller library: a clear and 2048 pixel calls, each answered by the card.
#include "link/CommSettings.h"
#include "link/DV_Dll.h"
#include "link/LinkWorker.h"
#include "link/PointIndication.h"
#include "link/WiringCheck.h"

#include "bench/VirtualController.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

void BM_LightWholeChain(benchmark::State& state)
{
    TController controller;
    TDV_Dll dll;
    if (!BindDrovanLink(dll, QStringLiteral(TESSALINE_BIN_DIR)))
        Fail("cannot bind the controller library in " TESSALINE_BIN_DIR);
    if (dll.DV_NetInitial(kLinkNumber, "WIRINGLINK", "127.0.0.1", 500, 2, controller.Port, 0) != 0)
        Fail("the link to the virtual controller did not open");
    controller.AwaitLine("INIT NET " + std::to_string(kLinkNumber), 2000);

    TChain chain;
    for (int n = 1; n <= 2048; ++n)
        chain.push_back(n);
    const int32_t p08p16 = int32_t(state.range(0));
    const int group = p08p16 ? 15 : 7;
    const TControllerPixel last = PointPixel(2048, group, p08p16);
    const std::string lastLine = "PIXEL " + std::to_string(kLinkNumber) + " " +
                                 std::to_string(last.X) + " " + std::to_string(last.Y) + " ";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const TCardCalls calls = ChainCalls(chain, group, p08p16, kGroupColours[size_t(group)]);
        if (RunCardCalls(dll, calls) != 0)
            Fail("the controller did not acknowledge a call");
        // Done when the card has shown the last pixel.
        while (controller.ReadLine(2000).rfind(lastLine, 0) != 0) {
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    dll.DV_Close(kLinkNumber);
    state.SetLabel(p08p16 ? "P16, group 16, UDP loopback" : "P08, group 8, UDP loopback");
}

// The same through the link worker, as the window sends it: one request of 2049 calls with
// progress after every call, from the posting to the PIXEL line of the last point.
void BM_LightWholeChainOnWorker(benchmark::State& state)
{
    TController controller;
    TDV_Dll dll;
    if (!BindDrovanLink(dll, QStringLiteral(TESSALINE_BIN_DIR)))
        Fail("cannot bind the controller library in " TESSALINE_BIN_DIR);
    TLinkWorker worker(dll, kLinkNumber);
    TLinkRequest open;
    open.Kind = QStringLiteral("open");
    open.NeedsOpenLink = false;
    open.Calls = {TLinkCall::MakeNetInitial("WIRINGLINK", "127.0.0.1", 500, 2, controller.Port)};
    worker.Post(std::move(open));
    controller.AwaitLine("INIT NET " + std::to_string(kLinkNumber), 2000);
    worker.WaitIdle(2000);

    TChain chain;
    for (int n = 1; n <= 2048; ++n)
        chain.push_back(n);
    const int group = 7;
    const TControllerPixel last = PointPixel(2048, group, 0);
    const std::string lastLine = "PIXEL " + std::to_string(kLinkNumber) + " " +
                                 std::to_string(last.X) + " " + std::to_string(last.Y) + " ";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TLinkRequest whole;
        whole.Kind = QStringLiteral("whole");
        whole.StopOnFailure = true;
        whole.ReportsProgress = true;
        for (const TCardCall& call : ChainCalls(chain, group, 0, kIndicationColour)) {
            whole.Calls.push_back(call.Kind == TCardCall::ClrScr
                                      ? TLinkCall::MakeClrScr()
                                      : TLinkCall::MakeSetPixel(call.X, call.Y, call.Colour));
        }
        worker.Post(std::move(whole));
        while (controller.ReadLine(2000).rfind(lastLine, 0) != 0) {
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        worker.WaitIdle(2000);
    }
    state.SetLabel("P08, group 8, link worker, UDP loopback");
}

} // namespace

BENCHMARK(BM_LightWholeChainOnWorker)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightWholeChain)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
