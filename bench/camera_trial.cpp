// A timed run of the whole camera method against the practice card, as the window runs it: the
// virtual controller with a random screen (or a full one) and its simulated camera, the real
// controller library over UDP through the link worker, the camera read over HTTP as MJPEG. Each
// case is scored against the camera's truth: LEDs found of those the camera can see, LEDs placed
// in a wrong cell without a flag, flags, clicks needed, and the wall time from the start of the
// capture to the result.
//
//   camera-trial [--case PRESET:SEED:WxH:OUTPUTS[:NAME=VALUE,...]]...
//                [--full LEDS[:NAME=VALUE,...]] [--max-points N] [--only-group G]
//
// Without --case a fixed set of cases runs (every preset, several seeds, sizes and view angles,
// and one full 64 x 32 output). --full N runs one output of N LEDs filling a grid (the widest
// of at most 64 columns) at 30 frames per second and 100 ms latency, with `room` and the options
// given.
#include "camera/CameraRun.h"
#include "camera/MjpegHttpSource.h"
#include "files/DesignFile.h"
#include "link/DV_Dll.h"
#include "link/LinkWorker.h"
#include "bench/VirtualController.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace {

struct TCase {
    std::string Preset = "room";
    int Seed = 1;
    int Width = 24;
    int Height = 16;
    int Outputs = 3;
    std::string Options; // --camera-option, may be empty
    int FullLeds = 0;    // a full screen of this many LEDs on one output instead of a random one
};

struct TOutcome {
    int Leds = 0;
    int Visible = 0;
    int Found = 0;     // visible LEDs decoded
    int Right = 0;     // placed in their own cell, flagged or not
    int SureRight = 0; // placed in their own cell without a flag
    int WrongUnflagged = 0;
    int WrongFlagged = 0; // placed in a wrong cell with a flag
    int Flagged = 0;      // points with any flag
    int Misread = 0;      // points found that the camera cannot see
    int Clicks = 0;
    bool Placed = false;
    double Seconds = 0;
    double CaptureSeconds = 0;
    int Shown = 0;
    int Retakes = 0;
    double LatencyMs = 0;
    int MaxPoints = 0;
    int Coded = 0; // points a chain the patterns coded, once the chain ends were found
    std::string Error;
};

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

bool ParseCase(const std::string& text, TCase* c)
{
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
    bool Visible = false;
};

TOutcome RunCase(const TCase& c, const TDV_Dll& dll, int maxPointsOption, int onlyGroup)
{
    TOutcome out;
    QTemporaryDir dir;
    const std::string truthFile = dir.filePath(QStringLiteral("truth.json")).toStdString();
    std::vector<std::string> args;
    if (c.FullLeds) {
        const QString screen = dir.filePath(QStringLiteral("screen.wzd"));
        if (!WriteFullScreen(screen, c.Width, c.Height, c.FullLeds)) {
            out.Error = "cannot write the screen";
            return out;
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
    TController controller(args);
    std::istringstream screenLine(controller.ReadLine(5000));
    std::string word;
    int width = 0, height = 0, p08p16 = 0, space = 0, outputs = 0, leds = 0;
    screenLine >> word >> width >> height >> p08p16 >> space >> outputs >> leds;
    if (word != "SCREEN") {
        out.Error = "no SCREEN line";
        return out;
    }
    const std::string cameraLine = controller.ReadLine(5000);
    if (cameraLine.rfind("CAMERA ", 0) != 0) {
        out.Error = "no CAMERA line";
        return out;
    }
    const QString url = QString::fromStdString(cameraLine.substr(7));
    controller.Drain();

    // The truth: where each LED's cell is and whether the camera can see it.
    std::map<std::pair<int, int>, TTruthLed> truth; // (group from 0, point)
    {
        QFile file(QString::fromStdString(truthFile));
        if (!file.open(QIODevice::ReadOnly)) {
            out.Error = "no truth file";
            return out;
        }
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        for (const QJsonValue& v : root.value(QStringLiteral("leds")).toArray()) {
            const QJsonObject o = v.toObject();
            TTruthLed t;
            t.Column = o.value(QStringLiteral("column")).toInt();
            t.Row = o.value(QStringLiteral("row")).toInt();
            t.Visible = o.value(QStringLiteral("in_picture")).toBool() &&
                        o.value(QStringLiteral("hidden")).toString() != QStringLiteral("full");
            if (onlyGroup >= 0 && o.value(QStringLiteral("group")).toInt() - 1 != onlyGroup)
                continue;
            truth[{o.value(QStringLiteral("group")).toInt() - 1,
                   o.value(QStringLiteral("point")).toInt()}] = t;
        }
    }
    out.Leds = int(truth.size());
    int longest = 0;
    for (const auto& [key, t] : truth) {
        out.Visible += t.Visible ? 1 : 0;
        longest = std::max(longest, key.second);
    }

    TLinkWorker worker(dll, 143);
    OpenLinkToCard(worker, controller.Port);

    TMjpegHttpSource source(url);
    QString error;
    if (!source.Open(&error)) {
        out.Error = "camera: " + error.toStdString();
        return out;
    }

    // The most points a chain may have, as a user would choose it: the given one, else twice
    // the LEDs per output (rounded up to 64), at most 2048.
    TPatternOptions po;
    for (int g = 0; g < outputs; ++g)
        if (onlyGroup < 0 || g == onlyGroup)
            po.Groups.push_back(g);
    po.P08P16 = p08p16;
    po.MaxPoints = maxPointsOption > 0
                       ? maxPointsOption
                       : std::min(2048, (2 * leds / std::max(1, outputs) + 63) / 64 * 64);
    if (c.FullLeds)
        po.MaxPoints = maxPointsOption > 0 ? maxPointsOption : 2048;
    out.MaxPoints = po.MaxPoints;
    if (po.MaxPoints < longest) {
        out.Error = "the chains are longer than the points tried";
        return out;
    }
    TCameraRunOptions options;
    options.Pattern = po;
    options.GridWidth = width;
    options.GridHeight = height;
    TCameraOutcome outcome;
    {
        TLinkWorkerCard card(worker);
        TCameraRun run(source, &card, options);
        TCameraRunError failure;
        if (!run.Run(&outcome, &failure)) {
            out.Error = "run: " + failure.English.toStdString();
            return out;
        }
        out.CaptureSeconds = double(outcome.CaptureUs) / 1e6;
        out.Coded = outcome.Plan ? outcome.Plan->Options().MaxPoints : 0;
        out.Seconds = double(outcome.ElapsedUs) / 1e6;
        // The clicks the run asks (one, or a second where one cannot settle the turn): the
        // surest LEDs, the second far from the first, each named by its true cell.
        TCameraContext context;
        while (!outcome.Result.OffsetKnown && outcome.Result.Fit.Ok &&
               outcome.Result.ClicksNeeded > int(context.Clicks.size()) &&
               context.Clicks.size() < 3) {
            const TCameraPlacement* best = nullptr;
            int bestGroup = 0;
            double bestScore = -1;
            for (const TCameraGroupResult& g : outcome.Result.Groups)
                for (const TCameraPlacement& p : g.Points) {
                    if (p.Flags != 0 || !truth.count({g.Group, p.Point}))
                        continue;
                    double score = p.Confidence;
                    for (const TCameraClick& c : context.Clicks)
                        score +=
                            std::hypot(p.Camera.x() - c.Camera.x(), p.Camera.y() - c.Camera.y());
                    if (score > bestScore) {
                        best = &p;
                        bestGroup = g.Group;
                        bestScore = score;
                    }
                }
            if (!best)
                break;
            const TTruthLed& t = truth[{bestGroup, best->Point}];
            context.Clicks.push_back({best->Camera, t.Column, t.Row});
            outcome.Place(context);
            out.Clicks = int(context.Clicks.size());
            if (!outcome.Result.ClickError.isEmpty())
                out.Error = "click: " + outcome.Result.ClickError.toStdString();
        }
    }
    const TCameraResult& result = outcome.Result;
    source.Close();
    out.Shown = outcome.Shown;
    out.Retakes = outcome.Retakes;
    out.LatencyMs = double(outcome.LatencyUs) / 1000.0;
    out.Placed = result.OffsetKnown;
    if (!result.Error.isEmpty())
        out.Error = "result: " + result.Error.toStdString();
    for (const TCameraGroupResult& g : result.Groups)
        for (const TCameraPlacement& p : g.Points) {
            const auto it = truth.find({g.Group, p.Point});
            const bool visible = it != truth.end() && it->second.Visible;
            if (visible)
                ++out.Found;
            else
                ++out.Misread;
            if (p.Flags != 0)
                ++out.Flagged;
            if (!p.Placed())
                continue;
            const bool right =
                it != truth.end() && it->second.Column == p.Column && it->second.Row == p.Row;
            if (right) {
                ++out.Right;
                out.SureRight += p.Sure() ? 1 : 0;
            } else if (p.Sure()) {
                ++out.WrongUnflagged;
            } else {
                ++out.WrongFlagged;
            }
        }
    return out;
}

std::vector<TCase> DefaultCases()
{
    std::vector<TCase> cases;
    auto add = [&](const std::string& preset, int seed, int w, int h, int outputs,
                   const std::string& options = {}) {
        TCase c;
        c.Preset = preset;
        c.Seed = seed;
        c.Width = w;
        c.Height = h;
        c.Outputs = outputs;
        c.Options = options;
        cases.push_back(c);
    };
    for (const char* preset : {"clean", "room", "hard"}) {
        add(preset, 3, 24, 16, 3);
        add(preset, 17, 32, 20, 4);
        add(preset, 41, 40, 24, 2);
        add(preset, 58, 20, 30, 3, "yaw=-25,pitch=10,roll=-4");
    }
    add("room", 71, 48, 32, 6, "yaw=28,pitch=-12,roll=6");
    add("room", 86, 16, 12, 1, "yaw=0,pitch=20,roll=0");
    add("hard", 95, 36, 18, 3, "yaw=-35,pitch=15,roll=-5");
    TCase full;
    full.FullLeds = 2048;
    full.Width = 64;
    full.Height = 32;
    full.Outputs = 1;
    full.Preset = "room";
    full.Options = "fps=30,latency=100";
    cases.push_back(full);
    return cases;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<TCase> cases;
    int maxPoints = 0;
    int onlyGroup = -1; // one output alone (from 0), the others left dark
    bool defaults = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--case" && i + 1 < argc) {
            TCase c;
            if (!ParseCase(argv[++i], &c))
                Fail("bad case " + std::string(argv[i]) +
                     " (PRESET:SEED:WxH:OUTPUTS[:NAME=VALUE,...])");
            cases.push_back(c);
            defaults = false;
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
            defaults = false;
        } else if (arg == "--max-points" && i + 1 < argc) {
            maxPoints = std::atoi(argv[++i]);
        } else if (arg == "--only-group" && i + 1 < argc) {
            onlyGroup = std::atoi(argv[++i]) - 1;
        } else {
            std::fprintf(stderr,
                         "usage: camera-trial [--case PRESET:SEED:WxH:OUTPUTS[:NAME=VALUE,...]]... "
                         "[--full LEDS[:NAME=VALUE,...]] [--max-points N] [--only-group G]\n");
            return 2;
        }
    }
    if (defaults)
        cases = DefaultCases();
    TDV_Dll dll;
    if (!BindDrovanLink(dll, QStringLiteral(TESSALINE_BIN_DIR)))
        Fail("cannot bind the controller library in " TESSALINE_BIN_DIR);

    std::printf("| Case | LEDs | Visible | Found | Right | Wrong, no flag | Wrong, flagged | "
                "Flagged | Misread | Clicks | Time | Capture | Patterns (again) | Latency | "
                "Points tried |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    int failures = 0;
    for (const TCase& c : cases) {
        const TOutcome o = RunCase(c, dll, maxPoints, onlyGroup);
        const double found = o.Visible ? 100.0 * o.Found / o.Visible : 0;
        const double right = o.Visible ? 100.0 * o.Right / o.Visible : 0;
        std::printf("| %s | %d | %d | %d (%.1f %%) | %d (%.1f %%) | %d | %d | %d | %d | %d | "
                    "%.2f s | %.2f s | %d (%d) | %.0f ms | %d (%d coded) |%s%s\n",
                    CaseName(c).c_str(), o.Leds, o.Visible, o.Found, found, o.Right, right,
                    o.WrongUnflagged, o.WrongFlagged, o.Flagged, o.Misread, o.Clicks, o.Seconds,
                    o.CaptureSeconds, o.Shown, o.Retakes, o.LatencyMs, o.MaxPoints, o.Coded,
                    o.Error.empty() ? "" : " ", o.Error.c_str());
        std::fflush(stdout);
        failures += o.WrongUnflagged > 0 || !o.Error.empty() || o.Clicks > 2 ? 1 : 0;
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
    return failures ? 1 : 0;
}
