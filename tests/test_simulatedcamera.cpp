// The practice card's simulated camera: the same seed gives the same scene and frames; lit LEDs
// appear where the truth says, hidden ones do not; the presets differ as documented; the LED
// timeline averages over each exposure; over HTTP, frames keep the camera's latency.
#include "CameraServer.h"
#include "SimulatedCamera.h"
#include "VirtualScreen.h"
#include "camera/MjpegHttpSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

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
        {"clean", false, false, false, 60},
        {"room", true, true, true, 100},
        {"hard", true, true, true, 180},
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
        // Straight on, the grid's rows stay level; at an angle they do not.
        const double* h = camera.GridToPicture();
        // Row coordinate of a grid position under the 3 x 3 projective matrix stored row by row:
        // the second row of the matrix divided by the third.
        const auto y = [h](double col, double row) {
            return (h[3] * col + h[4] * row + h[5]) / (h[6] * col + h[7] * row + h[8]);
        };
        // Compares the two ends of the top row, columns 0 and 39 of a grid 40 wide. More than one
        // pixel of height difference counts as tilted.
        EXPECT_EQ(std::abs(y(0, 0) - y(39, 0)) > 1, c.Perspective);
        // The truth names every LED with its place.
        const QJsonObject truth = QJsonDocument::fromJson(camera.TruthJson()).object();
        const QJsonArray leds = truth[QStringLiteral("leds")].toArray();
        // Stops here on a mismatch, since the first entry is read next.
        ASSERT_EQ(size_t(leds.size()), screen.Leds().size());
        const QJsonObject first = leds[0].toObject();
        // The truth counts groups from 1 while Leds() counts them from 0; point numbers are the
        // same in both.
        EXPECT_EQ(first[QStringLiteral("group")].toInt(), screen.Leds()[0].Group + 1);
        EXPECT_EQ(first[QStringLiteral("point")].toInt(), screen.Leds()[0].Point);
        EXPECT_NEAR(first[QStringLiteral("x")].toDouble(), camera.Leds()[0].X, 0.001);
    }
    TCameraOptions options;
    EXPECT_FALSE(SetCameraPreset("sunny", options));
    // SetCameraOption returns an empty string on success and a message otherwise. The refusals
    // below cover a negative value, an unknown name and a missing value.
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
