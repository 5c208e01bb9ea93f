// The open protocols' controllers on the loopback: a whole chain of 2048 points lit over E1.31
// and DDP through the link worker (from the posting to the last packet sent), and the frame
// limit held when frames follow each other as fast as they are asked for.
#include "link/LinkWorker.h"
#include "link/OpenController.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <mutex>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

// A UDP socket on the loopback that takes every packet and counts them.
class TPacketSink {
public:
    TPacketSink()
    {
        FSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        const int size = 8 << 20;
        setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        if (bind(FSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            getsockname(FSocket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            std::fprintf(stderr, "benchmark: no loopback socket\n");
            std::exit(1);
        }
        Port = ntohs(local.sin_port);
        FThread = std::thread([this] {
            uint8_t buffer[2048];
            while (!FStop) {
                pollfd p{FSocket, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0)
                    continue;
                const ssize_t n = recv(FSocket, buffer, sizeof buffer, 0);
                if (n <= 0)
                    continue;
                ++Packets;
                // E1.31 universe 1: the times its frames arrive.
                if (n > 114 && buffer[113] == 0 && buffer[114] == 1) {
                    std::lock_guard<std::mutex> lock(FMutex);
                    FUniverse1.push_back(std::chrono::steady_clock::now());
                }
            }
        });
    }
    ~TPacketSink()
    {
        FStop = true;
        FThread.join();
        close(FSocket);
    }
    uint16_t Port = 0;
    std::atomic<uint64_t> Packets{0};

    // The shortest time between two frames of universe 1, in milliseconds (-1: fewer than two).
    double ShortestGapMs()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        double shortest = -1;
        for (size_t i = 1; i < FUniverse1.size(); ++i) {
            const double gap =
                std::chrono::duration<double, std::milli>(FUniverse1[i] - FUniverse1[i - 1])
                    .count();
            if (shortest < 0 || gap < shortest)
                shortest = gap;
        }
        return shortest;
    }

private:
    std::mutex FMutex;
    std::vector<std::chrono::steady_clock::time_point> FUniverse1;
    int FSocket = -1;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

TLinkRequest Calls(std::vector<TLinkCall> calls)
{
    TLinkRequest request;
    request.Kind = QStringLiteral("whole");
    request.NeedsOpenLink = false;
    request.Calls = std::move(calls);
    return request;
}

std::vector<TLinkCall> WholeChain(int group, uint32_t colour)
{
    std::vector<TLinkCall> calls = {TLinkCall::MakeClrScr()};
    for (int n = 1; n <= 2048; ++n)
        calls.push_back(TLinkCall::MakePoint(n, group, 0, colour));
    return calls;
}

// Arg: 0 E1.31, 1 DDP.
void BM_LightWholeChainOpen(benchmark::State& state)
{
    TPacketSink sink;
    TOpenControllerSettings settings;
    settings.Kind = state.range(0) == 0 ? TControllerKind::E131 : TControllerKind::Ddp;
    settings.Host = "127.0.0.1";
    settings.Port = sink.Port;
    TOpenControllerStats stats;
    TLinkWorker worker(MakeOpenController(settings, &stats));
    worker.Post(Calls({TLinkCall::MakeOpen()}));
    worker.WaitIdle();
    uint64_t packets = 0;
    uint32_t colour = 0xFFFFFF;
    for (auto _ : state) {
        // Past the frame limit of the frame before, so that only the sending is measured.
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameLimitMs + 3));
        const uint64_t before = stats.Packets;
        colour ^= 0x00FF00; // every frame differs from the one before
        const auto start = std::chrono::steady_clock::now();
        worker.Post(Calls(WholeChain(7, colour)));
        worker.WaitIdle();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        packets = stats.Packets - before;
    }
    state.counters["packets_per_frame"] = double(packets);
    state.SetLabel(state.range(0) == 0 ? "E1.31, 13 universes, loopback"
                                       : "DDP, 480 pixels a packet, loopback");
}

// Frames asked for back to back for a second: a universe gets one at most every 22 ms (the
// shortest gap between two of its frames as they arrive).
void BM_FrameLimitHeld(benchmark::State& state)
{
    TPacketSink sink;
    TOpenControllerSettings settings;
    settings.Host = "127.0.0.1";
    settings.Port = sink.Port;
    TOpenControllerStats stats;
    TLinkWorker worker(MakeOpenController(settings, &stats));
    worker.Post(Calls({TLinkCall::MakeOpen()}));
    worker.WaitIdle();
    double perUniverse = 0, perSecond = 0;
    for (auto _ : state) {
        const uint64_t before = stats.Packets;
        const auto start = std::chrono::steady_clock::now();
        int frames = 0;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
            worker.Post(Calls({TLinkCall::MakeClrScr(),
                               TLinkCall::MakePoint(1 + frames % 2048, 0, 0, 0xFFFFFF)}));
            worker.WaitIdle();
            ++frames;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        perSecond = double(stats.Packets - before) / seconds;
        perUniverse = perSecond / 13.0; // group 1's 13 universes, each in every frame
    }
    state.counters["packets_per_s"] = perSecond;
    state.counters["frames_per_universe_per_s"] = perUniverse;
    state.counters["limit_per_universe_per_s"] = 1000.0 / kFrameLimitMs;
    state.counters["shortest_gap_ms"] = sink.ShortestGapMs();
    state.SetLabel("E1.31, one group, frames back to back");
}

} // namespace

BENCHMARK(BM_LightWholeChainOpen)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLimitHeld)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
