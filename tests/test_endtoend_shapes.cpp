// The shape tools through the real window under a real X display: an L-shaped outline with holes
// selected with the modifier drags, filled as a snake from its bottom left corner; a 4 x 4 module
// wired by the rectangle fill and stamped twice along its row; all checked against the output
// tables of the file the close saves.
#include "design/DesignModel.h"
#include "files/DesignFile.h"
#include "tests/TestSupport.h"
#include "tests/XSession.h"

#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

constexpr int kStep = 8;

// The outline: rows 2 and 3 from column 2 to 9 and a leg of columns 2 and 3 down to row 9,
// without column 5 of the rows and row 6 of the leg.
bool InOutline(int c, int r)
{
    const bool bar = r >= 2 && r <= 3 && c >= 2 && c <= 9 && c != 5;
    const bool leg = r >= 4 && r <= 9 && c >= 2 && c <= 3 && r != 6;
    return bar || leg;
}

} // namespace

TEST(EndToEndShapes, OutlineFilledAsASnakeAndAModuleStampedAlongARow)
{
    TXSession x;
    if (!x.Start())
        GTEST_SKIP() << "no X display for the end-to-end test: " << x.Error.toStdString();
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString design = home.filePath(QStringLiteral("shapes.wzd"));
    ASSERT_TRUE(
        WriteProgramSettings(config, 0,
                             {QStringLiteral("Width=40"), QStringLiteral("Height=40"),
                              QStringLiteral("Step=8"), QStringLiteral("WrkFile=") + design}));
    QProcess app;
    ASSERT_TRUE(StartProgram(app, x, config));
    const qulonglong window = x.WaitForWindow(app.processId(), 10000);
    ASSERT_NE(window, 0u) << "no framed window of the program";
    QPoint grid;
    ASSERT_TRUE(x.FindGrid(kStep, grid)) << "no grid on the screen";
    const auto at = [&](int c, int r) {
        return QPoint(grid.x() + c * kStep + kStep / 2, grid.y() + r * kStep + kStep / 2);
    };
    const auto xdo = [&](const QStringList& args) {
        ASSERT_EQ(x.Xdotool(args), 0) << args.join(' ').toStdString();
    };
    const auto moveTo = [&](QPoint p) {
        xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    };
    // A drag from one cell to another with keys held ("shift", "ctrl+shift", "alt+shift").
    const auto drag = [&](const QString& keys, QPoint from, QPoint to) {
        moveTo(at(from.x(), from.y()));
        xdo({QStringLiteral("keydown"), keys});
        xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
        moveTo(at((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        moveTo(at(to.x(), to.y()));
        xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
        xdo({QStringLiteral("keyup"), keys});
        QThread::msleep(150);
    };
    const auto dialog = [&](const char* what) {
        ASSERT_NE(x.WaitForDialog(app.processId(), window, 10000), 0u) << "no " << what;
    };
    const auto dialogGone = [&](const char* what) {
        ASSERT_TRUE(x.WaitForOtherWindow(app.processId(), window, 10000, false))
            << "the " << what << " stays";
    };

    drag(QStringLiteral("shift"), {2, 2}, {9, 3});
    drag(QStringLiteral("ctrl+shift"), {2, 4}, {3, 9});
    drag(QStringLiteral("alt+shift"), {5, 2}, {5, 3});
    drag(QStringLiteral("alt+shift"), {2, 6}, {3, 6});

    // The selected cells show tinted; the holes and the cells around as drawn.
    QThread::msleep(200);
    TScreen screen;
    ASSERT_TRUE(x.Grab(screen));
    const auto pixel = [&](int c, int r) { return screen.At(at(c, r).x(), at(c, r).y()); };
    EXPECT_NE(pixel(4, 2), pixel(5, 2)) << "a selected cell beside the hole";
    EXPECT_NE(pixel(2, 7), pixel(2, 6));
    EXPECT_EQ(pixel(5, 2), pixel(12, 2)) << "the hole as a cell outside";
    EXPECT_EQ(pixel(2, 6), pixel(4, 6));

    // The shape fill: snake (Alt+S), from the bottom left (Alt+C, the third corner), OK.
    x.Key(QStringLiteral("ctrl+shift+f"));
    dialog("fill dialog");
    x.Key(QStringLiteral("alt+s"));
    QThread::msleep(300); // a mnemonic clicks a check box 100 ms later, animated
    x.Key(QStringLiteral("alt+c"));
    x.Key(QStringLiteral("End"));
    x.Key(QStringLiteral("Up"));
    x.Key(QStringLiteral("Return"));
    dialogGone("fill dialog");

    // A 4 x 4 module wired by the rectangle fill (on after 24, row by row), selected again and
    // stamped twice beside it: the dialog offers the next place and step; two copies.
    drag(QStringLiteral("shift"), {20, 2}, {23, 5});
    x.Key(QStringLiteral("ctrl+f"));
    dialog("rectangle fill dialog");
    x.Key(QStringLiteral("Return"));
    dialogGone("rectangle fill dialog");
    drag(QStringLiteral("shift"), {20, 2}, {23, 5});
    x.Key(QStringLiteral("ctrl+shift+m"));
    dialog("stamp dialog");
    x.Key(QStringLiteral("alt+u"));
    x.Key(QStringLiteral("ctrl+a"));
    x.Type(QStringLiteral("2"));
    x.Key(QStringLiteral("Return"));
    dialogGone("stamp dialog");

    // Close through the File menu's last item, Yes to the save prompt.
    const QRect client = x.ClientRect(window);
    x.ClickAt(client.x() + 18, client.y() + 10);
    ASSERT_TRUE(x.WaitForOtherWindow(app.processId(), window, 5000)) << "no File menu";
    x.Key(QStringLiteral("Up"));
    x.Key(QStringLiteral("Return"));
    dialog("save prompt");
    x.Key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForFinished(10000)) << "the window did not close";

    // The reference, numbered by hand: the outline's rows from the bottom, the bottom one from
    // the left, then the module and its copies row by row.
    std::map<int, std::pair<int, int>> want;
    int p = 1;
    for (int r = 9; r >= 2; --r) {
        const bool fromLeft = (9 - r) % 2 == 0;
        for (int i = 0; i < 40; ++i) {
            const int c = fromLeft ? i : 39 - i;
            if (InOutline(c, r))
                want[p++] = {c, r};
        }
    }
    ASSERT_EQ(p, 25);
    for (int copy = 0; copy < 3; ++copy) {
        for (int r = 2; r <= 5; ++r) {
            for (int c = 0; c < 4; ++c)
                want[p++] = {20 + 4 * copy + c, r};
        }
    }
    TDesignHeader header{};
    auto groups = NewGroups();
    ASSERT_EQ(QString(), LoadDesignFile(design, header, *groups));
    const TGroupBlock& group = (*groups)[0];
    for (const auto& [point, cell] : want) {
        EXPECT_EQ(group.OutX[point - 1], cell.first) << "point " << point;
        EXPECT_EQ(group.OutY[point - 1], cell.second) << "point " << point;
    }
    int numbered = 0;
    for (int i = 0; i < 1600; ++i)
        numbered += group.Cells[i] != 0;
    EXPECT_EQ(numbered, 72);
    EXPECT_EQ(header.MaxPoint, 71); // the highest point index
}
