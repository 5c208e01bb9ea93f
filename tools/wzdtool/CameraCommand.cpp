// wzdtool camera: the camera run of the window against a card over UDP, from the command line.
#include "tools/wzdtool/CameraCommand.h"

#include "camera/CameraRun.h"
#include "camera/ImageFolderSource.h"
#include "camera/MjpegHttpSource.h"
#include "design/DesignDocument.h"
#include "files/DesignFile.h"
#include "files/NativeName.h"
#include "link/CommSettings.h"
#include "link/DV_Dll.h"
#include "link/ControllerSpec.h"
#include "link/LinkWorker.h"
#include "settings/MyRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

const char kCameraHelp[] =
    "  camera --source URL|FOLDER --card HOST:PORT [--groups LIST] [--max-points N]\n"
    "         [--click X,Y=COLUMN,ROW]... [--apply-unsure] [--access-file FILE]\n"
    "         IN OUT --report REPORT.json\n"
    "                        Wires the groups of design IN by camera, as the window's camera\n"
    "                        wiring does: the card at HOST:PORT (over UDP, with the access\n"
    "                        text of the tool's settings, or the first line of FILE) lights\n"
    "                        the patterns, the camera at URL (MJPEG over HTTP) watches them;\n"
    "                        a FOLDER replays the pictures of a recorded run instead (no card\n"
    "                        is called, --card may be left out). --card also takes a\n"
    "                        controller CONTROLLER as light does (card:, e131:, artnet:, ddp:).\n"
    "                        Writes OUT with the sure\n"
    "                        points applied (with --apply-unsure the flagged ones too), and\n"
    "                        REPORT.json with every point found (group, point, camera pixel,\n"
    "                        cell, confidence, sure or its flags and why), the points not\n"
    "                        found, the fit, the latency and the time taken.\n"
    "                        --groups LIST    the groups, such as 1-3,5 (default 1)\n"
    "                        --max-points N   the most points of a chain, 1 to 2048 (default\n"
    "                                         2048)\n"
    "                        --click X,Y=COLUMN,ROW\n"
    "                                         the LED at camera pixel X,Y is in cell COLUMN,\n"
    "                                         ROW (counted from 0, as the status bar counts);\n"
    "                                         needed where the LEDs' place is not settled\n"
    "                                         (by LEDs that span the grid, or by the points\n"
    "                                         of IN already wired in the groups); a second\n"
    "                                         one where one cannot settle the turn\n"
    "                        Exits 3 when a click is needed and none was given (the report\n"
    "                        lists the candidate LEDs), 2 when the run is refused or fails;\n"
    "                        OUT is then not written.\n";

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 2;
constexpr int kExitClick = 3;

void Note(const QString& message)
{
    QTextStream err(stderr);
    err << "wzdtool: " << message << '\n';
}

struct TClickArg {
    QPointF Camera;
    int Column = 0;
    int Row = 0;
};

struct TCameraArgs {
    QString Source;
    QString Card;
    QString Report;
    QString AccessFile;
    std::vector<int> Groups; // from 0
    int MaxPoints = 2048;
    std::vector<TClickArg> Clicks;
    bool ApplyUnsure = false;
    QStringList Files;
};

// "1-3,5": groups from 0, in order, each once; empty on a fault.
std::vector<int> ParseGroups(const QString& text)
{
    std::vector<int> groups;
    bool seen[16] = {};
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        if (ends.size() > 2)
            return {};
        bool ok1 = false, ok2 = false;
        const int from = ends[0].toInt(&ok1);
        const int to = ends.size() == 2 ? ends[1].toInt(&ok2) : from;
        if (!ok1 || (ends.size() == 2 && !ok2) || from < 1 || to > 16 || from > to)
            return {};
        for (int g = from; g <= to; ++g)
            if (!seen[g - 1]) {
                seen[g - 1] = true;
                groups.push_back(g - 1);
            }
    }
    return groups;
}

bool ParseClick(const QString& text, TClickArg* click)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\s*(-?[0-9]+(?:\\.[0-9]+)?)\\s*,\\s*(-?[0-9]+(?:\\.[0-9]+)?)\\s*=\\s*([0-9]+)\\s*,"
        "\\s*([0-9]+)\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    click->Camera = QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
    click->Column = m.captured(3).toInt();
    click->Row = m.captured(4).toInt();
    return true;
}

QString ParseArgs(const QStringList& args, TCameraArgs* a)
{
    const auto value = [&](int& i) -> std::optional<QString> {
        if (i + 1 >= args.size())
            return std::nullopt;
        return args[++i];
    };
    bool groupsGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--apply-unsure")) {
            a->ApplyUnsure = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--")) || arg.size() == 2) {
            a->Files << arg;
            continue;
        }
        const auto v = value(i);
        if (!v)
            return QStringLiteral("%1 needs a value").arg(arg);
        if (arg == QLatin1String("--source")) {
            a->Source = *v;
        } else if (arg == QLatin1String("--card")) {
            a->Card = *v;
        } else if (arg == QLatin1String("--report")) {
            a->Report = *v;
        } else if (arg == QLatin1String("--access-file")) {
            a->AccessFile = *v;
        } else if (arg == QLatin1String("--groups")) {
            a->Groups = ParseGroups(*v);
            groupsGiven = true;
            if (a->Groups.empty())
                return QStringLiteral("--groups takes groups 1 to 16 such as 1-3,5, not \"%1\"")
                    .arg(*v);
        } else if (arg == QLatin1String("--max-points")) {
            bool ok = false;
            a->MaxPoints = v->toInt(&ok);
            if (!ok || a->MaxPoints < 1 || a->MaxPoints > kMaxCells)
                return QStringLiteral("--max-points takes 1 to 2048, not \"%1\"").arg(*v);
        } else if (arg == QLatin1String("--click")) {
            TClickArg click;
            if (!ParseClick(*v, &click))
                return QStringLiteral("--click takes X,Y=COLUMN,ROW, not \"%1\"").arg(*v);
            a->Clicks.push_back(click);
        } else {
            return QStringLiteral("unknown option \"%1\" for camera (see wzdtool --help)").arg(arg);
        }
    }
    if (!groupsGiven)
        a->Groups = {0};
    if (a->Source.isEmpty())
        return QStringLiteral("camera needs --source URL|FOLDER");
    if (a->Report.isEmpty())
        return QStringLiteral("camera needs --report REPORT.json");
    if (a->Files.size() != 2)
        return QStringLiteral("camera takes two file names, IN and OUT, not %1")
            .arg(a->Files.size());
    return {};
}

const struct {
    unsigned Flag;
    const char* Name;
    const char* Why;
} kFlags[] = {
    {kPlacementUnsure, "unsure", "its code was read weakly, corrected or at a low confidence"},
    {kPlacementDuplicate, "duplicate", "its code was seen in another place too (a reflection)"},
    {kPlacementOffGrid, "off_grid", "it lies far from its cell's centre"},
    {kPlacementConflict, "conflict", "another LED nearer the same cell keeps it; not placed"},
    {kPlacementOutside, "outside", "its cell lies outside the grid; not placed"},
    {kPlacementIsolated, "isolated", "it lies far from both neighbours of its chain found"},
    {kPlacementClick, "one_click", "its cell rests on one click that nothing else confirms"},
};

QJsonObject PointJson(int group, const TCameraPlacement& p)
{
    QJsonArray flags;
    QStringList why;
    unsigned known = 0;
    for (const auto& f : kFlags) {
        known |= f.Flag;
        if (p.Flags & f.Flag) {
            flags.append(QString::fromLatin1(f.Name));
            why << QString::fromLatin1(f.Why);
        }
    }
    for (unsigned bit = 1; bit; bit <<= 1)
        if ((p.Flags & bit) && !(known & bit)) {
            flags.append(QStringLiteral("flag_%1").arg(bit));
            why << QStringLiteral("flagged (%1)").arg(bit);
        }
    QJsonObject o{{QStringLiteral("group"), group + 1},
                  {QStringLiteral("point"), p.Point},
                  {QStringLiteral("camera"), QJsonArray{p.Camera.x(), p.Camera.y()}},
                  {QStringLiteral("confidence"), p.Confidence},
                  {QStringLiteral("sure"), p.Sure()},
                  {QStringLiteral("placed"), p.Placed()},
                  {QStringLiteral("flags"), flags},
                  {QStringLiteral("why"), why.join(QStringLiteral("; "))}};
    o.insert(QStringLiteral("column"), p.Column >= 0 ? QJsonValue(p.Column) : QJsonValue());
    o.insert(QStringLiteral("row"), p.Row >= 0 ? QJsonValue(p.Row) : QJsonValue());
    return o;
}

QJsonObject ReportJson(const TCameraArgs& a, const TCameraOutcome* outcome)
{
    QJsonObject report{{QStringLiteral("source"), a.Source},
                       {QStringLiteral("card"), a.Card},
                       {QStringLiteral("max_points"), a.MaxPoints}};
    QJsonArray groups;
    for (int g : a.Groups)
        groups.append(g + 1);
    report.insert(QStringLiteral("groups"), groups);
    if (!outcome)
        return report;
    const TCameraResult& r = outcome->Result;
    QJsonArray points, unfound;
    int sure = 0, found = 0;
    for (const TCameraGroupResult& g : r.Groups) {
        for (const TCameraPlacement& p : g.Points) {
            points.append(PointJson(g.Group, p));
            ++found;
            sure += p.Sure() ? 1 : 0;
        }
        QJsonArray missing;
        for (int point : g.Unfound)
            missing.append(point);
        unfound.append(QJsonObject{{QStringLiteral("group"), g.Group + 1},
                                   {QStringLiteral("chain_end"), g.ChainEnd},
                                   {QStringLiteral("points"), missing}});
    }
    report.insert(QStringLiteral("points"), points);
    report.insert(QStringLiteral("unfound"), unfound);
    report.insert(QStringLiteral("found"), found);
    report.insert(QStringLiteral("sure"), sure);
    int inliers = 0;
    for (bool in : r.Fit.Inlier)
        inliers += in ? 1 : 0;
    QJsonObject fit{{QStringLiteral("ok"), r.Fit.Ok},
                    {QStringLiteral("spacing"), r.Fit.Spacing},
                    {QStringLiteral("inliers"), inliers},
                    {QStringLiteral("spots"), int(r.Fit.Cell.size())},
                    {QStringLiteral("orientation"), r.Orientation},
                    {QStringLiteral("offset_known"), r.OffsetKnown}};
    if (r.OffsetKnown)
        fit.insert(QStringLiteral("offset"), QJsonArray{r.Offset.x(), r.Offset.y()});
    if (!r.Error.isEmpty())
        fit.insert(QStringLiteral("error"), r.Error);
    report.insert(QStringLiteral("fit"), fit);
    report.insert(QStringLiteral("grid"), QJsonArray{r.GridWidth, r.GridHeight});
    report.insert(QStringLiteral("latency_ms"), double(outcome->LatencyUs) / 1000.0);
    report.insert(QStringLiteral("frame_interval_ms"), double(outcome->FrameIntervalUs) / 1000.0);
    report.insert(QStringLiteral("patterns_shown"), outcome->Shown);
    report.insert(QStringLiteral("patterns_again"), outcome->Retakes);
    report.insert(QStringLiteral("capture_seconds"), double(outcome->CaptureUs) / 1e6);
    report.insert(QStringLiteral("seconds"), double(outcome->ElapsedUs) / 1e6);
    return report;
}

QString WriteReport(const QString& file, const QJsonObject& report)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the report \"%1\": %2").arg(file, out.errorString());
    out.write(QJsonDocument(report).toJson(QJsonDocument::Indented));
    if (!out.commit())
        return QStringLiteral("cannot write the report \"%1\": %2").arg(file, out.errorString());
    return {};
}

// A refused click in English: the result gives its reason in the window's words.
QString ClickRefusal(const QString& chinese)
{
    static const QRegularExpression count(QStringLiteral("(\\d+) 个LED"));
    const QRegularExpressionMatch m = count.match(chinese);
    const QString n = m.hasMatch() ? m.captured(1) : QStringLiteral("some");
    if (chinese.contains(QStringLiteral("超出网格")))
        return QStringLiteral("with these clicks %1 LEDs would lie outside the grid").arg(n);
    if (chinese.contains(QStringLiteral("其他组")))
        return QStringLiteral("with these clicks %1 LEDs would lie on cells other groups hold")
            .arg(n);
    if (chinese.contains(QStringLiteral("方向")))
        return QStringLiteral("the clicks disagree with the way the picture lies");
    return QStringLiteral("the clicks are refused");
}

} // namespace

int RunCameraCommand(const QStringList& args)
{
    TCameraArgs a;
    QString error = ParseArgs(args, &a);
    if (!error.isEmpty()) {
        Note(error);
        return kExitError;
    }
    QJsonObject report = ReportJson(a, nullptr);
    // Every ending writes the report; a refusal names its reason there as well.
    const auto refuse = [&](const QString& why, int code = kExitError) {
        report.insert(QStringLiteral("error"), why);
        report.insert(QStringLiteral("exit"), code);
        const QString failed = WriteReport(a.Report, report);
        Note(code == kExitClick ? why
                                : QStringLiteral("camera refused: %1; %2 not written")
                                      .arg(why, QDir::toNativeSeparators(a.Files[1])));
        if (!failed.isEmpty())
            Note(failed);
        return code;
    };

    const QString in = a.Files[0], outName = a.Files[1];
    if (SameExistingFile(NativeNameOf(in), NativeNameOf(outName)))
        return refuse(QStringLiteral("OUT is IN; write the result to another file"));
    TDesignDocument document;
    error = LoadDesignDocument(document, in);
    if (!error.isEmpty())
        return refuse(error);
    const TDesignHeader header = document.Header();

    // The source: a folder replays a recorded run, anything else is a camera's address.
    std::unique_ptr<TFrameSource> source;
    const bool replay = QFileInfo(a.Source).isDir();
    if (replay) {
        source = std::make_unique<TImageFolderSource>(a.Source);
    } else {
        if (!TMjpegHttpSource::CheckUrl(a.Source, &error))
            return refuse(QStringLiteral("the source is neither a folder nor a camera's "
                                         "address: %1")
                              .arg(error));
        source = std::make_unique<TMjpegHttpSource>(a.Source);
    }

    // The card, for a live run.
    TDV_Dll dll;
    std::unique_ptr<TLinkWorker> worker;
    if (!replay && NamesController(a.Card.toStdString())) {
        // A controller CONTROLLER (card:, e131:, artnet:, ddp:): its mapping for the first group.
        TControllerSpec target;
        std::string specError;
        if (!ParseControllerSpec(a.Card.toStdString(), target, specError))
            return refuse(QString::fromStdString(specError));
        std::string access;
        if (target.Kind == TControllerKind::Card) {
            if (!BindDrovanLink(dll, QCoreApplication::applicationDirPath()))
                return refuse(QStringLiteral("the controller library is missing beside wzdtool"));
            access = FMyRegistry().LoadNetAccessText().toStdString();
        }
        const int group = a.Groups.empty() ? 0 : a.Groups.front();
        worker = OpenSpecWorker(target, group, dll, access, specError);
        if (!worker)
            return refuse(QString::fromStdString(specError));
    } else if (!replay) {
        static const QRegularExpression card(QStringLiteral("^(.+):([0-9]{1,5})$"));
        const QRegularExpressionMatch m = card.match(a.Card);
        const int port = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (!m.hasMatch() || port < 1 || port > 65535)
            return refuse(QStringLiteral("--card takes HOST:PORT, not \"%1\"").arg(a.Card));
        QByteArray access;
        if (!a.AccessFile.isEmpty()) {
            QFile file(a.AccessFile);
            if (!file.open(QIODevice::ReadOnly))
                return refuse(QStringLiteral("cannot read the access file \"%1\": %2")
                                  .arg(a.AccessFile, file.errorString()));
            access = file.read(4096).split('\n').front().trimmed();
        } else {
            access = FMyRegistry().LoadNetAccessText();
        }
        if (!BindDrovanLink(dll, QCoreApplication::applicationDirPath()))
            return refuse(QStringLiteral("the controller library is missing beside wzdtool"));
        TCommSettings comm;
        FMyRegistry().LoadCommSettings(comm);
        worker = std::make_unique<TLinkWorker>(dll, kLinkNumber);
        TLinkRequest open;
        open.Kind = QStringLiteral("open");
        open.NeedsOpenLink = false;
        open.Calls = {TLinkCall::MakeNetInitial(access, m.captured(1).toLatin1(),
                                                comm.NetDelay ? comm.NetDelay : 500, 2,
                                                uint16_t(port))};
        worker->Post(std::move(open));
        worker->WaitIdle(15000);
        if (worker->State() != TLinkState::Connected)
            return refuse(QStringLiteral("the card at %1 did not open the link").arg(a.Card));
    }

    if (!source->Open(&error))
        return refuse(QStringLiteral("the camera cannot be opened: %1").arg(error));
    TCameraRunOptions options;
    options.Pattern.Groups = a.Groups;
    options.Pattern.MaxPoints = a.MaxPoints;
    options.Pattern.P08P16 = header.P08P16;
    options.GridWidth = header.Width;
    options.GridHeight = header.Height;
    options.Replay = replay;
    // The design's wired points of the run's groups place the LEDs without a click, and every
    // disagreement with them is flagged.
    options.Context = CameraContextOf(document);
    TCameraOutcome outcome;
    TCameraRunError failure;
    bool ran = false;
    {
        std::unique_ptr<TLinkWorkerCard> card;
        if (worker)
            card = std::make_unique<TLinkWorkerCard>(*worker);
        TCameraRun run(*source, card.get(), options);
        ran = run.Run(&outcome, &failure);
    }
    source->Close();
    if (!ran)
        return refuse(failure.English);

    // The clicks: each must land on a LED found and name a cell of the grid; together they
    // settle the LEDs' place, checked against the design.
    if (!a.Clicks.empty()) {
        TCameraContext context = options.Context;
        for (size_t i = 0; i < a.Clicks.size(); ++i) {
            const TClickArg& c = a.Clicks[i];
            const QString where =
                QStringLiteral("click %1 at %2,%3").arg(i + 1).arg(c.Camera.x()).arg(c.Camera.y());
            TCameraClickTaken taken;
            if (!CameraLedAt(outcome.Result, c.Camera, &taken)) {
                report = ReportJson(a, &outcome);
                return refuse(QStringLiteral("%1 lands on no LED found (within half a pitch, %2 "
                                             "pixels)")
                                  .arg(where)
                                  .arg(0.5 * outcome.Result.Fit.Spacing, 0, 'f', 1));
            }
            if (c.Column >= header.Width || c.Row >= header.Height) {
                report = ReportJson(a, &outcome);
                return refuse(QStringLiteral("%1 names cell %2,%3 outside the %4 x %5 grid")
                                  .arg(where)
                                  .arg(c.Column)
                                  .arg(c.Row)
                                  .arg(header.Width)
                                  .arg(header.Height));
            }
            TCameraClick click;
            click.Camera = c.Camera;
            click.Column = c.Column;
            click.Row = c.Row;
            context.Clicks.push_back(click);
        }
        outcome.Place(context);
        if (!outcome.Result.ClickError.isEmpty()) {
            report = ReportJson(a, &outcome);
            return refuse(ClickRefusal(outcome.Result.ClickError));
        }
        // Clicks that leave no way for the picture to lie on the grid contradict each other or
        // the design.
        if (!outcome.Result.OffsetKnown && outcome.Result.Fit.Ok &&
            outcome.Result.Candidates.empty()) {
            report = ReportJson(a, &outcome);
            return refuse(QStringLiteral("the clicks fit no way the picture can lie on the grid "
                                         "(they disagree with each other or with the design)"));
        }
    }
    report = ReportJson(a, &outcome);
    const TCameraResult& result = outcome.Result;
    if (!result.Fit.Ok)
        return refuse(result.Error.isEmpty() ? QStringLiteral("no lattice fits the LEDs found")
                                             : result.Error);
    if (!result.OffsetKnown || result.ClickUnconfirmed) {
        QJsonArray candidates;
        report.insert(QStringLiteral("clicks_needed"), result.ClicksNeeded);
        report.insert(QStringLiteral("placements_possible"), int(result.Candidates.size()));
        // After one click that nothing confirms: the LEDs farthest from it.
        for (const TCameraClickTaken& t : result.Suggested)
            candidates.append(
                QJsonObject{{QStringLiteral("group"), t.Group + 1},
                            {QStringLiteral("point"), t.Point},
                            {QStringLiteral("camera"), QJsonArray{t.Camera.x(), t.Camera.y()}}});
        if (!result.ClickUnconfirmed)
            for (const TCameraGroupResult& g : result.Groups)
                for (const TCameraPlacement& p : g.Points)
                    if (p.Flags == 0)
                        candidates.append(QJsonObject{
                            {QStringLiteral("group"), g.Group + 1},
                            {QStringLiteral("point"), p.Point},
                            {QStringLiteral("camera"), QJsonArray{p.Camera.x(), p.Camera.y()}}});
        report.insert(QStringLiteral("candidates"), candidates);
        const int more = std::max(1, result.ClicksNeeded - int(a.Clicks.size()));
        const QString ways =
            result.ClickUnconfirmed
                ? QStringLiteral(" (one click alone cannot be checked; click an LED far from it)")
            : result.Candidates.size() > 1
                ? QStringLiteral(" (the picture may lie %1 ways)").arg(result.Candidates.size())
                : QString();
        return refuse(QStringLiteral("the LEDs' place on the grid is not settled%1: give %2 "
                                     "--click X,Y=COLUMN,ROW on the candidate LEDs in the report")
                          .arg(ways, a.Clicks.empty() ? QStringLiteral("a")
                                                      : QStringLiteral("%1 more").arg(more)),
                      kExitClick);
    }
    QString message;
    if (!ApplyCameraResult(document, result, a.ApplyUnsure, 1, &message))
        return refuse(message);
    int applied = 0;
    for (int g = 0; g < kGroupCount; ++g)
        applied += int(CameraPlacedCells(result, g, a.ApplyUnsure).size());
    TDesignHeader written = document.Header();
    auto groups = std::make_unique<TDesignGroups>(document.Groups());
    error = WriteNativeFile(NativeNameOf(outName), QString(), [&](const QString& fileName) {
        return SaveDesignFile(fileName, written, *groups);
    });
    if (!error.isEmpty())
        return refuse(error);
    report.insert(QStringLiteral("applied"), applied);
    report.insert(QStringLiteral("exit"), kExitOk);
    error = WriteReport(a.Report, report);
    QTextStream out(stdout);
    out << "Found " << report.value(QStringLiteral("found")).toInt() << " points, "
        << report.value(QStringLiteral("sure")).toInt() << " sure; applied " << applied << " to "
        << QDir::toNativeSeparators(outName) << " in "
        << QString::number(outcome.ElapsedUs / 1e6, 'f', 1) << " s\n";
    if (!error.isEmpty()) {
        Note(error);
        return kExitError;
    }
    return kExitOk;
}
