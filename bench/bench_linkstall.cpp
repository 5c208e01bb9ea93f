// The window's event loop while the controller card is silent: the virtual controller is stopped
// (SIGSTOP) after the link opened, points are handed to the link every 100 ms as the display timer
// would, and a 5 ms timer measures the longest stall of the loop. "worker": the calls run on the
// link worker; "direct": the same calls made on the loop's own thread, for comparison.
#include "link/CommSettings.h"
#include "link/DV_Dll.h"
#include "link/LinkWorker.h"
#include "link/PointIndication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

struct TSilentCard {
    QProcess Process;
    TDV_Dll Dll;
    uint16_t Port = 0;

    TSilentCard()
    {
        Process.start(
            QStringLiteral(TESSALINE_BIN_DIR "/virtual-controller"),
            {QStringLiteral("--headless"), QStringLiteral("--udp"), QStringLiteral("127.0.0.1:0")});
        if (!Process.waitForStarted(5000) || !Process.waitForReadyRead(5000))
            Fail("the virtual controller did not start");
        const QByteArray line = Process.readLine().trimmed();
        if (!line.startsWith("UDP "))
            Fail("the virtual controller gave no port");
        if (!BindDrovanLink(Dll, QStringLiteral(TESSALINE_BIN_DIR)))
            Fail("no DrovanLink library beside the benchmarks");
        Port = uint16_t(line.mid(4).toUInt());
    }
    void Stop() { ::kill(pid_t(Process.processId()), SIGSTOP); }
    ~TSilentCard()
    {
        ::kill(pid_t(Process.processId()), SIGCONT);
        Process.kill();
        Process.waitForFinished(3000);
    }
    [[noreturn]] static void Fail(const char* text)
    {
        std::fprintf(stderr, "bench_linkstall: %s\n", text);
        std::exit(1);
    }
};

// Runs the loop for ms with a point every 100 ms; the longest gap between 5 ms ticks, in ms.
double LongestStall(const std::function<void(int)>& showPoint, int ms)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    int n = 0;
    QTimer probe, points, end;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QObject::connect(&points, &QTimer::timeout, [&] { showPoint(++n); });
    QEventLoop loop;
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    probe.start(5);
    points.start(100);
    end.setSingleShot(true);
    end.start(ms);
    loop.exec();
    return double(longest);
}

void BM_LoopStallWithSilentCard(benchmark::State& state)
{
    const bool worker = state.range(0) == 1;
    TSilentCard card;
    TLinkWorker link(card.Dll, kLinkNumber);
    TLinkRequest open;
    open.Kind = QStringLiteral("open");
    open.NeedsOpenLink = false;
    open.Calls = {TLinkCall::MakeNetInitial("WIRINGLINK", "127.0.0.1", 300, 2, card.Port)};
    link.Post(open);
    link.WaitIdle();
    if (link.State() != TLinkState::Connected)
        TSilentCard::Fail("the link did not open");
    card.Stop();
    double stall = 0;
    for (auto _ : state) {
        stall = LongestStall(
            [&](int n) {
                const TControllerPixel pixel = PointPixel(n, 0, 0);
                if (worker) {
                    TLinkRequest show;
                    show.Kind = QStringLiteral("point");
                    show.ReplacesWaiting = true;
                    show.Calls = {TLinkCall::MakeClrScr(),
                                  TLinkCall::MakeSetPixel(pixel.X, pixel.Y, kIndicationColour)};
                    link.Post(show);
                } else {
                    card.Dll.DV_ClrScr(kLinkNumber, 0);
                    card.Dll.DV_SetPixel(kLinkNumber, pixel.X, pixel.Y, kIndicationColour);
                }
            },
            3000);
        state.SetIterationTime(stall / 1000.0);
    }
    state.counters["stall_ms"] = stall;
    link.CancelKind(QStringLiteral("point"));
}
BENCHMARK(BM_LoopStallWithSilentCard)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("worker")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
