// A whole wiring session as a technician works it, under a real X display with a window
// manager: a virtual card with a random screen behind it (headless, UDP on loopback), the real
// tessaline driven with xdotool. For every output: pick the group; for every point: read where
// the screen lit its LED, click that cell, click it again to go on. Then save through the File
// menu and compare the design with the screen's true wiring.
//
// TESSALINE_SESSIONS replaces the sessions below: "SEED:WxH:OUTPUTS:P08|P16[,...]".
#include "tests/TestSupport.h"
#include "tests/XSession.h"

#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRgb>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString kBin = QStringLiteral(TESSALINE_BIN_DIR);
constexpr int kStep = 12; // the grid's magnification: cells large enough to aim at

struct TSessionPlan {
    QString Seed;
    int Width = 0, Height = 0, Outputs = 0;
    bool P16 = false;
};

// About 150 LEDs on 3 outputs: two on a P08 screen, one on a P16 screen (the hardware type
// belongs to the whole design, so each type is a session of its own).
QList<TSessionPlan> Sessions()
{
    const QString text =
        qEnvironmentVariable("TESSALINE_SESSIONS", QStringLiteral("2026:14x9:2:P08,15:9x8:1:P16"));
    QList<TSessionPlan> sessions;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        const QStringList size = parts.value(1).split(QLatin1Char('x'));
        TSessionPlan plan;
        plan.Seed = parts.value(0);
        plan.Width = size.value(0).toInt();
        plan.Height = size.value(1).toInt();
        plan.Outputs = parts.value(2).toInt();
        plan.P16 = parts.value(3).compare(QLatin1String("P16"), Qt::CaseInsensitive) == 0;
        sessions << plan;
    }
    return sessions;
}

// The first of controller's lines from index from on that matches pattern; its index, or -1
// after ms.
int AwaitMatch(TLineProcess& controller, const QRegularExpression& pattern, int ms, int from,
               QRegularExpressionMatch* match)
{
    int index = -1;
    WaitFor(
        [&] {
            controller.Poll();
            for (int i = from; i < controller.Lines.size(); ++i) {
                const QRegularExpressionMatch m = pattern.match(controller.Lines[i]);
                if (m.hasMatch()) {
                    if (match)
                        *match = m;
                    index = i;
                    return true;
                }
            }
            return false;
        },
        ms);
    return index;
}

class WiringSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!x.Start())
            GTEST_SKIP() << x.Error.toStdString();
    }

    void TearDown() override
    {
        StopProcess(app);
        StopProcess(card.Process);
    }

    // The grid's top left corner on the screen: its inner lines run across the whole grid.
    bool FindGrid(int columns, int rows, QPoint& corner)
    {
        const auto isLine = [](QRgb c) { return c == 0x3F3F3F || c == 0x7F7F7F; };
        return WaitFor(
            [&] {
                TScreen shot;
                if (!x.Grab(shot))
                    return false;
                int left = -1, top = -1;
                for (int px = 0; px < shot.Width && left < 0; ++px) {
                    int run = 0;
                    for (int py = 0; py < shot.Height && left < 0; ++py) {
                        run = isLine(shot.At(px, py)) ? run + 1 : 0;
                        if (run >= rows * kStep - 1)
                            left = px;
                    }
                }
                for (int py = 0; py < shot.Height && top < 0; ++py) {
                    int run = 0;
                    for (int px = 0; px < shot.Width && top < 0; ++px) {
                        run = isLine(shot.At(px, py)) ? run + 1 : 0;
                        if (run >= columns * kStep - 1)
                            top = py;
                    }
                }
                corner = QPoint(left - kStep, top - kStep);
                return left >= 0 && top >= 0;
            },
            5000);
    }

    // The top of the tool bar below the menu bar: its sunken frame's dark line across the
    // whole window.
    int FindToolBarTop(const QRect& client)
    {
        TScreen shot;
        if (!x.Grab(shot))
            return -1;
        for (int py = client.top(); py < client.top() + 100 && py < shot.Height; ++py) {
            int dark = 0;
            for (int px = client.left(); px <= client.right() && px < shot.Width; ++px) {
                const QRgb c = shot.At(px, py);
                const int r = qRed(c), g = qGreen(c), b = qBlue(c);
                dark += r == g && g == b && r >= 0x80 && r <= 0xB0 ? 1 : 0;
            }
            if (dark * 10 >= client.width() * 8)
                return py;
        }
        return -1;
    }

    void Click(int px, int py, int times = 1)
    {
        x.Xdotool({QStringLiteral("mousemove"), QString::number(px), QString::number(py),
                   QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                   QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
    }

    void Keys(const QStringList& keys)
    {
        x.Xdotool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
            keys);
    }

    void RunSession(const TSessionPlan& plan);

    TXSession x;
    QProcess app;
    TLineProcess card;
};

int RunTool(const QStringList& args, QByteArray* out)
{
    QProcess p;
    p.start(kBin + QStringLiteral("/wzdtool"), args);
    p.waitForFinished(30000);
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void WiringSession::RunSession(const TSessionPlan& plan)
{
    QTemporaryDir home;
    const QString truth = home.filePath(QStringLiteral("truth.wzd"));
    const QString mine = home.filePath(QStringLiteral("mine.wzd"));
    QStringList cardArgs = {
        QStringLiteral("--random-screen"), plan.Seed,
        QStringLiteral("--screen-size"),   QStringLiteral("%1x%2").arg(plan.Width).arg(plan.Height),
        QStringLiteral("--outputs"),       QString::number(plan.Outputs),
        QStringLiteral("--save-truth"),    truth};
    if (plan.P16)
        cardArgs << QStringLiteral("--p16");
    StopProcess(card.Process);
    card.Lines.clear();
    card.Times.clear();
    card.Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const int port = StartHeadlessController(card, cardArgs);
    ASSERT_GT(port, 0) << card.Tail().toStdString();
    // The screen says how the tool must be set up: grid, hardware type, spacing.
    QRegularExpressionMatch m;
    ASSERT_GE(AwaitMatch(card,
                         QRegularExpression(
                             QStringLiteral("^SCREEN (\\d+) (\\d+) (\\d+) (\\d+) (\\d+) (\\d+)$")),
                         5000, 0, &m),
              0);
    const int width = m.captured(1).toInt(), height = m.captured(2).toInt();
    const QString p08p16 = m.captured(3), space = m.captured(4);
    const int outputs = m.captured(5).toInt(), leds = m.captured(6).toInt();
    ASSERT_EQ(plan.Outputs, outputs);

    const QString config = home.filePath(QStringLiteral("config"));
    ASSERT_TRUE(WriteProgramSettings(
        config, port,
        {QStringLiteral("Width=%1").arg(width), QStringLiteral("Height=%1").arg(height),
         QStringLiteral("Space=") + space, QStringLiteral("P08P16=") + p08p16,
         QStringLiteral("Step=%1").arg(kStep), QStringLiteral("WndWidth=560"),
         QStringLiteral("WndHeight=480")}));
    ASSERT_TRUE(StartProgram(app, x, config));

    int from = card.Await(QStringLiteral("INIT NET 143"), 15000);
    ASSERT_GE(from, 0) << "the tool did not open the link: " << card.Tail().toStdString();
    const qulonglong window = x.WaitForWindow(app.processId(), 10000);
    ASSERT_NE(0u, window) << "no window of the tool";
    const QRect client = x.ClientRect(window);
    QPoint grid;
    ASSERT_TRUE(FindGrid(width, height, grid)) << "no grid on the screen";
    // The group selector: 36 pixels into the 181-pixel panel in the middle of the tool bar.
    const int toolBarTop = FindToolBarTop(client);
    ASSERT_GE(toolBarTop, 0) << "no tool bar";
    const QPoint selector(client.x() + (client.width() - 181) / 2 + 36 + 20, toolBarTop + 18);

    int lit = 0;
    for (int g = 1; g <= outputs; ++g) {
        SCOPED_TRACE(testing::Message() << "output " << g);
        if (g > 1) {
            // Open the selector, take the next group.
            Click(selector.x(), selector.y());
            QThread::msleep(300);
            Keys({QStringLiteral("Down"), QStringLiteral("Return")});
        }
        for (int n = 1;; ++n) {
            const QRegularExpression shown(
                QStringLiteral("^(LIT %1 %2 (\\d+) (\\d+) ffffff|NOLED \\d+ \\d+)$").arg(g).arg(n));
            const int index = AwaitMatch(card, shown, 5000, from, &m);
            ASSERT_GE(index, 0) << "point " << n << " not shown: " << card.Tail(from).toStdString();
            from = index + 1;
            if (m.captured(1).startsWith(QLatin1String("NOLED"))) {
                // Past the chain's end: nothing lights, the output is done.
                EXPECT_GT(n, 1);
                break;
            }
            ++lit;
            // Click the cell where the LED lit (assigns n), and again (goes on to n + 1).
            const int column = m.captured(2).toInt(), row = m.captured(3).toInt();
            Click(grid.x() + column * kStep + kStep / 2, grid.y() + row * kStep + kStep / 2, 2);
        }
    }
    EXPECT_EQ(leds, lit) << "every LED of the screen was lit once";

    // Save through the File menu: its third item, then the save dialog.
    Click(client.x() + 18, client.y() + 10);
    QThread::msleep(300);
    Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Return")});
    QThread::msleep(800);
    x.Type(mine);
    Keys({QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(mine).size() == 229472; }, 5000))
        << "the design was not saved";
    // Nothing is left unsaved: the window closes from the menu's last item without a question.
    Click(client.x() + 18, client.y() + 10);
    QThread::msleep(300);
    Keys({QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(app.waitForFinished(10000)) << "the window did not close";
    EXPECT_GE(card.Await(QStringLiteral("CLOSE 143"), 3000, from), 0);
    StopProcess(card.Process);

    QByteArray diff;
    EXPECT_EQ(0, RunTool({QStringLiteral("diff"), truth, mine}, &diff)) << diff.toStdString();
    EXPECT_EQ(QStringLiteral("Same wiring: %1 points in %2 %3.\n")
                  .arg(leds)
                  .arg(outputs)
                  .arg(outputs == 1 ? QStringLiteral("group") : QStringLiteral("groups")),
              QString::fromUtf8(diff));
    QByteArray truthTables, myTables;
    EXPECT_EQ(0, RunTool({QStringLiteral("tables"), truth}, &truthTables));
    EXPECT_EQ(0, RunTool({QStringLiteral("tables"), mine}, &myTables));
    EXPECT_EQ(truthTables.count('\n'), leds + 1);
    EXPECT_EQ(truthTables, myTables);
}

} // namespace

TEST_F(WiringSession, WholeScreenWiredByClicksEqualsTheTruth)
{
    const QList<TSessionPlan> sessions = Sessions();
    ASSERT_FALSE(sessions.isEmpty());
    for (const TSessionPlan& plan : sessions) {
        SCOPED_TRACE(testing::Message() << "seed " << plan.Seed.toStdString() << ", " << plan.Width
                                        << " x " << plan.Height << ", " << plan.Outputs
                                        << " outputs, " << (plan.P16 ? "P16" : "P08"));
        RunSession(plan);
        if (HasFatalFailure())
            return;
    }
}
