// Camera to grid: the lattice and its homography on perspective views, the offset from the
// span or from one click, and two LEDs in one cell.
#include "camera/CameraResult.h"
#include "tests/CameraScene.h"

#include <gtest/gtest.h>
#include <random>

namespace {

struct TView {
    const char* Name;
    QPointF Corners[4];
};

const TView kViews[] = {
    {"straight on", {{40, 30}, {600, 30}, {600, 400}, {40, 400}}},
    {"from the left", {{30, 10}, {560, 90}, {560, 360}, {30, 460}}},
    {"from below, turned", {{90, 20}, {610, 60}, {640, 450}, {20, 400}}},
    {"far and small", {{250, 180}, {390, 185}, {392, 282}, {248, 276}}},
};

constexpr int kWidth = 24;
constexpr int kHeight = 16;

// Two groups sharing the screen in bands; some LEDs hidden.
std::vector<TSceneLed> TwoBands(int hiddenEvery)
{
    std::vector<TSceneLed> leds = SerpentineLeds(0, kWidth, kHeight, 0, 8);
    for (TSceneLed& l : SerpentineLeds(5, kWidth, kHeight, 8, 8))
        leds.push_back(l);
    for (size_t i = 0; i < leds.size(); ++i)
        if (hiddenEvery && i % size_t(hiddenEvery) == 3)
            leds[i].Brightness = 0;
    return leds;
}

TPatternPlan TwoGroupPlan()
{
    TPatternOptions o;
    o.Groups = {0, 5};
    o.MaxPoints = 256;
    return TPatternPlan(o);
}

// Spots where the visible LEDs show, a little off their centres.
TDecodeResult Spots(const TPatternPlan& plan, const std::vector<TSceneLed>& leds, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> jitter(0, 0.25);
    TDecodeResult r;
    for (const TSceneLed& l : leds) {
        if (l.Brightness <= 0)
            continue;
        TDecodedSpot s;
        s.Message = plan.MessageOf(l.Group, l.Point);
        s.X = l.Camera.x() + jitter(random);
        s.Y = l.Camera.y() + jitter(random);
        s.Strength = 100;
        s.Margin = 1;
        s.Confidence = 1;
        r.Spots.push_back(s);
    }
    return r;
}

const TSceneLed* Led(const std::vector<TSceneLed>& leds, int group, int point)
{
    for (const TSceneLed& l : leds)
        if (l.Group == group && l.Point == point)
            return &l;
    return nullptr;
}

// Every point placed without a flag sits in its true cell; returns how many are sure.
int CheckPlacements(const TCameraResult& result, const std::vector<TSceneLed>& leds)
{
    int sure = 0;
    for (const TCameraGroupResult& g : result.Groups)
        for (const TCameraPlacement& p : g.Points) {
            const TSceneLed* led = Led(leds, g.Group, p.Point);
            if (!led) {
                EXPECT_NE(0u, p.Flags) << "a point the screen does not have, unflagged";
                continue;
            }
            if (p.Sure()) {
                ++sure;
                EXPECT_EQ(led->Column, p.Column) << g.Group << ":" << p.Point;
                EXPECT_EQ(led->Row, p.Row) << g.Group << ":" << p.Point;
            }
        }
    return sure;
}

// The result after one click on scene LED led, named by its true cell.
TCameraResult ClickOn(const TPatternPlan& plan, const TDecodeResult& spots,
                      const std::vector<TSceneLed>& leds, size_t led, bool mirrored = false)
{
    TCameraContext context;
    context.Mirrored = mirrored;
    context.Clicks.push_back({leds[led].Camera, leds[led].Column, leds[led].Row});
    return BuildCameraResult(plan, spots, kWidth, kHeight, context);
}

// LEDs that span the grid leave two ways (upright, a half turn): the run asks a click, which
// then places them.
TEST(CameraGeometryTest, PerspectiveViewsWithTheSpan)
{
    const TPatternPlan plan = TwoGroupPlan();
    for (const TView& view : kViews)
        for (int hidden : {0, 9}) {
            SCOPED_TRACE(std::string(view.Name) + (hidden ? ", some hidden" : ""));
            TSceneOptions o;
            o.Width = 640;
            o.Height = 480;
            o.GridWidth = kWidth;
            o.GridHeight = kHeight;
            std::copy(view.Corners, view.Corners + 4, o.Corners);
            TCameraScene scene(o, TwoBands(hidden));
            const TDecodeResult spots = Spots(plan, scene.Leds(), 7);
            const TCameraResult plain = BuildCameraResult(plan, spots, kWidth, kHeight);
            ASSERT_TRUE(plain.Fit.Ok) << plain.Fit.Error.toStdString();
            EXPECT_FALSE(plain.OffsetKnown);
            EXPECT_EQ(2u, plain.Candidates.size());
            EXPECT_EQ(1, plain.ClicksNeeded);
            for (const TCameraGroupResult& g : plain.Groups)
                for (const TCameraPlacement& p : g.Points)
                    EXPECT_FALSE(p.Placed());
            const TCameraResult result = ClickOn(plan, spots, scene.Leds(), 100);
            ASSERT_TRUE(result.OffsetKnown) << result.Error.toStdString();
            int visible = 0;
            for (const TSceneLed& l : scene.Leds())
                visible += l.Brightness > 0;
            EXPECT_EQ(visible, CheckPlacements(result, scene.Leds()));
            ASSERT_EQ(2u, result.Groups.size());
            EXPECT_EQ(0, result.Groups[0].Group);
            EXPECT_EQ(5, result.Groups[1].Group);
            EXPECT_EQ(192, result.Groups[1].ChainEnd);
            // Hidden LEDs are the points not found.
            int unfound = 0;
            for (const TCameraGroupResult& g : result.Groups)
                unfound += int(g.Unfound.size());
            EXPECT_EQ(int(scene.Leds().size()) - visible, unfound);
        }
}

TEST(CameraGeometryTest, WithoutTheSpanOneClickGivesTheOffset)
{
    const TPatternPlan plan = TwoGroupPlan();
    for (const TView& view : kViews) {
        SCOPED_TRACE(view.Name);
        TSceneOptions o;
        o.Width = 640;
        o.Height = 480;
        o.GridWidth = kWidth;
        o.GridHeight = kHeight;
        std::copy(view.Corners, view.Corners + 4, o.Corners);
        // The LEDs keep off the grid's first and last two columns and rows.
        std::vector<TSceneLed> leds;
        for (const TSceneLed& l : TwoBands(0))
            if (l.Column >= 2 && l.Column < kWidth - 2 && l.Row >= 2 && l.Row < kHeight - 2)
                leds.push_back(l);
        TCameraScene scene(o, leds);
        const TDecodeResult spots = Spots(plan, scene.Leds(), 3);
        const TCameraResult unknown = BuildCameraResult(plan, spots, kWidth, kHeight);
        ASSERT_TRUE(unknown.Fit.Ok);
        EXPECT_FALSE(unknown.OffsetKnown);
        for (const TCameraGroupResult& g : unknown.Groups)
            for (const TCameraPlacement& p : g.Points)
                EXPECT_FALSE(p.Placed());
        // The click: near (not on) one LED, and the cell it is in.
        const TSceneLed& clicked = scene.Leds()[37];
        const TCameraClick click{clicked.Camera + QPointF(1.5, -1), clicked.Column, clicked.Row};
        const TCameraResult once = BuildCameraResult(plan, spots, kWidth, kHeight, &click);
        ASSERT_TRUE(once.OffsetKnown) << once.ClickError.toStdString();
        // Nothing confirms one click: every LED flagged, a second click asked far from it.
        EXPECT_TRUE(once.ClickUnconfirmed);
        EXPECT_EQ(2, once.ClicksNeeded);
        EXPECT_EQ(0, CheckPlacements(once, scene.Leds()));
        ASSERT_FALSE(once.Suggested.empty());
        const TSceneLed* far = Led(scene.Leds(), once.Suggested[0].Group, once.Suggested[0].Point);
        ASSERT_NE(nullptr, far);
        EXPECT_GE(std::abs(far->Column - clicked.Column) + std::abs(far->Row - clicked.Row), 12);
        TCameraContext context;
        context.Clicks = {click, {far->Camera, far->Column, far->Row}};
        const TCameraResult result = BuildCameraResult(plan, spots, kWidth, kHeight, context);
        ASSERT_TRUE(result.OffsetKnown) << result.ClickError.toStdString();
        EXPECT_FALSE(result.ClickUnconfirmed);
        EXPECT_EQ(int(leds.size()), CheckPlacements(result, scene.Leds()));
    }
}

// The technician's click mistakes on LEDs that do not reach the grid's sides: a cell typed one
// column or row off, a click 0.6 of a pitch beside the LED (nearer the next one), a click on an
// LED not found beside a misread between LEDs. None may leave an LED sure in a wrong cell, alone
// or with a right second click; a right click with a right second one places every LED.
TEST(CameraGeometryTest, ClickMistakesLeaveNoLedSureInAWrongCell)
{
    const TPatternPlan plan = TwoGroupPlan();
    enum TMistake { None, Column, Row, Beside, Unfound };
    const struct {
        const char* Name;
        TMistake Mistake;
        bool Refused; // the first click alone
    } cases[] = {
        {"right", None, false},
        {"a column off", Column, false},
        {"a row off", Row, false},
        {"0.6 of a pitch beside", Beside, false},
        {"an LED not found", Unfound, true},
    };
    for (const TView& view : {kViews[0], kViews[1]})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(view.Name) + ", " + c.Name);
            TSceneOptions o;
            o.Width = 640;
            o.Height = 480;
            o.GridWidth = kWidth;
            o.GridHeight = kHeight;
            std::copy(view.Corners, view.Corners + 4, o.Corners);
            std::vector<TSceneLed> leds;
            for (const TSceneLed& l : TwoBands(0))
                if (l.Column >= 2 && l.Column < kWidth - 2 && l.Row >= 2 && l.Row < kHeight - 2)
                    leds.push_back(l);
            const auto at = [&](int column, int row) {
                for (size_t i = 0; i < leds.size(); ++i)
                    if (leds[i].Column == column && leds[i].Row == row)
                        return i;
                return leds.size();
            };
            const size_t target = at(8, 6), next = at(9, 6), far = at(19, 11);
            ASSERT_LT(std::max({target, next, far}), leds.size());
            if (c.Mistake == Unfound)
                leds[target].Brightness = 0;
            TCameraScene scene(o, leds);
            TDecodeResult spots = Spots(plan, scene.Leds(), 11);
            const TSceneLed& t = scene.Leds()[target];
            const TSceneLed& n = scene.Leds()[next];
            TCameraClick mistake{t.Camera, t.Column, t.Row};
            if (c.Mistake == Column)
                mistake.Column += 1;
            else if (c.Mistake == Row)
                mistake.Row += 1;
            else if (c.Mistake == Beside)
                mistake.Camera = t.Camera + 0.6 * (n.Camera - t.Camera);
            else if (c.Mistake == Unfound) {
                // A misread between the LED not found and the next one, weakly read.
                TDecodedSpot s;
                s.Message = plan.MessageOf(5, 250);
                const QPointF between = t.Camera + 0.45 * (n.Camera - t.Camera);
                s.X = between.x();
                s.Y = between.y();
                s.Margin = 0.2;
                s.Confidence = 0.3;
                spots.Spots.push_back(s);
            }
            const TCameraResult once = BuildCameraResult(plan, spots, kWidth, kHeight, &mistake);
            EXPECT_EQ(c.Refused, !once.ClickError.isEmpty()) << once.ClickError.toStdString();
            EXPECT_EQ(0, CheckPlacements(once, scene.Leds())) << "one click is never sure";
            if (!c.Refused) {
                EXPECT_EQ(2, once.ClicksNeeded);
            }
            const TSceneLed& f = scene.Leds()[far];
            TCameraContext context;
            context.Clicks = {mistake, {f.Camera, f.Column, f.Row}};
            const TCameraResult twice = BuildCameraResult(plan, spots, kWidth, kHeight, context);
            const int sure = CheckPlacements(twice, scene.Leds());
            if (c.Mistake == None) {
                EXPECT_TRUE(twice.ClickError.isEmpty()) << twice.ClickError.toStdString();
                EXPECT_EQ(int(leds.size()), sure);
            } else {
                EXPECT_EQ(0, sure);
                EXPECT_FALSE(twice.ClickError.isEmpty());
            }
            if (c.Mistake != None && c.Mistake != Unfound) {
                // The refusal names both clicks.
                EXPECT_TRUE(twice.ClickError.startsWith(QStringLiteral("两次点击不一致")))
                    << twice.ClickError.toStdString();
                EXPECT_TRUE(
                    twice.ClickError.contains(QStringLiteral("(%1, %2)").arg(f.Column).arg(f.Row)));
            }
        }
}

TEST(CameraGeometryTest, TwoLedsInOneCellAndStrayCodesAreFlagged)
{
    const TPatternPlan plan = TwoGroupPlan();
    TSceneOptions o;
    o.Width = 640;
    o.Height = 480;
    o.GridWidth = kWidth;
    o.GridHeight = kHeight;
    std::copy(kViews[1].Corners, kViews[1].Corners + 4, o.Corners);
    std::vector<TSceneLed> leds = TwoBands(0);
    // Point 40 of group 5 is hidden; a reflection of it shows beside the LED of cell (10, 4).
    for (TSceneLed& l : leds)
        if (l.Group == 5 && l.Point == 40)
            l.Brightness = 0;
    TCameraScene scene(o, leds);
    TDecodeResult spots = Spots(plan, scene.Leds(), 5);
    const TSceneLed* host = nullptr;
    for (const TSceneLed& l : scene.Leds())
        if (l.Column == 10 && l.Row == 4)
            host = &l;
    ASSERT_NE(nullptr, host);
    TDecodedSpot stray;
    stray.Message = plan.MessageOf(5, 40);
    const QPointF step = scene.View().Map(QPointF(11.5, 4.5)) - host->Camera;
    stray.X = host->Camera.x() + 0.3 * step.x();
    stray.Y = host->Camera.y() + 0.3 * step.y();
    stray.Strength = 50;
    stray.Margin = 1;
    stray.Confidence = 1;
    spots.Spots.push_back(stray);
    const TCameraResult result = ClickOn(plan, spots, scene.Leds(), 100);
    ASSERT_TRUE(result.OffsetKnown);
    CheckPlacements(result, scene.Leds());
    const TCameraPlacement* moved = nullptr;
    const TCameraPlacement* kept = nullptr;
    for (const TCameraGroupResult& g : result.Groups)
        for (const TCameraPlacement& p : g.Points) {
            if (g.Group == 5 && p.Point == 40)
                moved = &p;
            if (g.Group == host->Group && p.Point == host->Point)
                kept = &p;
        }
    ASSERT_TRUE(moved && kept);
    EXPECT_TRUE(moved->Flags & kPlacementConflict);
    EXPECT_FALSE(moved->Placed());
    EXPECT_TRUE(moved->Flags & kPlacementIsolated);
    EXPECT_TRUE(kept->Placed());
    EXPECT_EQ(10, kept->Column);
    EXPECT_TRUE(kept->Flags & kPlacementUnsure);
}

// Misread spots between the LEDs (faint seeds read as codes of points past the chains' ends,
// with weak bits), as many as the LEDs: the lattice is still that of the LEDs, and every LED
// lands in its own cell.
TEST(CameraGeometryTest, MisreadSpotsBetweenLedsLeaveTheLatticeAlone)
{
    const TPatternPlan plan = TwoGroupPlan();
    TSceneOptions o;
    o.Width = 640;
    o.Height = 480;
    o.GridWidth = kWidth;
    o.GridHeight = kHeight;
    std::copy(kViews[2].Corners, kViews[2].Corners + 4, o.Corners);
    TCameraScene scene(o, TwoBands(0));
    TDecodeResult spots = Spots(plan, scene.Leds(), 13);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> place(0.2, 0.8);
    std::uniform_int_distribution<int> beyond(193, 256); // points past both chains' ends
    const size_t leds = spots.Spots.size();
    for (size_t i = 0; i < leds; ++i) {
        TDecodedSpot s;
        s.Message = plan.MessageOf(i % 2 == 0 ? 0 : 5, beyond(random));
        const QPointF at =
            scene.View().Map(QPointF(place(random) * kWidth, place(random) * kHeight));
        s.X = at.x();
        s.Y = at.y();
        s.Strength = 10;
        s.FromSeed = i % 2 == 0;
        s.Erasures = i % 2 == 0 ? 0 : 2;
        s.Margin = 0.2;
        s.Confidence = 0.2;
        spots.Spots.push_back(s);
    }
    const TCameraResult result = ClickOn(plan, spots, scene.Leds(), 100);
    ASSERT_TRUE(result.Fit.Ok) << result.Fit.Error.toStdString();
    ASSERT_TRUE(result.OffsetKnown) << result.Error.toStdString();
    int placedRight = 0;
    for (const TCameraGroupResult& g : result.Groups)
        for (const TCameraPlacement& p : g.Points) {
            const TSceneLed* led = Led(scene.Leds(), g.Group, p.Point);
            placedRight += led && p.Placed() && p.Column == led->Column && p.Row == led->Row;
        }
    EXPECT_GE(placedRight, int(leds) * 9 / 10);
    // A misread spot in an LED's cell loses it to the LED, which stays sure.
    EXPECT_EQ(int(leds), CheckPlacements(result, scene.Leds()));
}

// A camera turned or mirrored against the screen: a quarter turn is seen from the span and waits
// for the click; the click then puts every LED in its own cell, whatever the turn. The grid's
// lattice drawn over the camera picture follows the turn.
TEST(CameraGeometryTest, ATurnedOrMirroredCameraIsPlacedFromTheClick)
{
    struct TTurn {
        const char* Name;
        int Quarters; // the picture turned about its middle by this many quarters
        bool Mirrored;
    };
    const TTurn turns[] = {{"a quarter turn", 1, false},
                           {"the other quarter turn", 3, false},
                           {"a half turn", 2, false},
                           {"mirrored", 0, true},
                           {"mirrored and turned a quarter", 1, true}};
    const TPatternPlan plan = TwoGroupPlan();
    for (const TTurn& turn : turns)
        for (const TView& view : {kViews[0], kViews[2]}) {
            SCOPED_TRACE(std::string(turn.Name) + ", " + view.Name);
            TSceneOptions o;
            o.Width = 640;
            o.Height = 480;
            o.GridWidth = kWidth;
            o.GridHeight = kHeight;
            for (int k = 0; k < 4; ++k) {
                QPointF c = 0.7 * (view.Corners[k] - QPointF(320, 240));
                if (turn.Mirrored)
                    c.setX(-c.x());
                for (int q = 0; q < turn.Quarters; ++q)
                    c = QPointF(-c.y(), c.x());
                o.Corners[k] = c + QPointF(320, 240);
            }
            const bool quarterTurn = turn.Quarters % 2 == 1;
            TCameraScene scene(o, TwoBands(9));
            const TDecodeResult spots = Spots(plan, scene.Leds(), 11);
            TCameraContext mirror;
            mirror.Mirrored = turn.Mirrored;
            const TCameraResult plain = BuildCameraResult(plan, spots, kWidth, kHeight, mirror);
            ASSERT_TRUE(plain.Fit.Ok);
            if (quarterTurn) {
                EXPECT_FALSE(plain.OffsetKnown);
                EXPECT_TRUE(plain.Error.isEmpty()) << plain.Error.toStdString();
                for (const TCameraGroupResult& g : plain.Groups)
                    for (const TCameraPlacement& p : g.Points)
                        EXPECT_FALSE(p.Placed());
            }
            for (const size_t led : {size_t(31), size_t(200), size_t(334)}) {
                const TSceneLed& clicked = scene.Leds()[led];
                ASSERT_GT(clicked.Brightness, 0);
                const TCameraResult result = ClickOn(plan, spots, scene.Leds(), led, turn.Mirrored);
                ASSERT_TRUE(result.OffsetKnown) << result.ClickError.toStdString();
                EXPECT_EQ(turn.Mirrored, result.Orientation >= 4);
                // Without the source's word, a mirrored picture is never taken.
                if (turn.Mirrored) {
                    const TCameraResult unsaid = ClickOn(plan, spots, scene.Leds(), led);
                    EXPECT_FALSE(unsaid.OffsetKnown);
                    EXPECT_FALSE(unsaid.ClickError.isEmpty());
                }
                int visible = 0;
                for (const TSceneLed& l : scene.Leds())
                    visible += l.Brightness > 0;
                EXPECT_EQ(visible, CheckPlacements(result, scene.Leds())) << "clicked " << led;
                const QPointF corner =
                    result.Fit.ToCamera.Map(QPointF(-0.5, -0.5) - QPointF(result.Offset));
                EXPECT_LT(std::hypot(corner.x() - o.Corners[0].x(), corner.y() - o.Corners[0].y()),
                          2.0);
            }
        }
}

// Reflections show below their LEDs: seen below them, the camera is upright; above them, upside
// down. Either settles the half turn of LEDs that span the grid without a click.
TEST(CameraGeometryTest, ReflectionsTellUprightFromUpsideDown)
{
    const TPatternPlan plan = TwoGroupPlan();
    for (const bool halfTurn : {false, true}) {
        SCOPED_TRACE(halfTurn ? "upside down" : "upright");
        TSceneOptions o;
        o.Width = 640;
        o.Height = 480;
        o.GridWidth = kWidth;
        o.GridHeight = kHeight;
        for (int k = 0; k < 4; ++k) {
            const QPointF c = kViews[1].Corners[k] - QPointF(320, 240);
            o.Corners[k] = (halfTurn ? -c : c) + QPointF(320, 240);
        }
        TCameraScene scene(o, TwoBands(0));
        TDecodeResult spots = Spots(plan, scene.Leds(), 17);
        // Ghosts in front glass, half a cell across and one and a half down, of every 40th LED.
        for (size_t i = 0; i < scene.Leds().size(); i += 40) {
            const TSceneLed& l = scene.Leds()[i];
            const QPointF at = scene.View().Map(QPointF(l.Column + 1.0, l.Row + 2.0));
            spots.Dropped.push_back({plan.MessageOf(l.Group, l.Point), at.x(), at.y()});
        }
        const TCameraResult plain = BuildCameraResult(plan, spots, kWidth, kHeight);
        ASSERT_TRUE(plain.Fit.Ok);
        ASSERT_TRUE(plain.OffsetKnown);
        EXPECT_EQ(halfTurn ? 1 : 0, plain.Orientation);
        EXPECT_EQ(int(scene.Leds().size()), CheckPlacements(plain, scene.Leds()));
        const TSceneLed& clicked = scene.Leds()[50];
        const TCameraClick click{clicked.Camera, clicked.Column, clicked.Row};
        const TCameraResult result = BuildCameraResult(plan, spots, kWidth, kHeight, &click);
        ASSERT_TRUE(result.OffsetKnown);
        EXPECT_EQ(halfTurn ? 1 : 0, result.Orientation);
        EXPECT_EQ(int(scene.Leds().size()), CheckPlacements(result, scene.Leds()));
    }
}

TEST(CameraGeometryTest, HomographyRoundTrip)
{
    const std::vector<QPointF> from = {{0, 0}, {10, 0}, {10, 5}, {0, 5}, {3, 2}};
    const std::vector<QPointF> corners = {{12, 30}, {300, 10}, {320, 200}, {5, 180}};
    THomography truth;
    ASSERT_TRUE(THomography::Fit({from.begin(), from.begin() + 4}, corners, &truth));
    std::vector<QPointF> to;
    for (const QPointF& p : from)
        to.push_back(truth.Map(p));
    THomography fitted, inverse;
    ASSERT_TRUE(THomography::Fit(from, to, &fitted));
    ASSERT_TRUE(fitted.Inverse(&inverse));
    for (size_t i = 0; i < from.size(); ++i) {
        EXPECT_NEAR(to[i].x(), fitted.Map(from[i]).x(), 1e-6);
        EXPECT_NEAR(from[i].y(), inverse.Map(to[i]).y(), 1e-6);
    }
    EXPECT_FALSE(THomography::Fit({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, corners, &fitted));
}

} // namespace

namespace {

// The click's mistakes and the design's word: a click off every found LED, a cell that puts
// the LEDs outside the grid or onto another group's cells is refused; wired points of the run's
// groups place the LEDs without a click and flag every LED a wrong click would move.
TEST(CameraGeometryTest, ClickMistakesAreRefusedOrFlagged)
{
    const TPatternPlan plan = TwoGroupPlan();
    TSceneOptions o;
    o.Width = 640;
    o.Height = 480;
    o.GridWidth = kWidth;
    o.GridHeight = kHeight;
    std::copy(kViews[2].Corners, kViews[2].Corners + 4, o.Corners);
    TCameraScene scene(o, TwoBands(0));
    const std::vector<TSceneLed>& leds = scene.Leds();
    TDecodeResult spots = Spots(plan, leds, 23);
    // LED 120 lit but not found.
    const size_t unseen = 120;
    spots.Spots.erase(spots.Spots.begin() + long(unseen));
    const size_t led = 200;
    const QPointF pitch =
        scene.View().Map(QPointF(leds[led].Column + 1.5, leds[led].Row + 0.5)) - leds[led].Camera;
    // Group 9 (not in the run) holds three cells of row 15, group 10 all of row 15.
    TCameraContext held;
    held.Cells.assign(16, std::vector<int>(size_t(kWidth * kHeight), 0));
    for (int c = 0; c < 3; ++c)
        held.Cells[9][size_t(c + 15 * kWidth)] = c + 1;
    TCameraContext heldRow = held;
    for (int c = 0; c < kWidth; ++c)
        heldRow.Cells[10][size_t(c + 15 * kWidth)] = c + 1;
    // Group 1's points wired where they are.
    TCameraContext wired;
    wired.Cells.assign(16, std::vector<int>(size_t(kWidth * kHeight), 0));
    for (const TSceneLed& l : leds)
        if (l.Group == 0)
            wired.Cells[0][size_t(l.Column + l.Row * kWidth)] = l.Point;

    struct TCase {
        const char* Name;
        TCameraContext Context;
        QPointF At;
        QPoint Cell;
        bool Refused;
    };
    const TSceneLed& l = leds[led];
    const TCase cases[] = {
        {"on the LED", {}, l.Camera, {l.Column, l.Row}, false},
        {"on an LED lit but not found",
         {},
         leds[unseen].Camera,
         {leds[unseen].Column, leds[unseen].Row},
         true},
        {"0.6 of a pitch off", {}, l.Camera + 0.6 * pitch, {l.Column, l.Row}, true},
        {"a column off", {}, l.Camera, {l.Column + 1, l.Row}, true},
        {"a row off", {}, l.Camera, {l.Column, l.Row - 1}, true},
        {"counted from 1", {}, l.Camera, {l.Column + 1, l.Row + 1}, true},
        {"onto a few of another group's cells", held, l.Camera, {l.Column, l.Row}, false},
        {"onto a row of another group's cells", heldRow, l.Camera, {l.Column, l.Row}, true},
        {"against the wired points", wired, l.Camera, {l.Column + 1, l.Row}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCameraContext context = c.Context;
        context.Clicks.push_back({c.At, c.Cell.x(), c.Cell.y()});
        const TCameraResult result = BuildCameraResult(plan, spots, kWidth, kHeight, context);
        ASSERT_TRUE(result.Fit.Ok);
        CheckPlacements(result, leds);
        EXPECT_EQ(c.Refused, !result.ClickError.isEmpty()) << result.ClickError.toStdString();
        EXPECT_EQ(!c.Refused, result.OffsetKnown);
        if (c.Refused) {
            EXPECT_TRUE(result.Taken.empty());
            continue;
        }
        ASSERT_EQ(1u, result.Taken.size());
        EXPECT_EQ(l.Group, result.Taken[0].Group);
        EXPECT_EQ(l.Point, result.Taken[0].Point);
        EXPECT_EQ(c.Cell, QPoint(result.Taken[0].Column, result.Taken[0].Row));
    }

    // The held cells: the LEDs there are flagged and not placed.
    TCameraContext context = held;
    context.Clicks.push_back({l.Camera, l.Column, l.Row});
    const TCameraResult onHeld = BuildCameraResult(plan, spots, kWidth, kHeight, context);
    int heldFlags = 0;
    for (const TCameraGroupResult& g : onHeld.Groups)
        for (const TCameraPlacement& p : g.Points)
            if (p.Flags & kPlacementHeld) {
                ++heldFlags;
                EXPECT_FALSE(p.Placed());
                EXPECT_EQ(15, p.Row);
            }
    EXPECT_EQ(3, heldFlags);

    // The wired points place every LED without a click.
    const TCameraResult byWired = BuildCameraResult(plan, spots, kWidth, kHeight, wired);
    ASSERT_TRUE(byWired.OffsetKnown);
    EXPECT_EQ(int(spots.Spots.size()), CheckPlacements(byWired, leds));
}

// Bloom and close spots weaken every bit of the LEDs' codes (low margins, weak bits): the LEDs
// their chains confirm still make the lattice, misreads between them do not.
TEST(CameraGeometryTest, WeakBitsAndMisreadsStillMakeTheLattice)
{
    const TPatternPlan plan = TwoGroupPlan();
    TSceneOptions o;
    o.Width = 640;
    o.Height = 480;
    o.GridWidth = kWidth;
    o.GridHeight = kHeight;
    std::copy(kViews[1].Corners, kViews[1].Corners + 4, o.Corners);
    TCameraScene scene(o, TwoBands(0));
    TDecodeResult spots = Spots(plan, scene.Leds(), 29);
    for (size_t i = 0; i < spots.Spots.size(); ++i) {
        spots.Spots[i].Margin = 0.3;
        spots.Spots[i].Erasures = i % 3 == 0 ? 0 : 2;
        spots.Spots[i].Confidence = 0.25;
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(0.1, 0.9);
    std::uniform_int_distribution<int> beyond(193, 256);
    for (int k = 0; k < 150; ++k) {
        TDecodedSpot s;
        s.Message = plan.MessageOf(k % 2 ? 0 : 5, beyond(random));
        const QPointF at =
            scene.View().Map(QPointF(place(random) * kWidth, place(random) * kHeight));
        s.X = at.x();
        s.Y = at.y();
        s.Margin = 0.3;
        s.Confidence = 0.25;
        spots.Spots.push_back(s);
    }
    const TCameraResult result = ClickOn(plan, spots, scene.Leds(), 60);
    ASSERT_TRUE(result.Fit.Ok) << result.Fit.Error.toStdString();
    ASSERT_TRUE(result.OffsetKnown) << result.ClickError.toStdString();
    CheckPlacements(result, scene.Leds());
    int right = 0;
    for (const TCameraGroupResult& g : result.Groups)
        for (const TCameraPlacement& p : g.Points) {
            const TSceneLed* led = Led(scene.Leds(), g.Group, p.Point);
            right += led && p.Placed() && p.Column == led->Column && p.Row == led->Row;
        }
    EXPECT_GE(right, int(scene.Leds().size()) * 9 / 10);
}

} // namespace

namespace {

// Chains that run down the columns, turning at the ends.
std::vector<TSceneLed> ColumnSnakes(int group, int width, int height)
{
    std::vector<TSceneLed> leds;
    int point = 1;
    for (int c = 0; c < width; ++c)
        for (int k = 0; k < height; ++k) {
            TSceneLed led;
            led.Group = group;
            led.Point = point++;
            led.Column = c;
            led.Row = c % 2 == 0 ? k : height - 1 - k;
            leds.push_back(led);
        }
    return leds;
}

// Screens the nearest spots alone put on a sheared lattice (the diagonal between a cell and the
// next row's neighbour shorter in the picture than an axis) and whose chains step mostly along
// that diagonal: the chains set the axes right and every LED lands in its cell. Where a chain
// runs along one axis of the sheared lattice and turns on its diagonal, the picture may as well
// show a slanted screen seen straight: the run keeps its lattice, and no LED is sure in a wrong
// cell; a slanted screen seen straight is placed as it is.
TEST(CameraGeometryTest, ASteepViewsShearedLatticeIsSetRightByTheChains)
{
    enum TLeds { Rows, Columns, SlantedRows };
    const struct {
        const char* Name;
        QPointF Corners[4];
        TLeds Leds;
        bool AllPlaced; // else: none sure in a wrong cell
    } views[] = {
        {"sheared and in perspective, chains down the columns",
         {{30, 30}, {470, 50}, {640, 150}, {210, 130}},
         Columns,
         true},
        {"sheared, chains along the rows",
         {{30, 40}, {462, 40}, {654, 136}, {222, 136}},
         Rows,
         true},
        {"sheared, chains down the columns",
         {{30, 40}, {462, 40}, {654, 136}, {222, 136}},
         Columns,
         false},
        {"a slanted screen seen straight",
         {{20, 20}, {500, 20}, {500, 212}, {20, 212}},
         SlantedRows,
         true},
    };
    TPatternOptions po;
    po.Groups = {0};
    po.MaxPoints = kWidth * kHeight;
    const TPatternPlan plan(po);
    for (const auto& view : views) {
        SCOPED_TRACE(view.Name);
        std::vector<TSceneLed> leds = view.Leds == Columns ? ColumnSnakes(0, kWidth, kHeight)
                                                           : SerpentineLeds(0, kWidth, kHeight);
        int gridWidth = kWidth;
        if (view.Leds == SlantedRows) {
            // Each row one cell right of the one above.
            for (TSceneLed& l : leds)
                l.Column += l.Row;
            gridWidth = kWidth + kHeight;
        }
        TSceneOptions o;
        o.Width = 680;
        o.Height = 240;
        o.GridWidth = gridWidth;
        o.GridHeight = kHeight;
        std::copy(view.Corners, view.Corners + 4, o.Corners);
        const TCameraScene scene(o, leds);
        const TDecodeResult spots = Spots(plan, scene.Leds(), 31);
        std::vector<QPointF> camera;
        for (const TDecodedSpot& s : spots.Spots)
            camera.emplace_back(s.X, s.Y);
        const TLatticeFit raw = FitLattice(camera);
        ASSERT_TRUE(raw.Ok) << raw.Error.toStdString();
        int diagonal = 0;
        for (size_t i = 0; i + 1 < leds.size(); ++i) {
            const QPoint d = raw.Cell[i + 1] - raw.Cell[i];
            diagonal += std::abs(d.x()) + std::abs(d.y()) != 1;
        }
        if (view.Leds != SlantedRows) {
            EXPECT_GE(diagonal, kWidth - 1) << "the nearest spots' lattice is not sheared";
        }

        // One click on a found LED, its true cell.
        const TSceneLed& l = scene.Leds()[100];
        TCameraContext context;
        context.Clicks.push_back({l.Camera, l.Column, l.Row});
        TCameraResult result = BuildCameraResult(plan, spots, gridWidth, kHeight, context);
        if (result.ClickUnconfirmed) {
            // A slanted screen does not span the grid: a second click, far from the first.
            const TSceneLed& f = scene.Leds()[300];
            context.Clicks.push_back({f.Camera, f.Column, f.Row});
            EXPECT_EQ(0, CheckPlacements(result, scene.Leds()));
            result = BuildCameraResult(plan, spots, gridWidth, kHeight, context);
        }
        ASSERT_TRUE(result.Fit.Ok) << result.Fit.Error.toStdString();
        const int sure = CheckPlacements(result, scene.Leds());
        if (view.AllPlaced) {
            EXPECT_TRUE(result.FitDoubt.isEmpty()) << result.FitDoubt.toStdString();
            EXPECT_TRUE(result.OffsetKnown) << result.ClickError.toStdString();
            EXPECT_EQ(int(leds.size()), sure);
        }
    }
}

} // namespace
