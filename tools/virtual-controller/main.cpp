// virtual-controller: a DrovanLink controller card on this machine, listening on UDP and/or a
// pseudo-terminal, for training, demos and tests.
#include "CameraServer.h"
#include "LedPanel.h"
#include "ScreenPanel.h"
#include "OpenReceiver.h"
#include "VirtualCard.h"
#include "SimulatedCamera.h"
#include "VirtualScreen.h"
#include "camera/FrameSource.h"
#include "files/DesignFile.h"
#include "link/Sockets.h"

#include <QSaveFile>

#include <QApplication>
#include <QSocketNotifier>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <memory>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <thread>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Written to when the card is asked to stop (a signal; Ctrl+C or the console closing on
// Windows), read by the loop that waits for input.
TSocket signalPipe[2] = {kNoSocket, kNoSocket};

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD)
{
    WakeLine(signalPipe[1]);
    return TRUE;
}
#else
void OnSignal(int)
{
    WakeLine(signalPipe[1]);
}
#endif

void PrintLine(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Standard output is buffered in blocks when it goes to a pipe or file. Without the flush, a
    // program waiting for a line such as UDP or LIT would not see it in time.
    std::fflush(stdout);
}

const char kUsage[] =
    "usage: virtual-controller [--udp [ADDR:]PORT] [--serial] [--access TEXT]\n"
    "                          [--e131 [ADDR:]PORT] [--artnet [ADDR:]PORT] [--ddp [ADDR:]PORT]\n"
    "                          [--access-file FILE] [--link N] [--card-address N]\n"
    "                          [--headless] [--exit-after-close]\n"
    "                          [--screen TRUTH.wzd | --random-screen SEED [--screen-size WxH]\n"
    "                           [--outputs N] [--p16] [--space N]] [--save-truth FILE]\n"
    "                          [--camera PRESET [--camera-address [ADDR:]PORT]\n"
    "                           [--camera-seed N] [--camera-option NAME=VALUE]...\n"
    "                           [--camera-truth FILE]]\n"
    "\n"
    "A DrovanLink controller card on this machine. At least one of --udp, --serial,\n"
    "--e131, --artnet and --ddp, unless --save-truth is given alone. PORT 0 picks a free\n"
    "port; ADDR is 127.0.0.1 unless given.\n"
    "\n"
    "  --e131, --artnet, --ddp [ADDR:]PORT\n"
    "                       Also receive E1.31 (sACN), Art-Net 4 (answering ArtPoll) or DDP\n"
    "                       with the default mapping: group g from universe 1 + 13 (g - 1),\n"
    "                       510 channels a universe, RGB (Art-Net: Port-Address one less;\n"
    "                       DDP: byte offset 3 x 2048 x (g - 1)). Each LED whose colour\n"
    "                       changed gives a LIT line; E1.31 stream ends give TERMINATED U.\n"
    "\n"
    "  --access TEXT        The network access text (default WIRINGLINK). So that it need\n"
    "                       not show in the process list, it may come from the first line\n"
    "  --access-file FILE   of FILE instead, or from the environment variable\n"
    "                       VIRTUAL_CONTROLLER_ACCESS (the command line comes first, then\n"
    "                       the file, then the environment). A FIFO is waited on for at\n"
    "                       most 5 seconds.\n"
    "  --headless           No window: lines on standard output only.\n"
    "  --exit-after-close   End once the link has been closed.\n"
    "\n"
    "A screen behind the card (without one, the window shows the card's 256 x 256 frame):\n"
    "  --screen FILE        The screen's true wiring, a design file: the cell of LED n of\n"
    "                       each output, and the hardware type (P08/P16) that maps the\n"
    "                       card's frame pixels to LEDs.\n"
    "  --random-screen SEED A random irregular screen (ragged edges, holes), one chain per\n"
    "                       output; the same SEED gives the same screen everywhere.\n"
    "  --screen-size WxH    Its grid, default 24x16 (sides 4 to 512, at most 2048 cells).\n"
    "  --outputs N          Its outputs, groups 1 to N, default 3.\n"
    "  --p16                P16 hardware (16 frame rows per group) instead of P08 (8).\n"
    "  --space N            The spacing between groups in its output tables, default 0.\n"
    "  --save-truth FILE    Writes the screen as a design file (the truth to compare a\n"
    "                       wiring with: wzdtool diff TRUTH.wzd YOURS.wzd).\n"
    "\n"
    "Lines on standard output: UDP PORT, SERIAL PATH, E131 PORT, ARTNET PORT, DDP PORT,\n"
    "then with a screen\n"
    "  SCREEN WIDTH HEIGHT P08P16 SPACE OUTPUTS LEDS   (P08P16: 0 = P08, 1 = P16)\n"
    "and one line per command: INIT NET|COM LINK, CLRSCR LINK, PIXEL LINK X Y RRGGBB,\n"
    "RESET LINK MODE, CLOSE LINK, REFUSED REASON, IGNORED REASON. With a screen, each PIXEL\n"
    "line is followed by\n"
    "  LIT GROUP POINT COLUMN ROW RRGGBB   the LED it lit: output 1 to 16, point 1 to 2048,\n"
    "                                     its grid cell, its colour\n"
    "  NOLED X Y                          when the pixel drives no LED of the screen.\n"
    "\n"
    "The simulated camera (needs a screen): what a camera pointed at the screen sees,\n"
    "served as an MJPEG stream over HTTP, as phone camera apps serve theirs.\n"
    "  --camera PRESET      Serve it. Every preset sees the screen from an angle:\n"
    "                       clean (dark room, sharp spots, little noise), room (room light,\n"
    "                       some noise, 100 ms latency), hard (steeper, bright uneven light,\n"
    "                       reflections, hidden LEDs, drift, drops), phone (a phone camera\n"
    "                       app: exposure and white balance follow the picture from the\n"
    "                       first frame, a bright unevenly lit room, faint LEDs, many\n"
    "                       reflections, LEDs hidden down to a fifth of their light, late\n"
    "                       and dropped frames) or dark (a noise-free dark picture, large\n"
    "                       clipped spots with bloom and lens flare). In any preset\n"
    "                       auto-exposure=on|off and auto-white=on|off switch them.\n"
    "  --camera-address [ADDR:]PORT\n"
    "                       Where to listen, default 127.0.0.1:0 (0: a free port).\n"
    "  --camera-seed N      The scene's seed (hidden LEDs, reflections, noise); default\n"
    "                       the random screen's seed, else 1.\n"
    "  --camera-option NAME=VALUE[,NAME=VALUE...]\n"
    "                       Changes one of the preset's values (repeatable):\n"
    "%s"
    "  --camera-truth FILE  Writes the scene as JSON: each LED's group, point, cell and\n"
    "                       centre in the picture (pixel centres at whole numbers), hidden\n"
    "                       ones, reflections, and the grid-to-picture homography.\n"
    "It prints CAMERA URL (http://127.0.0.1:PORT/camera.mjpg) after the SCREEN line;\n"
    "GET /truth.json on the same port gives the scene too. Frames are made only\n"
    "while someone watches the stream.\n";

void Usage(FILE* to)
{
    std::fprintf(to, kUsage, CameraOptionHelp());
}

// Accepts the text only if all of it is a number within the range: 12x stops at the x and fails,
// and an empty text fails because strtol did not move end. errno is cleared first, since strtol
// sets it on overflow but does not reset it on success. value is overwritten even when the result
// is false.
bool ParseNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// The card's sockets and pseudo-terminal, and what moves between them and the card.
struct TCardIo {
    TVirtualCard& Card;
    TSocket UdpFd = kNoSocket;
    int PtyMaster = -1;
    int PtySlave = -1;           // kept open so that the master never sees a hang-up
    std::string UdpName = {};    // address:port the card listens on
    std::string SerialName = {}; // its pseudo-terminal
    std::vector<std::unique_ptr<TOpenReceiver>> Receivers = {};

    void ReadUdp()
    {
        uint8_t buffer[2048];
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const auto n = recvfrom(UdpFd, reinterpret_cast<char*>(buffer), sizeof buffer, kNoWait,
                                    reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) {
                if (SocketInterrupted(LastSocketError()))
                    continue;
                return;
            }
            const TCardPeer peer{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
            const std::vector<uint8_t> reply = Card.HandleDatagram(buffer, size_t(n), peer);
            if (!reply.empty())
                sendto(UdpFd, reinterpret_cast<const char*>(reply.data()),
                       TSocketSize(reply.size()), kNoWait, reinterpret_cast<const sockaddr*>(&from),
                       length);
        }
    }

    // Before leaving: gives the other end of the line up to a second to read the last reply,
    // which a hang-up would throw away.
    void LetReplyDrain() const
    {
#ifndef _WIN32
        // The terminal layer hands written bytes on a moment later: wait before each look.
        for (int i = 0; PtySlave >= 0 && i < 100; ++i) {
            usleep(10000);
            int waiting = 0;
            if (ioctl(PtySlave, TIOCINQ, &waiting) != 0 || waiting == 0)
                return;
        }
#endif
    }

    // False when the pseudo-terminal can no longer be read.
    bool ReadSerial()
    {
#ifdef _WIN32
        return false;
#else
        uint8_t buffer[512];
        for (;;) {
            const ssize_t n = read(PtyMaster, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            if (n <= 0)
                return false;
            const std::vector<uint8_t> reply = Card.HandleSerial(buffer, size_t(n));
            size_t done = 0;
            while (done < reply.size()) {
                const ssize_t written = write(PtyMaster, reply.data() + done, reply.size() - done);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    break; // nobody reads the line: the reply is lost, as on a real wire
                done += size_t(written);
            }
        }
#endif
    }
};

bool OpenUdp(const std::string& text, TCardIo& io)
{
    std::string host = "127.0.0.1";
    std::string port = text;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    long number = 0;
    in_addr address{};
    if (!ParseNumber(port.c_str(), 0, 65535, number) || !ParseIPv4(host.c_str(), address)) {
        std::fprintf(stderr, "virtual-controller: bad UDP address %s\n", text.c_str());
        return false;
    }
    io.UdpFd = OpenSocket(SOCK_DGRAM);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(uint16_t(number));
    socklen_t length = sizeof local;
    if (io.UdpFd == kNoSocket ||
        bind(io.UdpFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(io.UdpFd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        std::fprintf(stderr, "virtual-controller: cannot listen on UDP %s: %s\n", text.c_str(),
                     SocketErrorText(LastSocketError()).c_str());
        return false;
    }
    PrintLine("UDP " + std::to_string(ntohs(local.sin_port)));
    io.UdpName = host + ":" + std::to_string(ntohs(local.sin_port));
    return true;
}

bool OpenPty(TCardIo& io)
{
#ifdef _WIN32
    // A serial line on Windows would be a COM port pair (a null-modem driver), which Windows does
    // not have by itself.
    (void)io;
    std::fprintf(stderr, "virtual-controller: --serial is not available on Windows (it needs a "
                         "pseudo-terminal); use --udp\n");
    return false;
#else
    io.PtyMaster = posix_openpt(O_RDWR | O_NOCTTY);
    const char* name = nullptr;
    if (io.PtyMaster < 0 || grantpt(io.PtyMaster) != 0 || unlockpt(io.PtyMaster) != 0 ||
        !(name = ptsname(io.PtyMaster))) {
        std::fprintf(stderr, "virtual-controller: no pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    const std::string path = name;
    fcntl(io.PtyMaster, F_SETFD, FD_CLOEXEC);
    fcntl(io.PtyMaster, F_SETFL, fcntl(io.PtyMaster, F_GETFL) | O_NONBLOCK);
    io.PtySlave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (io.PtySlave >= 0 && tcgetattr(io.PtySlave, &tio) == 0) {
        cfmakeraw(&tio); // no echo of the card's replies, no line editing
        tcsetattr(io.PtySlave, TCSANOW, &tio);
    }
    PrintLine("SERIAL " + path);
    io.SerialName = path;
    return true;
#endif
}

int RunHeadless(TVirtualCard& card, TCardIo& io, bool exitAfterClose)
{
    bool serialOpen = io.PtyMaster >= 0;
    for (;;) {
        // Winsock's poll takes sockets only: what is not open stays out of the list.
        std::vector<TPollFd> fds = {{signalPipe[0], POLLIN, 0}};
        const size_t udp = fds.size();
        if (io.UdpFd != kNoSocket)
            fds.push_back({io.UdpFd, POLLIN, 0});
        const size_t serial = fds.size();
        if (serialOpen)
            fds.push_back({TSocket(io.PtyMaster), POLLIN, 0});
        const size_t receivers = fds.size();
        for (const auto& receiver : io.Receivers)
            fds.push_back({receiver->Socket(), POLLIN, 0});
        if (PollSockets(fds.data(), fds.size(), -1) < 0) {
            if (SocketInterrupted(LastSocketError()))
                continue;
            return 1;
        }
        if (fds[0].revents)
            return 0;
        if (io.UdpFd != kNoSocket && fds[udp].revents)
            io.ReadUdp();
        if (serialOpen && fds[serial].revents && !io.ReadSerial())
            serialOpen = false;
        for (size_t r = 0; r < io.Receivers.size(); ++r)
            if (fds[receivers + r].revents)
                io.Receivers[r]->Read();
        if (exitAfterClose && card.CloseSeen()) {
            io.LetReplyDrain();
            return 0;
        }
    }
}

#ifdef _WIN32
// Windows asks a program without a window to end by posting WM_CLOSE to its main thread
// (QProcess::terminate, taskkill without /F): the main thread waits for that message while
// another one serves the card, and the card ends on it as on SIGTERM.
int RunHeadlessUntilClosed(TVirtualCard& card, TCardIo& io, bool exitAfterClose)
{
    const DWORD mainThread = GetCurrentThreadId();
    int status = 0;
    std::thread loop([&] {
        status = RunHeadless(card, io, exitAfterClose);
        PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
    });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        if (message.message == WM_CLOSE)
            WakeLine(signalPipe[1]);
    loop.join();
    return status;
}
#endif

// The LED that a pixel command lit, as a line after its PIXEL line.
void PrintLit(const TVirtualScreen& screen, int x, int y, uint32_t rgb)
{
    const TScreenLed* led = screen.LedAt(x, y);
    if (!led) {
        PrintLine("NOLED " + std::to_string(x) + " " + std::to_string(y));
        return;
    }
    // Six digits and the terminating zero fit. Leading zeros are kept, so pure green prints as
    // 00ff00.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06x", unsigned(rgb));
    // Groups count from 0 inside the program and outputs from 1 in the printed lines; points count
    // from 1 in both.
    PrintLine("LIT " + std::to_string(led->Group + 1) + " " + std::to_string(led->Point) + " " +
              std::to_string(led->Column) + " " + std::to_string(led->Row) + " " + hex);
}

// What the window's title calls the card (the window speaks Chinese as the tool does).
QString CardName(const TCardIo& io)
{
    QStringList parts;
    if (!io.UdpName.empty())
        parts << QStringLiteral("UDP ") + QString::fromStdString(io.UdpName);
    if (!io.SerialName.empty())
        parts << QStringLiteral("串口 ") + QString::fromStdString(io.SerialName);
    for (const auto& receiver : io.Receivers)
        parts << QString::fromStdString(receiver->Name());
    return parts.join(QStringLiteral(", "));
}

int RunWindow(int& argc, char** argv, TVirtualCard& card, TCardIo& io, bool exitAfterClose,
              const TVirtualScreen* screen)
{
    QApplication app(argc, argv);
    std::unique_ptr<TLedPanel> frame;
    std::unique_ptr<TScreenWindow> window;
    if (screen) {
        window = std::make_unique<TScreenWindow>(*screen, CardName(io));
        window->show();
        // The screen's own hook prints the LED's line (and feeds the camera).
        card.OnPixel = [&, previous = card.OnPixel](int x, int y, uint32_t rgb) {
            if (previous)
                previous(x, y, rgb);
            window->ShowPixel(x, y);
        };
    } else {
        frame = std::make_unique<TLedPanel>(drovan::kFrameWidth, drovan::kFrameHeight);
        frame->setWindowTitle(QStringLiteral("虚拟控制卡 - ") + CardName(io));
        frame->show();
    }

    const auto afterInput = [&] {
        if (card.TakeFrameChanged()) {
            if (window)
                window->Panel->ShowFrame(card.Pixels());
            else
                frame->ShowFrame(card.Pixels());
        }
        if (exitAfterClose && card.CloseSeen()) {
            io.LetReplyDrain();
            app.quit();
        }
    };
    QSocketNotifier stopper(qintptr(signalPipe[0]), QSocketNotifier::Read);
    QObject::connect(&stopper, &QSocketNotifier::activated, &app, &QApplication::quit);
    std::unique_ptr<QSocketNotifier> udp, serial;
    if (io.UdpFd != kNoSocket) {
        udp = std::make_unique<QSocketNotifier>(qintptr(io.UdpFd), QSocketNotifier::Read);
        QObject::connect(udp.get(), &QSocketNotifier::activated, &app, [&] {
            io.ReadUdp();
            afterInput();
        });
    }
    if (io.PtyMaster >= 0) {
        serial = std::make_unique<QSocketNotifier>(io.PtyMaster, QSocketNotifier::Read);
        QObject::connect(serial.get(), &QSocketNotifier::activated, &app, [&] {
            if (!io.ReadSerial())
                serial->setEnabled(false);
            afterInput();
        });
    }
    std::vector<std::unique_ptr<QSocketNotifier>> streams;
    for (const auto& receiver : io.Receivers) {
        streams.push_back(
            std::make_unique<QSocketNotifier>(qintptr(receiver->Socket()), QSocketNotifier::Read));
        QObject::connect(streams.back().get(), &QSocketNotifier::activated, &app,
                         [&, r = receiver.get()] {
                             r->Read();
                             afterInput();
                         });
    }
    app.exec();
    return 0;
}

constexpr int kAccessWaitMs = 5000; // for a FIFO's writer to give the access text
constexpr size_t kAccessLineMax = 4096;

// The first line of the file at path. A FIFO (or another file that has to be waited on) is read
// for at most kAccessWaitMs. False, and why in error, when there is no line.
bool ReadAccessFile(const char* path, std::string& text, std::string& error)
{
#ifdef _WIN32
    // Windows has no FIFOs: a file is read as it is.
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    std::string data;
    char buffer[512];
    while (data.find('\n') == std::string::npos && data.size() < kAccessLineMax) {
        const size_t n =
            std::fread(buffer, 1, std::min(sizeof buffer, kAccessLineMax - data.size()), file);
        if (n == 0)
            break;
        data.append(buffer, n);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = "it cannot be read";
        return false;
    }
    const bool timedOut = false;
#else
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::string data;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAccessWaitMs);
    bool timedOut = false;
    while (data.find('\n') == std::string::npos && data.size() < kAccessLineMax) {
        if (!regular) {
            // A FIFO that no writer opened yet reads as empty: wait for its first bytes.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            const int ready = left.count() > 0 ? poll(&p, 1, int(left.count())) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                timedOut = true;
                break;
            }
            if (ready < 0) {
                error = std::strerror(errno);
                close(fd);
                return false;
            }
        }
        char buffer[512];
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, kAccessLineMax - data.size()));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        data.append(buffer, size_t(n));
    }
    close(fd);
#endif
    text = data.substr(0, data.find('\n'));
    while (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (!text.empty())
        return true;
    error = timedOut ? "nothing was written to it within " + std::to_string(kAccessWaitMs / 1000) +
                           " seconds"
                     : "its first line is empty";
    return false;
}

bool ParseSize(const std::string& text, int& width, int& height)
{
    const size_t x = text.find('x');
    long w = 0, h = 0;
    // 24x16 gives 24 and 16, while 24x and 1x2x3 fail in the second number. The range only makes
    // sure that the values fit an int; MakeRandomScreen checks the real limits of the grid. width
    // and height change only when both numbers are good.
    if (x == std::string::npos || !ParseNumber(text.substr(0, x).c_str(), 1, 100000, w) ||
        !ParseNumber(text.substr(x + 1).c_str(), 1, 100000, h))
        return false;
    width = int(w);
    height = int(h);
    return true;
}

// Gives back 2, the exit status for wrong options, so that main can return the call directly.
// Failures of files, sockets and the like end with 1.
int BadOption(const std::string& message)
{
    std::fprintf(stderr, "virtual-controller: %s\n", message.c_str());
    Usage(stderr);
    return 2;
}

// An option whose number is no number or lies outside low to high.
int OutOfRange(const std::string& option, const char* value, long low, long high)
{
    return BadOption(option + " " + value + " is outside " + std::to_string(low) + " to " +
                     std::to_string(high));
}

} // namespace

int main(int argc, char** argv)
{
    TVirtualCard::TOptions options;
    std::string udpAddress;
    std::vector<std::pair<TControllerKind, std::string>> streamAddresses;
    bool useSerial = false;
    bool headless = false;
    bool exitAfterClose = false;
    bool accessGiven = false;
    std::string screenFile, truthFile;
    bool randomScreen = false, randomOptions = false;
    TRandomScreenOptions random;
    std::string cameraPreset, cameraAddress = "127.0.0.1:0", cameraTruth;
    std::vector<std::string> cameraOptions;
    bool cameraSeedGiven = false;
    uint64_t cameraSeed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long number = 0;
        if (arg == "--udp" && hasValue) {
            udpAddress = argv[++i];
        } else if ((arg == "--e131" || arg == "--artnet" || arg == "--ddp") && hasValue) {
            streamAddresses.emplace_back(arg == "--e131"     ? TControllerKind::E131
                                         : arg == "--artnet" ? TControllerKind::ArtNet
                                                             : TControllerKind::Ddp,
                                         argv[++i]);
        } else if (arg == "--serial") {
            useSerial = true;
        } else if (arg == "--access" && hasValue) {
            options.AccessText = argv[++i];
            accessGiven = true;
        } else if (arg == "--access-file" && hasValue) {
            std::string error;
            if (!accessGiven && !ReadAccessFile(argv[i + 1], options.AccessText, error))
                return BadOption(std::string("cannot read an access text from ") + argv[i + 1] +
                                 ": " + error);
            accessGiven = true;
            ++i;
        } else if (arg == "--link" && hasValue &&
                   ParseNumber(argv[i + 1], INT32_MIN, INT32_MAX, number)) {
            options.Link = int32_t(number);
            ++i;
        } else if (arg == "--card-address" && hasValue &&
                   ParseNumber(argv[i + 1], 0, 255, number)) {
            options.CardAddress = int(number);
            ++i;
        } else if (arg == "--headless") {
            headless = true;
        } else if (arg == "--exit-after-close") {
            exitAfterClose = true;
        } else if (arg == "--screen" && hasValue) {
            screenFile = argv[++i];
        } else if (arg == "--random-screen" && hasValue) {
            char* end = nullptr;
            errno = 0;
            random.Seed = std::strtoull(argv[i + 1], &end, 10);
            if (errno != 0 || end == argv[i + 1] || *end != '\0' || argv[i + 1][0] == '-')
                return BadOption(std::string("bad seed ") + argv[i + 1]);
            randomScreen = true;
            ++i;
        } else if (arg == "--screen-size" && hasValue) {
            if (!ParseSize(argv[++i], random.Width, random.Height))
                return BadOption(std::string("bad screen size ") + argv[i] + " (use WxH)");
            randomOptions = true;
        } else if (arg == "--outputs" && hasValue) {
            if (!ParseNumber(argv[++i], 1, kGroupCount, number))
                return OutOfRange(arg, argv[i], 1, kGroupCount);
            random.Outputs = int(number);
            randomOptions = true;
        } else if (arg == "--space" && hasValue) {
            if (!ParseNumber(argv[++i], 0, kMaxSpace, number))
                return OutOfRange(arg, argv[i], 0, kMaxSpace);
            random.Space = int(number);
            randomOptions = true;
        } else if (arg == "--p16") {
            random.P16 = true;
            randomOptions = true;
        } else if (arg == "--save-truth" && hasValue) {
            truthFile = argv[++i];
        } else if (arg == "--camera" && hasValue) {
            cameraPreset = argv[++i];
        } else if (arg == "--camera-address" && hasValue) {
            cameraAddress = argv[++i];
        } else if (arg == "--camera-seed" && hasValue) {
            char* end = nullptr;
            errno = 0;
            cameraSeed = std::strtoull(argv[i + 1], &end, 10);
            if (errno != 0 || end == argv[i + 1] || *end != '\0' || argv[i + 1][0] == '-')
                return BadOption(std::string("bad camera seed ") + argv[i + 1]);
            cameraSeedGiven = true;
            ++i;
        } else if (arg == "--camera-option" && hasValue) {
            std::string list = argv[++i];
            for (size_t at = 0; at <= list.size();) {
                const size_t comma = std::min(list.find(',', at), list.size());
                if (comma > at)
                    cameraOptions.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (arg == "--camera-truth" && hasValue) {
            cameraTruth = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else {
            return BadOption("unknown or incomplete option " + arg);
        }
    }
    if (!accessGiven) {
        if (const char* env = std::getenv("VIRTUAL_CONTROLLER_ACCESS"); env && *env)
            options.AccessText = env;
    }
    if (!screenFile.empty() && randomScreen)
        return BadOption("--screen and --random-screen exclude each other");
    if (randomOptions && !randomScreen)
        return BadOption("--screen-size, --outputs, --p16 and --space need --random-screen");
    const bool withScreen = !screenFile.empty() || randomScreen;
    if (!truthFile.empty() && !withScreen)
        return BadOption("--save-truth needs --screen or --random-screen");
    const bool cameraAsked = !cameraPreset.empty();
    if ((!cameraOptions.empty() || !cameraTruth.empty() || cameraSeedGiven ||
         cameraAddress != "127.0.0.1:0") &&
        !cameraAsked)
        return BadOption("--camera-address, --camera-seed, --camera-option and --camera-truth "
                         "need --camera");
    if (cameraAsked && !withScreen)
        return BadOption("--camera needs --screen or --random-screen");
    TCameraOptions cameraSettings;
    std::string cameraHost = "127.0.0.1";
    long cameraPort = 0;
    if (cameraAsked) {
        cameraSettings.Seed = cameraSeedGiven ? cameraSeed : randomScreen ? random.Seed : 1;
        if (!SetCameraPreset(cameraPreset, cameraSettings))
            return BadOption("unknown camera preset " + cameraPreset + " (" + CameraPresetNames() +
                             ")");
        for (const std::string& option : cameraOptions) {
            const std::string error = SetCameraOption(cameraSettings, option);
            if (!error.empty())
                return BadOption(error);
        }
        std::string port = cameraAddress;
        const size_t colon = cameraAddress.rfind(':');
        if (colon != std::string::npos) {
            cameraHost = cameraAddress.substr(0, colon);
            port = cameraAddress.substr(colon + 1);
        }
        in_addr parsed{};
        if (!ParseNumber(port.c_str(), 0, 65535, cameraPort) ||
            !ParseIPv4(cameraHost.c_str(), parsed))
            return BadOption("bad camera address " + cameraAddress);
    }
    const bool anyLink = !udpAddress.empty() || useSerial || !streamAddresses.empty();
    if (!anyLink && truthFile.empty() && !cameraAsked)
        return BadOption("give --udp or --serial");

    TVirtualScreen screen;
    if (!screenFile.empty()) {
        const QString error = LoadVirtualScreen(QString::fromLocal8Bit(screenFile.c_str()), screen);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "virtual-controller: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    } else if (randomScreen) {
        TDesignHeader header{};
        auto groups = std::make_unique<TDesignGroups>();
        const QString error = MakeRandomScreen(random, header, *groups);
        if (!error.isEmpty())
            return BadOption(error.toStdString());
        screen = TVirtualScreen(header, *groups);
    }
    if (!truthFile.empty()) {
        TDesignHeader header = screen.Header();
        auto groups = std::make_unique<TDesignGroups>(screen.Groups());
        const QString error =
            SaveDesignFile(QString::fromLocal8Bit(truthFile.c_str()), header, *groups);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "virtual-controller: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        if (!anyLink && !cameraAsked)
            return 0;
    }

#ifdef _WIN32
    if (!OpenWakeLine(signalPipe))
        return 1;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // The main thread's message queue, made before the first line tells a waiting parent that
    // the card is up, so that a WM_CLOSE posted from then on is kept.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
#else
    std::signal(SIGPIPE, SIG_IGN);
    if (!OpenWakeLine(signalPipe))
        return 1;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
#endif

    TVirtualCard card(options);
    card.OnLine = PrintLine;
    TCardIo io{card};
    if (useSerial && !OpenPty(io))
        return 1;
    if (!udpAddress.empty() && !OpenUdp(udpAddress, io))
        return 1;
    for (const auto& [kind, address] : streamAddresses) {
        auto receiver = std::make_unique<TOpenReceiver>(kind, card, screen.P16() ? 1 : 0);
        std::string error;
        if (!receiver->Listen(address, error)) {
            std::fprintf(stderr, "virtual-controller: %s\n", error.c_str());
            return 1;
        }
        receiver->OnLine = PrintLine;
        PrintLine(receiver->PortLine());
        io.Receivers.push_back(std::move(receiver));
    }
    if (withScreen) {
        int outputs = 0;
        for (const TScreenLed& led : screen.Leds())
            outputs = std::max(outputs, led.Group + 1);
        PrintLine("SCREEN " + std::to_string(screen.Width()) + " " +
                  std::to_string(screen.Height()) + " " + (screen.P16() ? "1" : "0") + " " +
                  std::to_string(screen.Header().Space) + " " + std::to_string(outputs) + " " +
                  std::to_string(screen.Leds().size()));
        card.OnPixel = [&screen](int x, int y, uint32_t rgb) { PrintLit(screen, x, y, rgb); };
    }

    // The simulated camera watches the screen's LEDs as the card lights them.
    std::unique_ptr<TSimulatedCamera> camera;
    std::unique_ptr<TLedTimeline> timeline;
    std::unique_ptr<TCameraServer> server;
    if (cameraAsked) {
        camera = std::make_unique<TSimulatedCamera>(screen, cameraSettings);
        timeline = std::make_unique<TLedTimeline>(screen.Leds().size());
        if (!cameraTruth.empty()) {
            QSaveFile file(QString::fromLocal8Bit(cameraTruth.c_str()));
            if (!file.open(QIODevice::WriteOnly) || file.write(camera->TruthJson()) < 0 ||
                !file.commit()) {
                std::fprintf(stderr, "virtual-controller: cannot write %s: %s\n",
                             cameraTruth.c_str(), file.errorString().toLocal8Bit().constData());
                return 1;
            }
        }
        server = std::make_unique<TCameraServer>(*camera, *timeline);
        std::string error;
        if (!server->Start(cameraHost, int(cameraPort), &error)) {
            std::fprintf(stderr, "virtual-controller: %s\n", error.c_str());
            return 1;
        }
        PrintLine("CAMERA " + server->Url());
        const TScreenLed* first = screen.Leds().empty() ? nullptr : &screen.Leds().front();
        TLedTimeline& leds = *timeline;
        card.OnPixel = [&screen, &leds, first, previous = card.OnPixel](int x, int y,
                                                                        uint32_t rgb) {
            if (const TScreenLed* led = screen.LedAt(x, y))
                leds.Set(size_t(led - first), rgb, CameraClockUs());
            if (previous)
                previous(x, y, rgb);
        };
        card.OnClear = [&leds] { leds.ClearAll(CameraClockUs()); };
    }

#ifdef _WIN32
    const int status =
        headless ? RunHeadlessUntilClosed(card, io, exitAfterClose)
                 : RunWindow(argc, argv, card, io, exitAfterClose, withScreen ? &screen : nullptr);
#else
    const int status =
        headless ? RunHeadless(card, io, exitAfterClose)
                 : RunWindow(argc, argv, card, io, exitAfterClose, withScreen ? &screen : nullptr);
#endif
    if (server)
        server->Stop();
    return status;
}
