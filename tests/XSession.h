// A real X display for tests that drive the program as a technician would: Xvfb on a free
// display with the openbox window manager, windows found by process id (in any locale), the
// pointer and keyboard driven with xdotool, the screen read with xwd. Also the headless virtual
// controller, whose output lines are collected with the time each arrived.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <functional>

struct xcb_connection_t;

// Polls condition every 20 ms until it holds or ms have passed; its last result.
bool WaitFor(const std::function<bool()>& condition, int ms);

// The screen as xwd writes it.
struct TScreen {
    int Width = 0, Height = 0;
    QByteArray Pixels;
    bool LittleEndian = true;
    int BytesPerLine = 0;
    int BytesPerPixel = 4;

    QRgb At(int x, int y) const; // 0xRRGGBB
};

class TXSession {
public:
    TXSession() = default;
    TXSession(const TXSession&) = delete;
    TXSession& operator=(const TXSession&) = delete;
    ~TXSession(); // stops openbox and Xvfb

    // Starts Xvfb with one screen of the given size and openbox on it. False, with Error telling
    // why, when Xvfb is missing or cannot start; every other failure is one of the test's.
    bool Start(int width = 1024, int height = 768);
    QString Display; // ":N"
    QString Error;

    // The system environment with DISPLAY set to this display and no platform override, for a
    // program that is to show its windows here.
    QProcessEnvironment Environment() const;
    // Runs a helper program (xdotool, xwininfo, xprop...) on this display; its exit code.
    int Run(const QString& program, const QStringList& args, QByteArray* out = nullptr) const;
    int Xdotool(const QStringList& args, QByteArray* out = nullptr) const;

    // Whether some client holds the pointer or the keyboard grabbed, as a popup menu does while
    // it is open (and a moment after it is gone). Input sent meanwhile goes to the grabber.
    // Probed by grabbing both for an instant: never while a program may be opening a popup.
    bool Grabbed() const;

    // The visible top-level windows of process pid, as X window ids.
    QList<qulonglong> WindowsOf(qint64 pid) const;
    // Waits for the first visible window of pid that the window manager has framed; 0 when none
    // came within ms.
    qulonglong WaitForWindow(qint64 pid, int ms) const;
    // Waits for a framed window of pid other than main (a dialog, a message box) to be the
    // active one, so that keys reach it; 0 when none came within ms.
    qulonglong WaitForDialog(qint64 pid, qulonglong main, int ms) const;
    // The window the window manager has made active; 0 when none.
    qulonglong ActiveWindow() const;
    // Waits for a visible window of pid other than main (a dialog or a menu's popup): whether
    // one came within ms, or, with shown false, whether all of them went.
    bool WaitForOtherWindow(qint64 pid, qulonglong main, int ms, bool shown = true) const;
    // A window's inner (client) rectangle on the screen, and the rectangle of its frame (the
    // inner one grown by the window manager's frame extents). Empty when the window is gone.
    QRect ClientRect(qulonglong window) const;
    QRect FrameRect(qulonglong window) const;

    void MoveTo(int x, int y) const;
    void ClickAt(int x, int y, int button = 1) const;
    // Keys as xdotool names them ("Up", "ctrl+a", "alt+F4"), sent to the focused window.
    void Key(const QString& keys) const;
    void Type(const QString& text) const;

    // The whole screen, or with a window id only that window's inner area.
    bool Grab(TScreen& screen, qulonglong window = 0) const;
    // Waits up to 5 s for the grid view on the screen: its top-left corner, found from the first
    // long runs (100 pixels) of grid-line grey, which lie one cell (step) inside it.
    bool FindGrid(int step, QPoint& corner) const;

private:
    void Stop(QProcess& process);
    // Sends the first key of the session and waits until the window manager has taken in the
    // keyboard mapping that it brings.
    bool SettleKeyboard() const;

    QProcess FXvfb;
    QProcess FWindowManager;
    xcb_connection_t* FConnection = nullptr; // for Grabbed
};

// A process whose standard output is collected line by line, each with the time it arrived.
struct TLineProcess {
    QProcess Process;
    QStringList Lines;
    QList<qint64> Times; // ms on Clock
    QElapsedTimer Clock;

    ~TLineProcess();
    void Poll();
    // Index of line at or after from, or -1.
    int IndexOf(const QString& line, int from = 0);
    // Waits for line (from index from on); its index or -1.
    int Await(const QString& line, int ms, int from = 0);
    QString Tail(int from = 0) const; // the lines from from on, joined by '|'
};

// Starts virtual-controller --headless on a free UDP port of the loopback, with extra arguments;
// the port, or 0 when it did not start.
int StartHeadlessController(TLineProcess& controller, const QStringList& extra = {});

// A settings folder for the program: Halvora.conf pointing the network link at 127.0.0.1:port
// (no link when port is 0) and Tessaline.conf with the given lines ("Width=40"...).
bool WriteProgramSettings(const QString& configDir, int port, const QStringList& toolLines);

// Starts the program built beside the tests on session's display with its settings in
// configDir; with TLocale::C in the C locale (no LANG, LANGUAGE or LC_ variable but LC_ALL=C),
// whatever the tests' own locale.
enum class TLocale { Inherited, C };
bool StartProgram(QProcess& program, const TXSession& session, const QString& configDir,
                  TLocale locale = TLocale::Inherited);
// Stops a process that may still run: terminate, then kill.
void StopProcess(QProcess& process);
