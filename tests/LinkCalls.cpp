// link-calls: binds the controller library beside this program as the tool does and makes the six
// calls through the tool's link worker against a card on this machine. Run by link-calls-check,
// which starts the card and compares the lines it prints with the calls made here.
//   link-calls UDPPORT [ACCESS]
// Exit code 0 when every call returned what it should.
#include "link/CommSettings.h"
#include "link/DV_Dll.h"
#include "link/LinkState.h"
#include "link/LinkWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

struct TStep {
    const char* Name;
    TLinkCall Call;
    int32_t Expected;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool portOk = false;
    const uint port = args.size() >= 2 ? args[1].toUInt(&portOk) : 0;
    if (!portOk || port == 0 || port > 65535) {
        std::fprintf(stderr, "usage: link-calls UDPPORT [ACCESS]\n");
        return 2;
    }
    const QByteArray access = args.size() >= 3 ? args[2].toLatin1() : QByteArray("WIRINGLINK");

    TDV_Dll dll;
    const QString folder = QCoreApplication::applicationDirPath();
    if (!BindDrovanLink(dll, folder)) {
        std::fprintf(stderr, "link-calls: no complete DrovanLink library in %s\n",
                     qPrintable(QDir::toNativeSeparators(folder)));
        return 2;
    }

    // Arguments that fill every bit of their stack slots where they can: a slot read at the
    // wrong place or with the wrong width shows as a wrong line of the card.
    const std::vector<TStep> steps = {
        // No such serial port on any machine: the call returns without touching the card.
        {"DV_ComInitial", TLinkCall::MakeComInitial(255, 115200, 1, 100, 0), kLinkPortError},
        {"DV_NetInitial",
         TLinkCall::MakeNetInitial(access, QByteArrayLiteral(" 127.0.0.1 "), 500, 2,
                                   uint16_t(port)),
         kLinkOk},
        {"DV_ClrScr", TLinkCall::MakeClrScr(), kLinkOk},
        {"DV_SetPixel", TLinkCall::MakeSetPixel(10, 20, 0xFFFFFF), kLinkOk},
        {"DV_SetPixel", TLinkCall::MakeSetPixel(255, 255, 0x0000FF), kLinkOk},
        {"DV_SetPixel", TLinkCall::MakeSetPixel(1, 200, 0x123456), kLinkOk},
        {"DV_Reset", TLinkCall::MakeReset(1), kLinkOk},
        {"DV_Close", TLinkCall::MakeClose(), kLinkOk},
    };

    std::mutex mutex;
    std::vector<int32_t> results;
    TLinkWorker worker(dll, kLinkNumber);
    QObject::connect(
        &worker, &TLinkWorker::Finished, &worker,
        [&](TLinkRequestId, int32_t result, bool cancelled, bool skipped) {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back(cancelled || skipped ? -1 : result);
        },
        Qt::DirectConnection);
    for (const TStep& step : steps) {
        TLinkRequest request;
        request.Kind = QString::fromLatin1(step.Name);
        request.Calls = {step.Call};
        request.NeedsOpenLink = false;
        worker.Post(request);
    }
    if (!worker.WaitIdle(20000)) {
        std::fprintf(stderr, "link-calls: the calls did not end within 20 s\n");
        return 1;
    }

    int failures = 0;
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < steps.size(); ++i) {
        const int32_t result = i < results.size() ? results[i] : -1;
        const bool ok = result == steps[i].Expected;
        failures += ok ? 0 : 1;
        std::printf("%s %d%s\n", steps[i].Name, int(result),
                    ok ? "" : qPrintable(QStringLiteral(" (expected %1)").arg(steps[i].Expected)));
    }
    // The library itself, called directly: no link is open any more.
    const int32_t after = dll.DV_ClrScr(kLinkNumber, 0);
    std::printf("DV_ClrScr after DV_Close %d\n", int(after));
    failures += after == kLinkNotOpen ? 0 : 1;
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
