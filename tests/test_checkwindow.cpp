// Checking a wiring from the real window under an X display with a window manager: the keys step
// and chase, and the large number opens a window of its own; what the virtual controller
// receives, line by line.
#include "files/DesignFile.h"
#include "link/PointIndication.h"
#include "tests/TestSupport.h"
#include "tests/XSession.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString PixelLine(int n, int group)
{
    const TControllerPixel p = PointPixel(n, group, 0);
    return QStringLiteral("PIXEL 143 %1 %2 ffffff").arg(p.X).arg(p.Y);
}

} // namespace

TEST(CheckWindow, KeysStepAndChaseOnTheRealDisplay)
{
    TXSession x;
    if (!x.Start())
        GTEST_SKIP() << "no X display: " << x.Error.toStdString();
    TLineProcess controller;
    const int port = StartHeadlessController(controller);
    ASSERT_GT(port, 0) << controller.Tail().toStdString();

    // Group 1 holds 1 2 3 . 5 6 7 8 in its first row: a gap at 4.
    QTemporaryDir home;
    const QString design = home.filePath(QStringLiteral("wiring.wzd"));
    auto groups = NewGroups();
    TDesignHeader header{};
    header.Width = 20;
    header.Height = 10;
    header.Step = 16;
    const int row[] = {1, 2, 3, 0, 5, 6, 7, 8};
    for (int i = 0; i < 8; ++i)
        (*groups)[0].Cells[i] = uint16_t(row[i]);
    ASSERT_TRUE(SaveDesignFile(design, header, *groups).isEmpty());
    const QString config = home.filePath(QStringLiteral("config"));
    ASSERT_TRUE(
        WriteProgramSettings(config, port,
                             {QStringLiteral("Width=20"), QStringLiteral("Height=10"),
                              QStringLiteral("Step=16"), QStringLiteral("WrkFile=") + design}));
    QProcess app;
    ASSERT_TRUE(StartProgram(app, x, config));
    const qulonglong window = x.WaitForWindow(app.processId(), 10000);
    ASSERT_NE(window, 0u);
    // Point 1 settles and lights first.
    int from = controller.Await(PixelLine(1, 0), 15000);
    ASSERT_GE(from, 0) << controller.Tail().toStdString();
    ++from;

    // F8 three times, F7 once, each lit at once.
    const struct {
        const char* Key;
        int Point;
    } steps[] = {{"F8", 2}, {"F8", 3}, {"F8", 5}, {"F7", 3}};
    for (const auto& step : steps) {
        x.Key(QString::fromLatin1(step.Key));
        const int lit = controller.Await(PixelLine(step.Point, 0), 3000, from);
        ASSERT_EQ(lit, from + 1) << step.Key << ": " << controller.Tail(from).toStdString();
        EXPECT_EQ(controller.Lines[from], QStringLiteral("CLRSCR 143"));
        from = lit + 1;
    }
    // F5 chases from 3 on in chain order: 3, 5, 6, ...; F5 again pauses it.
    x.Key(QStringLiteral("F5"));
    ASSERT_GE(controller.Await(PixelLine(6, 0), 5000, from), 0)
        << controller.Tail(from).toStdString();
    x.Key(QStringLiteral("F5"));
    QThread::msleep(1500);
    controller.Poll();
    const QString last = controller.Lines.last();
    QThread::msleep(1200);
    controller.Poll();
    EXPECT_EQ(controller.Lines.last(), last) << "the chase went on while paused";
    QStringList chased;
    for (int i = from; i < controller.Lines.size(); i += 2) {
        EXPECT_EQ(controller.Lines[i], QStringLiteral("CLRSCR 143"));
        chased << controller.Lines.value(i + 1);
    }
    ASSERT_GE(chased.size(), 2);
    const int order[] = {3, 5, 6, 7, 8};
    ASSERT_LE(chased.size(), 5);
    for (int i = 0; i < chased.size(); ++i)
        EXPECT_EQ(chased[i], PixelLine(order[i], 0));

    // F12 opens the large number's window beside the main window.
    x.Key(QStringLiteral("F12"));
    EXPECT_TRUE(WaitFor([&] { return x.WindowsOf(app.processId()).size() >= 2; }, 5000));
    StopProcess(app);
}

// F9 with the check panel floating: the panel becomes the active window, so that its field takes
// the digits (not the point box behind it), and Return lights the point typed.
TEST(CheckWindow, F9GivesTheFloatingPanelsFieldTheKeys)
{
    TXSession x;
    if (!x.Start())
        GTEST_SKIP() << "no X display: " << x.Error.toStdString();
    TLineProcess controller;
    const int port = StartHeadlessController(controller);
    ASSERT_GT(port, 0) << controller.Tail().toStdString();

    QTemporaryDir home;
    const QString design = home.filePath(QStringLiteral("wiring.wzd"));
    auto groups = NewGroups();
    TDesignHeader header{};
    header.Width = 20;
    header.Height = 10;
    header.Step = 16;
    for (int i = 0; i < 12; ++i)
        (*groups)[0].Cells[i] = uint16_t(i + 1);
    ASSERT_TRUE(SaveDesignFile(design, header, *groups).isEmpty());
    const QString config = home.filePath(QStringLiteral("config"));
    ASSERT_TRUE(
        WriteProgramSettings(config, port,
                             {QStringLiteral("Width=20"), QStringLiteral("Height=10"),
                              QStringLiteral("Step=16"), QStringLiteral("WrkFile=") + design}));
    QProcess app;
    ASSERT_TRUE(StartProgram(app, x, config));
    const qulonglong window = x.WaitForWindow(app.processId(), 10000);
    ASSERT_NE(window, 0u);
    int from = controller.Await(PixelLine(1, 0), 15000);
    ASSERT_GE(from, 0) << controller.Tail().toStdString();
    ++from;

    // Twice: the first F9 opens the panel, the second finds it open behind the main window.
    for (const int point : {7, 11}) {
        SCOPED_TRACE(point);
        x.Xdotool(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
        x.Key(QStringLiteral("F9"));
        // The floating panel draws its own title bar: a window of the program without a frame.
        ASSERT_TRUE(WaitFor(
            [&] {
                const qulonglong active = x.ActiveWindow();
                return active != window && x.WindowsOf(app.processId()).contains(active);
            },
            5000))
            << "the panel is not the active window";
        QThread::msleep(300); // Qt takes the activation from its queue a moment later
        x.Type(QString::number(point));
        x.Key(QStringLiteral("Return"));
        const int lit = controller.Await(PixelLine(point, 0), 3000, from);
        ASSERT_GE(lit, 0) << controller.Tail(from).toStdString();
        from = lit + 1;
    }
    StopProcess(app);
}
