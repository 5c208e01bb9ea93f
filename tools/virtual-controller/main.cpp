// virtual-controller: a DrovanLink controller card on this machine, listening on UDP and/or a
// pseudo-terminal, for training, demos and tests.
#include "LedPanel.h"
#include "VirtualCard.h"

#include <QApplication>
#include <QSocketNotifier>

#include <memory>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
}

void PrintLine(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Usage()
{
    std::fputs("usage: virtual-controller [--udp [ADDR:]PORT] [--serial] [--access TEXT]\n"
               "                          [--link N] [--card-address N] [--headless]\n"
               "                          [--exit-after-close]\n"
               "At least one of --udp and --serial. PORT 0 picks a free port.\n",
               stderr);
}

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
    int UdpFd = -1;
    int PtyMaster = -1;
    int PtySlave = -1; // kept open so that the master never sees a hang-up

    void ReadUdp()
    {
        uint8_t buffer[2048];
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(UdpFd, buffer, sizeof buffer, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            const TCardPeer peer{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
            const std::vector<uint8_t> reply = Card.HandleDatagram(buffer, size_t(n), peer);
            if (!reply.empty())
                sendto(UdpFd, reply.data(), reply.size(), MSG_DONTWAIT,
                       reinterpret_cast<const sockaddr*>(&from), length);
        }
    }

    // Before leaving: gives the other end of the line up to a second to read the last reply,
    // which a hang-up would throw away.
    void LetReplyDrain() const
    {
        // The terminal layer hands written bytes on a moment later: wait before each look.
        for (int i = 0; PtySlave >= 0 && i < 100; ++i) {
            usleep(10000);
            int waiting = 0;
            if (ioctl(PtySlave, TIOCINQ, &waiting) != 0 || waiting == 0)
                return;
        }
    }

    // False when the pseudo-terminal can no longer be read.
    bool ReadSerial()
    {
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
    if (!ParseNumber(port.c_str(), 0, 65535, number) || inet_aton(host.c_str(), &address) == 0) {
        std::fprintf(stderr, "virtual-controller: bad UDP address %s\n", text.c_str());
        return false;
    }
    io.UdpFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(uint16_t(number));
    socklen_t length = sizeof local;
    if (io.UdpFd < 0 || bind(io.UdpFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(io.UdpFd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        std::fprintf(stderr, "virtual-controller: cannot listen on UDP %s: %s\n", text.c_str(),
                     std::strerror(errno));
        return false;
    }
    PrintLine("UDP " + std::to_string(ntohs(local.sin_port)));
    return true;
}

bool OpenPty(TCardIo& io)
{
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
    return true;
}

int RunHeadless(TVirtualCard& card, TCardIo& io, bool exitAfterClose)
{
    bool serialOpen = io.PtyMaster >= 0;
    for (;;) {
        pollfd fds[3] = {{signalPipe[0], POLLIN, 0},
                         {io.UdpFd, POLLIN, 0},
                         {serialOpen ? io.PtyMaster : -1, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[0].revents)
            return 0;
        if (fds[1].revents)
            io.ReadUdp();
        if (fds[2].revents && !io.ReadSerial())
            serialOpen = false;
        if (exitAfterClose && card.CloseSeen()) {
            io.LetReplyDrain();
            return 0;
        }
    }
}

int RunWindow(int& argc, char** argv, TVirtualCard& card, TCardIo& io, bool exitAfterClose)
{
    QApplication app(argc, argv);
    TLedPanel panel(drovan::kFrameWidth, drovan::kFrameHeight);
    panel.setWindowTitle(QStringLiteral("Virtual controller"));
    panel.show();

    const auto afterInput = [&] {
        if (card.TakeFrameChanged())
            panel.ShowFrame(card.Pixels());
        if (exitAfterClose && card.CloseSeen()) {
            io.LetReplyDrain();
            app.quit();
        }
    };
    QSocketNotifier stopper(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopper, &QSocketNotifier::activated, &app, &QApplication::quit);
    std::unique_ptr<QSocketNotifier> udp, serial;
    if (io.UdpFd >= 0) {
        udp = std::make_unique<QSocketNotifier>(io.UdpFd, QSocketNotifier::Read);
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
    app.exec();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    TVirtualCard::TOptions options;
    std::string udpAddress;
    bool useSerial = false;
    bool headless = false;
    bool exitAfterClose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long number = 0;
        if (arg == "--udp" && hasValue) {
            udpAddress = argv[++i];
        } else if (arg == "--serial") {
            useSerial = true;
        } else if (arg == "--access" && hasValue) {
            options.AccessText = argv[++i];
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
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else {
            Usage();
            return 2;
        }
    }
    if (udpAddress.empty() && !useSerial) {
        Usage();
        return 2;
    }

    std::signal(SIGPIPE, SIG_IGN);
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    TVirtualCard card(options);
    card.OnLine = PrintLine;
    TCardIo io{card};
    if (useSerial && !OpenPty(io))
        return 1;
    if (!udpAddress.empty() && !OpenUdp(udpAddress, io))
        return 1;

    return headless ? RunHeadless(card, io, exitAfterClose)
                    : RunWindow(argc, argv, card, io, exitAfterClose);
}
