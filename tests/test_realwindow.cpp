// The window under a real X display with a window manager, as a technician meets it: its size
// from one start to the next, the keyboard focus across clicks in the grid, and a controller that
// stops answering.
#include "tests/TestSupport.h"
#include "tests/XSession.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <csignal>
#include <gtest/gtest.h>

namespace {

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!x.Start())
            GTEST_SKIP() << "no X display: " << x.Error.toStdString();
        config = home.filePath(QStringLiteral("config"));
    }
    void TearDown() override { StopProcess(app); }

    // Starts the program and waits for its framed window.
    void Launch()
    {
        ASSERT_TRUE(StartProgram(app, x, config));
        window = x.WaitForWindow(app.processId(), 10000);
        ASSERT_NE(window, 0u) << "no framed window";
        QThread::msleep(500); // the window settles into its place
    }
    // Closes through the window manager (Alt+F4); answers the save prompt with Return (Yes).
    void CloseWindow(bool answerPrompt = false)
    {
        x.Xdotool(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
        x.Key(QStringLiteral("alt+F4"));
        if (answerPrompt) {
            QThread::msleep(600);
            x.Key(QStringLiteral("Return"));
        }
        ASSERT_TRUE(app.waitForFinished(10000)) << "the window did not close";
    }
    QSize StoredSize()
    {
        QSettings s(config + QStringLiteral("/Vexmoor/Tessaline.conf"), QSettings::IniFormat);
        return QSize(s.value(QStringLiteral("WndWidth")).toInt(),
                     s.value(QStringLiteral("WndHeight")).toInt());
    }
    // The point-number box's centre: the tool bar lies under the menu bar, centred.
    QPoint PointBox()
    {
        const QRect client = x.ClientRect(window);
        return {client.x() + (client.width() - 181) / 2 + 132 + 15, client.y() + 40};
    }

    TXSession x;
    QTemporaryDir home;
    QString config;
    QProcess app;
    qulonglong window = 0;
};

// The grid's top-left corner on the screen: the first long runs of grid-line grey.
bool FindGrid(const TXSession& x, int step, QPoint& corner)
{
    TScreen screen;
    return WaitFor(
        [&] {
            if (!x.Grab(screen))
                return false;
            auto line = [&](QRgb c) { return c == 0x3F3F3F || c == 0x7F7F7F; };
            int left = -1, top = -1;
            for (int px = 0; px < screen.Width && left < 0; ++px)
                for (int py = 0, run = 0; py < screen.Height && left < 0; ++py)
                    if ((run = line(screen.At(px, py)) ? run + 1 : 0) >= 100)
                        left = px;
            for (int py = 0; py < screen.Height && top < 0; ++py)
                for (int px = 0, run = 0; px < screen.Width && top < 0; ++px)
                    if ((run = line(screen.At(px, py)) ? run + 1 : 0) >= 100)
                        top = py;
            corner = QPoint(left - step, top - step);
            return left >= 0 && top >= 0;
        },
        5000);
}

} // namespace

TEST_F(RealWindow, KeepsItsOuterSizeFromStartToStartAndFitsTheScreen)
{
    ASSERT_TRUE(WriteProgramSettings(config, 0, {}));
    for (int start = 1; start <= 5; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        Launch();
        const QRect frame = x.FrameRect(window);
        EXPECT_EQ(frame.size(), QSize(429, 475));
        // Centred on the 1024 x 768 screen, frame included (openbox's frame rounds by a pixel).
        EXPECT_NEAR(frame.x(), (1024 - 429) / 2, 2);
        EXPECT_NEAR(frame.y(), (768 - 475) / 2, 2);
        CloseWindow();
        EXPECT_EQ(StoredSize(), QSize(429, 475));
    }

    // A size the user sets is kept, also after the window is moved.
    Launch();
    x.Xdotool({QStringLiteral("windowsize"), QString::number(window), QStringLiteral("600"),
               QStringLiteral("500")});
    QThread::msleep(300);
    x.Xdotool({QStringLiteral("windowmove"), QString::number(window), QStringLiteral("40"),
               QStringLiteral("30")});
    QThread::msleep(300);
    const QSize userOuter = x.FrameRect(window).size();
    EXPECT_EQ(x.ClientRect(window).size(), QSize(600, 500));
    CloseWindow();
    EXPECT_EQ(StoredSize(), userOuter);

    // Sizes stored on a larger screen, or damaged: the window fits the screen, its title bar on
    // it, and what is written back fits too.
    for (const char* size : {"20000", "100000"}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(WriteProgramSettings(
            config, 0, {QStringLiteral("WndWidth=") + size, QStringLiteral("WndHeight=") + size}));
        Launch();
        const QRect frame = x.FrameRect(window);
        EXPECT_GE(frame.top(), 0);
        EXPECT_GE(frame.left(), 0);
        EXPECT_LE(frame.width(), 1024);
        EXPECT_LE(frame.height(), 768);
        CloseWindow();
        EXPECT_LE(StoredSize().width(), 1024);
        EXPECT_LE(StoredSize().height(), 768);
        EXPECT_GT(StoredSize().width(), 0);
    }
}

TEST_F(RealWindow, AClickInTheGridLeavesTheTypedNumberAndTheFocusInThePointBox)
{
    TLineProcess controller;
    const int port = StartHeadlessController(controller);
    ASSERT_GT(port, 0);
    const QString design = home.filePath(QStringLiteral("typed.wzd"));
    ASSERT_TRUE(WriteProgramSettings(
        config, port, {QStringLiteral("Step=8"), QStringLiteral("WrkFile=") + design}));
    Launch();
    ASSERT_GE(controller.Await(QStringLiteral("PIXEL 143 0 0 ffffff"), 5000), 0);
    QPoint grid;
    ASSERT_TRUE(FindGrid(x, 8, grid));
    auto cell = [&](int c) { return QPoint(grid.x() + c * 8 + 4, grid.y() + 4); };

    // Point 1 in cell 0.
    x.ClickAt(cell(0).x(), cell(0).y());
    // Typed 0, then a click on an empty cell: nothing is stored, cell 0 keeps point 1.
    const QPoint box = PointBox();
    x.ClickAt(box.x(), box.y());
    x.Key(QStringLiteral("ctrl+a"));
    x.Type(QStringLiteral("0"));
    x.ClickAt(cell(1).x(), cell(1).y());
    // Typed 3000: refused as well.
    x.Key(QStringLiteral("ctrl+a"));
    x.Type(QStringLiteral("3000"));
    x.ClickAt(cell(2).x(), cell(2).y());
    // Typed 5, a click stores it; then Up, with the focus still in the box, steps to 6, which the
    // controller lights once it settles.
    x.Key(QStringLiteral("ctrl+a"));
    x.Type(QStringLiteral("5"));
    x.ClickAt(cell(3).x(), cell(3).y());
    const int from = controller.Lines.size();
    x.Key(QStringLiteral("Up"));
    EXPECT_GE(controller.Await(QStringLiteral("PIXEL 143 0 5 ffffff"), 4000, from), 0)
        << "the arrow did not step the point after the click: "
        << controller.Tail(from).toStdString();

    CloseWindow(true);
    const QByteArray saved = ReadWholeFile(design);
    ASSERT_EQ(saved.size(), 229472);
    const auto stored = [&](int index) {
        return qFromLittleEndian<quint16>(saved.constData() + 96 + 2 * index);
    };
    EXPECT_EQ(stored(0), 1) << "typed 0 emptied the cell of point 1";
    EXPECT_EQ(stored(1), 0);
    EXPECT_EQ(stored(2), 0) << "typed 3000 was stored";
    EXPECT_EQ(stored(3), 5);
}

TEST_F(RealWindow, ASilentControllerNeverFreezesTheWindow)
{
    TLineProcess controller;
    const int port = StartHeadlessController(controller);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(WriteProgramSettings(config, port, {QStringLiteral("Step=8")}));
    Launch();
    ASSERT_GE(controller.Await(QStringLiteral("PIXEL 143 0 0 ffffff"), 5000), 0);
    QPoint grid;
    ASSERT_TRUE(FindGrid(x, 8, grid));

    ::kill(pid_t(controller.Process.processId()), SIGSTOP);
    // Two advances while the card is silent, then the File menu: it opens while calls wait.
    for (int i = 0; i < 2; ++i) {
        x.ClickAt(grid.x() + 4, grid.y() + 4);
        x.ClickAt(grid.x() + 4, grid.y() + 4);
        x.ClickAt(grid.x() + 12 + 8 * i, grid.y() + 4);
    }
    const int before = x.WindowsOf(app.processId()).size();
    const QRect client = x.ClientRect(window);
    x.ClickAt(client.x() + 18, client.y() + 10);
    EXPECT_TRUE(WaitFor([&] { return x.WindowsOf(app.processId()).size() > before; }, 2000))
        << "the menu did not open";
    x.Key(QStringLiteral("Escape"));

    // Resumed, the card answers again and the next settled point lights.
    ::kill(pid_t(controller.Process.processId()), SIGCONT);
    QThread::msleep(3000);
    const int from = controller.Lines.size();
    x.Key(QStringLiteral("ctrl+a"));
    const QPoint box = PointBox();
    x.ClickAt(box.x(), box.y());
    x.Key(QStringLiteral("ctrl+a"));
    x.Type(QStringLiteral("9"));
    EXPECT_GE(controller.Await(QStringLiteral("PIXEL 143 1 0 ffffff"), 5000, from), 0)
        << controller.Tail(from).toStdString();
}
