#include "tests/XSession.h"

#include "tests/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#ifdef TESSALINE_TEST_XCB
#include <cstdlib>
#include <xcb/xcb.h>
#endif

namespace {

const QString kBin = QStringLiteral(TESSALINE_BIN_DIR);

int Field(const QByteArray& text, const char* name)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QString::fromLatin1(name) + QStringLiteral(":\\s*(-?\\d+)"))
            .match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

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

QRgb TScreen::At(int x, int y) const
{
    const auto* p =
        reinterpret_cast<const uchar*>(Pixels.constData()) + y * BytesPerLine + x * BytesPerPixel;
    if (LittleEndian)
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16;
    const int first = BytesPerPixel - 3;
    return quint32(p[first]) << 16 | quint32(p[first + 1]) << 8 | quint32(p[first + 2]);
}

TXSession::~TXSession()
{
#ifdef TESSALINE_TEST_XCB
    if (FConnection)
        xcb_disconnect(FConnection);
#endif
    Stop(FWindowManager);
    Stop(FXvfb);
}

void TXSession::Stop(QProcess& process)
{
    StopProcess(process);
}

bool TXSession::Start(int width, int height)
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "xwd"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            Error = QStringLiteral("%1 is missing (scripts/setup installs it)").arg(tool);
            return false;
        }
    }
    FXvfb.start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                 QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                 // Without it the server resets whenever its last client leaves, and a client
                 // that connects meanwhile (openbox, while xprop polls) is turned away.
                 QStringLiteral("-noreset")});
    if (!FXvfb.waitForStarted(5000)) {
        Error = QStringLiteral("Xvfb does not start");
        return false;
    }
    QByteArray number;
    WaitFor(
        [&] {
            FXvfb.waitForReadyRead(50);
            number += FXvfb.readAllStandardOutput();
            return number.contains('\n') || FXvfb.state() == QProcess::NotRunning;
        },
        10000);
    if (!number.contains('\n')) {
        Error = QStringLiteral("Xvfb gave no display number");
        return false;
    }
    Display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    // Wait until the display answers, and start openbox again should it end before it manages
    // the display ("Failed to open the display").
    const auto rootProperty = [&](QByteArray* out) {
        return Run(QStringLiteral("xprop"),
                   {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, out);
    };
    if (!WaitFor([&] { return rootProperty(nullptr) == 0; }, 10000)) {
        Error = QStringLiteral("the display %1 takes no connection").arg(Display);
        return false;
    }
    // openbox with its own settings folders, so that the user's configuration plays no part.
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/nonexistent"));
    FWindowManager.setProcessEnvironment(env);
    FWindowManager.setProcessChannelMode(QProcess::MergedChannels);
    QString output;
    for (int attempt = 0; attempt < 3; ++attempt) {
        FWindowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!FWindowManager.waitForStarted(5000)) {
            Error = QStringLiteral("openbox does not start");
            return false;
        }
        // In charge once it has announced itself on the root window.
        bool ended = false;
        const auto settled = [&] {
            QByteArray out;
            rootProperty(&out);
            if (out.contains("window id"))
                return true;
            ended = FWindowManager.waitForFinished(20);
            return ended;
        };
        const bool managing = WaitFor(settled, 30000) && !ended;
        output += QString::fromLocal8Bit(FWindowManager.readAll()).trimmed();
        if (ended)
            qWarning("openbox ended before it managed %s: %s", qPrintable(Display),
                     qPrintable(output));
        if (managing) {
            if (!SettleKeyboard()) {
                Error = QStringLiteral("openbox does not answer on %1").arg(Display);
                return false;
            }
#ifdef TESSALINE_TEST_XCB
            FConnection = xcb_connect(Display.toLatin1().constData(), nullptr);
            if (xcb_connection_has_error(FConnection)) {
                xcb_disconnect(FConnection);
                FConnection = nullptr;
            }
#endif
            return true;
        }
        if (!ended)
            break;
    }
    Error = QStringLiteral("openbox does not manage the display %1 (%2): %3")
                .arg(Display,
                     FWindowManager.state() == QProcess::Running ? QStringLiteral("running")
                                                                 : QStringLiteral("ended"),
                     output);
    return false;
}

// The first key from the test device makes the server switch the core keyboard to it and announce
// a new keyboard mapping; openbox then lets go of its key bindings and grabs them again, and a key
// that comes meanwhile (the Alt+F4 of the first close) goes to the window instead. So a key nobody
// binds goes first, and openbox's answer to a request sent after it (a change of the number of
// desktops, then back) shows that it has taken the new mapping in.
bool TXSession::SettleKeyboard() const
{
    const auto desktops = [&] {
        QByteArray out;
        return Xdotool({QStringLiteral("get_num_desktops")}, &out) == 0 ? out.trimmed().toInt() : 0;
    };
    // openbox announces itself before it has set up the desktops.
    int count = 0;
    if (!WaitFor([&] { return (count = desktops()) > 0; }, 10000) ||
        Xdotool({QStringLiteral("key"), QStringLiteral("shift")}) != 0)
        return false;
    const auto answered = [&](int wanted) {
        Xdotool({QStringLiteral("set_num_desktops"), QString::number(wanted)});
        return WaitFor([&] { return desktops() == wanted; }, 10000);
    };
    return answered(count + 1) && answered(count);
}

bool TXSession::Grabbed() const
{
#ifdef TESSALINE_TEST_XCB
    if (!FConnection)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    bool grabbed = false;
    if (auto* reply = xcb_grab_pointer_reply(
            FConnection,
            xcb_grab_pointer(FConnection, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                             XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr)) {
        grabbed = reply->status != XCB_GRAB_STATUS_SUCCESS;
        if (!grabbed)
            xcb_ungrab_pointer(FConnection, XCB_CURRENT_TIME);
        free(reply);
    }
    if (auto* reply =
            xcb_grab_keyboard_reply(FConnection,
                                    xcb_grab_keyboard(FConnection, 0, root, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr)) {
        const bool taken = reply->status != XCB_GRAB_STATUS_SUCCESS;
        if (!taken)
            xcb_ungrab_keyboard(FConnection, XCB_CURRENT_TIME);
        grabbed = grabbed || taken;
        free(reply);
    }
    // The grabs let go before anyone's input that follows.
    free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
    return grabbed;
#else
    return false;
#endif
}

QProcessEnvironment TXSession::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Display);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

int TXSession::Run(const QString& program, const QStringList& args, QByteArray* out) const
{
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int TXSession::Xdotool(const QStringList& args, QByteArray* out) const
{
    return Run(QStringLiteral("xdotool"), args, out);
}

QList<qulonglong> TXSession::WindowsOf(qint64 pid) const
{
    QByteArray out;
    Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
             QString::number(pid)},
            &out);
    QList<qulonglong> windows;
    for (const QByteArray& line : out.split('\n')) {
        bool ok = false;
        const qulonglong id = line.trimmed().toULongLong(&ok);
        if (ok)
            windows << id;
    }
    return windows;
}

qulonglong TXSession::WaitForWindow(qint64 pid, int ms) const
{
    qulonglong found = 0;
    WaitFor(
        [&] {
            for (qulonglong window : WindowsOf(pid)) {
                if (FrameRect(window) != ClientRect(window)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

qulonglong TXSession::WaitForDialog(qint64 pid, qulonglong main, int ms) const
{
    qulonglong found = 0;
    WaitFor(
        [&] {
            const qulonglong active = ActiveWindow();
            if (active == 0 || active == main || !WindowsOf(pid).contains(active) ||
                FrameRect(active) == ClientRect(active))
                return false;
            found = active;
            return true;
        },
        ms);
    // Qt takes the activation from its event queue a moment after the window manager gives it;
    // a mnemonic typed before that reaches the dialog unmatched.
    if (found)
        QThread::msleep(300);
    return found;
}

qulonglong TXSession::ActiveWindow() const
{
    QByteArray out;
    Xdotool({QStringLiteral("getactivewindow")}, &out);
    return out.trimmed().toULongLong();
}

bool TXSession::WaitForOtherWindow(qint64 pid, qulonglong main, int ms, bool shown) const
{
    return WaitFor(
        [&] {
            QList<qulonglong> windows = WindowsOf(pid);
            windows.removeAll(main);
            return windows.isEmpty() != shown;
        },
        ms);
}

QRect TXSession::ClientRect(qulonglong window) const
{
    QByteArray out;
    if (Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}, &out) !=
        0)
        return {};
    return QRect(Field(out, "Absolute upper-left X"), Field(out, "Absolute upper-left Y"),
                 Field(out, "Width"), Field(out, "Height"));
}

QRect TXSession::FrameRect(qulonglong window) const
{
    const QRect client = ClientRect(window);
    if (client.isEmpty())
        return {};
    QByteArray out;
    Run(QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_FRAME_EXTENTS")},
        &out);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"))
            .match(QString::fromLatin1(out));
    if (!m.hasMatch())
        return client;
    return client.adjusted(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(),
                           m.captured(4).toInt());
}

void TXSession::MoveTo(int x, int y) const
{
    Xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
}

void TXSession::ClickAt(int x, int y, int button) const
{
    MoveTo(x, y);
    Xdotool({QStringLiteral("click"), QString::number(button)});
}

void TXSession::Key(const QString& keys) const
{
    Xdotool({QStringLiteral("key"), keys});
}

void TXSession::Type(const QString& text) const
{
    Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

bool TXSession::Grab(TScreen& screen, qulonglong window) const
{
    QByteArray data;
    const QStringList which = window != 0
                                  ? QStringList{QStringLiteral("-id"), QString::number(window)}
                                  : QStringList{QStringLiteral("-root")};
    if (Run(QStringLiteral("xwd"), which + QStringList{QStringLiteral("-silent")}, &data) != 0 ||
        data.size() < 100)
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

TLineProcess::~TLineProcess()
{
    StopProcess(Process);
}

void TLineProcess::Poll()
{
    if (!Clock.isValid())
        Clock.start();
    Process.waitForReadyRead(10);
    while (Process.canReadLine()) {
        Lines << QString::fromUtf8(Process.readLine()).trimmed();
        Times << Clock.elapsed();
    }
}

int TLineProcess::IndexOf(const QString& line, int from)
{
    Poll();
    for (int i = from; i < Lines.size(); ++i) {
        if (Lines[i] == line)
            return i;
    }
    return -1;
}

int TLineProcess::Await(const QString& line, int ms, int from)
{
    int index = -1;
    WaitFor([&] { return (index = IndexOf(line, from)) >= 0; }, ms);
    return index;
}

QString TLineProcess::Tail(int from) const
{
    return Lines.mid(from).join(QLatin1Char('|'));
}

int StartHeadlessController(TLineProcess& controller, const QStringList& extra)
{
    controller.Clock.start();
    controller.Process.start(kBin + QStringLiteral("/virtual-controller"),
                             QStringList{QStringLiteral("--headless"), QStringLiteral("--udp"),
                                         QStringLiteral("127.0.0.1:0")} +
                                 extra);
    if (!controller.Process.waitForStarted(5000))
        return 0;
    int port = 0;
    WaitFor(
        [&] {
            controller.Poll();
            for (const QString& line : controller.Lines) {
                if (line.startsWith(QLatin1String("UDP ")))
                    port = line.mid(4).toInt();
            }
            return port > 0 || controller.Process.state() == QProcess::NotRunning;
        },
        5000);
    return port;
}

bool WriteProgramSettings(const QString& configDir, int port, const QStringList& toolLines)
{
    const QString folder = configDir + QStringLiteral("/Vexmoor");
    if (!QDir().mkpath(folder))
        return false;
    const QString link =
        port > 0 ? QStringLiteral("bComTransfer=0\nCommPort=1\nRemoteIP=127.0.0.1\nUDPPort=%1\n"
                                  "NetDelay=300\n")
                       .arg(port)
                 : QString();
    const QString tool = toolLines.isEmpty() ? QString() : toolLines.join(QLatin1Char('\n')) + '\n';
    return WriteWholeFile(folder + QStringLiteral("/Halvora.conf"),
                          (QStringLiteral("[General]\n") + link).toUtf8()) &&
           WriteWholeFile(folder + QStringLiteral("/Tessaline.conf"),
                          (QStringLiteral("[General]\n") + tool).toUtf8());
}

bool StartProgram(QProcess& program, const TXSession& session, const QString& configDir,
                  TLocale locale)
{
    QProcessEnvironment env = session.Environment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    // The earlier versions of the designs it saves stay in the test's folder too.
    env.insert(QStringLiteral("XDG_DATA_HOME"), configDir + QStringLiteral("/data"));
    if (locale == TLocale::C) {
        for (const QString& name : env.keys()) {
            if (name.startsWith(QLatin1String("LC_")) || name == QLatin1String("LANG") ||
                name == QLatin1String("LANGUAGE"))
                env.remove(name);
        }
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    }
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(kBin + QStringLiteral("/tessaline"), {});
    return program.waitForStarted(5000);
}

void StopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
    process.waitForFinished(3000);
}

bool TXSession::FindGrid(int step, QPoint& corner) const
{
    TScreen screen;
    return WaitFor(
        [&] {
            if (!Grab(screen))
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
