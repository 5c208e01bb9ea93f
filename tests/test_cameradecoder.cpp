// Decoding a camera run on small synthetic frames: noise, blur and halo, ambient gradients,
// reflections, a stale frame.
#include "camera/CameraDecoder.h"
#include "camera/PatternPlan.h"
#include "tests/CameraScene.h"

#include <gtest/gtest.h>

namespace {

struct TRun {
    TPatternPlan Plan;
    TCameraScene Scene;
    std::vector<QImage> Frames;
};

TPatternOptions OneGroup(int maxPoints)
{
    TPatternOptions o;
    o.Groups = {2};
    o.MaxPoints = maxPoints;
    return o;
}

// Every LED that is visible decoded to its own point, near where it shows.
void ExpectAllFound(const TPatternPlan& plan, const TCameraScene& scene, const TDecodeResult& r,
                    int* unsure = nullptr)
{
    int found = 0;
    for (const TDecodedSpot& s : r.Spots) {
        ASSERT_TRUE(plan.ValidMessage(s.Message));
        const TPatternPoint p = plan.PointOf(s.Message);
        const TSceneLed* led = nullptr;
        for (const TSceneLed& l : scene.Leds())
            if (l.Group == p.Group && l.Point == p.Point)
                led = &l;
        ASSERT_NE(nullptr, led) << "a spot for a point the screen does not have: " << p.Point;
        // Within a seventh of the LED spacing (a dim LED's centre leans to its bright neighbours).
        EXPECT_LT(std::hypot(s.X - led->Camera.x(), s.Y - led->Camera.y()), 0.15 * r.Spacing)
            << "point " << p.Point;
        ++found;
        if (unsure && (s.Erasures || s.Corrected || s.FromSeed))
            ++*unsure;
    }
    int visible = 0;
    for (const TSceneLed& l : scene.Leds())
        visible += l.Brightness > 0 ? 1 : 0;
    EXPECT_EQ(visible, found);
}

TEST(CameraDecoderTest, ConditionsTable)
{
    struct TCase {
        const char* Name;
        double Noise;
        double Blur;
        double Halo;
        double Gradient;
        double Drift;
    };
    const TCase cases[] = {
        {"clean", 0, 0.8, 0, 0, 0},
        {"noise", 4, 0.9, 0.05, 20, 0},
        {"blur and halo", 2, 1.5, 0.15, 40, 0},
        {"exposure drift", 2, 0.9, 0.05, 60, 0.05},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSceneOptions o;
        o.Noise = c.Noise;
        o.Blur = c.Blur;
        o.Halo = c.Halo;
        o.Gradient = c.Gradient;
        o.Drift = c.Drift;
        TCameraScene scene(o, SerpentineLeds(2, o.GridWidth, o.GridHeight));
        const TPatternPlan plan(OneGroup(128));
        const std::vector<QImage> frames = scene.RenderPlan(plan);
        ASSERT_EQ(size_t(2 + 2 * plan.Code().Length()), frames.size());
        const TCameraDecoder decoder(plan.Code(), uint32_t(plan.MessageCount()));
        const TDecodeResult r = decoder.Decode(frames);
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        EXPECT_EQ(96, r.Seeds);
        EXPECT_EQ(0, r.Reflections);
        ExpectAllFound(plan, scene, r);
        for (const TDecodedSpot& s : r.Spots)
            EXPECT_FALSE(s.Duplicate);
    }
}

TEST(CameraDecoderTest, HiddenAndDimLeds)
{
    TSceneOptions o;
    o.Noise = 2;
    std::vector<TSceneLed> leds = SerpentineLeds(2, o.GridWidth, o.GridHeight);
    for (size_t i = 0; i < leds.size(); ++i) {
        if (i % 13 == 5)
            leds[i].Brightness = 0;
        else if (i % 7 == 3)
            leds[i].Brightness = 0.25;
    }
    TCameraScene scene(o, leds);
    const TPatternPlan plan(OneGroup(2048));
    const TCameraDecoder decoder(plan.Code(), uint32_t(plan.MessageCount()));
    const TDecodeResult r = decoder.Decode(scene.RenderPlan(plan));
    ExpectAllFound(plan, scene, r);
}

TEST(CameraDecoderTest, ReflectionLosesToItsLed)
{
    TSceneOptions o;
    o.Noise = 2;
    // The bottom two rows carry no LEDs: a glass edge mirrors two LEDs there.
    std::vector<TSceneLed> leds = SerpentineLeds(2, o.GridWidth, o.GridHeight - 2);
    TCameraScene scene(o, leds);
    const QPointF below = scene.View().Map(QPointF(3.5, 6.5));
    const QPointF below2 = scene.View().Map(QPointF(8.5, 7.5));
    scene.Reflections().push_back({5, below, 0.5});
    scene.Reflections().push_back({30, below2, 0.35});
    const TPatternPlan plan(OneGroup(128));
    const TCameraDecoder decoder(plan.Code(), uint32_t(plan.MessageCount()));
    const TDecodeResult r = decoder.Decode(scene.RenderPlan(plan));
    EXPECT_EQ(2, r.Reflections);
    ExpectAllFound(plan, scene, r);
    // The LED keeps its code either way; only a reflection near as strong as its LED leaves
    // the LED in doubt.
    for (const TDecodedSpot& s : r.Spots) {
        const int point = plan.PointOf(s.Message).Point;
        EXPECT_EQ(point == leds[5].Point, s.Duplicate) << point;
        if (point == leds[5].Point || point == leds[30].Point) {
            EXPECT_LT(s.Confidence, 0.8);
        }
    }
}

TEST(CameraDecoderTest, StaleFrameIsSeenAndItsBitErased)
{
    TSceneOptions o;
    o.Noise = 2;
    TCameraScene scene(o, SerpentineLeds(2, o.GridWidth, o.GridHeight));
    const TPatternPlan plan(OneGroup(128));
    std::vector<QImage> frames = scene.RenderPlan(plan);
    std::vector<TGreyFrame> grey;
    for (const QImage& f : frames)
        grey.push_back(TGreyFrame::From(f));
    const TSpotSeeds seeds = FindSpotSeeds(grey[0], grey[1]);
    ASSERT_EQ(96u, seeds.Peaks.size());
    EXPECT_NEAR(o.Corners[1].x() - o.Corners[0].x(), seeds.Spacing * o.GridWidth, 2 * o.GridWidth);
    for (int b = 0; b < plan.Code().Length(); ++b)
        EXPECT_TRUE(CheckPair(seeds, grey[0], grey[size_t(2 + 2 * b)], grey[size_t(3 + 2 * b)]).Ok)
            << b;

    struct TCase {
        const char* Name;
        int Bit;
        bool StaleComplement; // else the pattern shows the previous complement
    };
    for (const TCase c : {TCase{"complement still shows the pattern", 3, true},
                          TCase{"pattern still shows the last complement", 5, false}}) {
        SCOPED_TRACE(c.Name);
        std::vector<TGreyFrame> stale = grey;
        const size_t bit = size_t(2 + 2 * c.Bit);
        if (c.StaleComplement)
            stale[bit + 1] = stale[bit];
        else
            stale[bit] = stale[bit - 1];
        const TPairCheck check = CheckPair(seeds, stale[0], stale[bit], stale[bit + 1]);
        EXPECT_FALSE(check.Ok);
        EXPECT_GT(check.WeakFraction, 0.3);
        // Decoded as it is, the stale bit is read as weak and filled in by the check bits, or
        // the spot is lost; no spot is read as another point.
        const TCameraDecoder decoder(plan.Code(), uint32_t(plan.MessageCount()));
        const TDecodeResult r = decoder.Decode(stale);
        for (const TDecodedSpot& s : r.Spots) {
            const TPatternPoint p = plan.PointOf(s.Message);
            const TSceneLed* led = nullptr;
            for (const TSceneLed& l : scene.Leds())
                if (l.Point == p.Point)
                    led = &l;
            ASSERT_NE(nullptr, led);
            EXPECT_LT(std::hypot(s.X - led->Camera.x(), s.Y - led->Camera.y()), 1.0);
        }
        EXPECT_GT(r.Spots.size(), 80u);
    }
}

// Noise alike over a few pixels (as after JPEG compression) holds faint maxima between the
// LEDs among the seeds; they must not make every good pair look stale, nor hide a stale one.
TEST(CameraDecoderTest, FaintSeedsOfGrainyNoiseLeaveThePairCheckSound)
{
    // Coarse grain: noise alike over 4 x 4 pixels still stands above its surroundings.
    TSceneOptions o;
    o.Noise = 4;
    o.Grain = 4;
    TCameraScene scene(o, SerpentineLeds(2, o.GridWidth, o.GridHeight));
    const TPatternPlan plan(OneGroup(128));
    std::vector<TGreyFrame> grey;
    for (const QImage& f : scene.RenderPlan(plan))
        grey.push_back(TGreyFrame::From(f));
    const TSpotSeeds seeds = FindSpotSeeds(grey[0], grey[1]);
    ASSERT_GT(seeds.Peaks.size(), 120u) << "the scene holds the faint seeds it is meant to";
    for (int b = 0; b < plan.Code().Length(); ++b)
        EXPECT_TRUE(CheckPair(seeds, grey[0], grey[size_t(2 + 2 * b)], grey[size_t(3 + 2 * b)]).Ok)
            << b;
    std::vector<TGreyFrame> stale = grey;
    stale[7] = stale[6]; // the complement of bit 2 still shows the pattern
    EXPECT_FALSE(CheckPair(seeds, stale[0], stale[6], stale[7]).Ok);
    TGreyFrame half = grey[5]; // bit 1's complement caught half way
    std::copy_n(grey[4].Level.begin(), size_t(half.Width) * size_t(half.Height / 2),
                half.Level.begin());
    EXPECT_FALSE(CheckPair(seeds, grey[0], grey[4], half).Ok);
    const TCameraDecoder decoder(plan.Code(), uint32_t(plan.MessageCount()));
    int found = 0;
    for (const TDecodedSpot& s : decoder.Decode(grey).Spots) {
        const TPatternPoint p = plan.PointOf(s.Message);
        if (p.Point > 96)
            continue; // no such LED: a faint seed's reading, flagged as read at a seed only
        const TSceneLed& led = scene.Leds()[size_t(p.Point - 1)];
        EXPECT_LT(std::hypot(s.X - led.Camera.x(), s.Y - led.Camera.y()), 1.0) << p.Point;
        ++found;
    }
    EXPECT_EQ(96, found);
}

TEST(CameraDecoderTest, HalfChangedFrameIsSeen)
{
    // A rolling shutter caught the change half way: the top half of the complement frame still
    // shows the pattern.
    TSceneOptions o;
    o.Noise = 2;
    TCameraScene scene(o, SerpentineLeds(2, o.GridWidth, o.GridHeight));
    const TPatternPlan plan(OneGroup(128));
    std::vector<TGreyFrame> grey;
    for (const QImage& f : scene.RenderPlan(plan))
        grey.push_back(TGreyFrame::From(f));
    const TSpotSeeds seeds = FindSpotSeeds(grey[0], grey[1]);
    TGreyFrame half = grey[5];
    std::copy_n(grey[4].Level.begin(), size_t(half.Width) * size_t(half.Height / 2),
                half.Level.begin());
    const TPairCheck check = CheckPair(seeds, grey[0], grey[4], half);
    EXPECT_FALSE(check.Ok);
    EXPECT_GT(check.WorstBand, 0.9);
}

} // namespace

// Large spots whose halos run together over a dark, noise-free picture: the light between the
// LEDs is no noise, so every LED is still a lit place of its own and read at it, surely.
TEST(CameraDecoderTest, LargeSpotsWithBloomInADarkPicture)
{
    struct TCase {
        double Blur;
        double Halo;
    };
    const TCase cases[] = {{1.6, 0.3}, {2.2, 0.3}, {1.6, 0.6}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "blur " << c.Blur << " halo " << c.Halo);
        TSceneOptions o;
        o.Noise = 0.3;
        o.Ambient = 4;
        o.Gradient = 0;
        o.Level = 90;
        o.Blur = c.Blur;
        o.Halo = c.Halo;
        o.Width = 200;
        o.Height = 150;
        o.GridWidth = 16;
        o.GridHeight = 12;
        o.Corners[0] = {15, 12};
        o.Corners[1] = {190, 20};
        o.Corners[2] = {180, 140};
        o.Corners[3] = {10, 130};
        TCameraScene scene(o, SerpentineLeds(2, o.GridWidth, o.GridHeight));
        const TPatternPlan plan(OneGroup(2048));
        const TCameraDecoder decoder(plan.Code(), uint32_t(plan.MessageCount()), 2048);
        const TDecodeResult r = decoder.Decode(scene.RenderPlan(plan));
        EXPECT_EQ(int(scene.Leds().size()), r.Seeds);
        ExpectAllFound(plan, scene, r);
        for (const TDecodedSpot& s : r.Spots)
            EXPECT_GE(s.Confidence, 0.4) << s.Message;
    }
}

// A chain runs from LED to neighbouring LED: a code read where neither of its chain neighbours
// is (two LEDs' codes swapped, as a misread gives them) is not trusted; a lone code far beyond
// the chain's last points is taken for a misread and dropped. Without the chain known, neither.
TEST(CameraDecoderTest, ChainNeighboursJudgeEachCode)
{
    TSceneOptions o;
    o.Noise = 2;
    std::vector<TSceneLed> leds = SerpentineLeds(2, o.GridWidth, o.GridHeight);
    std::swap(leds[9].Point, leds[58].Point); // points 10 and 59
    leds.back().Point = 120;                  // the chain's last LED far beyond the others
    TCameraScene scene(o, leds);
    const TPatternPlan plan(OneGroup(128));
    for (const bool chains : {true, false}) {
        SCOPED_TRACE(chains ? "chain known" : "chain not known");
        const TCameraDecoder decoder(plan.Code(), uint32_t(plan.MessageCount()),
                                     chains ? 128u : 0u);
        const TDecodeResult r = decoder.Decode(scene.RenderPlan(plan));
        bool lone = false;
        for (const TDecodedSpot& s : r.Spots) {
            const int point = plan.PointOf(s.Message).Point;
            lone |= point == 120;
            const bool swapped = point == 10 || point == 59;
            EXPECT_EQ(chains && swapped, s.Isolated) << point;
            if (chains && swapped) {
                EXPECT_LT(s.Confidence, 0.4) << point;
            } else {
                EXPECT_GE(s.Confidence, 0.4) << point;
            }
        }
        EXPECT_EQ(!chains, lone);
        EXPECT_EQ(chains ? 1 : 0, r.Misreads);
        EXPECT_EQ(leds.size() - (chains ? 1 : 0), r.Spots.size());
    }
}
