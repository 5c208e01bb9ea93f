// The check tools and the wiring views on their own: a document, a session, the grid view on a
// bare image control and a link on the recording controller library; no main window.
#include "app/CheckTools.h"
#include "app/PointNumberWindow.h"
#include "app/WiringTools.h"
#include "design/WiringOverlay.h"
#include "link/PointIndication.h"
#include "tests/ToolBench.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

std::string Pixel(int n, int group, int p08p16)
{
    const TControllerPixel p = PointPixel(n, group, p08p16);
    char text[64];
    snprintf(text, sizeof text, "SetPixel 143 %d %d ffffff", p.X, p.Y);
    return text;
}

// Group 3 (index 2) holds 1 2 3 . 5 along row 0 of a 6 x 4 grid.
struct TWiredBench : TToolBench {
    TWiredBench() : TToolBench(6, 4, 8)
    {
        const int cells[] = {1, 2, 3, 0, 5};
        for (int i = 0; i < 5; ++i) {
            if (cells[i])
                Document.AssignPoint(2, i, cells[i], 1);
        }
        Session.SetGroup(2);
    }
};

} // namespace

TEST(CheckToolsAlone, StepsThroughTheChainAndLightsAtOnce)
{
    TWiredBench bench;
    bench.OpenLink();
    TCheckTools tools(bench.Session, *bench.Grid, &bench.Window);
    tools.SetWorker(bench.Link.get());
    bench.Session.SetPoint(3);
    const struct {
        QAction* action;
        int point;
        bool lit; // the end of the chain goes no further and lights nothing
    } steps[] = {{tools.ActNextPoint, 5, true},
                 {tools.ActNextPoint, 5, false},
                 {tools.ActPrevPoint, 3, true}};
    for (const auto& s : steps) {
        gDllCalls.clear();
        s.action->trigger();
        bench.Link->WaitIdle(5000);
        EXPECT_EQ(bench.Session.Point(), s.point);
        EXPECT_EQ(bench.Session.Indication.FShownPoint, QString::number(s.point))
            << "lit now: the settle does not show it again";
        ASSERT_EQ(gDllCalls.empty(), !s.lit) << s.point;
        if (s.lit) {
            EXPECT_EQ(gDllCalls.back(), Pixel(s.point, 2, 0));
        }
    }
    EXPECT_EQ(tools.BigNumber->PointText(), QStringLiteral("3"));
    bench.Session.SetGroup(5);
    EXPECT_EQ(tools.BigNumber->GroupText(), QStringLiteral("第 6 组"));
}

TEST(CheckToolsAlone, TheCellUnderThePointerLightsOncePerCell)
{
    TWiredBench bench;
    bench.OpenLink();
    TCheckTools tools(bench.Session, *bench.Grid, &bench.Window);
    tools.SetWorker(bench.Link.get());
    tools.ActShowCell->trigger();
    gDllCalls.clear();
    // A newer point replaces one that waits: each move is let through before the next.
    const QPoint moves[] = {{8 + 3, 2},      // cell (1, 0): point 2
                            {8 + 6, 5},      // the same cell
                            {3 * 8, 0},      // cell (3, 0): empty
                            {4 * 8 + 1, 1}}; // cell (4, 0): point 5
    for (const QPoint& at : moves) {
        emit bench.View->MouseMove(at.x(), at.y());
        bench.Link->WaitIdle(5000);
    }
    std::vector<std::string> pixels;
    for (const std::string& call : gDllCalls) {
        if (call.rfind("SetPixel", 0) == 0)
            pixels.push_back(call);
    }
    EXPECT_EQ(pixels, (std::vector<std::string>{Pixel(2, 2, 0), Pixel(5, 2, 0)}));
}

TEST(WiringToolsAlone, TheOverlayDrawsOverTheGridAndGoesAgain)
{
    TWiredBench bench;
    TWiringTools tools(bench.Session, *bench.Grid, bench.Prompts, &bench.Window);
    const QImage grid = bench.View->Picture;
    EXPECT_EQ(bench.View->Shown(), grid);

    tools.MenuWiring->trigger();
    QImage expected = grid;
    DrawWiringOverlay(expected, bench.Document.Header(), bench.Document.Groups(), 8,
                      TWiringScope::Group, 2, bench.Session.Point());
    EXPECT_NE(expected, grid);
    EXPECT_EQ(bench.View->Shown(), expected);
    EXPECT_EQ(bench.View->Picture, grid) << "the grid's own picture stays as drawn";

    // A change of the design reaches the overlay.
    bench.Document.AssignPoint(2, 9, 6, 5);
    expected = grid;
    DrawWiringOverlay(expected, bench.Document.Header(), bench.Document.Groups(), 8,
                      TWiringScope::Group, 2, bench.Session.Point());
    EXPECT_EQ(bench.View->Shown(), expected);

    tools.MenuWiring->trigger();
    EXPECT_EQ(bench.View->Shown(), grid);
}
