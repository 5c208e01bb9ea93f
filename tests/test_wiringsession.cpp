// A whole wiring session as a technician works it, under a real X display with a window
// manager: a virtual card with a random screen behind it (headless, UDP on loopback), the real
// tessaline driven with xdotool. For every output: pick the group; for every point: read where
// the screen lit its LED, click that cell, click it again to go on. Then save through the File
// menu and compare the design with the screen's true wiring.
//
// TESSALINE_SESSIONS replaces the sessions below: "SEED:WxH:OUTPUTS:P08|P16[,...]".
#include "tests/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRgb>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kBin = QStringLiteral(TESSALINE_BIN_DIR);
constexpr int kStep = 12; // the grid's magnification: cells large enough to aim at

struct TSessionSpec {
    QString Seed;
    int Width = 0, Height = 0, Outputs = 0;
    bool P16 = false;
};

// About 150 LEDs on 3 outputs: two on a P08 screen, one on a P16 screen (the hardware type
// belongs to the whole design, so each type is a session of its own).
QList<TSessionSpec> Sessions()
{
    const QString text =
        qEnvironmentVariable("TESSALINE_SESSIONS", QStringLiteral("2026:14x9:2:P08,15:9x8:1:P16"));
    QList<TSessionSpec> sessions;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        const QStringList size = parts.value(1).split(QLatin1Char('x'));
        TSessionSpec spec;
        spec.Seed = parts.value(0);
        spec.Width = size.value(0).toInt();
        spec.Height = size.value(1).toInt();
        spec.Outputs = parts.value(2).toInt();
        spec.P16 = parts.value(3).compare(QLatin1String("P16"), Qt::CaseInsensitive) == 0;
        sessions << spec;
    }
    return sessions;
}

bool WaitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (condition())
            return true;
        QThread::msleep(10);
    }
    return condition();
}

// The card's standard output, line by line.
struct TCardLines {
    QProcess Process;
    QStringList Lines;

    void Poll()
    {
        Process.waitForReadyRead(5);
        while (Process.canReadLine())
            Lines << QString::fromUtf8(Process.readLine()).trimmed();
    }
    // The first line from index from on that matches pattern; its index, or -1 after ms.
    int Await(const QRegularExpression& pattern, int ms, int from, QRegularExpressionMatch* match)
    {
        int index = -1;
        WaitFor(
            [&] {
                Poll();
                for (int i = from; i < Lines.size(); ++i) {
                    const QRegularExpressionMatch m = pattern.match(Lines[i]);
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
    QString Tail(int from) const { return Lines.mid(from).join(QLatin1Char('|')); }
};

// The screen as xwd writes it.
struct TShot {
    int Width = 0, Height = 0, BytesPerLine = 0, BytesPerPixel = 4;
    bool LittleEndian = true;
    QByteArray Pixels;

    QRgb At(int x, int y) const
    {
        const auto* p = reinterpret_cast<const uchar*>(Pixels.constData()) + y * BytesPerLine +
                        x * BytesPerPixel;
        if (LittleEndian)
            return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16;
        const int first = BytesPerPixel - 3;
        return quint32(p[first]) << 16 | quint32(p[first + 1]) << 8 | quint32(p[first + 2]);
    }
};

class WiringSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is missing: the session needs a virtual X display";
        for (const char* program : {"openbox", "xdotool", "xwd", "xwininfo"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                << program << " is missing (scripts/setup installs it)";
        }
        xvfb.start(QStringLiteral("Xvfb"),
                   {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        QByteArray number;
        const bool started = xvfb.waitForStarted(5000) && WaitFor(
                                                              [&] {
                                                                  xvfb.waitForReadyRead(20);
                                                                  number +=
                                                                      xvfb.readAllStandardOutput();
                                                                  return number.contains('\n');
                                                              },
                                                              10000);
        if (!started)
            GTEST_SKIP() << "Xvfb cannot start here";
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // The test itself sets the locale, so that the window's texts do not depend on the host.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        wm.setProcessEnvironment(env);
        wm.start(QStringLiteral("openbox"), {});
        ASSERT_TRUE(wm.waitForStarted(5000));
        QThread::msleep(300);
    }

    void TearDown() override
    {
        for (QProcess* p : {&app, &card.Process, &wm, &xvfb})
            Stop(*p);
    }

    static void Stop(QProcess& p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(3000))
            p.kill();
        p.waitForFinished(3000);
    }

    QByteArray Xdotool(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(10000);
        return p.readAllStandardOutput();
    }

    bool Grab(TShot& shot)
    {
        QProcess xwd;
        xwd.setProcessEnvironment(env);
        xwd.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
        if (!xwd.waitForFinished(10000))
            return false;
        const QByteArray data = xwd.readAllStandardOutput();
        if (data.size() < 100)
            return false;
        const auto* h = reinterpret_cast<const uchar*>(data.constData());
        const auto field = [h](int i) {
            const uchar* p = h + 4 * i;
            return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
        };
        shot.Width = int(field(4));
        shot.Height = int(field(5));
        shot.LittleEndian = field(7) == 0;
        shot.BytesPerLine = int(field(12));
        shot.BytesPerPixel = int(field(11) / 8);
        const qint64 offset = qint64(field(0)) + qint64(field(19)) * 12;
        if ((shot.BytesPerPixel != 3 && shot.BytesPerPixel != 4) ||
            data.size() < offset + qint64(shot.BytesPerLine) * shot.Height)
            return false;
        shot.Pixels = data.mid(offset);
        return true;
    }

    // The grid's top left corner on the screen: its inner lines run across the whole grid.
    bool FindGrid(int columns, int rows, QPoint& corner)
    {
        const auto isLine = [](QRgb c) { return c == 0x3F3F3F || c == 0x7F7F7F; };
        return WaitFor(
            [&] {
                TShot shot;
                if (!Grab(shot))
                    return false;
                int left = -1, top = -1;
                for (int x = 0; x < shot.Width && left < 0; ++x) {
                    int run = 0;
                    for (int y = 0; y < shot.Height && left < 0; ++y) {
                        run = isLine(shot.At(x, y)) ? run + 1 : 0;
                        if (run >= rows * kStep - 1)
                            left = x;
                    }
                }
                for (int y = 0; y < shot.Height && top < 0; ++y) {
                    int run = 0;
                    for (int x = 0; x < shot.Width && top < 0; ++x) {
                        run = isLine(shot.At(x, y)) ? run + 1 : 0;
                        if (run >= columns * kStep - 1)
                            top = y;
                    }
                }
                corner = QPoint(left - kStep, top - kStep);
                return left >= 0 && top >= 0;
            },
            5000);
    }

    // The tool's window: the visible one of its process, and where its client area lies.
    bool FindWindow(QRect& client)
    {
        QString id;
        const bool found = WaitFor(
            [&] {
                const QByteArray out =
                    Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(app.processId())});
                id = QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
                return !id.isEmpty();
            },
            10000);
        if (!found)
            return false;
        // xwininfo gives the client area's own position, also under a frame of the window
        // manager.
        QProcess info;
        info.setProcessEnvironment(env);
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        info.waitForFinished(10000);
        const QString text = QString::fromLatin1(info.readAllStandardOutput());
        const auto value = [&text](const char* name) {
            const QRegularExpressionMatch m =
                QRegularExpression(QString::fromLatin1(name) + QStringLiteral(":\\s*(-?\\d+)"))
                    .match(text);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        client = QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"),
                       value("Width"), value("Height"));
        return client.width() > 0 && client.height() > 0;
    }

    // The top of the tool bar below the menu bar: its sunken frame's dark line across the
    // whole window.
    int FindToolBarTop(const QRect& client)
    {
        TShot shot;
        if (!Grab(shot))
            return -1;
        for (int y = client.top(); y < client.top() + 100 && y < shot.Height; ++y) {
            int dark = 0;
            for (int x = client.left(); x <= client.right() && x < shot.Width; ++x) {
                const QRgb c = shot.At(x, y);
                const int r = qRed(c), g = qGreen(c), b = qBlue(c);
                dark += r == g && g == b && r >= 0x80 && r <= 0xB0 ? 1 : 0;
            }
            if (dark * 10 >= client.width() * 8)
                return y;
        }
        return -1;
    }

    void Click(int x, int y, int times = 1)
    {
        Xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                 QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
    }

    void Keys(const QStringList& keys)
    {
        Xdotool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
            keys);
    }

    void RunSession(const TSessionSpec& spec);

    QProcess xvfb, wm, app;
    TCardLines card;
    QString display;
    QProcessEnvironment env;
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

void WiringSession::RunSession(const TSessionSpec& spec)
{
    QTemporaryDir home;
    const QString truth = home.filePath(QStringLiteral("truth.wzd"));
    const QString mine = home.filePath(QStringLiteral("mine.wzd"));
    QStringList cardArgs = {QStringLiteral("--headless"),
                            QStringLiteral("--udp"),
                            QStringLiteral("127.0.0.1:0"),
                            QStringLiteral("--random-screen"),
                            spec.Seed,
                            QStringLiteral("--screen-size"),
                            QStringLiteral("%1x%2").arg(spec.Width).arg(spec.Height),
                            QStringLiteral("--outputs"),
                            QString::number(spec.Outputs),
                            QStringLiteral("--save-truth"),
                            truth};
    if (spec.P16)
        cardArgs << QStringLiteral("--p16");
    card.Lines.clear();
    card.Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    card.Process.start(kBin + QStringLiteral("/virtual-controller"), cardArgs);
    ASSERT_TRUE(card.Process.waitForStarted(5000));
    QRegularExpressionMatch m;
    ASSERT_GE(card.Await(QRegularExpression(QStringLiteral("^UDP (\\d+)$")), 5000, 0, &m), 0)
        << card.Tail(0).toStdString();
    const int port = m.captured(1).toInt();
    // The screen says how the tool must be set up: grid, hardware type, spacing.
    ASSERT_GE(card.Await(QRegularExpression(QStringLiteral("^SCREEN (\\d+) (\\d+) (\\d+) (\\d+) "
                                                           "(\\d+) (\\d+)$")),
                         5000, 0, &m),
              0);
    const int width = m.captured(1).toInt(), height = m.captured(2).toInt();
    const QString p08p16 = m.captured(3), space = m.captured(4);
    const int outputs = m.captured(5).toInt(), leds = m.captured(6).toInt();
    ASSERT_EQ(spec.Outputs, outputs);

    const QString config = home.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/Vexmoor")));
    ASSERT_TRUE(
        WriteWholeFile(config + QStringLiteral("/Vexmoor/Halvora.conf"),
                       QStringLiteral("[General]\nbComTransfer=0\nCommPort=1\nRemoteIP=127.0.0.1\n"
                                      "UDPPort=%1\nNetDelay=300\n")
                           .arg(port)
                           .toUtf8()));
    ASSERT_TRUE(WriteWholeFile(config + QStringLiteral("/Vexmoor/Tessaline.conf"),
                               QStringLiteral("[General]\nWidth=%1\nHeight=%2\nSpace=%3\n"
                                              "P08P16=%4\nStep=%5\nWndWidth=560\nWndHeight=480\n")
                                   .arg(width)
                                   .arg(height)
                                   .arg(space, p08p16)
                                   .arg(kStep)
                                   .toUtf8()));
    QProcessEnvironment appEnv = env;
    appEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    app.setProcessEnvironment(appEnv);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(kBin + QStringLiteral("/tessaline"), {});
    ASSERT_TRUE(app.waitForStarted(5000));

    int from = card.Await(QRegularExpression(QStringLiteral("^INIT NET 143$")), 15000, 0, nullptr);
    ASSERT_GE(from, 0) << "the tool did not open the link: " << card.Tail(0).toStdString();
    QRect client;
    ASSERT_TRUE(FindWindow(client)) << "no window of the tool";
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
            const int index = card.Await(shown, 5000, from, &m);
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
    Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), mine});
    Keys({QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(mine).size() == 229472; }, 5000))
        << "the design was not saved";
    // Nothing is left unsaved: the window closes from the menu's last item without a question.
    Click(client.x() + 18, client.y() + 10);
    QThread::msleep(300);
    Keys({QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(app.waitForFinished(10000)) << "the window did not close";
    EXPECT_GE(card.Await(QRegularExpression(QStringLiteral("^CLOSE 143$")), 3000, from, nullptr),
              0);
    Stop(card.Process);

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
    const QList<TSessionSpec> sessions = Sessions();
    ASSERT_FALSE(sessions.isEmpty());
    for (const TSessionSpec& spec : sessions) {
        SCOPED_TRACE(testing::Message() << "seed " << spec.Seed.toStdString() << ", " << spec.Width
                                        << " x " << spec.Height << ", " << spec.Outputs
                                        << " outputs, " << (spec.P16 ? "P16" : "P08"));
        RunSession(spec);
        if (HasFatalFailure())
            return;
    }
}
