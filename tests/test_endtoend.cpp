// The whole wiring rhythm under a real X display: Xvfb, the virtual controller (headless, UDP on
// loopback) and the real tessaline, driven with pointer events from xdotool.
#include "tests/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QColor>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kBin = QStringLiteral(TESSALINE_BIN_DIR);

bool WaitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return condition();
}

// A process whose standard output is collected line by line, each with the time it arrived.
struct TLineProcess {
    QProcess Process;
    QStringList Lines;
    QList<qint64> Times;
    QElapsedTimer* Clock = nullptr;

    void Poll()
    {
        Process.waitForReadyRead(10);
        while (Process.canReadLine()) {
            Lines << QString::fromUtf8(Process.readLine()).trimmed();
            Times << Clock->elapsed();
        }
    }
    int IndexOf(const QString& line, int from = 0)
    {
        Poll();
        for (int i = from; i < Lines.size(); ++i) {
            if (Lines[i] == line)
                return i;
        }
        return -1;
    }
    // Waits for line (from index from on); its index or -1.
    int Await(const QString& line, int ms, int from = 0)
    {
        int index = -1;
        WaitFor([&] { return (index = IndexOf(line, from)) >= 0; }, ms);
        return index;
    }
};

// The screen as xwd writes it, 24-bit colour in pixels of 3 or 4 bytes.
struct TScreen {
    int Width = 0, Height = 0;
    QByteArray Pixels;
    bool LittleEndian = true;
    int BytesPerLine = 0;
    int BytesPerPixel = 4;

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

bool GrabScreen(const QString& display, TScreen& screen)
{
    QProcess xwd;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    xwd.setProcessEnvironment(env);
    xwd.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
    if (!xwd.waitForFinished(10000))
        return false;
    const QByteArray data = xwd.readAllStandardOutput();
    if (data.size() < 100)
        return false;
    const auto* header = reinterpret_cast<const uchar*>(data.constData());
    auto field = [header](int i) {
        const uchar* p = header + 4 * i;
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    };
    const quint32 headerSize = field(0);
    const quint32 bitsPerPixel = field(11);
    screen.Width = int(field(4));
    screen.Height = int(field(5));
    screen.LittleEndian = field(7) == 0;
    screen.BytesPerLine = int(field(12));
    const quint32 colours = field(19);
    const qint64 offset = qint64(headerSize) + qint64(colours) * 12;
    screen.BytesPerPixel = int(bitsPerPixel / 8);
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) ||
        data.size() < offset + qint64(screen.BytesPerLine) * screen.Height)
        return false;
    screen.Pixels = data.mid(offset);
    return true;
}

bool IsGridLine(QRgb colour)
{
    return colour == 0x3F3F3F || colour == 0x7F7F7F;
}

class EndToEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (QProcess* p : {&app, &controller.Process, &xvfb}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    bool StartXvfb()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return false;
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp")});
        if (!xvfb.waitForStarted(5000))
            return false;
        QByteArray number;
        WaitFor(
            [&] {
                xvfb.waitForReadyRead(50);
                number += xvfb.readAllStandardOutput();
                return number.contains('\n') || xvfb.state() == QProcess::NotRunning;
            },
            10000);
        if (!number.contains('\n'))
            return false;
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return true;
    }

    int Xdotool(const QStringList& args, QByteArray* out = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(10000);
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitCode();
    }

    void ClickAt(int x, int y)
    {
        Xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
        Xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }

    QProcess xvfb;
    QProcess app;
    TLineProcess controller;
    QString display;
    QElapsedTimer clock;
};

} // namespace

TEST_F(EndToEnd, WiringRhythmUnderARealDisplay)
{
    if (!StartXvfb())
        GTEST_SKIP() << "Xvfb cannot start here: the end-to-end test needs a virtual X display";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "xdotool is missing (scripts/setup installs it)";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty())
        << "xwd is missing (scripts/setup installs x11-apps)";
    clock.start();
    controller.Clock = &clock;

    // The controller card, headless, on a free UDP port of the loopback.
    controller.Process.start(
        kBin + QStringLiteral("/virtual-controller"),
        {QStringLiteral("--headless"), QStringLiteral("--udp"), QStringLiteral("127.0.0.1:0")});
    ASSERT_TRUE(controller.Process.waitForStarted(5000));
    int port = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            controller.Poll();
            for (const QString& line : controller.Lines) {
                if (line.startsWith(QLatin1String("UDP ")))
                    port = line.mid(4).toInt();
            }
            return port > 0;
        },
        5000))
        << controller.Lines.join(QLatin1Char('\n')).toStdString();

    // A private settings folder that points the link at it.
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    // A Chinese file name, as technicians name their designs; the program runs in the C locale
    // below and must read and write it all the same.
    const QString design = home.filePath(QStringLiteral("接线图.wzd"));
    QDir().mkpath(config + QStringLiteral("/Vexmoor"));
    ASSERT_TRUE(
        WriteWholeFile(config + QStringLiteral("/Vexmoor/Halvora.conf"),
                       QStringLiteral("[General]\nbComTransfer=0\nCommPort=1\nRemoteIP=127.0.0.1\n"
                                      "UDPPort=%1\nNetDelay=300\n")
                           .arg(port)
                           .toUtf8()));
    ASSERT_TRUE(
        WriteWholeFile(config + QStringLiteral("/Vexmoor/Tessaline.conf"),
                       QStringLiteral("[General]\nWidth=40\nHeight=40\nStep=8\nWrkFile=%1\n")
                           .arg(design)
                           .toUtf8()));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The C locale, as on a fresh machine with no LANG set.
    for (const QString& name : env.keys()) {
        if (name.startsWith(QLatin1String("LC_")) || name == QLatin1String("LANG") ||
            name == QLatin1String("LANGUAGE"))
            env.remove(name);
    }
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(kBin + QStringLiteral("/tessaline"), {});
    ASSERT_TRUE(app.waitForStarted(5000));

    const int init = controller.Await(QStringLiteral("INIT NET 143"), 15000);
    ASSERT_GE(init, 0) << "the tool did not open the link: "
                       << controller.Lines.join(QLatin1Char('|')).toStdString();
    // Point 1 of group 1 lights about a second after start.
    const int first = controller.Await(QStringLiteral("PIXEL 143 0 0 ffffff"), 5000, init);
    ASSERT_GE(first, 0) << controller.Lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(controller.Lines[first - 1], QStringLiteral("CLRSCR 143"));

    // Where the grid is: the window's dark grid lines, the first one a cell from the corner.
    // The window is found by the program's process id, whatever the locale.
    QByteArray id;
    ASSERT_TRUE(WaitFor(
        [&] {
            return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--pid"), QString::number(app.processId())},
                           &id) == 0 &&
                   !id.trimmed().isEmpty();
        },
        5000));
    TScreen screen;
    int left = -1, top = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (!GrabScreen(display, screen))
                return false;
            // Grid lines are long runs of their two greys; text on the tool bar has short ones.
            left = top = -1;
            for (int x = 0; x < screen.Width && left < 0; ++x) {
                int run = 0;
                for (int y = 0; y < screen.Height && left < 0; ++y) {
                    run = IsGridLine(screen.At(x, y)) ? run + 1 : 0;
                    if (run >= 100)
                        left = x;
                }
            }
            for (int y = 0; y < screen.Height && top < 0; ++y) {
                int run = 0;
                for (int x = 0; x < screen.Width && top < 0; ++x) {
                    run = IsGridLine(screen.At(x, y)) ? run + 1 : 0;
                    if (run >= 100)
                        top = y;
                }
            }
            return left >= 0 && top >= 0;
        },
        5000))
        << "no grid on the screen";
    // The first lines are at one cell (8 pixels) from the grid's corner.
    const int gridLeft = left - 8, gridTop = top - 8;
    EXPECT_EQ(screen.At(gridLeft, gridTop), 0u) << "the grid's corner is black";

    // Click a cell (assigns the number), click it again (advances it): lit on the next tick.
    int from = first + 1;
    for (int n = 1; n <= 3; ++n) {
        const int x = gridLeft + (n - 1) * 8 + 4, y = gridTop + 4;
        ClickAt(x, y);
        QThread::msleep(150);
        ClickAt(x, y);
        const qint64 clicked = clock.elapsed();
        const QString pixel = QStringLiteral("PIXEL 143 0 %1 ffffff").arg(n); // P08: rows 0..7
        const int lit = controller.Await(pixel, 3000, from);
        ASSERT_GE(lit, 0) << "point " << n + 1 << " not lit: "
                          << controller.Lines.mid(from).join(QLatin1Char('|')).toStdString();
        EXPECT_LT(controller.Times[lit] - clicked, 400) << "an advance is lit on the next tick";
        from = lit + 1;
    }

    // Close through the File menu's last item, answering Yes (the default) to the save prompt.
    QByteArray geometry;
    Xdotool({QStringLiteral("getwindowgeometry"), QString::fromLatin1(id.split('\n').first())},
            &geometry);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Position: (\\d+),(\\d+)"))
                                          .match(QString::fromLatin1(geometry));
    ASSERT_TRUE(m.hasMatch()) << geometry.toStdString();
    ClickAt(m.captured(1).toInt() + 18, m.captured(2).toInt() + 10);
    QThread::msleep(400);
    Xdotool({QStringLiteral("key"), QStringLiteral("Up")});
    Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QThread::msleep(600);
    Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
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
