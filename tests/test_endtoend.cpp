// The whole wiring rhythm under a real X display: Xvfb with a window manager, the virtual
// controller (headless, UDP on loopback) and the real tessaline, driven with pointer events from
// xdotool.
#include "tests/TestSupport.h"
#include "tests/XSession.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

TEST(EndToEnd, WiringRhythmUnderARealDisplay)
{
    TXSession x;
    if (!x.Start())
        GTEST_SKIP() << "no X display for the end-to-end test: " << x.Error.toStdString();

    // The controller card, headless, on a free UDP port of the loopback, and a private settings
    // folder that points the link at it.
    TLineProcess controller;
    const int port = StartHeadlessController(controller);
    ASSERT_GT(port, 0) << controller.Tail().toStdString();
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    // A Chinese file name, as technicians name their designs; the program runs in the C locale
    // (a fresh machine with no LANG set) and must read and write it all the same.
    const QString design = home.filePath(QStringLiteral("接线图.wzd"));
    ASSERT_TRUE(
        WriteProgramSettings(config, port,
                             {QStringLiteral("Width=40"), QStringLiteral("Height=40"),
                              QStringLiteral("Step=8"), QStringLiteral("WrkFile=") + design}));

    QProcess app;
    ASSERT_TRUE(StartProgram(app, x, config, TLocale::C));

    const int init = controller.Await(QStringLiteral("INIT NET 143"), 15000);
    ASSERT_GE(init, 0) << "the tool did not open the link: " << controller.Tail().toStdString();
    // Point 1 of group 1 lights about a second after start.
    const int first = controller.Await(QStringLiteral("PIXEL 143 0 0 ffffff"), 5000, init);
    ASSERT_GE(first, 0) << controller.Tail().toStdString();
    EXPECT_EQ(controller.Lines[first - 1], QStringLiteral("CLRSCR 143"));

    // Where the grid is: the window's dark grid lines, the first one a cell from the corner.
    const qulonglong window = x.WaitForWindow(app.processId(), 10000);
    ASSERT_NE(window, 0u) << "no framed window of the program";
    QPoint grid;
    ASSERT_TRUE(x.FindGrid(8, grid)) << "no grid on the screen";
    const int gridLeft = grid.x(), gridTop = grid.y();
    TScreen screen;
    ASSERT_TRUE(x.Grab(screen));
    EXPECT_EQ(screen.At(gridLeft, gridTop), 0u) << "the grid's corner is black";

    // Click a cell (assigns the number), click it again (advances it): lit on the next tick.
    int from = first + 1;
    for (int n = 1; n <= 3; ++n) {
        const int cx = gridLeft + (n - 1) * 8 + 4, cy = gridTop + 4;
        x.ClickAt(cx, cy);
        QThread::msleep(150);
        x.ClickAt(cx, cy);
        const qint64 clicked = controller.Clock.elapsed();
        const QString pixel = QStringLiteral("PIXEL 143 0 %1 ffffff").arg(n); // P08: rows 0..7
        const int lit = controller.Await(pixel, 3000, from);
        ASSERT_GE(lit, 0) << "point " << n + 1
                          << " not lit: " << controller.Tail(from).toStdString();
        EXPECT_LT(controller.Times[lit] - clicked, 400) << "an advance is lit on the next tick";
        from = lit + 1;
    }

    // Close through the File menu's last item, answering Yes (the default) to the save prompt.
    const QRect client = x.ClientRect(window);
    x.ClickAt(client.x() + 18, client.y() + 10);
    ASSERT_TRUE(x.WaitForOtherWindow(app.processId(), window, 5000)) << "no File menu";
    x.Key(QStringLiteral("Up"));
    x.Key(QStringLiteral("Return"));
    ASSERT_NE(x.WaitForDialog(app.processId(), window, 10000), 0u) << "no save prompt";
    x.Key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForFinished(10000)) << "the window did not close";
    EXPECT_EQ(app.exitCode(), 0);
    ASSERT_GE(controller.Await(QStringLiteral("CLOSE 143"), 3000, from), 0);
    EXPECT_GE(controller.IndexOf(QStringLiteral("RESET 143 1"), from), 0);

    // The design file holds points 1 to 3 in the first row of group 1, and the settings the
    // close wrote.
    const QByteArray saved = ReadWholeFile(design);
    ASSERT_EQ(saved.size(), 229472);
    const auto cell = [&](int index) {
        return qFromLittleEndian<quint16>(saved.constData() + 96 + 2 * index);
    };
    EXPECT_EQ(cell(0), 1);
    EXPECT_EQ(cell(1), 2);
    EXPECT_EQ(cell(2), 3);
    EXPECT_EQ(cell(3), 0);
    QSettings settings(config + QStringLiteral("/Vexmoor/Tessaline.conf"), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("WrkFile")).toString(), design);
    EXPECT_EQ(settings.value(QStringLiteral("Step")).toString(), QStringLiteral("8"));
    EXPECT_EQ(settings.value(QStringLiteral("Width")).toString(), QStringLiteral("40"));
    EXPECT_FALSE(settings.value(QStringLiteral("WndWidth")).toString().isEmpty());
}
