// A timed run of the whole camera method against the practice card, as the window runs it: the
// virtual controller with a random screen (or a full one) and its simulated camera, the real
// controller library over UDP through the link worker, the camera read over HTTP as MJPEG, one
// camera run (TCameraRun) per case. Each case is scored against the camera's truth: LEDs found of
// those the camera can see (partly hidden ones counted), LEDs placed in a wrong cell without a
// flag, flags, clicks, and the wall time from the start of the capture to the result.
//
//   camera-trial [--case PRESET:SEED:WxH:OUTPUTS[:NAME=VALUE,...][@CLICK]]...
//                [--full LEDS[:NAME=VALUE,...]] [--preset NAME]... [--max-points N] [--runs N]
//                [--list] [--record FOLDER]
//
// Without --case or --full the matrix runs: every preset (automatic exposure included), views
// from 0 to 45 degrees, 15 and 30 frames per second, 50 to 250 ms latency, 0 to 10 % dropped
// frames, landscape and portrait grids, 1 to 16 outputs, each click mistake, and for each preset
// three full 64 x 32 outputs of 2048 LEDs at 30 fps and 100 ms latency. CLICK is right (the
// surest LED and its true cell, as often as the run asks), unfound (first a click on an LED that
// was lit but not found), off (0.6 of a pitch beside the LED) or shifted (its cell one column or
// row off); after a refused click a right one follows, as a technician would redo it.
// --record FOLDER keeps the one case's frames, one picture per pattern as the image folder
// source reads them, and its truth (run.txt), for a replay.
#include "camera/CameraRun.h"
#include "camera/MjpegHttpSource.h"
#include "files/DesignFile.h"
#include "link/DV_Dll.h"
#include "link/LinkWorker.h"
#include "bench/VirtualController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace {

enum class TClickKind { Right, Unfound, Off, Shifted };

const char* ClickName(TClickKind kind)
{
    switch (kind) {
    case TClickKind::Unfound:
        return "unfound";
    case TClickKind::Off:
        return "off";
    case TClickKind::Shifted:
        return "shifted";
    case TClickKind::Right:
        break;
    }
    return "right";
}

struct TCase {
    std::string Preset = "room";
    int Seed = 1;
    int Width = 24;
    int Height = 16;
    int Outputs = 3;
    std::string Options; // --camera-option, may be empty
    int FullLeds = 0;    // a full screen of this many LEDs on one output instead of a random one
    TClickKind Click = TClickKind::Right;
};

struct TOutcome {
    int Leds = 0;
    int Visible = 0; // in the picture and not wholly hidden
    int Dim = 0;     // of those, partly hidden
    int Found = 0;   // visible LEDs decoded
    int DimFound = 0;
    int Right = 0;     // placed in their own cell, flagged or not
    int SureRight = 0; // placed in their own cell without a flag
    int WrongUnflagged = 0;
    int WrongFlagged = 0; // placed in a wrong cell with a flag
    int Flagged = 0;      // points with any flag
    int Misread = 0;      // points found that the camera cannot see
    int Clicks = 0;
    int Refused = 0;       // clicks the run refused
    std::string MistakeAs; // how the click mistake was made, where it differs
    bool Placed = false;
    double Seconds = 0;
    double CaptureSeconds = 0;
    double CalibratedSeconds = 0; // the frame interval and latency measured
    double ProbedSeconds = 0;     // the chain ends found
    int Probes = 0;
    int Shown = 0;
    int Retakes = 0;
    double LatencyMs = 0;
    int MaxPoints = 0;
    int Coded = 0;      // points a chain the patterns coded, once the chain ends were found
    double StartMb = 0; // resident before the run
    double PeakMb = 0;  // resident at most during the run, the clicks and the scoring
    std::string Error;
    bool Failed() const { return WrongUnflagged > 0 || !Error.empty() || !Placed; }
};

// The process's resident memory in MB, now (VmRSS) or its peak (VmHWM) since the last reset;
// -1 where the system does not tell.
double ResidentMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toDouble() /
                   1024.0;
    return -1;
}

// The peak starts again from what the process holds now.
void ResetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

std::string CaseName(const TCase& c)
{
    std::ostringstream s;
    if (c.FullLeds)
        s << "full " << c.FullLeds << " (" << c.Width << "x" << c.Height << ") " << c.Preset;
    else
        s << c.Preset << " seed " << c.Seed << " " << c.Width << "x" << c.Height << " x"
          << c.Outputs;
    if (!c.Options.empty())
        s << " " << c.Options;
    return s.str();
}

bool ParseClick(const std::string& text, TClickKind* kind)
{
    for (TClickKind k :
         {TClickKind::Right, TClickKind::Unfound, TClickKind::Off, TClickKind::Shifted})
        if (text == ClickName(k)) {
            *kind = k;
            return true;
        }
    return false;
}

bool ParseCase(std::string text, TCase* c)
{
    const size_t at = text.find('@');
    if (at != std::string::npos) {
        if (!ParseClick(text.substr(at + 1), &c->Click))
            return false;
        text.resize(at);
    }
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ':'))
        parts.push_back(part);
    if (parts.size() < 4 || parts.size() > 5)
        return false;
    c->Preset = parts[0];
    c->Seed = std::atoi(parts[1].c_str());
    if (std::sscanf(parts[2].c_str(), "%dx%d", &c->Width, &c->Height) != 2)
        return false;
    c->Outputs = std::atoi(parts[3].c_str());
    if (parts.size() == 5)
        c->Options = parts[4];
    return c->Outputs >= 1 && c->Outputs <= 16;
}

// A grid filled by one serpentine chain of leds points on output 1.
bool WriteFullScreen(const QString& file, int width, int height, int leds)
{
    TDesignHeader header{};
    auto groups = std::make_unique<TDesignGroups>();
    std::memset(groups.get(), 0, sizeof(TDesignGroups));
    header.Version = kCurrentVersion;
    header.Width = width;
    header.Height = height;
    header.Step = kDefaultStep;
    int point = 0;
    for (int row = 0; row < height && point < leds; ++row)
        for (int k = 0; k < width && point < leds; ++k) {
            const int column = row % 2 == 0 ? k : width - 1 - k;
            (*groups)[0].Cells[row * width + column] = uint16_t(++point);
        }
    return SaveDesignFile(file, header, *groups).isEmpty();
}

struct TTruthLed {
    int Column = 0;
    int Row = 0;
    double X = 0, Y = 0;
    bool InPicture = false;
    bool Visible = false;
    bool Dim = false;
};

struct TTruth {
    std::map<std::pair<int, int>, TTruthLed> Leds; // (group from 0, point)
    double Homography[9] = {};
    QPointF Picture(double column, double row) const
    {
        const double* h = Homography;
        const double w = h[6] * column + h[7] * row + h[8];
        return {(h[0] * column + h[1] * row + h[2]) / w, (h[3] * column + h[4] * row + h[5]) / w};
    }
};

bool ReadTruth(const QString& path, TTruth* truth)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray h = root.value(QStringLiteral("grid_to_picture")).toArray();
    for (int i = 0; i < 9 && i < h.size(); ++i)
        truth->Homography[i] = h[i].toDouble();
    for (const QJsonValue& v : root.value(QStringLiteral("leds")).toArray()) {
        const QJsonObject o = v.toObject();
        TTruthLed t;
        t.Column = o.value(QStringLiteral("column")).toInt();
        t.Row = o.value(QStringLiteral("row")).toInt();
        t.X = o.value(QStringLiteral("x")).toDouble();
        t.Y = o.value(QStringLiteral("y")).toDouble();
        const QString hidden = o.value(QStringLiteral("hidden")).toString();
        t.InPicture = o.value(QStringLiteral("in_picture")).toBool();
        t.Visible = t.InPicture && hidden != QStringLiteral("full");
        t.Dim = t.Visible && hidden == QStringLiteral("half");
        truth->Leds[{o.value(QStringLiteral("group")).toInt() - 1,
                     o.value(QStringLiteral("point")).toInt()}] = t;
    }
    return true;
}

// The controller with the case's screen and camera, and what it says of them.
struct TStage {
    QTemporaryDir Dir;
    std::unique_ptr<TController> Controller;
    TTruth Truth;
    QString Url;
    int Width = 0, Height = 0, P08P16 = 0, Outputs = 0, Leds = 0, Longest = 0;
    std::string Error;

    explicit TStage(const TCase& c)
    {
        const std::string truthFile = Dir.filePath(QStringLiteral("truth.json")).toStdString();
        std::vector<std::string> args;
        if (c.FullLeds) {
            const QString screen = Dir.filePath(QStringLiteral("screen.wzd"));
            if (!WriteFullScreen(screen, c.Width, c.Height, c.FullLeds)) {
                Error = "cannot write the screen";
                return;
            }
            args = {"--screen", screen.toStdString()};
        } else {
            args = {"--random-screen", std::to_string(c.Seed),
                    "--screen-size",   std::to_string(c.Width) + "x" + std::to_string(c.Height),
                    "--outputs",       std::to_string(c.Outputs)};
        }
        args.insert(args.end(), {"--camera", c.Preset, "--camera-seed", std::to_string(c.Seed),
                                 "--camera-truth", truthFile});
        if (!c.Options.empty())
            args.insert(args.end(), {"--camera-option", c.Options});
        Controller = std::make_unique<TController>(args);
        std::istringstream screenLine(Controller->ReadLine(5000));
        std::string word;
        int space = 0;
        screenLine >> word >> Width >> Height >> P08P16 >> space >> Outputs >> Leds;
        if (word != "SCREEN") {
            Error = "no SCREEN line";
            return;
        }
        const std::string cameraLine = Controller->ReadLine(5000);
        if (cameraLine.rfind("CAMERA ", 0) != 0) {
            Error = "no CAMERA line";
            return;
        }
        Url = QString::fromStdString(cameraLine.substr(7));
        Controller->Drain();
        if (!ReadTruth(QString::fromStdString(truthFile), &Truth)) {
            Error = "no truth file";
            return;
        }
        for (const auto& [key, t] : Truth.Leds)
            Longest = std::max(Longest, key.second);
    }

    // The most points a chain may have, as a user would choose it: the given one, else twice
    // the LEDs per output (rounded up to 64), at most 2048; 2048 for a full output.
    TPatternOptions Pattern(const TCase& c, int maxPoints) const
    {
        TPatternOptions po;
        for (int g = 0; g < Outputs; ++g)
            po.Groups.push_back(g);
        po.P08P16 = P08P16;
        po.MaxPoints = maxPoints > 0 ? maxPoints
                       : c.FullLeds
                           ? 2048
                           : std::min(2048, (2 * Leds / std::max(1, Outputs) + 63) / 64 * 64);
        return po;
    }
};

// The clicks a technician makes: the case's mistake first, then right ones (the surest LEDs,
// far apart, with their true cells) while the run asks for them.
void Click(const TCase& c, const TTruth& truth, TCameraOutcome& outcome, TOutcome& out)
{
    std::vector<TCameraClick> clicks;
    const auto place = [&] {
        TCameraContext context;
        context.Clicks = clicks;
        outcome.Place(context);
    };
    // Found LEDs without a flag, surest first.
    struct TCandidate {
        int Group;
        const TCameraPlacement* P;
    };
    std::vector<TCandidate> sure;
    for (const TCameraGroupResult& g : outcome.Result.Groups)
        for (const TCameraPlacement& p : g.Points)
            if (p.Flags == 0 && truth.Leds.count({g.Group, p.Point}))
                sure.push_back({g.Group, &p});
    std::stable_sort(sure.begin(), sure.end(), [](const TCandidate& a, const TCandidate& b) {
        return a.P->Confidence > b.P->Confidence;
    });
    // Copies: placing again replaces the placements.
    struct TPick {
        QPointF Camera;
        int Column, Row;
    };
    std::vector<TPick> picks;
    for (const TCandidate& s : sure) {
        const TTruthLed& t = truth.Leds.at({s.Group, s.P->Point});
        picks.push_back({s.P->Camera, t.Column, t.Row});
    }
    const auto rightClick = [&]() -> bool {
        // The surest LED farthest from the clicks so far.
        const TPick* best = nullptr;
        double far = -1;
        for (size_t i = 0; i < picks.size() && i < 50; ++i) {
            double nearest = 1e18;
            for (const TCameraClick& k : clicks)
                nearest = std::min(nearest, std::hypot(k.Camera.x() - picks[i].Camera.x(),
                                                       k.Camera.y() - picks[i].Camera.y()));
            if (nearest > far)
                far = nearest, best = &picks[i];
        }
        if (!best)
            return false;
        clicks.push_back({best->Camera, best->Column, best->Row});
        return true;
    };
    const auto asking = [&] {
        return (!outcome.Result.OffsetKnown || outcome.Result.ClickUnconfirmed) &&
               outcome.Result.Fit.Ok;
    };
    const bool asked = asking();
    if (c.Click != TClickKind::Right && outcome.Result.Fit.Ok && !picks.empty()) {
        TCameraClick mistake;
        const TPick& led = picks.front();
        TClickKind kind = c.Click;
        if (kind == TClickKind::Unfound) {
            // An LED of the run's groups lit, in the picture, but not found.
            std::map<std::pair<int, int>, bool> found;
            for (const TCameraGroupResult& g : outcome.Result.Groups)
                for (const TCameraPlacement& p : g.Points)
                    found[{g.Group, p.Point}] = true;
            const TTruthLed* missed = nullptr;
            for (const auto& [key, t] : truth.Leds)
                if (t.InPicture && !found.count(key)) {
                    missed = &t;
                    break;
                }
            if (missed) {
                mistake = {QPointF(missed->X, missed->Y), missed->Column, missed->Row};
            } else {
                kind = TClickKind::Off;
                out.MistakeAs = "none unfound: off";
            }
        }
        if (kind == TClickKind::Off) {
            // 0.6 of a pitch towards the next column, the LED's own cell typed.
            const QPointF beside = truth.Picture(led.Column + 0.6, led.Row);
            mistake = {beside, led.Column, led.Row};
        } else if (kind == TClickKind::Shifted) {
            const bool byColumn = c.Seed % 2 == 0;
            mistake = {led.Camera, led.Column + (byColumn ? 1 : 0), led.Row + (byColumn ? 0 : 1)};
        }
        clicks.push_back(mistake);
        ++out.Clicks;
        place();
        if (!outcome.Result.ClickError.isEmpty()) {
            ++out.Refused;
            clicks.clear();
            place();
        }
    } else if (!asked) {
        return;
    }
    while (asking() && outcome.Result.ClickError.isEmpty() && out.Clicks < 4 && rightClick()) {
        ++out.Clicks;
        place();
        if (!outcome.Result.ClickError.isEmpty()) {
            ++out.Refused;
            break;
        }
    }
}

void Score(const TCameraResult& result, const TTruth& truth, TOutcome& out)
{
    out.Placed = result.OffsetKnown;
    if (!result.Error.isEmpty())
        out.Error = "result: " + result.Error.toStdString();
    else if (!result.ClickError.isEmpty())
        out.Error = "click: " + result.ClickError.toStdString();
    for (const TCameraGroupResult& g : result.Groups)
        for (const TCameraPlacement& p : g.Points) {
            const auto it = truth.Leds.find({g.Group, p.Point});
            const bool visible = it != truth.Leds.end() && it->second.Visible;
            if (visible) {
                ++out.Found;
                out.DimFound += it->second.Dim ? 1 : 0;
            } else {
                ++out.Misread;
            }
            if (p.Flags != 0)
                ++out.Flagged;
            if (!p.Placed())
                continue;
            const bool right =
                it != truth.Leds.end() && it->second.Column == p.Column && it->second.Row == p.Row;
            if (right) {
                ++out.Right;
                out.SureRight += p.Sure() ? 1 : 0;
            } else if (p.Sure()) {
                ++out.WrongUnflagged;
            } else {
                ++out.WrongFlagged;
            }
        }
}

TOutcome RunCase(const TCase& c, const TDV_Dll& dll, int maxPoints)
{
    TOutcome out;
    TStage stage(c);
    if (!stage.Error.empty()) {
        out.Error = stage.Error;
        return out;
    }
    out.Leds = int(stage.Truth.Leds.size());
    for (const auto& [key, t] : stage.Truth.Leds) {
        out.Visible += t.Visible ? 1 : 0;
        out.Dim += t.Dim ? 1 : 0;
    }
    TLinkWorker worker(dll, 143);
    OpenLinkToCard(worker, stage.Controller->Port);
    TMjpegHttpSource source(stage.Url);
    QString error;
    if (!source.Open(&error)) {
        out.Error = "camera: " + error.toStdString();
        return out;
    }
    TCameraRunOptions options;
    options.Pattern = stage.Pattern(c, maxPoints);
    options.GridWidth = stage.Width;
    options.GridHeight = stage.Height;
    out.MaxPoints = options.Pattern.MaxPoints;
    if (out.MaxPoints < stage.Longest) {
        out.Error = "the chains are longer than the points tried";
        return out;
    }
    out.StartMb = ResidentMb("VmRSS:");
    ResetPeakResident();
    TCameraOutcome outcome;
    {
        TLinkWorkerCard card(worker);
        TCameraRun run(source, &card, options);
        TCameraRunError failure;
        if (!run.Run(&outcome, &failure)) {
            out.Error = "run: " + failure.English.toStdString();
            return out;
        }
    }
    source.Close();
    out.CaptureSeconds = double(outcome.CaptureUs) / 1e6;
    out.CalibratedSeconds = double(outcome.CalibratedUs) / 1e6;
    out.ProbedSeconds = double(outcome.ProbedUs) / 1e6;
    out.Probes = outcome.Probes;
    out.Seconds = double(outcome.ElapsedUs) / 1e6;
    out.Shown = outcome.Shown;
    out.Coded = outcome.Plan ? outcome.Plan->Options().MaxPoints : 0;
    out.Retakes = outcome.Retakes;
    out.LatencyMs = double(outcome.LatencyUs) / 1000.0;
    Click(c, stage.Truth, outcome, out);
    Score(outcome.Result, stage.Truth, out);
    out.PeakMb = ResidentMb("VmHWM:");
    return out;
}

// The case's capture kept as pictures, one per pattern in the plan's order, and run.txt: the
// grid, the plan and every LED's true cell, for a replay.
bool RecordCase(const TCase& c, const TDV_Dll& dll, int maxPoints, const QString& folder)
{
    TStage stage(c);
    if (!stage.Error.empty() || !QDir().mkpath(folder))
        return false;
    TLinkWorker worker(dll, 143);
    OpenLinkToCard(worker, stage.Controller->Port);
    TMjpegHttpSource source(stage.Url);
    QString error;
    if (!source.Open(&error))
        return false;
    TPatternOptions po = stage.Pattern(c, maxPoints);
    const TPatternPlan plan(po);
    TCaptureRun run;
    {
        TLinkWorkerCard card(worker);
        TCameraCapture capture(card, source, plan);
        if (!capture.Run(&run, &error)) {
            std::fprintf(stderr, "camera-trial: %s\n", qPrintable(error));
            return false;
        }
    }
    // The frames follow the plan the capture narrowed to the points that light.
    if (run.Plan)
        po = run.Plan->Options();
    for (size_t i = 0; i < run.Frames.size(); ++i) {
        const TGreyFrame& f = run.Frames[i];
        QImage image(f.Width, f.Height, QImage::Format_Grayscale8);
        for (int y = 0; y < f.Height; ++y)
            std::memcpy(image.scanLine(y), &f.Level[size_t(y) * size_t(f.Width)], size_t(f.Width));
        if (!image.save(QDir(folder).filePath(QStringLiteral("frame-%1.png").arg(i))))
            return false;
    }
    QSaveFile file(QDir(folder).filePath(QStringLiteral("run.txt")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::ostringstream text;
    text << "# " << CaseName(c) << "\n";
    text << "grid " << stage.Width << " " << stage.Height << "\n";
    text << "plan " << po.P08P16 << " " << po.MaxPoints;
    for (int g : po.Groups)
        text << " " << g + 1;
    text << "\n# group point column row visible\n";
    for (const auto& [key, t] : stage.Truth.Leds)
        text << "led " << key.first + 1 << " " << key.second << " " << t.Column << " " << t.Row
             << " " << (t.Visible ? 1 : 0) << "\n";
    const std::string s = text.str();
    file.write(s.data(), qint64(s.size()));
    return file.commit();
}

std::string Fixed(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::vector<TCase> Matrix()
{
    struct TShape {
        int Width, Height, Outputs;
    };
    // Landscape and portrait grids, 1 to 16 outputs.
    const TShape shapes[] = {{32, 20, 3}, {20, 30, 3}, {40, 24, 1},
                             {16, 28, 2}, {48, 32, 6}, {64, 32, 16}};
    const int angles[] = {0, 15, 30, 45};
    const int latencies[] = {50, 100, 150, 250};
    const char* drops[] = {"0", "0.02", "0.05", "0.1"};
    const TClickKind clicks[] = {TClickKind::Right, TClickKind::Unfound, TClickKind::Off,
                                 TClickKind::Shifted};
    std::vector<TCase> cases;
    int seed = 101;
    for (const char* preset : {"clean", "room", "hard", "phone", "dark"}) {
        for (int i = 0; i < 12; ++i) {
            TCase c;
            c.Preset = preset;
            c.Seed = seed++;
            const TShape& shape = shapes[i % 6];
            c.Width = shape.Width;
            c.Height = shape.Height;
            c.Outputs = shape.Outputs;
            // The view turned by the angle, most of it sideways.
            const double angle = angles[i % 4];
            std::ostringstream o;
            o << "yaw=" << std::lround(angle * 0.94 * (i % 3 == 1 ? -1 : 1))
              << ",pitch=" << std::lround(-angle * 0.34) << ",fps=" << ((i / 2) % 2 ? 15 : 30)
              << ",latency=" << latencies[(i + 1) % 4] << ",drop=" << drops[(i + 2) % 4];
            // Automatic exposure in the presets that have it off, now and then.
            if (i % 3 == 0 && std::strcmp(preset, "phone") != 0 && std::strcmp(preset, "dark") != 0)
                o << ",auto-exposure=on,auto-white=on";
            if (std::strcmp(preset, "phone") == 0 && i % 4 == 1)
                o << ",ae-start=1.6"; // a camera opened just before
            c.Options = o.str();
            c.Click = clicks[(i + 3) % 4];
            cases.push_back(c);
        }
    }
    for (const char* preset : {"clean", "room", "hard", "phone", "dark"})
        for (int run = 1; run <= 3; ++run) {
            TCase full;
            full.FullLeds = 2048;
            full.Width = 64;
            full.Height = 32;
            full.Outputs = 1;
            full.Preset = preset;
            full.Seed = run;
            full.Options = "fps=30,latency=100";
            cases.push_back(full);
        }
    return cases;
}

const char kUsage[] =
    "usage: camera-trial [--case PRESET:SEED:WxH:OUTPUTS[:NAME=VALUE,...][@CLICK]]...\n"
    "                    [--full LEDS[:NAME=VALUE,...]] [--preset NAME]... [--max-points N]\n"
    "                    [--runs N] [--list] [--record FOLDER]\n"
    "Without --case or --full, the matrix of cases runs (--preset keeps those of the\n"
    "presets named; with --full, the full output of each preset named, --runs N\n"
    "times). CLICK: right, unfound, off or shifted. --list prints the cases\n"
    "only. --record FOLDER keeps the frames of the one case given, one picture per\n"
    "pattern, and its truth in run.txt.\n";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<TCase> cases;
    std::vector<std::string> presets;
    int maxPoints = 0;
    int runs = 1;
    bool list = false;
    QString record;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--case" && i + 1 < argc) {
            TCase c;
            if (!ParseCase(argv[++i], &c))
                Fail("bad case " + std::string(argv[i]) +
                     " (PRESET:SEED:WxH:OUTPUTS[:NAME=VALUE,...][@CLICK])");
            cases.push_back(c);
        } else if (arg == "--full" && i + 1 < argc) {
            TCase c;
            const std::string full = argv[++i];
            c.FullLeds = std::atoi(full.c_str());
            if (c.FullLeds < 4 || c.FullLeds > 2048)
                Fail("--full takes 4 to 2048 LEDs");
            c.Width = std::min(64, c.FullLeds);
            c.Height = (c.FullLeds + c.Width - 1) / c.Width;
            c.Outputs = 1;
            c.Options = "fps=30,latency=100";
            if (full.find(':') != std::string::npos)
                c.Options += "," + full.substr(full.find(':') + 1);
            cases.push_back(c);
        } else if (arg == "--preset" && i + 1 < argc) {
            presets.push_back(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--max-points" && i + 1 < argc) {
            maxPoints = std::atoi(argv[++i]);
        } else if (arg == "--list") {
            list = true;
        } else if (arg == "--record" && i + 1 < argc) {
            record = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fputs(kUsage, arg == "--help" ? stdout : stderr);
            return arg == "--help" ? 0 : 2;
        }
    }
    // --full with --preset: the full output once per preset named, --runs times (seeds 1 to N).
    std::vector<TCase> fulls;
    for (const TCase& c : cases)
        if (c.FullLeds)
            for (const std::string& preset :
                 presets.empty() ? std::vector<std::string>{c.Preset} : presets)
                for (int run = 1; run <= runs; ++run) {
                    TCase f = c;
                    f.Preset = preset;
                    f.Seed = run;
                    fulls.push_back(f);
                }
    if (!fulls.empty()) {
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [](const TCase& c) { return c.FullLeds != 0; }),
                    cases.end());
        cases.insert(cases.end(), fulls.begin(), fulls.end());
    }
    if (cases.empty())
        cases = Matrix();
    if (!presets.empty())
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [&](const TCase& c) {
                                       return std::find(presets.begin(), presets.end(), c.Preset) ==
                                              presets.end();
                                   }),
                    cases.end());
    if (list) {
        for (const TCase& c : cases)
            std::printf("%s @%s\n", CaseName(c).c_str(), ClickName(c.Click));
        return 0;
    }
    TDV_Dll dll;
    if (!BindDrovanLink(dll, QStringLiteral(TESSALINE_BIN_DIR)))
        Fail("cannot bind the controller library in " TESSALINE_BIN_DIR);
    if (!record.isEmpty()) {
        if (cases.size() != 1)
            Fail("--record takes one --case");
        return RecordCase(cases[0], dll, maxPoints, record) ? 0 : 1;
    }

    std::printf("| # | Case | Click | LEDs | Visible (dim) | Found (dim) | Wrong, no flag | Wrong, "
                "flagged | Flagged | Misread | Clicks (refused) | Time | Start, ends (probes), "
                "patterns, decoding | Patterns (again) | Latency | Points tried (coded) | "
                "Memory: peak (start) | Result |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    struct TTotal {
        int Cases = 0, Wrong = 0, Visible = 0, Found = 0, Dim = 0, DimFound = 0, Failures = 0;
        double Seconds = 0;
        double PeakMb = 0;
        std::vector<double> FullSeconds;
    };
    std::map<std::string, TTotal> byPreset;
    TTotal all;
    int number = 0;
    for (const TCase& c : cases) {
        const TOutcome o = RunCase(c, dll, maxPoints);
        const double found = o.Visible ? 100.0 * o.Found / o.Visible : 0;
        std::string click = c.FullLeds && c.Click == TClickKind::Right && o.Clicks == 0
                                ? "none"
                                : ClickName(c.Click);
        if (!o.MistakeAs.empty())
            click += " (" + o.MistakeAs + ")";
        const std::string result =
            o.Failed() ? "FAIL" + (o.Error.empty() ? std::string(o.Placed ? "" : ": not placed")
                                                   : ": " + o.Error)
                       : "ok";
        std::printf(
            "| %d | %s | %s | %d | %d (%d) | %d (%d), %.1f %% | %d | %d | %d | %d | %d "
            "(%d) | %.2f s | %.2f, %.2f (%d), %.2f, %.2f s | %d (%d) | %.0f ms | %d (%d) | "
            "%.0f MB (%.0f MB) | %s |\n",
            ++number, CaseName(c).c_str(), click.c_str(), o.Leds, o.Visible, o.Dim, o.Found,
            o.DimFound, found, o.WrongUnflagged, o.WrongFlagged, o.Flagged, o.Misread, o.Clicks,
            o.Refused, o.Seconds, o.CalibratedSeconds, o.ProbedSeconds - o.CalibratedSeconds,
            o.Probes, o.CaptureSeconds - o.ProbedSeconds, o.Seconds - o.CaptureSeconds, o.Shown,
            o.Retakes, o.LatencyMs, o.MaxPoints, o.Coded, o.PeakMb, o.StartMb, result.c_str());
        std::fflush(stdout);
        for (TTotal* t : {&byPreset[c.Preset], &all}) {
            ++t->Cases;
            t->Wrong += o.WrongUnflagged;
            t->Visible += o.Visible;
            t->Found += o.Found;
            t->Dim += o.Dim;
            t->DimFound += o.DimFound;
            t->Failures += o.Failed() ? 1 : 0;
            t->Seconds += o.Seconds;
            t->PeakMb = std::max(t->PeakMb, o.PeakMb);
            if (c.FullLeds == 2048 && o.Error.empty())
                t->FullSeconds.push_back(o.Seconds);
        }
    }
    std::printf("\n| Preset | Cases | Wrong, no flag | Found of visible | Dim found | Failures | "
                "Time, all cases | Full 2048 at 30 fps, 100 ms: median, max | Peak memory |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    std::vector<std::pair<std::string, TTotal>> rows(byPreset.begin(), byPreset.end());
    rows.emplace_back("all", all);
    for (auto& [name, t] : rows) {
        std::sort(t.FullSeconds.begin(), t.FullSeconds.end());
        const std::string full = t.FullSeconds.empty()
                                     ? "-"
                                     : Fixed(t.FullSeconds[t.FullSeconds.size() / 2]) + " s, " +
                                           Fixed(t.FullSeconds.back()) + " s (" +
                                           std::to_string(t.FullSeconds.size()) + " runs)";
        std::printf(
            "| %s | %d | %d | %d of %d, %.1f %% | %d of %d | %d | %.1f s | %s | %.0f MB |\n",
            name.c_str(), t.Cases, t.Wrong, t.Found, t.Visible,
            t.Visible ? 100.0 * t.Found / t.Visible : 0.0, t.DimFound, t.Dim, t.Failures, t.Seconds,
            full.c_str(), t.PeakMb);
    }
    std::printf("\nload average %s", [] {
        static char text[64] = "?";
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (!std::fgets(text, sizeof text, f))
                text[0] = 0;
            std::fclose(f);
        }
        return text;
    }());
    return all.Failures ? 1 : 0;
}
