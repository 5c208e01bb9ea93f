#include "SimulatedCamera.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The splitmix64 step: a one-to-one scramble of 64 bits, after which neighbouring inputs such as
// frame 7 and frame 8 give unrelated values.
uint64_t Mix(uint64_t value)
{
    value += 0x9e3779b97f4a7c15ull;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ull;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebull;
    return value ^ (value >> 31);
}

// A value in [0, 1) fixed by the seed, what it is for (salt) and a number.
double Hash01(uint64_t seed, uint64_t salt, uint64_t n)
{
    // The shift keeps 53 bits, as many as a double holds exactly, so the largest result is 1 -
    // 2^-53 and never rounds up to 1. Salts 7, 11, 13, 17 and 19 are taken in this code; a new use
    // needs its own, or its values would follow those of an existing one.
    return double(Mix(Mix(seed ^ (salt * 0x632be59bd9b4e019ull)) ^ n) >> 11) * 0x1.0p-53;
}

double Uniform(TScreenRandom& random)
{
    return double(random.Next() >> 11) * 0x1.0p-53;
}

double Normal(TScreenRandom& random)
{
    // Box-Muller: two uniform draws make one normal value. The lower bound keeps a draw of 0 from
    // reaching the logarithm.
    const double u = std::max(Uniform(random), 1e-300);
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * kPi * Uniform(random));
}

// Standard normal values for the sensor noise, the same on every run.
const std::array<float, 65536>& NoiseTable()
{
    // Built on the first call and shared from then on; the language makes this initialisation safe
    // between threads. With 65536 entries, any 16 random bits are a valid index.
    static const std::array<float, 65536> table = [] {
        std::array<float, 65536> values{};
        TScreenRandom random(0x6e6f697365ull);
        for (float& value : values)
            value = float(Normal(random));
        return values;
    }();
    return table;
}

// One row describes an option for the parser, the range check and the help text alike. Low and
// High are themselves allowed values.
struct TOptionField {
    const char* Name;
    double TCameraOptions::*Field;
    double Low, High;
    const char* Help;
};

const TOptionField kFields[] = {
    {"yaw", &TCameraOptions::Yaw, -70, 70, "view turned left/right, degrees"},
    {"pitch", &TCameraOptions::Pitch, -70, 70, "view turned up/down, degrees"},
    {"roll", &TCameraOptions::Roll, -180, 180, "camera rolled, degrees"},
    {"distance", &TCameraOptions::Distance, 0.6, 100,
     "camera to screen, in screen diagonals (small: strong perspective)"},
    {"fill", &TCameraOptions::Fill, 0.1, 1, "part of the picture the screen spans"},
    {"led-size", &TCameraOptions::LedSize, 0.01, 1, "LED spot sigma, in LED pitches"},
    {"blur", &TCameraOptions::Blur, 0, 20, "lens blur sigma, pixels"},
    {"halo", &TCameraOptions::Halo, 0, 5, "halo's light against the spot's light"},
    {"halo-size", &TCameraOptions::HaloSize, 0.1, 10, "halo sigma, in LED pitches"},
    {"level", &TCameraOptions::Level, 1, 2000, "peak of a fully lit white LED, grey levels"},
    {"spread", &TCameraOptions::Spread, 0, 2, "LED brightness spread (sigma of its log)"},
    {"hidden", &TCameraOptions::Hidden, 0, 1, "part of the LEDs hidden"},
    {"half-hidden", &TCameraOptions::HalfHidden, 0, 1, "part of the LEDs half hidden"},
    {"ambient", &TCameraOptions::Ambient, 0, 255, "room light, grey levels"},
    {"gradient", &TCameraOptions::Gradient, 0, 2, "room light's change across the picture"},
    {"reflections", &TCameraOptions::Reflections, 0, 1, "part of the LEDs with a reflection"},
    {"reflection-strength", &TCameraOptions::ReflectionStrength, 0, 1.5,
     "a reflection's brightness against its LED, at most"},
    {"shot-noise", &TCameraOptions::ShotNoise, 0, 50, "noise variance per grey level"},
    {"read-noise", &TCameraOptions::ReadNoise, 0, 100, "noise sigma, grey levels"},
    {"half-light-min", &TCameraOptions::HalfLightMin, 0.05, 1,
     "least part of its light a half hidden LED keeps"},
    {"half-light-max", &TCameraOptions::HalfLightMax, 0.05, 1,
     "most part of its light a half hidden LED keeps"},
    {"drift", &TCameraOptions::Drift, 0, 0.9, "slow brightness drift (part of brightness)"},
    {"bloom", &TCameraOptions::Bloom, 0, 5, "light of a clipped spot that spreads around it"},
    {"bloom-size", &TCameraOptions::BloomSize, 0.1, 10, "bloom sigma, in LED pitches"},
    {"flare", &TCameraOptions::Flare, 0, 2, "veiling glare: part of all LED light spread out"},
    {"flare-ghost", &TCameraOptions::FlareGhost, 0, 1,
     "lens ghost of each LED through the centre, its light"},
    {"flare-scale", &TCameraOptions::FlareScale, -2, 2,
     "ghost's distance from the centre against its LED's"},
    {"auto-exposure", &TCameraOptions::AutoExposure, 0, 1,
     "1: exposure follows the picture, 0: fixed (also on/off)"},
    {"auto-white", &TCameraOptions::AutoWhite, 0, 1,
     "1: white balance follows the picture, 0: fixed (also on/off)"},
    {"ae-target", &TCameraOptions::AeTarget, 1, 254, "automatic exposure's mean grey level"},
    {"ae-rate", &TCameraOptions::AeRate, 0.01, 1, "part of the difference taken back per frame"},
    {"ae-start", &TCameraOptions::AeStart, 0.1, 10, "first frame's gain against the settled one"},
    {"fps", &TCameraOptions::Fps, 1, 240, "frames per second"},
    {"exposure", &TCameraOptions::ExposureMs, 0.05, 1000, "exposure time, ms"},
    {"rolling", &TCameraOptions::RollingMs, 0, 1000, "rolling shutter: top row to bottom row, ms"},
    {"latency", &TCameraOptions::LatencyMs, 0, 5000, "end of exposure to delivery, ms"},
    {"jitter", &TCameraOptions::JitterMs, 0, 1000, "latency varies by up to this, ms"},
    {"drop", &TCameraOptions::Drop, 0, 0.9, "part of the frames dropped"},
    {"late", &TCameraOptions::Late, 0, 0.9, "part of the frames delivered late"},
    {"late-ms", &TCameraOptions::LateMs, 0, 5000, "how late, ms (frames keep their order)"},
};

std::string FormatNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

bool SetCameraPreset(const std::string& name, TCameraOptions& options)
{
    TCameraOptions o;
    o.Seed = options.Seed;
    o.Width = options.Width;
    o.Height = options.Height;
    o.Preset = name;
    if (name == "clean") {
        // Dark room, sharp spots, little noise, steady exposure; seen at an angle, from near.
        o.Yaw = 24, o.Pitch = -10, o.Distance = 1.6;
    } else if (name == "room") {
        o.Yaw = 18, o.Pitch = -8, o.Roll = 2, o.Distance = 2;
        o.LedSize = 0.13, o.Blur = 0.8, o.Halo = 0.3, o.HaloSize = 1.2, o.Level = 230;
        o.Spread = 0.15, o.Hidden = 0.01, o.HalfHidden = 0.03;
        o.Ambient = 45, o.Gradient = 0.5, o.Reflections = 0.02, o.ReflectionStrength = 0.45;
        o.ShotNoise = 0.4, o.ReadNoise = 1.5, o.Drift = 0.08;
        o.ExposureMs = 16, o.RollingMs = 12, o.LatencyMs = 100, o.JitterMs = 5, o.Drop = 0.01;
        o.Quality = 85;
    } else if (name == "hard") {
        o.Yaw = 35, o.Pitch = -15, o.Roll = 5, o.Distance = 1.3;
        o.LedSize = 0.16, o.Blur = 1.4, o.Halo = 0.6, o.HaloSize = 1.5, o.Level = 320;
        o.Spread = 0.35, o.Hidden = 0.04, o.HalfHidden = 0.08;
        o.Ambient = 85, o.Gradient = 0.8, o.Reflections = 0.08, o.ReflectionStrength = 0.65;
        o.ShotNoise = 0.8, o.ReadNoise = 3, o.Drift = 0.2;
        o.ExposureMs = 30, o.RollingMs = 25, o.LatencyMs = 180, o.JitterMs = 20, o.Drop = 0.05;
        o.Quality = 70;
    } else if (name == "phone") {
        // A phone camera app in a bright, unevenly lit room: exposure and white balance follow
        // the picture from the first frame, the LEDs faint against the room, many reflections,
        // LEDs partly hidden down to a fifth of their light, late and dropped frames.
        o.Yaw = 30, o.Pitch = -12, o.Roll = 4, o.Distance = 1.2;
        o.LedSize = 0.14, o.Blur = 1.0, o.Halo = 0.8, o.HaloSize = 1.6, o.Level = 85;
        o.Spread = 0.2, o.Hidden = 0.02, o.HalfHidden = 0.1, o.HalfLightMin = 0.2;
        o.HalfLightMax = 0.6;
        o.Ambient = 150, o.Gradient = 0.9, o.Reflections = 0.3, o.ReflectionStrength = 0.5;
        o.ShotNoise = 0.3, o.ReadNoise = 1.2, o.Flare = 0.3;
        o.AutoExposure = 1, o.AutoWhite = 1;
        o.ExposureMs = 8, o.RollingMs = 20, o.LatencyMs = 150, o.JitterMs = 30, o.Drop = 0.04;
        o.Late = 0.03, o.LateMs = 150;
        o.Quality = 75;
    } else if (name == "dark") {
        // A dark room and a noise-free picture: large spots that clip and bloom, lens flare and
        // its ghosts, a steep view from near.
        o.Yaw = 35, o.Pitch = 10, o.Roll = -3, o.Distance = 1.2;
        o.LedSize = 0.22, o.Blur = 1.2, o.Halo = 0.1, o.HaloSize = 1.2, o.Level = 600;
        o.Spread = 0.1, o.Ambient = 2, o.ShotNoise = 0, o.ReadNoise = 0;
        o.Bloom = 1.5, o.BloomSize = 0.5, o.Flare = 0.03, o.FlareGhost = 0.04;
        o.ExposureMs = 10, o.LatencyMs = 80;
        o.Quality = 92;
    } else {
        return false;
    }
    options = o;
    return true;
}

std::string SetCameraOption(TCameraOptions& options, const std::string& assignment)
{
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos)
        return "camera option without a value: " + assignment + " (use NAME=VALUE)";
    const std::string name = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    char* end = nullptr;
    if (name == "resolution") {
        const size_t x = value.find('x');
        const long w = std::strtol(value.c_str(), &end, 10);
        const long h = x == std::string::npos ? 0 : std::strtol(value.c_str() + x + 1, &end, 10);
        if (x == std::string::npos || *end != '\0' || w < 64 || h < 48 || w > 4096 || h > 4096)
            return "bad camera resolution " + value + " (WxH, 64x48 to 4096x4096)";
        options.Width = int(w);
        options.Height = int(h);
        return {};
    }
    if (name == "quality") {
        const long q = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || q < 1 || q > 100)
            return "bad camera quality " + value + " (1 to 100)";
        options.Quality = int(q);
        return {};
    }
    for (const TOptionField& field : kFields) {
        if (name != field.Name)
            continue;
        if ((name == "auto-exposure" || name == "auto-white") &&
            (value == "on" || value == "off")) {
            options.*field.Field = value == "on" ? 1 : 0;
            return {};
        }
        const double number = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !std::isfinite(number) || number < field.Low ||
            number > field.High)
            return "bad camera " + name + " " + value + " (" + FormatNumber(field.Low) + " to " +
                   FormatNumber(field.High) + ")";
        options.*field.Field = number;
        return {};
    }
    return "unknown camera option " + name;
}

const char* CameraPresetNames()
{
    return "clean, room, hard, phone or dark";
}

const char* CameraOptionHelp()
{
    static const std::string text = [] {
        std::string help = "      resolution=WxH       picture size, pixels (default 1280x720)\n"
                           "      quality=N            JPEG quality, 1 to 100\n";
        for (const TOptionField& field : kFields) {
            std::string name = field.Name;
            name += "=N";
            name.resize(std::max<size_t>(name.size() + 1, 21), ' ');
            help += "      " + name + field.Help + "\n";
        }
        return help;
    }();
    return text.c_str();
}

// ---- The timeline of LED states ----

TLedTimeline::TLedTimeline(size_t leds) : FSize(leds), FBase(leds, 0)
{
}

// Events must arrive in order of time: Average stops at the first event past its windows and
// Forget at the first one it keeps. An LED number out of range is ignored.
void TLedTimeline::Set(size_t led, uint32_t rgb, int64_t us)
{
    if (led >= FSize)
        return;
    std::lock_guard<std::mutex> lock(FMutex);
    // The top byte is cleared because Average takes a colour of 0 as dark.
    FEvents.push_back({us, int64_t(led), rgb & 0xFFFFFF});
}

void TLedTimeline::ClearAll(int64_t us)
{
    std::lock_guard<std::mutex> lock(FMutex);
    // LED -1 stands for all LEDs, so that a clear costs one event instead of one per LED.
    FEvents.push_back({us, -1, 0});
}

// Replays the events and adds up, for each LED, colour times duration inside that LED's own
// window. The result is scaled to 0 to 1: full red for 4000 us of a 10000 us window gives 0.4.
void TLedTimeline::Average(const std::vector<int64_t>& start, int64_t lengthUs,
                           std::vector<float>& rgb) const
{
    // The result is sized and zeroed before the checks, so a start list of the wrong length or an
    // empty window yields darkness rather than old values.
    rgb.assign(FSize * 3, 0.f);
    if (start.size() != FSize || lengthUs <= 0)
        return;
    std::vector<uint32_t> colour;
    // The base colours count as held since forever; add cuts that down to the start of the window.
    std::vector<int64_t> since(FSize, std::numeric_limits<int64_t>::min());
    std::vector<double> sum(FSize * 3, 0.0);
    int64_t lastEnd = std::numeric_limits<int64_t>::min();
    // Windows differ between LEDs under a rolling shutter. An event at or after the latest end can
    // affect none of them.
    for (int64_t s : start)
        lastEnd = std::max(lastEnd, s + lengthUs);
    // The time from since[i] to until that LED i kept its colour, within its window.
    const auto add = [&](size_t i, int64_t until) {
        const uint32_t c = colour[i];
        if (c == 0)
            return;
        // Cuts the span to the window. A colour held from 500 to 2000 in a window from 1000 to
        // 3000 counts for 1000 us.
        const int64_t from = std::max(since[i], start[i]);
        const int64_t to = std::min(until, start[i] + lengthUs);
        if (to <= from)
            return;
        const double t = double(to - from);
        sum[3 * i] += t * ((c >> 16) & 0xFF);
        sum[3 * i + 1] += t * ((c >> 8) & 0xFF);
        sum[3 * i + 2] += t * (c & 0xFF);
    };
    {
        // Held over both the copy of the base and the walk through the events: if Forget ran
        // between the two, the events it folded into the base would be missing from both.
        std::lock_guard<std::mutex> lock(FMutex);
        colour = FBase;
        for (const TEvent& event : FEvents) {
            if (event.Us >= lastEnd)
                break;
            if (event.Led < 0) {
                for (size_t i = 0; i < FSize; ++i) {
                    // The old colour's time is added before colour and since are overwritten, as
                    // add reads both.
                    add(i, event.Us);
                    colour[i] = 0;
                    since[i] = event.Us;
                }
            } else {
                const size_t i = size_t(event.Led);
                add(i, event.Us);
                colour[i] = event.Rgb;
                since[i] = event.Us;
            }
        }
    }
    // The last known colour lasts until the end of each window; add shortens the endless span.
    for (size_t i = 0; i < FSize; ++i)
        add(i, std::numeric_limits<int64_t>::max());
    const double scale = 1.0 / (255.0 * double(lengthUs));
    for (size_t i = 0; i < FSize * 3; ++i)
        rgb[i] = float(sum[i] * scale);
}

// Folds events older than us into the base colours, which keeps the queue short. Afterwards
// Average is right only for windows that start at us or later, so pass a time no later than the
// earliest start still to be averaged. An event exactly at us stays.
void TLedTimeline::Forget(int64_t us)
{
    std::lock_guard<std::mutex> lock(FMutex);
    while (!FEvents.empty() && FEvents.front().Us < us) {
        const TEvent& event = FEvents.front();
        if (event.Led < 0)
            std::fill(FBase.begin(), FBase.end(), 0);
        else
            FBase[size_t(event.Led)] = event.Rgb;
        // The event is a reference into the queue, so it is removed only after its last use.
        FEvents.pop_front();
    }
}

// ---- The camera ----

TSimulatedCamera::TSimulatedCamera(const TVirtualScreen& screen, const TCameraOptions& options)
    : FOptions(options)
{
    // Options can be filled in without SetCameraOption, so the size is limited here as well,
    // within wider bounds than the parser's.
    FOptions.Width = std::clamp(FOptions.Width, 16, 8192);
    FOptions.Height = std::clamp(FOptions.Height, 16, 8192);
    // The order matters: MakeSpots needs the LED positions and Jacobians from Place, and
    // MakeBackground needs the homography, the face map and the finished spots.
    Place(screen);
    MakeSpots();
    MakeBackground();
    FDriftPhase[0] = 2 * kPi * Hash01(FOptions.Seed, 7, 0);
    FDriftPhase[1] = 2 * kPi * Hash01(FOptions.Seed, 7, 1);
}

// Maps grid coordinates, where whole numbers are cell centres, to picture pixels. As Place scales
// the matrix so that h[8] is 1, w is the point's depth relative to cell (0, 0). A point level with
// the camera or behind it returns false and leaves x and y untouched.
bool TSimulatedCamera::Project(double column, double row, double& x, double& y) const
{
    const double* h = FHomography;
    const double w = h[6] * column + h[7] * row + h[8];
    if (w <= 1e-9)
        return false;
    x = (h[0] * column + h[1] * row + h[2]) / w;
    y = (h[3] * column + h[4] * row + h[5]) / w;
    return true;
}

void TSimulatedCamera::Place(const TVirtualScreen& screen)
{
    FGridWidth = std::max(screen.Width(), 1);
    FGridHeight = std::max(screen.Height(), 1);
    const double gw = FGridWidth, gh = FGridHeight;
    const double yaw = FOptions.Yaw * kPi / 180, pitch = FOptions.Pitch * kPi / 180,
                 roll = FOptions.Roll * kPi / 180;
    // R = Rz(roll) Rx(pitch) Ry(yaw), applied to points of the screen plane (x right, y down).
    const double ry[9] = {std::cos(yaw),  0, std::sin(yaw), 0, 1, 0,
                          -std::sin(yaw), 0, std::cos(yaw)};
    const double rx[9] = {
        1, 0, 0, 0, std::cos(pitch), -std::sin(pitch), 0, std::sin(pitch), std::cos(pitch)};
    const double rz[9] = {
        std::cos(roll), -std::sin(roll), 0, std::sin(roll), std::cos(roll), 0, 0, 0, 1};
    const auto mul = [](const double* a, const double* b, double* out) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out[3 * i + j] =
                    a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    };
    double rxy[9], r[9];
    mul(rx, ry, rxy);
    mul(rz, rxy, r);
    const double distance = FOptions.Distance * std::sqrt(gw * gw + gh * gh);
    // Camera coordinates of grid point (c, r): A [c, r, 1].
    const double ox = 0.5 - gw / 2, oy = 0.5 - gh / 2;
    double a[9];
    for (int i = 0; i < 3; ++i) {
        a[3 * i] = r[3 * i];
        a[3 * i + 1] = r[3 * i + 1];
        a[3 * i + 2] = ox * r[3 * i] + oy * r[3 * i + 1] + (i == 2 ? distance : 0);
    }
    // Scale and shift so that the screen's outline fills the picture as asked, centred.
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (const double c : {-0.5, gw - 0.5}) {
        for (const double rr : {-0.5, gh - 0.5}) {
            const double z = a[6] * c + a[7] * rr + a[8];
            const double u = (a[0] * c + a[1] * rr + a[2]) / z;
            const double v = (a[3] * c + a[4] * rr + a[5]) / z;
            u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
        }
    }
    const double W = FOptions.Width, H = FOptions.Height;
    const double s =
        FOptions.Fill * std::min(W / std::max(u1 - u0, 1e-9), H / std::max(v1 - v0, 1e-9));
    const double cx = (W - 1) / 2 - s * (u0 + u1) / 2, cy = (H - 1) / 2 - s * (v0 + v1) / 2;
    const double k[9] = {s, 0, cx, 0, s, cy, 0, 0, 1};
    mul(k, a, FHomography);
    const double norm = FHomography[8];
    for (double& value : FHomography)
        value /= norm;

    TScreenRandom random(Mix(FOptions.Seed ^ 0x6c656473ull));
    // One glass ghost offset for the scene, in cells; the floor line below the screen.
    const double ghostX = (Uniform(random) < 0.5 ? -1 : 1) * (0.35 + 0.4 * Uniform(random));
    const double ghostY = 1.1 + 0.9 * Uniform(random);
    const double floorRow = gh + 0.5 + 1.5 * Uniform(random);
    FLeds.clear();
    FJacobian.clear();
    FLedCells.clear();
    FFace.assign(size_t(FGridWidth) * size_t(FGridHeight), false);
    for (const TScreenLed& led : screen.Leds())
        if (led.Column >= 0 && led.Row >= 0 && led.Column < FGridWidth && led.Row < FGridHeight)
            FFace[size_t(led.Row) * size_t(FGridWidth) + size_t(led.Column)] = true;
    for (const TScreenLed& led : screen.Leds()) {
        TCameraLed out;
        const double c = led.Column, rr = led.Row;
        Project(c, rr, out.X, out.Y);
        double xa = 0, ya = 0, xb = 0, yb = 0, xc = 0, yc = 0, xd = 0, yd = 0;
        Project(c - 0.5, rr, xa, ya);
        Project(c + 0.5, rr, xb, yb);
        Project(c, rr - 0.5, xc, yc);
        Project(c, rr + 0.5, xd, yd);
        out.Pitch = (std::hypot(xb - xa, yb - ya) + std::hypot(xd - xc, yd - yc)) / 2;
        FJacobian.insert(FJacobian.end(), {xb - xa, xd - xc, yb - ya, yd - yc});
        FLedCells.push_back(led);
        out.InPicture = out.X >= -0.5 && out.Y >= -0.5 && out.X < W - 0.5 && out.Y < H - 0.5;
        const double hide = Uniform(random);
        if (hide < FOptions.Hidden) {
            out.Hidden = TCameraLed::THidden::Full;
            out.Visible = 0;
        } else if (hide < FOptions.Hidden + FOptions.HalfHidden) {
            out.Hidden = TCameraLed::THidden::Half;
            out.Visible =
                FOptions.HalfLightMin +
                (std::max(FOptions.HalfLightMax, FOptions.HalfLightMin) - FOptions.HalfLightMin) *
                    Uniform(random);
        }
        out.Brightness = std::clamp(std::exp(FOptions.Spread * Normal(random)), 0.25, 3.0);
        const bool reflected = Uniform(random) < FOptions.Reflections;
        const bool glass = Uniform(random) < 0.5;
        const double strength = FOptions.ReflectionStrength * (0.5 + 0.5 * Uniform(random));
        if (reflected && out.Hidden != TCameraLed::THidden::Full) {
            TCameraReflection reflection;
            reflection.Kind =
                glass ? TCameraReflection::TKind::Glass : TCameraReflection::TKind::Floor;
            reflection.Strength = strength;
            const bool placed = glass ? Project(c + ghostX, rr + ghostY, reflection.X, reflection.Y)
                                      : Project(c, 2 * floorRow - rr, reflection.X, reflection.Y);
            if (placed)
                out.Reflections.push_back(reflection);
        }
        if (FOptions.FlareGhost > 0 && out.Hidden != TCameraLed::THidden::Full) {
            // A ghost through the lens's centre, on the other side of the picture.
            TCameraReflection ghost;
            ghost.Kind = TCameraReflection::TKind::Flare;
            ghost.Strength = FOptions.FlareGhost;
            const double cx = (W - 1) / 2, cy = (H - 1) / 2;
            ghost.X = cx - FOptions.FlareScale * (out.X - cx);
            ghost.Y = cy - FOptions.FlareScale * (out.Y - cy);
            out.Reflections.push_back(ghost);
        }
        FLeds.push_back(out);
    }
}

TSimulatedCamera::TSpot TSimulatedCamera::MakeSpot(double x, double y, double a, double b, double c,
                                                   double clipNx, double clipNy,
                                                   double clipOffset) const
{
    // Covariance [[a, b], [b, c]] in pixels; the spot's peak is 1 before blur.
    TSpot spot{};
    const double det = a * c - b * b;
    const double ia = c / det, ib = -b / det, ic = a / det;
    const double radius = 3.5 * std::sqrt(std::max(a, c)) + 1;
    // Far outside the picture (a reflection near the horizon): nothing to draw.
    if (!(std::abs(x) < 1e6 && std::abs(y) < 1e6 && radius < 1e4))
        return spot;
    spot.X0 = int(std::floor(x - radius));
    spot.Y0 = int(std::floor(y - radius));
    const int x1 = int(std::ceil(x + radius)), y1 = int(std::ceil(y + radius));
    spot.X0 = std::max(spot.X0, 0);
    spot.Y0 = std::max(spot.Y0, 0);
    spot.W = std::min(x1, FOptions.Width - 1) - spot.X0 + 1;
    spot.H = std::min(y1, FOptions.Height - 1) - spot.Y0 + 1;
    if (spot.W <= 0 || spot.H <= 0) {
        spot.W = spot.H = 0;
        return spot;
    }
    spot.Weight.resize(size_t(spot.W) * size_t(spot.H));
    for (int j = 0; j < spot.H; ++j) {
        for (int i = 0; i < spot.W; ++i) {
            const double dx = spot.X0 + i - x, dy = spot.Y0 + j - y;
            double w = std::exp(-0.5 * (ia * dx * dx + 2 * ib * dx * dy + ic * dy * dy));
            if (clipNx != 0 || clipNy != 0)
                w *= std::clamp(0.5 - (dx * clipNx + dy * clipNy - clipOffset), 0.0, 1.0);
            spot.Weight[size_t(j) * size_t(spot.W) + size_t(i)] = float(w);
        }
    }
    return spot;
}

void TSimulatedCamera::MakeSpots()
{
    FCoreLight.clear();
    FSpotPeak.clear();
    FLedEnergy.clear();
    FSpots.clear();
    FReflected.clear();
    const double blur2 = std::max(FOptions.Blur * FOptions.Blur, 0.09);
    const double s2 = FOptions.LedSize * FOptions.LedSize;
    for (size_t n = 0; n < FLeds.size(); ++n) {
        const TCameraLed& led = FLeds[n];
        const double* j = &FJacobian[4 * n]; // pixels per cell: (dx/dc, dx/dr, dy/dc, dy/dr)
        // The LED's disc as the view shears it, plus the lens blur.
        const double la = s2 * (j[0] * j[0] + j[1] * j[1]);
        const double lb = s2 * (j[0] * j[2] + j[1] * j[3]);
        const double lc = s2 * (j[2] * j[2] + j[3] * j[3]);
        const double a = la + blur2, b = lb, c = lc + blur2;
        // Energy kept: the blurred spot's peak falls below the sharp one's.
        const double peak = std::sqrt(std::max(la * lc - lb * lb, 1e-12) / (a * c - b * b));
        // The spot's light for a peak of 1 before blur: the halo's light is a part of it.
        FCoreLight.push_back(2 * kPi * std::sqrt(std::max(la * lc - lb * lb, 1e-12)));
        FSpotPeak.push_back(peak);
        TSpot spot{};
        if (led.Hidden != TCameraLed::THidden::Full) {
            double nx = 0, ny = 0, offset = 0;
            if (led.Hidden == TCameraLed::THidden::Half) {
                // An edge across the spot hides all but the visible part of its light.
                const double angle = 2 * kPi * Hash01(FOptions.Seed, 11, n);
                nx = std::cos(angle), ny = std::sin(angle);
                const double sigma = std::sqrt(a * nx * nx + 2 * b * nx * ny + c * ny * ny);
                double low = -4 * sigma, high = 4 * sigma;
                for (int step = 0; step < 40; ++step) {
                    const double mid = (low + high) / 2;
                    // Visible part of a normal spread cut at mid: Phi(mid / sigma).
                    const double part = 0.5 * std::erfc(-mid / (sigma * std::sqrt(2.0)));
                    (part < led.Visible ? low : high) = mid;
                }
                offset = (low + high) / 2;
            }
            spot = MakeSpot(led.X, led.Y, a, b, c, nx, ny, offset);
            for (float& w : spot.Weight)
                w = float(w * peak);
        }
        std::vector<TSpot> reflections;
        for (const TCameraReflection& reflection : led.Reflections) {
            // A reflection is softer than its LED, a lens ghost softer still.
            const double soften = reflection.Kind == TCameraReflection::TKind::Flare ? 4 : 2.2;
            TSpot ghost =
                MakeSpot(reflection.X, reflection.Y, a * soften, b * soften, c * soften, 0, 0, 0);
            for (float& w : ghost.Weight)
                w = float(w * peak / soften * reflection.Strength);
            reflections.push_back(std::move(ghost));
        }
        // All its light in the picture: spot, reflections, halo and glare.
        double energy = 0;
        for (float w : spot.Weight)
            energy += w;
        for (const TSpot& ghost : reflections)
            for (float w : ghost.Weight)
                energy += w;
        if (led.InPicture)
            energy += (FOptions.Halo + FOptions.Flare) * FCoreLight.back() * led.Visible;
        FLedEnergy.push_back(energy);
        FSpots.push_back(std::move(spot));
        FReflected.push_back(std::move(reflections));
    }
    std::vector<double> pitches;
    for (const TCameraLed& led : FLeds)
        pitches.push_back(led.Pitch);
    double pitch = 10;
    if (!pitches.empty()) {
        std::nth_element(pitches.begin(), pitches.begin() + long(pitches.size() / 2),
                         pitches.end());
        pitch = pitches[pitches.size() / 2];
    }
    FHaloSigma = std::max(FOptions.HaloSize * pitch / FHaloScale, 0.5);
    FBloomSigma = std::max(FOptions.BloomSize * pitch / FHaloScale, 0.5);
}

void TSimulatedCamera::MakeBackground()
{
    const int W = FOptions.Width, H = FOptions.Height;
    FBackground.assign(size_t(W) * size_t(H) * 3, 0.f);
    // Room light: a slope in a direction fixed by the seed, a little warmer than grey.
    const double angle = 2 * kPi * Hash01(FOptions.Seed, 13, 0);
    const double gx = std::cos(angle), gy = std::sin(angle);
    const double half = std::hypot(W, H) / 2;
    const double tint[3] = {1.0, 0.97, 0.9};
    // Inverse homography: picture to grid, for the screen's dark face.
    const double* h = FHomography;
    double inv[9];
    inv[0] = h[4] * h[8] - h[5] * h[7], inv[1] = h[2] * h[7] - h[1] * h[8],
    inv[2] = h[1] * h[5] - h[2] * h[4];
    inv[3] = h[5] * h[6] - h[3] * h[8], inv[4] = h[0] * h[8] - h[2] * h[6],
    inv[5] = h[2] * h[3] - h[0] * h[5];
    inv[6] = h[3] * h[7] - h[4] * h[6], inv[7] = h[1] * h[6] - h[0] * h[7],
    inv[8] = h[0] * h[4] - h[1] * h[3];
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            double light =
                FOptions.Ambient *
                (1 + FOptions.Gradient * ((x - W / 2.0) * gx + (y - H / 2.0) * gy) / half);
            const double w = inv[6] * x + inv[7] * y + inv[8];
            if (std::abs(w) > 1e-12) {
                const double c = (inv[0] * x + inv[1] * y + inv[2]) / w + 0.5;
                const double r = (inv[3] * x + inv[4] * y + inv[5]) / w + 0.5;
                if (c >= 0 && r >= 0 && c < FGridWidth && r < FGridHeight &&
                    FFace[size_t(r) * size_t(FGridWidth) + size_t(c)])
                    light *= 0.45; // the screen's face is darker than the wall
            }
            float* p = &FBackground[(size_t(y) * size_t(W) + size_t(x)) * 3];
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = float(std::max(light, 0.0) * tint[ch]);
        }
    }
    // Unlit LEDs reflect a little room light.
    const auto meanAtEnd = [this, W, H] {
        double sum[3] = {0, 0, 0};
        for (size_t i = 0; i < FBackground.size(); ++i)
            sum[i % 3] += FBackground[i];
        for (int ch = 0; ch < 3; ++ch)
            FBackgroundMean[ch] = sum[ch] / (double(W) * double(H));
    };
    for (size_t n = 0; n < FSpots.size(); ++n) {
        const TSpot& spot = FSpots[n];
        for (int j = 0; j < spot.H; ++j) {
            for (int i = 0; i < spot.W; ++i) {
                const size_t at = (size_t(spot.Y0 + j) * size_t(W) + size_t(spot.X0 + i)) * 3;
                const float add = 0.3f * float(FOptions.Ambient) *
                                  spot.Weight[size_t(j) * size_t(spot.W) + size_t(i)];
                for (int ch = 0; ch < 3; ++ch)
                    FBackground[at + size_t(ch)] += add;
            }
        }
    }
    meanAtEnd();
}

// Does no bounds checks: MakeSpot has already cut the box to the picture, and the layer must hold
// three floats for each picture pixel.
void TSimulatedCamera::AddSpot(std::vector<float>& layer, const TSpot& spot, const float* rgb,
                               float scale) const
{
    const float r = rgb[0] * scale, g = rgb[1] * scale, b = rgb[2] * scale;
    const size_t W = size_t(FOptions.Width);
    for (int j = 0; j < spot.H; ++j) {
        const float* w = &spot.Weight[size_t(j) * size_t(spot.W)];
        float* p = &layer[((size_t(spot.Y0 + j)) * W + size_t(spot.X0)) * 3];
        for (int i = 0; i < spot.W; ++i, p += 3) {
            p[0] += w[i] * r;
            p[1] += w[i] * g;
            p[2] += w[i] * b;
        }
    }
}

// Worked out from the frame number rather than by adding up a rounded period, so errors do not
// build up: at 30 frames per second, frame 1 starts at 33333 us and frame 3 at exactly 100000.
int64_t TSimulatedCamera::FrameStartUs(int64_t frame) const
{
    return int64_t(std::llround(double(frame) * 1e6 / FOptions.Fps));
}

int64_t TSimulatedCamera::ExposureUs() const
{
    // At least 1 us, because Average returns darkness for an empty window.
    return std::max<int64_t>(1, int64_t(std::llround(FOptions.ExposureMs * 1000)));
}

// From the opening of the top row to the closing of the bottom row.
int64_t TSimulatedCamera::FrameSpanUs() const
{
    return int64_t(std::llround(FOptions.RollingMs * 1000)) + ExposureUs();
}

std::vector<int64_t> TSimulatedCamera::ExposureStarts(int64_t frame) const
{
    std::vector<int64_t> starts(FLeds.size());
    const int64_t start = FrameStartUs(frame);
    const double rows = std::max(FOptions.Height - 1, 1);
    for (size_t n = 0; n < FLeds.size(); ++n) {
        // An LED above or below the picture takes the time of the nearest row, so no window leaves
        // the frame's span. With 12 ms of rolling and 720 rows, an LED at y = 359.5 starts 6000 us
        // late.
        const double row = std::clamp(FLeds[n].Y, 0.0, rows);
        starts[n] = start + int64_t(std::llround(FOptions.RollingMs * 1000 * row / rows));
    }
    return starts;
}

int64_t TSimulatedCamera::DeliveryUs(int64_t frame) const
{
    const double jitter = FOptions.JitterMs * 1000 * Hash01(FOptions.Seed, 17, uint64_t(frame));
    const double late = Late(frame) ? FOptions.LateMs * 1000 : 0;
    return FrameStartUs(frame) + FrameSpanUs() +
           int64_t(std::llround(FOptions.LatencyMs * 1000 + jitter + late));
}

bool TSimulatedCamera::Dropped(int64_t frame) const
{
    // The hash can be 0 but the comparison is strict, so a Drop of 0 loses no frame.
    return Hash01(FOptions.Seed, 19, uint64_t(frame)) < FOptions.Drop;
}

bool TSimulatedCamera::Late(int64_t frame) const
{
    return Hash01(FOptions.Seed, 23, uint64_t(frame)) < FOptions.Late;
}

void TSimulatedCamera::MeanLight(const std::vector<float>& light, double rgb[3]) const
{
    double sum[3] = {0, 0, 0};
    for (size_t n = 0; n < FLeds.size() && 3 * n + 2 < light.size(); ++n) {
        const double e = FLedEnergy[n] * FLeds[n].Brightness;
        for (int ch = 0; ch < 3; ++ch)
            sum[ch] += e * light[3 * n + size_t(ch)];
    }
    const double area = double(FOptions.Width) * double(FOptions.Height);
    for (int ch = 0; ch < 3; ++ch)
        rgb[ch] = FBackgroundMean[ch] + FOptions.Level * sum[ch] / area;
}

TCameraExposure TAutoExposure::Next(const std::vector<float>& light)
{
    const TCameraOptions& o = FCamera.Options();
    const bool exposure = o.AutoExposure > 0.5, white = o.AutoWhite > 0.5;
    if (!exposure && !white)
        return {};
    double mean[3];
    FCamera.MeanLight(light, mean);
    for (double& m : mean)
        m = std::max(m, 0.5);
    const double grey = (mean[0] + mean[1] + mean[2]) / 3;
    constexpr double kLowest = 1.0 / 16, kHighest = 16;
    if (!FStarted) {
        FStarted = true;
        FExposure = {};
        if (exposure)
            FExposure.Gain = std::clamp(o.AeStart * o.AeTarget / grey, kLowest, kHighest);
        if (white)
            for (int ch = 0; ch < 3; ++ch)
                FExposure.White[ch] = grey / mean[ch];
    }
    const TCameraExposure taken = FExposure;
    // Metering this frame sets the next: its mean goes a part of the way to the target, its
    // channels a part of the way to grey.
    if (exposure)
        FExposure.Gain =
            std::clamp(taken.Gain + o.AeRate * (o.AeTarget / grey - taken.Gain), kLowest, kHighest);
    if (white)
        for (int ch = 0; ch < 3; ++ch)
            FExposure.White[ch] = taken.White[ch] + o.AeRate * (grey / mean[ch] - taken.White[ch]);
    return taken;
}

double TSimulatedCamera::Gain(int64_t frame) const
{
    const double t = double(frame) / FOptions.Fps;
    // The weights 0.6 and 0.4 add up to 1, so the swing stays within Drift: 0.2 gives a gain from
    // 0.8 to 1.2. The periods of 4.1 and 1.3 seconds keep the pattern from repeating soon. The
    // floor matters only for a Drift beyond the parser's limit of 0.9.
    return std::max(0.05,
                    1 + FOptions.Drift * (0.6 * std::sin(2 * kPi * t / 4.1 + FDriftPhase[0]) +
                                          0.4 * std::sin(2 * kPi * t / 1.3 + FDriftPhase[1])));
}

namespace {

// Three box blurs along each axis of a layer of w x h pixels of 3 channels: close to a
// Gaussian of sigma pixels.
void BlurLayer(std::vector<float>& layer, int w, int h, double sigma)
{
    const int box = std::max(1, int(std::lround(std::sqrt(4 * sigma * sigma + 1))) | 1);
    const int r = box / 2;
    std::vector<float> line;
    const auto blurLine = [&](float* start, int count, size_t step) {
        line.assign(size_t(count) * 3, 0.f);
        for (int pass = 0; pass < 3; ++pass) {
            for (int ch = 0; ch < 3; ++ch) {
                double sum = 0;
                for (int i = -r; i <= r; ++i)
                    if (i >= 0 && i < count)
                        sum += start[size_t(i) * step + size_t(ch)];
                for (int i = 0; i < count; ++i) {
                    line[size_t(i) * 3 + size_t(ch)] = float(sum / box);
                    const int out = i - r, in = i + r + 1;
                    if (out >= 0)
                        sum -= start[size_t(out) * step + size_t(ch)];
                    if (in < count)
                        sum += start[size_t(in) * step + size_t(ch)];
                }
            }
            for (int i = 0; i < count; ++i)
                for (int ch = 0; ch < 3; ++ch)
                    start[size_t(i) * step + size_t(ch)] = line[size_t(i) * 3 + size_t(ch)];
        }
    };
    for (int y = 0; y < h; ++y)
        blurLine(&layer[size_t(y) * size_t(w) * 3], w, 3);
    for (int x = 0; x < w; ++x)
        blurLine(&layer[size_t(x) * 3], h, size_t(w) * 3);
}

} // namespace

QImage TSimulatedCamera::Render(int64_t frame, const std::vector<float>& light,
                                const TCameraExposure* exposure) const
{
    const int W = FOptions.Width, H = FOptions.Height;
    const TCameraExposure fixed;
    const TCameraExposure& taken = exposure ? *exposure : fixed;
    const float gain = float(Gain(frame) * taken.Gain);
    // The spots' layer, kept between frames: only the boxes the last frame wrote are cleared.
    std::vector<float>& layer = FLayer;
    if (layer.size() != size_t(W) * size_t(H) * 3)
        layer.assign(size_t(W) * size_t(H) * 3, 0.f);
    for (const TSpot* spot : FLayerSpots)
        for (int j = 0; j < spot->H; ++j)
            std::fill_n(&layer[(size_t(spot->Y0 + j) * size_t(W) + size_t(spot->X0)) * 3],
                        size_t(spot->W) * 3, 0.f);
    FLayerSpots.clear();
    const int hw = (W + FHaloScale - 1) / FHaloScale, hh = (H + FHaloScale - 1) / FHaloScale;
    // The halo and the bloom: coarse layers, each blurred by its own size, then added.
    const bool withHalo = FOptions.Halo > 0;
    const bool withBloom = FOptions.Bloom > 0;
    std::vector<float> halo(withHalo ? size_t(hw) * size_t(hh) * 3 : 0, 0.f);
    std::vector<float> bloom(withBloom ? size_t(hw) * size_t(hh) * 3 : 0, 0.f);
    // The halo's light, spread once the halo layer is blurred; a halo pixel covers this many.
    const double haloArea = double(FHaloScale) * FHaloScale;
    const auto splat = [&](std::vector<float>& coarse, const TCameraLed& led, double weight,
                           const float* rgb) {
        // Split bilinearly among the four nearest coarse pixels.
        const double hx = (led.X + 0.5) / FHaloScale - 0.5, hy = (led.Y + 0.5) / FHaloScale - 0.5;
        const int x0 = int(std::floor(hx)), y0 = int(std::floor(hy));
        const double fx = hx - x0, fy = hy - y0;
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                const int x = x0 + dx, y = y0 + dy;
                if (x < 0 || y < 0 || x >= hw || y >= hh)
                    continue;
                const float w = float((dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * weight);
                float* p = &coarse[(size_t(y) * size_t(hw) + size_t(x)) * 3];
                p[0] += w * rgb[0], p[1] += w * rgb[1], p[2] += w * rgb[2];
            }
        }
    };
    double veil[3] = {0, 0, 0};
    const double clip = 255.0 / std::max(double(gain), 1e-6); // full scale before the gain
    for (size_t n = 0; n < FLeds.size() && 3 * n + 2 < light.size(); ++n) {
        const float* rgb = &light[3 * n];
        if (rgb[0] <= 1e-5f && rgb[1] <= 1e-5f && rgb[2] <= 1e-5f)
            continue;
        const TCameraLed& led = FLeds[n];
        const float scale = float(FOptions.Level * led.Brightness);
        AddSpot(layer, FSpots[n], rgb, scale);
        FLayerSpots.push_back(&FSpots[n]);
        for (const TSpot& ghost : FReflected[n]) {
            AddSpot(layer, ghost, rgb, scale);
            FLayerSpots.push_back(&ghost);
        }
        if (led.Visible <= 0 || !led.InPicture)
            continue;
        const double core = FCoreLight[n] * led.Visible * scale;
        if (withHalo)
            splat(halo, led, FOptions.Halo * core / haloArea, rgb);
        for (int ch = 0; ch < 3; ++ch)
            veil[ch] += FOptions.Flare * core * rgb[ch];
        if (withBloom) {
            // The part of a spot's light above full scale: for a peak P over the clip C, a
            // Gaussian spot holds (P - C - C ln(P / C)) / P of its light above C.
            const double peak = FSpotPeak[n] * scale * std::max({rgb[0], rgb[1], rgb[2]});
            if (peak > clip) {
                const double over = (peak - clip - clip * std::log(peak / clip)) / peak;
                splat(bloom, led, FOptions.Bloom * over * core / haloArea, rgb);
            }
        }
    }
    if (withHalo)
        BlurLayer(halo, hw, hh, FHaloSigma);
    if (withBloom) {
        BlurLayer(bloom, hw, hh, FBloomSigma);
        if (withHalo)
            for (size_t i = 0; i < halo.size(); ++i)
                halo[i] += bloom[i];
        else
            halo.swap(bloom);
    }
    const bool withGlow = withHalo || withBloom;
    const double area = double(W) * double(H);
    for (double& v : veil)
        v /= area;

    // Exposure, noise and the sensor's 8 bits. The noise's sigma by whole grey level.
    const bool noisy = FOptions.ShotNoise > 0 || FOptions.ReadNoise > 0;
    std::array<float, 512> sigma{};
    for (size_t v = 0; v < sigma.size(); ++v)
        sigma[v] = float(
            std::sqrt(FOptions.ShotNoise * double(v) + FOptions.ReadNoise * FOptions.ReadNoise));
    const std::array<float, 65536>& noise = NoiseTable();
    uint64_t state = Mix(FOptions.Seed ^ Mix(uint64_t(frame) + 0x5eed));
    const float channelGain[3] = {gain * float(taken.White[0]), gain * float(taken.White[1]),
                                  gain * float(taken.White[2])};
    const float veilLevel[3] = {float(veil[0]), float(veil[1]), float(veil[2])};
    QImage image(W, H, QImage::Format_RGB888);
    // The halo layer's columns and weights for each picture column.
    std::vector<int> hx0(static_cast<size_t>(W)), hx1(static_cast<size_t>(W));
    std::vector<float> hfx(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x) {
        const double hx = (x + 0.5) / FHaloScale - 0.5;
        hx0[size_t(x)] = std::clamp(int(std::floor(hx)), 0, hw - 1);
        hx1[size_t(x)] = std::min(hx0[size_t(x)] + 1, hw - 1);
        hfx[size_t(x)] = float(std::clamp(hx - hx0[size_t(x)], 0.0, 1.0));
    }
    std::vector<float> haloRow(size_t(W) * 3, 0.f), haloMid(size_t(hw) * 3, 0.f);
    for (int y = 0; y < H; ++y) {
        if (withGlow) {
            const double hy = (y + 0.5) / FHaloScale - 0.5;
            const int y0 = std::clamp(int(std::floor(hy)), 0, hh - 1);
            const int y1 = std::min(y0 + 1, hh - 1);
            const float fy = float(std::clamp(hy - y0, 0.0, 1.0));
            const float* r0 = &halo[size_t(y0) * size_t(hw) * 3];
            const float* r1 = &halo[size_t(y1) * size_t(hw) * 3];
            for (size_t i = 0; i < size_t(hw) * 3; ++i)
                haloMid[i] = (1 - fy) * r0[i] + fy * r1[i];
            for (int x = 0; x < W; ++x) {
                const float* a = &haloMid[size_t(hx0[size_t(x)]) * 3];
                const float* b = &haloMid[size_t(hx1[size_t(x)]) * 3];
                const float fx = hfx[size_t(x)];
                float* out = &haloRow[size_t(x) * 3];
                out[0] = a[0] + fx * (b[0] - a[0]);
                out[1] = a[1] + fx * (b[1] - a[1]);
                out[2] = a[2] + fx * (b[2] - a[2]);
            }
        }
        const float* bg = &FBackground[size_t(y) * size_t(W) * 3];
        const float* led = &layer[size_t(y) * size_t(W) * 3];
        uchar* out = image.scanLine(y);
        for (int x = 0; x < W; ++x) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            for (int ch = 0; ch < 3; ++ch) {
                const size_t i = size_t(x) * 3 + size_t(ch);
                float v = (bg[i] + led[i] + haloRow[i] + veilLevel[ch]) * channelGain[ch];
                if (noisy)
                    v += sigma[size_t(std::clamp(int(v), 0, 511))] *
                         noise[(state >> (16 * ch)) & 0xFFFF];
                out[i] = uchar(std::clamp(int(v + 0.5f), 0, 255));
            }
        }
    }
    return image;
}

QByteArray TSimulatedCamera::TruthJson() const
{
    QJsonObject root;
    root[QStringLiteral("width")] = FOptions.Width;
    root[QStringLiteral("height")] = FOptions.Height;
    root[QStringLiteral("preset")] = QString::fromStdString(FOptions.Preset);
    root[QStringLiteral("seed")] = QString::number(FOptions.Seed);
    root[QStringLiteral("fps")] = FOptions.Fps;
    root[QStringLiteral("latency_ms")] = FOptions.LatencyMs;
    root[QStringLiteral("exposure_ms")] = FOptions.ExposureMs;
    root[QStringLiteral("rolling_ms")] = FOptions.RollingMs;
    root[QStringLiteral("auto_exposure")] = FOptions.AutoExposure > 0.5;
    root[QStringLiteral("auto_white")] = FOptions.AutoWhite > 0.5;
    QJsonArray homography;
    for (double value : FHomography)
        homography.append(value);
    root[QStringLiteral("grid_to_picture")] = homography;
    QJsonArray leds;
    for (size_t n = 0; n < FLeds.size(); ++n) {
        const TCameraLed& led = FLeds[n];
        QJsonObject item;
        item[QStringLiteral("group")] = FLedCells[n].Group + 1;
        item[QStringLiteral("point")] = FLedCells[n].Point;
        item[QStringLiteral("column")] = FLedCells[n].Column;
        item[QStringLiteral("row")] = FLedCells[n].Row;
        item[QStringLiteral("x")] = std::round(led.X * 1000) / 1000;
        item[QStringLiteral("y")] = std::round(led.Y * 1000) / 1000;
        item[QStringLiteral("pitch")] = std::round(led.Pitch * 1000) / 1000;
        item[QStringLiteral("in_picture")] = led.InPicture;
        item[QStringLiteral("hidden")] =
            led.Hidden == TCameraLed::THidden::Full   ? QStringLiteral("full")
            : led.Hidden == TCameraLed::THidden::Half ? QStringLiteral("half")
                                                      : QStringLiteral("none");
        item[QStringLiteral("visible")] = std::round(led.Visible * 1000) / 1000;
        item[QStringLiteral("brightness")] = std::round(led.Brightness * 1000) / 1000;
        QJsonArray reflections;
        for (const TCameraReflection& reflection : led.Reflections) {
            QJsonObject r;
            r[QStringLiteral("x")] = std::round(reflection.X * 1000) / 1000;
            r[QStringLiteral("y")] = std::round(reflection.Y * 1000) / 1000;
            r[QStringLiteral("strength")] = std::round(reflection.Strength * 1000) / 1000;
            r[QStringLiteral("kind")] =
                reflection.Kind == TCameraReflection::TKind::Flare   ? QStringLiteral("flare")
                : reflection.Kind == TCameraReflection::TKind::Glass ? QStringLiteral("glass")
                                                                     : QStringLiteral("floor");
            reflections.append(r);
        }
        item[QStringLiteral("reflections")] = reflections;
        leds.append(item);
    }
    root[QStringLiteral("leds")] = leds;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
