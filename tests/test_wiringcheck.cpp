// Checking a wiring on the screen: chains, stepping, the chase and the card calls of each mode,
// recorded through a controller table.
#include "link/PointIndication.h"
#include "link/WiringCheck.h"
#include "tests/DesignText.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<std::string> Recorded(const TCardCalls& calls)
{
    gDllCalls.clear();
    EXPECT_EQ(RunCardCalls(RecordingDll(), calls), 0);
    return gDllCalls;
}

std::string Pixel(int n, int group, int p08p16, uint32_t colour = kIndicationColour)
{
    const TControllerPixel p = PointPixel(n, group, p08p16);
    char text[64];
    snprintf(text, sizeof text, "SetPixel 143 %d %d %06x", p.X, p.Y, colour);
    return text;
}

const std::string kClear = "ClrScr 143 0";

} // namespace

TEST(WiringCheck, ChainPointsAreTheGroupsNumbersOnce)
{
    const TTextDesign design = DesignFromText(R"(
        5x4
        group 4
        . 5 2 . 9
        1 3 5 . .
        . 8 . . .
        cell 20 = 4
    )");
    // Point order, gaps kept, the number two cells hold lit once, a cell beyond the grid counted
    // as the output tables count it.
    EXPECT_EQ(ChainPoints(GroupChain((*design.Groups)[3])), (TChain{1, 2, 3, 4, 5, 8, 9}));
    EXPECT_TRUE(ChainPoints(GroupChain((*design.Groups)[0])).empty());
}

TEST(WiringCheck, NextAndPreviousSkipTheGaps)
{
    const TChain chain{2, 3, 5, 9};
    const struct {
        int n, next, previous;
    } cases[] = {
        {0, 2, 0}, {1, 2, 0}, {2, 3, 0}, {3, 5, 2},    {4, 5, 3},
        {5, 9, 3}, {8, 9, 5}, {9, 0, 5}, {2048, 0, 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextChainPoint(chain, c.n), c.next) << c.n;
        EXPECT_EQ(PreviousChainPoint(chain, c.n), c.previous) << c.n;
    }
    EXPECT_EQ(NextChainPoint({}, 1), 0);
    EXPECT_EQ(PreviousChainPoint({}, 1), 0);
}

// Forward 5 and back 2 over a chain with a gap: each step clears the screen and lights one pixel.
TEST(WiringCheck, SteppingLightsEachPointAlone)
{
    const TChain chain{1, 2, 3, 6, 7, 8, 10};
    const int group = 2, hardware = 0;
    int n = 1;
    std::vector<int> visited;
    std::vector<std::string> lines;
    for (int direction : {1, 1, 1, 1, 1, -1, -1}) {
        n = direction > 0 ? NextChainPoint(chain, n) : PreviousChainPoint(chain, n);
        visited.push_back(n);
        for (const std::string& line : Recorded(PointCalls(n, group, hardware, kIndicationColour)))
            lines.push_back(line);
    }
    EXPECT_EQ(visited, (std::vector<int>{2, 3, 6, 7, 8, 7, 6}));
    std::vector<std::string> expected;
    for (int point : visited) {
        expected.push_back(kClear);
        expected.push_back(Pixel(point, group, hardware));
    }
    EXPECT_EQ(lines, expected);
    // The pixels are those of the indication: point 6 of group 3 (P08) is (0, 21).
    EXPECT_EQ(lines[5], "SetPixel 143 0 21 ffffff");
    // A number that reaches no pixel only clears.
    EXPECT_EQ(Recorded(PointCalls(0, 0, 0, kIndicationColour)), std::vector<std::string>{kClear});
    EXPECT_EQ(Recorded(PointCalls(2049, 0, 0, kIndicationColour)),
              std::vector<std::string>{kClear});
}

TEST(WiringCheck, WholeChainIsOneClearThenEveryPixelInOrder)
{
    for (int hardware : {0, 1}) {
        TChain chain;
        for (int n = 1; n <= kMaxCells; ++n)
            chain.push_back(n);
        const int group = hardware ? 15 : 7;
        const std::vector<std::string> lines =
            Recorded(ChainCalls(chain, group, hardware, 0x00FF00));
        ASSERT_EQ(lines.size(), size_t(kMaxCells + 1));
        EXPECT_EQ(lines[0], kClear);
        for (int n = 1; n <= kMaxCells; ++n)
            ASSERT_EQ(lines[size_t(n)], Pixel(n, group, hardware, 0x00FF00)) << n;
        // The group's corner pixels: P16 group 16 ends at (127, 255), P08 group 8 at (255, 63).
        EXPECT_EQ(lines.back(),
                  hardware ? "SetPixel 143 127 255 00ff00" : "SetPixel 143 255 63 00ff00");
    }
    EXPECT_EQ(Recorded(ChainCalls({}, 0, 0, 0xFFFFFF)), std::vector<std::string>{kClear});
    EXPECT_EQ(Recorded(AllOffCalls()), std::vector<std::string>{kClear});
}

TEST(WiringCheck, AllGroupsLightInTheirOwnColours)
{
    std::array<TChain, kGroupCount> chains;
    chains[0] = {1, 2};
    chains[4] = {3};
    chains[15] = {2048};
    const std::vector<std::string> lines = Recorded(AllGroupsCalls(chains, 1));
    const std::vector<std::string> expected = {
        kClear,
        Pixel(1, 0, 1, kGroupColours[0]),
        Pixel(2, 0, 1, kGroupColours[0]),
        Pixel(3, 4, 1, kGroupColours[4]),
        Pixel(2048, 15, 1, kGroupColours[15]),
    };
    EXPECT_EQ(lines, expected);
    // Sixteen different colours, none the indication's white or black.
    for (size_t g = 0; g < kGroupColours.size(); ++g) {
        EXPECT_NE(kGroupColours[g], kIndicationColour);
        EXPECT_NE(kGroupColours[g], 0u);
        for (size_t h = g + 1; h < kGroupColours.size(); ++h)
            EXPECT_NE(kGroupColours[g], kGroupColours[h]) << g << " " << h;
    }
}

namespace {

int gPixelsBeforeSilence = 0;

int32_t FailingSetPixel(int32_t link, int32_t x, uint16_t y, uint32_t colour)
{
    if (gPixelsBeforeSilence-- <= 0)
        return 4; // no answer
    return RecordingDll().DV_SetPixel(link, x, y, colour);
}

} // namespace

TEST(WiringCheck, RunStopsAtAFailedCallOrWhenTold)
{
    const TCardCalls calls = ChainCalls({1, 2, 3, 4, 5}, 0, 0, 0xFFFFFF);
    TDV_Dll dll = RecordingDll();
    dll.DV_SetPixel = FailingSetPixel;

    gDllCalls.clear();
    gPixelsBeforeSilence = 2;
    size_t done = 99;
    EXPECT_EQ(RunCardCalls(dll, calls, {}, &done), 4);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(gDllCalls, (std::vector<std::string>{kClear, Pixel(1, 0, 0), Pixel(2, 0, 0)}));

    // Told to stop before the fourth call: three made, the result is success.
    gDllCalls.clear();
    std::vector<size_t> asked;
    const auto proceed = [&](size_t count) {
        asked.push_back(count);
        return count < 3;
    };
    EXPECT_EQ(RunCardCalls(RecordingDll(), calls, proceed, &done), 0);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(asked, (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(gDllCalls.size(), 3u);
}

// The chase as a script of events on a clock; each row: what happens, at which time, and the
// point expected back (0: none).
TEST(WiringCheck, ChaseFollowsTheChainAndNeverOutrunsTheCard)
{
    enum TEvent { Due, Answer, Fail, Pause, Resume, StepOn, StepBack, Stop, Interval };
    const struct {
        TEvent event;
        int64_t time;
        int expected;         // point returned (Due, StepOn, StepBack)
        TChase::TState state; // state afterwards
    } script[] = {
        // Started at 4 (no such point) at time 0: 5 was lit at once.
        {Due, 50, 0, TChase::Running},     // waiting for the card
        {Due, 200, 0, TChase::Running},    // still waiting: the card is slow
        {Answer, 250, 0, TChase::Running}, // the answer came after the interval: next at once
        {Due, 250, 6, TChase::Running},
        {Answer, 260, 0, TChase::Running},
        {Due, 300, 0, TChase::Running}, // 40 ms since the step: not yet
        {Due, 350, 7, TChase::Running}, // one interval after the step was sent
        {Answer, 355, 0, TChase::Running},
        {Pause, 360, 0, TChase::Paused},
        {Due, 2000, 0, TChase::Paused},    // nothing while paused
        {StepOn, 2000, 9, TChase::Paused}, // 8 is a gap
        {StepOn, 2001, 0, TChase::Paused}, // the card has not answered the step
        {Answer, 2010, 0, TChase::Paused},
        {StepBack, 2020, 7, TChase::Paused},
        {Answer, 2030, 0, TChase::Paused},
        {Resume, 2040, 0, TChase::Running},
        {Due, 2040, 0, TChase::Running}, // one interval after the step back
        {Due, 2120, 9, TChase::Running},
        {Answer, 2125, 0, TChase::Running},
        {Interval, 2125, 0, TChase::Running}, // 5 s a step from now on
        {Due, 3000, 0, TChase::Running},
        {Due, 7120, 11, TChase::Running},
        {Answer, 7121, 0, TChase::Running},
        {Due, 12120, 0, TChase::Stopped}, // past the last point
        {Due, 20000, 0, TChase::Stopped},
    };
    TChase chase;
    chase.SetInterval(100);
    ASSERT_EQ(chase.Start({1, 2, 5, 6, 7, 9, 11}, 4, 0), 5);
    for (const auto& row : script) {
        int got = 0;
        switch (row.event) {
        case Due:
            got = chase.Due(row.time);
            break;
        case Answer:
            chase.Answered(true);
            break;
        case Fail:
            chase.Answered(false);
            break;
        case Pause:
            chase.Pause();
            break;
        case Resume:
            chase.Resume();
            break;
        case StepOn:
            got = chase.Step(1, row.time);
            break;
        case StepBack:
            got = chase.Step(-1, row.time);
            break;
        case Stop:
            chase.Stop();
            break;
        case Interval:
            chase.SetInterval(5000);
            break;
        }
        EXPECT_EQ(got, row.expected) << "at " << row.time;
        EXPECT_EQ(chase.State(), row.state) << "at " << row.time;
    }
    EXPECT_EQ(chase.Current(), 11);
    EXPECT_FALSE(chase.Failed());
}

TEST(WiringCheck, ChaseStopsWhenTheCardFailsOrTheUserSaysSo)
{
    TChase chase;
    chase.SetInterval(100);
    ASSERT_EQ(chase.Start({3, 4, 5}, 1, 0), 3);
    EXPECT_EQ(chase.TimeToNext(0), -1); // waiting for the card
    chase.Answered(true);
    EXPECT_EQ(chase.TimeToNext(40), 60);
    EXPECT_EQ(chase.Due(100), 4);
    chase.Answered(false);
    EXPECT_EQ(chase.State(), TChase::Stopped);
    EXPECT_TRUE(chase.Failed());
    EXPECT_EQ(chase.Current(), 4);
    EXPECT_EQ(chase.Due(1000), 0);
    EXPECT_EQ(chase.TimeToNext(1000), -1);

    // A start after the last point begins at the first; stopping ends it for good.
    EXPECT_EQ(chase.Start({3, 4, 5}, 9, 2000), 3);
    EXPECT_FALSE(chase.Failed());
    chase.Answered(true);
    chase.Stop();
    EXPECT_EQ(chase.Due(5000), 0);
    chase.Resume();
    EXPECT_EQ(chase.State(), TChase::Stopped);
    EXPECT_EQ(chase.Step(1, 5000), 0);

    EXPECT_EQ(chase.Start({}, 1, 0), 0);
    EXPECT_EQ(chase.State(), TChase::Stopped);

    // The speed stays within 0.1 to 5 s.
    const struct {
        int asked, kept;
    } speeds[] = {{0, 100}, {99, 100}, {100, 100}, {1500, 1500}, {5000, 5000}, {5001, 5000}};
    for (const auto& s : speeds) {
        chase.SetInterval(s.asked);
        EXPECT_EQ(chase.Interval(), s.kept) << s.asked;
    }
}

// A whole chain of 2048 points lit and cleared on the virtual controller through the real
// library, every line of the card checked.
TEST(WiringCheck, WholeChainOnTheVirtualController)
{
    TDV_Dll dll;
    ASSERT_TRUE(BindDrovanLink(dll, QStringLiteral(TESSALINE_BIN_DIR)));
    TCardProcess card;
    ASSERT_TRUE(card.Start({"--udp", "0"}));
    ASSERT_EQ(dll.DV_NetInitial(143, "WIRINGLINK", "127.0.0.1", 300, 2, card.Port, 0), 0);
    ASSERT_EQ(card.NextLine(), "INIT NET 143");

    TChain chain;
    for (int n = 1; n <= kMaxCells; ++n)
        chain.push_back(n);
    const int group = 1, hardware = 0;
    size_t done = 0;
    ASSERT_EQ(RunCardCalls(dll, ChainCalls(chain, group, hardware, 0x00FF00), {}, &done), 0);
    EXPECT_EQ(done, size_t(kMaxCells + 1));
    ASSERT_EQ(card.NextLine(), "CLRSCR 143");
    for (int n = 1; n <= kMaxCells; ++n) {
        const TControllerPixel p = PointPixel(n, group, hardware);
        // Windows colour 00ff00 is green, which the card prints as rgb.
        ASSERT_EQ(card.NextLine(), QStringLiteral("PIXEL 143 %1 %2 00ff00").arg(p.X).arg(p.Y))
            << "point " << n;
    }
    ASSERT_EQ(RunCardCalls(dll, AllOffCalls()), 0);
    EXPECT_EQ(card.NextLine(), "CLRSCR 143");
    dll.DV_Close(143);
    EXPECT_EQ(card.NextLine(), "CLOSE 143");
}
