// Fast numbering through the real window under a real X display: a rectangle selected with
// Shift and filled in snake order from the bottom right, then a Ctrl drag across 15 cells,
// checked against the output tables of the file the close saves.
#include "design/DesignModel.h"
#include "files/DesignFile.h"
#include "link/PointIndication.h"
#include "tests/TestSupport.h"
#include "tests/XSession.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <map>

namespace {

constexpr int kStep = 8;

} // namespace

TEST(EndToEndRenumber, FillAndDragThroughTheWindow)
{
    TXSession x;
    if (!x.Start())
        GTEST_SKIP() << "no X display for the end-to-end test: " << x.Error.toStdString();

    TLineProcess controller;
    const int port = StartHeadlessController(controller);
    ASSERT_GT(port, 0) << controller.Tail().toStdString();
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString design = home.filePath(QStringLiteral("fast.wzd"));
    ASSERT_TRUE(
        WriteProgramSettings(config, port,
                             {QStringLiteral("Width=40"), QStringLiteral("Height=40"),
                              QStringLiteral("Step=8"), QStringLiteral("WrkFile=") + design}));
    QProcess app;
    ASSERT_TRUE(StartProgram(app, x, config));
    const int init = controller.Await(QStringLiteral("INIT NET 143"), 15000);
    ASSERT_GE(init, 0) << controller.Tail().toStdString();

    const qulonglong window = x.WaitForWindow(app.processId(), 10000);
    ASSERT_NE(window, 0u) << "no framed window of the program";
    QPoint grid;
    ASSERT_TRUE(x.FindGrid(kStep, grid)) << "no grid on the screen";
    const int gridLeft = grid.x(), gridTop = grid.y();
    const auto at = [&](int c, int r) {
        return QStringList{QString::number(gridLeft + c * kStep + kStep / 2),
                           QString::number(gridTop + r * kStep + kStep / 2)};
    };
    const auto xdo = [&](const QStringList& args) {
        ASSERT_EQ(x.Xdotool(args), 0) << args.join(' ').toStdString();
    };

    // Shift and a drag from cell (2, 2) to (11, 7) select 10 x 6 cells.
    xdo(QStringList{QStringLiteral("mousemove")} + at(2, 2));
    xdo({QStringLiteral("keydown"), QStringLiteral("shift")});
    xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
    xdo(QStringList{QStringLiteral("mousemove")} + at(6, 5));
    xdo(QStringList{QStringLiteral("mousemove")} + at(11, 7));
    xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
    xdo({QStringLiteral("keyup"), QStringLiteral("shift")});
    QThread::msleep(200);

    // Ctrl+F: the fill dialog; snake (Alt+S), the last corner, bottom right (Alt+C, End), OK.
    x.Key(QStringLiteral("ctrl+f"));
    ASSERT_NE(x.WaitForDialog(app.processId(), window, 10000), 0u) << "no fill dialog";
    x.Key(QStringLiteral("alt+s"));
    QThread::msleep(300); // a mnemonic clicks a check box 100 ms later, animated
    x.Key(QStringLiteral("alt+c"));
    x.Key(QStringLiteral("End"));
    x.Key(QStringLiteral("Return"));
    ASSERT_TRUE(x.WaitForOtherWindow(app.processId(), window, 10000, false))
        << "the fill dialog stays";

    // The fill left point 60 current: a click on its cell advances to 61, then Ctrl and a fast
    // drag in two moves across row 20 from column 2 to 16 number 15 cells.
    x.ClickAt(at(11, 2)[0].toInt(), at(11, 2)[1].toInt());
    QThread::msleep(200);
    xdo(QStringList{QStringLiteral("mousemove")} + at(2, 20));
    xdo({QStringLiteral("keydown"), QStringLiteral("ctrl")});
    xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
    xdo(QStringList{QStringLiteral("mousemove")} + at(9, 20));
    xdo(QStringList{QStringLiteral("mousemove")} + at(16, 20));
    const int beforeRelease = controller.Lines.size();
    xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
    xdo({QStringLiteral("keyup"), QStringLiteral("ctrl")});

    // The controller lights the last numbered point, 75.
    const TControllerPixel last = PointPixel(75, 0, 0);
    const QString lit = QStringLiteral("PIXEL 143 %1 %2 ffffff").arg(last.X).arg(last.Y);
    EXPECT_GE(controller.Await(lit, 3000, beforeRelease), 0) << controller.Tail(init).toStdString();

    // Close through the File menu's last item, Yes to the save prompt.
    const QRect client = x.ClientRect(window);
    x.ClickAt(client.x() + 18, client.y() + 10);
    ASSERT_TRUE(x.WaitForOtherWindow(app.processId(), window, 5000)) << "no File menu";
    x.Key(QStringLiteral("Up"));
    x.Key(QStringLiteral("Return"));
    ASSERT_NE(x.WaitForDialog(app.processId(), window, 10000), 0u) << "no save prompt";
    x.Key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForFinished(10000)) << "the window did not close";

    // The output tables: point p at the cell the fill or the drag gave it.
    TDesignHeader header{};
    auto groups = NewGroups();
    ASSERT_EQ(QString(), LoadDesignFile(design, header, *groups));
    std::map<int, std::pair<int, int>> want;
    int p = 1;
    for (int r = 7; r >= 2; --r) {
        const bool fromRight = (7 - r) % 2 == 0;
        for (int i = 0; i < 10; ++i)
            want[p++] = {fromRight ? 11 - i : 2 + i, r};
    }
    for (int c = 2; c <= 16; ++c)
        want[p++] = {c, 20};
    ASSERT_EQ(p, 76);
    const TGroupBlock& group = (*groups)[0];
    for (const auto& [point, cell] : want) {
        EXPECT_EQ(group.OutX[point - 1], cell.first) << "point " << point;
        EXPECT_EQ(group.OutY[point - 1], cell.second) << "point " << point;
        EXPECT_EQ(group.Cells[cell.first + cell.second * 40], point);
    }
    int numbered = 0;
    for (int i = 0; i < 1600; ++i)
        numbered += group.Cells[i] != 0;
    EXPECT_EQ(numbered, 75);
    EXPECT_EQ(header.GroupCount, 1);
    EXPECT_EQ(header.MaxPoint, 74); // the highest point index
}
