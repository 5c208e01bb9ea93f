// Point-to-pixel mapping and the settle timing of the live indication.
#include "link/PointIndication.h"

#include <gtest/gtest.h>

TEST(PointPixel, MapsPointsToTheGroupsRows)
{
    const struct {
        int n, group, hardware, x, y;
    } cases[] = {
        {1, 0, 0, 0, 0},
        {8, 0, 0, 0, 7},
        {9, 0, 0, 1, 0},
        {2048, 0, 0, 255, 7},
        {1, 1, 0, 0, 8},
        {1, 15, 1, 0, 240},
        {2048, 15, 1, 127, 255},
        {17, 2, 1, 1, 32},
        {1, 15, -1, 0, 240},
        {16, 3, 7, 0, 63},
        // A number outside 1 to 2048 gives a pixel outside the frame.
        {0, 0, 0, 0, 65535},
    };
    for (const auto& c : cases) {
        const TControllerPixel pixel = PointPixel(c.n, c.group, c.hardware);
        EXPECT_EQ(pixel.X, c.x) << c.n << " in group " << c.group;
        EXPECT_EQ(pixel.Y, c.y) << c.n << " in group " << c.group;
    }
    EXPECT_FALSE(PointInRange(0));
    EXPECT_TRUE(PointInRange(1));
    EXPECT_TRUE(PointInRange(2048));
    EXPECT_FALSE(PointInRange(2049));
}

namespace {

// Ticks until the indication acts, up to limit ticks; returns the tick it acted on (1-based)
// or 0.
int TicksUntilShown(TPointIndication& indication, const QString& text, int limit = 30)
{
    for (int tick = 1; tick <= limit; ++tick) {
        if (indication.Tick(text))
            return tick;
    }
    return 0;
}

} // namespace

TEST(PointIndication, ShowsOnTheEleventhQuietTick)
{
    TPointIndication indication;
    EXPECT_EQ(TicksUntilShown(indication, "1"), 11);
    EXPECT_EQ(indication.FShownPoint, "1");
    EXPECT_EQ(indication.FIdleTicks, 0);
    // Nothing again while the text stays the same.
    EXPECT_EQ(TicksUntilShown(indication, "1", 50), 0);
}

TEST(PointIndication, OnlyTheSettledNumberIsShown)
{
    TPointIndication indication;
    ASSERT_EQ(TicksUntilShown(indication, "5"), 11);
    // 6, then back to 5 within a second: nothing to send.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(indication.Tick("5"));
    indication.PointChanged();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(indication.Tick("6"));
    indication.PointChanged();
    EXPECT_EQ(TicksUntilShown(indication, "5", 40), 0);

    // Several changes: only the last one is sent, eleven ticks after it.
    indication.PointChanged();
    EXPECT_FALSE(indication.Tick("7"));
    indication.PointChanged();
    EXPECT_EQ(TicksUntilShown(indication, "8"), 11);
    EXPECT_EQ(indication.FShownPoint, "8");
}

TEST(PointIndication, AnAdvanceActsOnTheNextTick)
{
    TPointIndication indication;
    ASSERT_EQ(TicksUntilShown(indication, "7"), 11);
    indication.PointChanged(); // the box's change event
    indication.Advanced();     // then the click sets the counter
    EXPECT_TRUE(indication.Tick("8"));
    // At 2048 the box does not change: the same text is not sent again.
    ASSERT_EQ(TicksUntilShown(indication, "2048"), 11);
    indication.Advanced();
    EXPECT_FALSE(indication.Tick("2048"));
}

TEST(PointIndication, ARestartShowsTheSameNumberAgain)
{
    TPointIndication indication;
    ASSERT_EQ(TicksUntilShown(indication, "1"), 11);
    indication.Restart();
    // The direct run after a load counts as one tick.
    EXPECT_EQ(TicksUntilShown(indication, "1"), 11);
    // With the counter already at 10, the direct run itself shows it.
    indication.Restart();
    indication.FIdleTicks = 10;
    EXPECT_TRUE(indication.Tick("1"));
}
