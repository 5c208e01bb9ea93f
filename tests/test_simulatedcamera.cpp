// The practice card's simulated camera: the same seed gives the same scene and frames; lit LEDs
// appear where the truth says, hidden ones do not; the presets differ as documented; automatic
// exposure and white balance follow the picture; the LED timeline averages over each exposure;
// over HTTP, frames keep the camera's latency, and viewers that stall, idle or half-close leave
// the others served.
#include "CameraServer.h"
#include "SimulatedCamera.h"
#include "VirtualScreen.h"
#include "camera/MjpegHttpSource.h"

#include <QJsonArray>
#include <QThread>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "link/Sockets.h"

namespace {

// Returns a value, so a failed MakeRandomScreen can only be recorded with EXPECT, as ASSERT needs
// a void function. An empty QString is its success result. The same seed and size are expected to
// give the same wiring, which the fixed counts and tolerances below lean on.
TVirtualScreen RandomScreen(uint64_t seed, int width = 24, int height = 16)
{
    TRandomScreenOptions options;
    options.Seed = seed;
    options.Width = width;
    options.Height = height;
    TDesignHeader header{};
    auto groups = std::make_unique<TDesignGroups>();
    EXPECT_EQ(MakeRandomScreen(options, header, *groups), QString());
    return TVirtualScreen(header, *groups);
}

// The preset is applied over the seed and size already set, and a test changes single options such
// as Drift or LatencyMs on the returned value, after the preset, so that its own choice wins.
TCameraOptions Preset(const std::string& name, uint64_t seed, int width = 640, int height = 360)
{
    TCameraOptions options;
    options.Seed = seed;
    options.Width = width;
    options.Height = height;
    EXPECT_TRUE(SetCameraPreset(name, options));
    return options;
}

// Light of each LED: white where lit(n), dark elsewhere.
template <typename F>
std::vector<float> Light(size_t leds, F lit)
{
    // Three floats per LED in the order of screen.Leds(): LED 2 owns elements 6, 7 and 8.
    // Everything starts dark, and a lit LED gets 1 in all three channels.
    std::vector<float> light(leds * 3, 0.f);
    for (size_t n = 0; n < leds; ++n)
        if (lit(n))
            light[3 * n] = light[3 * n + 1] = light[3 * n + 2] = 1.f;
    return light;
}

double Grey(const QImage& image, int x, int y)
{
    // Needs an image of three bytes per pixel: x = 10 starts at byte 30 of its row. There is no
    // bounds check, so callers must keep x and y inside the picture.
    const uchar* p = image.constScanLine(y) + 3 * x;
    return (p[0] + p[1] + p[2]) / 3.0;
}

} // namespace

TEST(SimulatedCamera, SameSeedSameSceneAndFrames)
{
    const TVirtualScreen screen = RandomScreen(5);
    const TCameraOptions options = Preset("hard", 42);
    // Two cameras are built separately, so equal results show that the scene comes from the screen
    // and options alone and not from one object's state.
    TSimulatedCamera a(screen, options), b(screen, options);
    const std::vector<float> light =
        Light(screen.Leds().size(), [](size_t n) { return n % 3 == 0; });
    EXPECT_EQ(a.TruthJson(), b.TruthJson());
    EXPECT_TRUE(a.Render(7, light) == b.Render(7, light));
    for (int64_t k : {0, 1, 50})
        EXPECT_EQ(a.DeliveryUs(k), b.DeliveryUs(k));
    // Another frame has other noise; another seed another scene.
    EXPECT_FALSE(a.Render(7, light) == a.Render(8, light));
    TSimulatedCamera c(screen, Preset("hard", 43));
    EXPECT_NE(a.TruthJson(), c.TruthJson());
    EXPECT_FALSE(a.Render(7, light) == c.Render(7, light));
}

TEST(SimulatedCamera, LitLedsAppearAtTheirTruePlaces)
{
    const TVirtualScreen screen = RandomScreen(11);
    const size_t count = screen.Leds().size();
    const struct {
        const char* Preset;
        double Tolerance; // pixels between the spot's centroid and the true centre
        bool SomeHidden;  // among the lit LEDs of this screen and seed
    } cases[] = {{"clean", 0.25, false}, {"room", 0.6, false}, {"hard", 1.2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Preset);
        TCameraOptions options = Preset(c.Preset, 3);
        options.Drift = 0; // the lit and the dark frame at the same exposure
        const TSimulatedCamera camera(screen, options);
        // Every other LED in both directions, so that spots do not overlap.
        const auto lit = [&](size_t n) {
            // On the 24 x 16 grid this leaves at most 12 x 8 = 96 lit LEDs, from which the skips
            // below still have to leave more than 30 to check.
            return screen.Leds()[n].Column % 2 == 0 && screen.Leds()[n].Row % 2 == 0;
        };
        // Both pictures use frame number 1, so whatever the LEDs do not change is the same in both
        // and drops out of the difference.
        const QImage on = camera.Render(1, Light(count, lit));
        const QImage off = camera.Render(1, Light(count, [](size_t) { return false; }));
        int checked = 0, hiddenChecked = 0;
        for (size_t n = 0; n < count; ++n) {
            // The index n means the same LED in camera.Leds(), screen.Leds() and the light vector.
            const TCameraLed& led = camera.Leds()[n];
            if (!lit(n) || !led.InPicture || !led.Reflections.empty())
                continue;
            // Centroid of the spot's core (the difference above half its peak) near the centre.
            const int radius = int(std::ceil(led.Pitch * 0.6));
            // The window is a square around the nearest pixel to the true centre. A pitch of 10
            // gives radius 6, so 13 x 13 pixels.
            const int cx = int(std::lround(led.X)), cy = int(std::lround(led.Y));
            std::vector<std::array<double, 3>> samples;
            double peak = 0;
            for (int y = cy - radius; y <= cy + radius; ++y) {
                for (int x = cx - radius; x <= cx + radius; ++x) {
                    // A window near the border reaches past the picture, where Grey would read
                    // outside the image.
                    if (x < 0 || y < 0 || x >= on.width() || y >= on.height())
                        continue;
                    const double d = Grey(on, x, y) - Grey(off, x, y);
                    samples.push_back({d, double(x), double(y)});
                    peak = std::max(peak, d);
                }
            }
            double sum = 0, sx = 0, sy = 0;
            for (const auto& [d, x, y] : samples) {
                // The threshold needs the final peak, which is why the samples are collected first
                // and weighed in a second pass. With a peak of 90, a pixel of 40 is dropped, while
                // 60 at x = 10 and 90 at x = 11 give 1590 / 150 = 10.6.
                if (d > peak / 2)
                    sum += d, sx += d * x, sy += d * y;
            }
            // A fully hidden LED has no spot to locate, so only its peak is tested. The limits of
            // 25 here and 40 below leave a gap between hidden and visible.
            if (led.Hidden == TCameraLed::THidden::Full) {
                EXPECT_LT(peak, 25) << "hidden LED " << n << " shows";
                ++hiddenChecked;
                continue;
            }
            EXPECT_GT(peak, 40) << "LED " << n;
            // A half hidden LED must still show, but its visible part need not be centred on the
            // LED, so its centroid is not compared. The test of sum avoids dividing by zero.
            if (led.Hidden == TCameraLed::THidden::None && sum > 0) {
                EXPECT_NEAR(sx / sum, led.X, c.Tolerance) << "LED " << n;
                EXPECT_NEAR(sy / sum, led.Y, c.Tolerance) << "LED " << n;
                ++checked;
            }
        }
        // Without this floor the loop could pass by skipping every LED.
        EXPECT_GT(checked, 30);
        EXPECT_EQ(hiddenChecked > 0, c.SomeHidden);
    }
}

TEST(SimulatedCamera, PresetsDifferAsDocumented)
{
    const TVirtualScreen screen = RandomScreen(2, 40, 30);
    const struct {
        const char* Name;
        bool Hidden, Reflections, Perspective;
        double LatencyMs;
    } cases[] = {
        {"clean", false, false, true, 60}, {"room", true, true, true, 100},
        {"hard", true, true, true, 180},   {"phone", true, true, true, 150},
        {"dark", false, true, true, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSimulatedCamera camera(screen, Preset(c.Name, 9));
        int hidden = 0, half = 0, reflected = 0, outside = 0;
        for (const TCameraLed& led : camera.Leds()) {
            hidden += led.Hidden == TCameraLed::THidden::Full;
            half += led.Hidden == TCameraLed::THidden::Half;
            reflected += !led.Reflections.empty();
            outside += !led.InPicture;
        }
        EXPECT_EQ(hidden > 0 && half > 0, c.Hidden);
        EXPECT_EQ(reflected > 0, c.Reflections);
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(camera.Options().LatencyMs, c.LatencyMs);
        // Every preset looks at the screen from an angle: the grid's rows are not level, and
        // its near side is seen larger than its far side.
        const double* h = camera.GridToPicture();
        const auto y = [h](double col, double row) {
            return (h[3] * col + h[4] * row + h[5]) / (h[6] * col + h[7] * row + h[8]);
        };
        EXPECT_EQ(std::abs(y(0, 0) - y(39, 0)) > 1, c.Perspective);
        const double left = y(0, 29) - y(0, 0), right = y(39, 29) - y(39, 0);
        EXPECT_GT(std::max(left, right) / std::min(left, right), c.Perspective ? 1.1 : 0.0);
        // The truth names every LED with its place.
        const QJsonObject truth = QJsonDocument::fromJson(camera.TruthJson()).object();
        const QJsonArray leds = truth[QStringLiteral("leds")].toArray();
        ASSERT_EQ(size_t(leds.size()), screen.Leds().size());
        const QJsonObject first = leds[0].toObject();
        EXPECT_EQ(first[QStringLiteral("group")].toInt(), screen.Leds()[0].Group + 1);
        EXPECT_EQ(first[QStringLiteral("point")].toInt(), screen.Leds()[0].Point);
        EXPECT_NEAR(first[QStringLiteral("x")].toDouble(), camera.Leds()[0].X, 0.001);
    }
    TCameraOptions options;
    EXPECT_FALSE(SetCameraPreset("sunny", options));
    EXPECT_EQ(SetCameraOption(options, "auto-exposure=on"), "");
    EXPECT_EQ(options.AutoExposure, 1);
    EXPECT_EQ(SetCameraOption(options, "auto-exposure=off"), "");
    EXPECT_EQ(options.AutoExposure, 0);
    EXPECT_NE(SetCameraOption(options, "auto-exposure=2"), "");
    EXPECT_EQ(SetCameraOption(options, "latency=250"), "");
    EXPECT_EQ(options.LatencyMs, 250);
    EXPECT_EQ(SetCameraOption(options, "resolution=320x240"), "");
    EXPECT_EQ(options.Width, 320);
    EXPECT_NE(SetCameraOption(options, "latency=-1"), "");
    EXPECT_NE(SetCameraOption(options, "colour=5"), "");
    EXPECT_NE(SetCameraOption(options, "fps"), "");
}

TEST(SimulatedCamera, TimelineAveragesEachLedOverItsOwnExposure)
{
    TLedTimeline timeline(3);
    timeline.Set(0, 0xFFFFFF, 1000);
    timeline.Set(1, 0xFF0000, 1500);
    timeline.Set(0, 0, 1750);
    timeline.ClearAll(3000);
    timeline.Set(2, 0x00FF00, 3500);
    std::vector<float> rgb;
    // LED 0 lit from 1000 to 1750; LED 1 red from 1500 to 3000; LED 2 green from 3500.
    timeline.Average({1000, 1000, 3000}, 1000, rgb);
    // Each LED has its own window of 1000 from its start time. LED 0 is lit for 750 of 1000 to
    // 2000, giving 0.75; LED 1 for 500 of the same window, red only; LED 2 for 500 of 3000 to
    // 4000, green only. ClearAll at 3000 comes after the first two windows.
    const float expected[] = {0.75f, 0.75f, 0.75f, 0.5f, 0, 0, 0, 0.5f, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(rgb[i], expected[i], 1e-6) << i;
    // Forgetting the past keeps the state it led to.
    timeline.Forget(2000);
    // LED 1 was set at 1500, before the cut at 2000, yet must be red throughout 2000 to 2500. LED
    // 0 went dark at 1750 and stays so; LED 2 is green for all of 4000 to 4500.
    timeline.Average({2000, 2000, 4000}, 500, rgb);
    EXPECT_NEAR(rgb[0], 0, 1e-6);
    EXPECT_NEAR(rgb[3], 1, 1e-6);
    EXPECT_NEAR(rgb[7], 1, 1e-6);
}

TEST(SimulatedCamera, StreamKeepsTheLatencyOverHttp)
{
    const TVirtualScreen screen = RandomScreen(4);
    TCameraOptions options = Preset("clean", 1, 320, 180);
    // Set before the camera is built from these options; the 150 ms return below as 150000
    // microseconds.
    options.LatencyMs = 150;
    const TSimulatedCamera camera(screen, options);
    TLedTimeline timeline(screen.Leds().size());
    // The server has to read this very timeline, since the LED is lit on it while the server runs.
    // Both arguments are declared first and so outlive the server.
    TCameraServer server(camera, timeline);
    std::string error;
    // Port 0 lets the system pick a free port, so Url() is read only after Start has succeeded.
    ASSERT_TRUE(server.Start("127.0.0.1", 0, &error)) << error;

    TMjpegHttpSource source(QString::fromStdString(server.Url()));
    QString message;
    ASSERT_TRUE(source.Open(&message)) << message.toStdString();
    TCameraFrame frame;
    ASSERT_TRUE(source.NextFrame(&frame, 2000, &message)) << message.toStdString();
    EXPECT_EQ(frame.Image.size(), QSize(320, 180));
    const TCameraLed& led = camera.Leds()[0];
    const int x = int(std::lround(led.X)), y = int(std::lround(led.Y));
    // Baseline from a frame taken before any LED is set, at the pixel nearest the first LED's true
    // centre.
    const double dark = Grey(frame.Image, x, y);

    // Read before Set and used as the time of the change, on the clock that ReceivedUs is compared
    // with.
    const int64_t litUs = CameraClockUs();
    timeline.Set(0, 0xFFFFFF, litUs);
    bool seen = false;
    // Frames exposed before the change may still arrive first, so dark ones are passed over, up to
    // 60 in all.
    for (int i = 0; i < 60 && !seen; ++i) {
        ASSERT_TRUE(source.NextFrame(&frame, 2000, &message)) << message.toStdString();
        if (Grey(frame.Image, x, y) > dark + 20) {
            seen = true;
            // No frame exposed after the change can arrive before the latency has passed.
            EXPECT_GE(frame.ReceivedUs - litUs, 150000);
            // The upper limit is ten times the latency, leaving room for exposure, frame spacing
            // and transport.
            EXPECT_LT(frame.ReceivedUs - litUs, 1500000);
        }
    }
    EXPECT_TRUE(seen);
    source.Close();
    server.Stop();
}

namespace {

double MeanGrey(const QImage& image, double channels[3] = nullptr)
{
    double sum[3] = {0, 0, 0};
    for (int y = 0; y < image.height(); ++y) {
        const uchar* p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 3)
            for (int ch = 0; ch < 3; ++ch)
                sum[ch] += p[ch];
    }
    const double n = double(image.width()) * image.height();
    if (channels)
        for (int ch = 0; ch < 3; ++ch)
            channels[ch] = sum[ch] / n;
    return (sum[0] + sum[1] + sum[2]) / (3 * n);
}

std::vector<float> Uniform(size_t leds, float level)
{
    return std::vector<float>(leds * 3, level);
}

} // namespace

// Automatic exposure meters every frame from the first: the first frame already meets the
// target; when much light comes, each frame takes about a tenth of the way back; switched off,
// the exposure stays.
TEST(SimulatedCamera, AutomaticExposureFollowsThePicture)
{
    const TVirtualScreen screen = RandomScreen(6, 32, 20);
    const size_t count = screen.Leds().size();
    TCameraOptions options = Preset("phone", 4, 320, 180);
    options.ShotNoise = options.ReadNoise = 0;
    options.Level = 900; // bright enough to move the mean a lot
    const TSimulatedCamera camera(screen, options);
    TAutoExposure exposure(camera);
    const std::vector<float> off = Uniform(count, 0), on = Uniform(count, 1);
    TCameraExposure taken = exposure.Next(off);
    EXPECT_NEAR(MeanGrey(camera.Render(0, off, &taken)), options.AeTarget, 4);
    for (int k = 1; k < 5; ++k)
        taken = exposure.Next(off);
    EXPECT_NEAR(MeanGrey(camera.Render(4, off, &taken)), options.AeTarget, 4);
    // Every LED lit: the mean jumps, then falls back by about a tenth of its excess per frame.
    double mean[3];
    camera.MeanLight(on, mean);
    const double raw = (mean[0] + mean[1] + mean[2]) / 3;
    std::vector<double> excess;
    for (int k = 5; k < 25; ++k) {
        taken = exposure.Next(on);
        excess.push_back(taken.Gain * raw - options.AeTarget);
    }
    ASSERT_GT(excess[0], 20);
    for (size_t i = 1; i < excess.size(); ++i)
        EXPECT_NEAR(excess[i] / excess[i - 1], 1 - options.AeRate, 0.01) << i;
    // Fixed exposure: the same gain on every frame.
    options.AutoExposure = options.AutoWhite = 0;
    const TSimulatedCamera manual(screen, options);
    TAutoExposure none(manual);
    for (const std::vector<float>* light : {&off, &on, &off}) {
        const TCameraExposure e = none.Next(*light);
        EXPECT_EQ(e.Gain, 1);
        EXPECT_EQ(e.White[0], 1);
    }
}

// The room's warm light is balanced to grey from the first frame, when the white balance
// follows the picture; fixed, the picture keeps the tint.
TEST(SimulatedCamera, AutomaticWhiteBalanceTakesTheTintOut)
{
    const TVirtualScreen screen = RandomScreen(6, 32, 20);
    const size_t count = screen.Leds().size();
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic);
        TCameraOptions options = Preset("phone", 4, 320, 180);
        options.AutoWhite = automatic ? 1 : 0;
        const TSimulatedCamera camera(screen, options);
        TAutoExposure exposure(camera);
        const std::vector<float> off = Uniform(count, 0);
        const TCameraExposure taken = exposure.Next(off);
        double channels[3];
        MeanGrey(camera.Render(0, off, &taken), channels);
        EXPECT_EQ(std::abs(channels[2] / channels[0] - 1) < 0.02, automatic)
            << channels[0] << " " << channels[2];
    }
}

// In the phone's bright, unevenly lit room the dimmed all-on frame lifts the LEDs by only 10 to
// 17 grey levels over the dark frame.
TEST(SimulatedCamera, PhoneInABrightRoomSeesTheDimmedLedsFaintly)
{
    const TVirtualScreen screen = RandomScreen(12, 32, 20);
    const size_t count = screen.Leds().size();
    TCameraOptions options = Preset("phone", 12, 640, 360);
    options.ShotNoise = options.ReadNoise = 0;
    const TSimulatedCamera camera(screen, options);
    TAutoExposure exposure(camera);
    const std::vector<float> off = Uniform(count, 0), dimmed = Uniform(count, 0x40 / 255.f);
    TCameraExposure taken;
    for (int k = 0; k < 10; ++k)
        taken = exposure.Next(off);
    const QImage dark = camera.Render(9, off, &taken);
    for (int k = 10; k < 13; ++k)
        taken = exposure.Next(dimmed);
    const QImage lit = camera.Render(12, dimmed, &taken);
    std::vector<double> lifts;
    for (size_t n = 0; n < count; ++n) {
        const TCameraLed& led = camera.Leds()[n];
        if (led.Hidden != TCameraLed::THidden::None || !led.InPicture || !led.Reflections.empty())
            continue;
        const int x = int(std::lround(led.X)), y = int(std::lround(led.Y));
        lifts.push_back(Grey(lit, x, y) - Grey(dark, x, y));
    }
    ASSERT_GT(lifts.size(), 50u);
    std::sort(lifts.begin(), lifts.end());
    const double median = lifts[lifts.size() / 2];
    EXPECT_GE(median, 10);
    EXPECT_LE(median, 17);
    // Partly hidden LEDs keep down to a fifth of their light.
    double least = 1;
    for (const TCameraLed& led : camera.Leds())
        if (led.Hidden == TCameraLed::THidden::Half)
            least = std::min(least, led.Visible);
    EXPECT_GE(least, 0.2);
    EXPECT_LT(least, 0.25);
}

// The dark preset: a noise-free picture, large spots that clip and bloom into their neighbours,
// a lens ghost of every LED on the other side of the centre.
TEST(SimulatedCamera, DarkPresetBloomsAndFlares)
{
    const TVirtualScreen screen = RandomScreen(3, 24, 16);
    const size_t count = screen.Leds().size();
    TCameraOptions options = Preset("dark", 8, 640, 360);
    const TSimulatedCamera camera(screen, options);
    options.Bloom = 0;
    const TSimulatedCamera noBloom(screen, options);
    // One LED lit near the middle, seen whole.
    size_t chosen = count;
    double best = 1e9;
    for (size_t n = 0; n < count; ++n) {
        const TCameraLed& led = camera.Leds()[n];
        const double d = std::hypot(led.X - 320, led.Y - 180);
        if (led.Hidden == TCameraLed::THidden::None && d < best)
            best = d, chosen = n;
    }
    ASSERT_LT(chosen, count);
    const std::vector<float> light = Light(count, [&](size_t n) { return n == chosen; });
    const QImage a = camera.Render(1, light), b = camera.Render(2, light);
    EXPECT_TRUE(a == b) << "noise in the dark preset";
    const TCameraLed& led = camera.Leds()[chosen];
    const int x = int(std::lround(led.X)), y = int(std::lround(led.Y));
    EXPECT_EQ(Grey(a, x, y), 255); // clipped
    // Large: across its row, the spot is brighter than half the full scale for most of a pitch.
    int wide = 0;
    for (int i = 0; i < a.width(); ++i)
        wide += std::abs(i - x) < led.Pitch && Grey(a, i, y) > 128;
    EXPECT_GT(wide, 0.6 * led.Pitch);
    EXPECT_LT(wide, 2 * led.Pitch);
    // Bloom adds light around it, towards the neighbours' cells.
    const QImage c = noBloom.Render(1, light);
    const int nx = int(std::lround(led.X + 0.7 * led.Pitch));
    EXPECT_GT(Grey(a, nx, y), Grey(c, nx, y) + 5) << Grey(a, nx, y);
    // The lens ghost: through the centre, at the scale given, and named in the truth.
    ASSERT_FALSE(led.Reflections.empty());
    const TCameraReflection& ghost = led.Reflections.back();
    EXPECT_EQ(ghost.Kind, TCameraReflection::TKind::Flare);
    EXPECT_NEAR(ghost.X, 319.5 - options.FlareScale * (led.X - 319.5), 1e-9);
    const QImage none = camera.Render(1, Light(count, [](size_t) { return false; }));
    EXPECT_GT(Grey(a, int(std::lround(ghost.X)), int(std::lround(ghost.Y))),
              Grey(none, int(std::lround(ghost.X)), int(std::lround(ghost.Y))) + 3);
    EXPECT_TRUE(camera.TruthJson().contains("\"kind\": \"flare\""));
}

// Late frames come that much later, and the frames after them wait; dropped ones never come.
TEST(SimulatedCamera, LateAndDroppedFrames)
{
    const TVirtualScreen screen = RandomScreen(4);
    TCameraOptions options = Preset("phone", 2, 320, 180);
    options.JitterMs = 0;
    options.Late = 0.2;
    options.LateMs = 120;
    const TSimulatedCamera camera(screen, options);
    int late = 0, dropped = 0;
    for (int64_t k = 0; k < 300; ++k) {
        const int64_t extra = camera.DeliveryUs(k) - camera.FrameStartUs(k) - camera.FrameSpanUs() -
                              int64_t(options.LatencyMs * 1000);
        EXPECT_EQ(extra, camera.Late(k) ? 120000 : 0);
        late += camera.Late(k);
        dropped += camera.Dropped(k);
    }
    EXPECT_GT(late, 30);
    EXPECT_LT(late, 90);
    EXPECT_GT(dropped, 2);
}

namespace {

// A raw connection to the camera server on the loopback.
struct TRawViewer {
    TSocket Fd = kNoSocket;
    TRawViewer(int port, int receiveBuffer = 0)
    {
        StartSockets();
        Fd = socket(AF_INET, SOCK_STREAM | kNotInherited, 0);
        if (receiveBuffer > 0)
            setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
                       sizeof receiveBuffer);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(uint16_t(port));
        if (connect(Fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            CloseSocket(Fd);
            Fd = kNoSocket;
        }
    }
    ~TRawViewer()
    {
        if (Fd != kNoSocket)
            CloseSocket(Fd);
    }
    bool Ask(const std::string& request) const
    {
        return send(Fd, request.data(), TSocketSize(request.size()), kSendNoSignal) ==
               decltype(send(Fd, "", 0, 0))(request.size());
    }
    // What arrives within ms milliseconds, up to limit bytes.
    std::string Read(int ms, size_t limit) const
    {
        std::string data;
        const int64_t end = CameraClockUs() + int64_t(ms) * 1000;
        while (data.size() < limit) {
            const int64_t left = (end - CameraClockUs()) / 1000;
            TPollFd p{Fd, POLLIN, 0};
            if (left <= 0 || PollSockets(&p, 1, int(left)) <= 0)
                break;
            char buffer[65536];
            const auto n = recv(Fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            data.append(buffer, size_t(n));
        }
        return data;
    }
};

size_t Count(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

} // namespace

// Viewers that never read, connections that never ask, and a viewer that half-closes after its
// request: every other viewer keeps being served.
TEST(CameraServer, StalledIdleAndHalfClosedViewers)
{
    const TVirtualScreen screen = RandomScreen(4);
    TCameraOptions options = Preset("room", 1, 1280, 720);
    options.LatencyMs = 10;
    const TSimulatedCamera camera(screen, options);
    TLedTimeline timeline(screen.Leds().size());
    TCameraServer server(camera, timeline);
    server.SetTimeouts(5000000, 400000);
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.1", 0, &error)) << error;
    const std::string get = "GET /camera.mjpg HTTP/1.0\r\n\r\n";
    const auto servedNow = [&] {
        TRawViewer viewer(server.Port());
        return viewer.Ask(get) && Count(viewer.Read(1500, 1 << 20), "--tessalinecamera") >= 2;
    };
    {
        SCOPED_TRACE("connections that never ask");
        std::vector<std::unique_ptr<TRawViewer>> idle;
        for (int i = 0; i < TCameraServer::kMaxClients; ++i)
            idle.push_back(std::make_unique<TRawViewer>(server.Port()));
        QThread::msleep(100);
        EXPECT_TRUE(servedNow());
    }
    QThread::msleep(300); // until the server has seen them go
    {
        SCOPED_TRACE("viewers that never read");
        std::vector<std::unique_ptr<TRawViewer>> stalled;
        for (int i = 0; i < TCameraServer::kMaxClients; ++i) {
            stalled.push_back(std::make_unique<TRawViewer>(server.Port(), 4096));
            ASSERT_TRUE(stalled.back()->Ask(get));
        }
        // Within a moment of their sockets filling up, they give their places up.
        bool served = false;
        for (int i = 0; i < 20 && !served; ++i) {
            QThread::msleep(200);
            served = servedNow();
        }
        EXPECT_TRUE(served);
    }
    {
        SCOPED_TRACE("a viewer that half-closes");
        TRawViewer viewer(server.Port());
        ASSERT_TRUE(viewer.Ask(get));
        shutdown(viewer.Fd, kShutSend);
        EXPECT_GE(Count(viewer.Read(1500, 1 << 20), "--tessalinecamera"), 2u);
        TRawViewer truth(server.Port());
        ASSERT_TRUE(truth.Ask("GET /truth.json HTTP/1.0\r\n\r\n"));
        shutdown(truth.Fd, kShutSend);
        EXPECT_NE(truth.Read(1500, 1 << 22).find("\"leds\""), std::string::npos);
    }
    server.Stop();
}
