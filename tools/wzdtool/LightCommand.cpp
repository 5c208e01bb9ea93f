#include "LightCommand.h"

#include "design/Chains.h"
#include "files/DesignFile.h"
#include "link/ControllerSpec.h"
#include "link/DV_Dll.h"
#include "link/LinkWorker.h"
#include "link/PointIndication.h"
#include "link/WiringCheck.h"
#include "settings/MyRegistry.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

const char kLightHelp[] =
    "  light --controller CONTROLLER [--group N] [--points LIST | --all] [--colour RRGGBB]\n"
    "        [--hold SECONDS] FILE\n"
    "                        Lights points of group N (default 1) of the design FILE on a\n"
    "                        controller, after a clear, as the window's checks do: the\n"
    "                        points LIST (numbers and ranges, \"1-10,17\") or every point\n"
    "                        the group holds (--all, the default), in RRGGBB (default\n"
    "                        white). Then the link is closed (after SECONDS, default 0);\n"
    "                        an open protocol's stream ends with its termination. CONTROLLER:\n"
    "                          card:HOST:PORT[,access=TEXT]\n"
    "                          card:COMn[,baud=B][,address=A][,timeout=MS][,retries=R]\n"
    "                                  (the card on serial port n, as the library numbers it)\n"
    "                          e131:HOST[:PORT],universe=U[,channel=C][,per-universe=510]\n"
    "                          artnet:HOST[:PORT],universe=U   (the Port-Address, from 0)\n"
    "                          ddp:HOST[:PORT][,offset=O]\n"
    "                        each with [,order=RGB][,brightness=PERCENT]; universe and\n"
    "                        offset default to the default mapping of group N.\n";

namespace {

bool ParsePoints(const QString& text, std::vector<int>& points)
{
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.split(QLatin1Char('-'));
        bool ok1 = false, ok2 = true;
        const int from = ends[0].toInt(&ok1);
        const int to = ends.size() == 2 ? ends[1].toInt(&ok2) : from;
        if (!ok1 || !ok2 || ends.size() > 2 || from < 1 || to > kMaxCells || from > to)
            return false;
        for (int n = from; n <= to; ++n)
            points.push_back(n);
    }
    return true;
}

} // namespace

int LightCommand(const QStringList& args, QString& output, QString& error)
{
    QString specText, pointsText, file;
    int group = 1;
    bool all = false;
    uint32_t colour = kIndicationColour;
    double hold = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool value = i + 1 < args.size();
        bool ok = true;
        if (a == QLatin1String("--controller") && value) {
            specText = args[++i];
        } else if (a == QLatin1String("--group") && value) {
            group = args[++i].toInt(&ok);
            if (!ok || group < 1 || group > kGroupCount) {
                error = QStringLiteral("bad group \"%1\" (1 to 16)").arg(args[i]);
                return 2;
            }
        } else if (a == QLatin1String("--points") && value) {
            pointsText = args[++i];
        } else if (a == QLatin1String("--all")) {
            all = true;
        } else if (a == QLatin1String("--colour") && value) {
            const QString c = args[++i];
            const uint rgb = c.toUInt(&ok, 16);
            if (!ok || c.size() != 6) {
                error = QStringLiteral("bad colour \"%1\" (RRGGBB)").arg(c);
                return 2;
            }
            colour = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
        } else if (a == QLatin1String("--hold") && value) {
            hold = args[++i].toDouble(&ok);
            if (!ok || hold < 0 || hold > 3600) {
                error = QStringLiteral("bad hold \"%1\" (0 to 3600 seconds)").arg(args[i]);
                return 2;
            }
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            error = QStringLiteral("unknown option \"%1\" for light (see wzdtool --help)").arg(a);
            return 2;
        } else if (file.isEmpty()) {
            file = a;
        } else {
            error = QStringLiteral("light takes one file name (see wzdtool --help)");
            return 2;
        }
    }
    if (specText.isEmpty() || file.isEmpty()) {
        error =
            QStringLiteral("light needs --controller CONTROLLER and a file (see wzdtool --help)");
        return 2;
    }
    if (all && !pointsText.isEmpty()) {
        error = QStringLiteral("give --points or --all, not both");
        return 2;
    }
    TControllerSpec target;
    std::string specError;
    if (!ParseControllerSpec(specText.toStdString(), target, specError)) {
        error = QString::fromStdString(specError);
        return 2;
    }
    TDesignHeader header{};
    auto groups = std::make_unique<TDesignGroups>();
    const QString loadError = LoadDesignFile(file, header, *groups);
    if (!loadError.isEmpty()) {
        error = loadError;
        return 2;
    }
    std::vector<int> points;
    if (!pointsText.isEmpty()) {
        if (!ParsePoints(pointsText, points)) {
            error = QStringLiteral("bad point list \"%1\" (numbers 1 to 2048 and ranges)")
                        .arg(pointsText);
            return 2;
        }
    } else {
        points = ChainPoints(DesignChains(header, *groups).Groups[size_t(group - 1)]);
    }

    TDV_Dll dll;
    std::string access;
    if (target.Kind == TControllerKind::Card) {
        if (!BindDrovanLink(dll, QCoreApplication::applicationDirPath())) {
            error = QStringLiteral("the controller library DrovanLink is not beside wzdtool");
            return 2;
        }
        FMyRegistry registry;
        access = registry.LoadNetAccessText().toStdString();
    }
    std::string openError;
    const std::unique_ptr<TLinkWorker> opened =
        OpenSpecWorker(target, group - 1, dll, access, openError);
    if (!opened) {
        error = QString::fromStdString(openError);
        return 2;
    }
    TLinkWorker& worker = *opened;
    TLinkRequest light;
    light.Kind = QStringLiteral("whole");
    light.StopOnFailure = true;
    light.Calls = {TLinkCall::MakeClrScr()};
    for (int n : points)
        light.Calls.push_back(TLinkCall::MakePoint(n, group - 1, header.P08P16, colour));
    int32_t result = 0;
    QObject::connect(
        &worker, &TLinkWorker::Finished, &worker,
        [&](TLinkRequestId, int32_t r, bool, bool) {
            if (r != 0)
                result = r;
        },
        Qt::DirectConnection);
    worker.Post(std::move(light));
    worker.WaitIdle();
    if (hold > 0)
        QThread::msleep(ulong(hold * 1000));
    TLinkRequest close;
    close.Kind = QStringLiteral("close");
    close.Calls = {TLinkCall::MakeClose()};
    worker.Post(std::move(close));
    worker.WaitIdle();
    if (result != 0) {
        error = QStringLiteral("%1 did not light the points (result %2)")
                    .arg(QString::fromStdString(ControllerSpecName(target)))
                    .arg(result);
        return 2;
    }
    output = QStringLiteral("Lit %1 points of group %2 on %3.\n")
                 .arg(points.size())
                 .arg(group)
                 .arg(QString::fromStdString(ControllerSpecName(target)));
    return 0;
}
