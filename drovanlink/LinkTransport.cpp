// The library's transports to the card and the lookup of serial devices.
#include "LinkTransport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace drovan {

namespace {

// Carries protocol frames over a connected UDP socket or a raw serial line, and maps serial port
// numbers to device paths. The open functions set up a descriptor and hand it to a transport
// object, which owns it from then on and closes it. Both Receive loops wait through WaitFor
// against one absolute deadline, so repeated attempts do not extend the time allowed. UDP decodes
// each datagram on its own, while serial input passes through a StreamDecoder that lives as long
// as the transport. The settings text is read whole, under a size limit, before SerialDevicePath
// goes through its lines.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A passed deadline must give 0, which makes poll return at once; a negative value would make
    // it wait without limit.
    return left > 0 ? int(left) : 0;
}

// Waits for events on fd until deadline; false on time-out or error.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // The remaining time is worked out again on each pass, so repeated signals cannot stretch
        // the wait.
        const int n = poll(&p, 1, MillisecondsLeft(deadline));
        // Error and hang-up conditions also count as ready; the caller's next read or write then
        // reports them.
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

class UdpTransport : public LinkTransport {
public:
    explicit UdpTransport(int fd) : FFd(fd) {}
    ~UdpTransport() override { close(FFd); }

    bool Send(const std::vector<uint8_t>& bytes, Clock::time_point) override
    {
        // Four attempts bound the retries. A full socket buffer is not retried but fails at once,
        // so the deadline is not needed here.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const ssize_t n = send(FFd, bytes.data(), bytes.size(), MSG_DONTWAIT);
            if (n == ssize_t(bytes.size()))
                return true;
            // A refusal left over from an earlier datagram is reported here once; try again.
            if (n < 0 && (errno == EINTR || errno == ECONNREFUSED))
                continue;
            return false;
        }
        return false;
    }

    Received Receive(Frame& frame, Clock::time_point deadline) override
    {
        // The spare byte exposes oversized datagrams: recv cuts a longer one to 60 bytes, while a
        // valid frame has at most 59, so DecodeDatagram cannot accept it.
        uint8_t buffer[kMaxFrame + 1];
        for (;;) {
            if (!WaitFor(FFd, POLLIN, deadline))
                return Received::TimedOut;
            // The socket is connected: the kernel passes on datagrams from the card only.
            const ssize_t n = recv(FFd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) {
                // Readiness does not guarantee a datagram, as the kernel may still discard it, so
                // finding none means waiting again.
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                    continue;
                return errno == ECONNREFUSED ? Received::Unreachable : Received::Failed;
            }
            // A malformed datagram is dropped silently and the wait goes on until the same
            // deadline.
            if (DecodeDatagram(buffer, size_t(n), frame) == DecodeError::None)
                return Received::Frame;
        }
    }

private:
    int FFd;
};

class SerialTransport : public LinkTransport {
public:
    explicit SerialTransport(int fd) : FFd(fd) {}
    ~SerialTransport() override { close(FFd); }

    bool Send(const std::vector<uint8_t>& bytes, Clock::time_point deadline) override
    {
        size_t done = 0;
        while (done < bytes.size()) {
            // The descriptor is non-blocking, so write may take only part of the frame. If it
            // takes 20 of 59 bytes, the next pass continues at offset 20. When Send returns false,
            // the bytes already taken may still go out.
            const ssize_t n = write(FFd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (!WaitFor(FFd, POLLOUT, deadline))
                return false;
        }
        return true;
    }

    Received Receive(Frame& frame, Clock::time_point deadline) override
    {
        for (;;) {
            size_t skipped = 0;
            DecodeError error = DecodeError::None;
            StreamDecoder::Result result;
            // Buffered bytes are used up before the line is read, because one read can bring
            // several frames. Rejected bytes are passed over without telling the caller.
            while ((result = FDecoder.Next(frame, skipped, error)) ==
                   StreamDecoder::Result::Skipped) {
            }
            if (result == StreamDecoder::Result::FrameReady)
                return Received::Frame;
            if (!WaitFor(FFd, POLLIN, deadline))
                return Received::TimedOut;
            uint8_t buffer[256];
            const ssize_t n = read(FFd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                    continue;
                return Received::Failed;
            }
            // Ready but without data means a hang-up or end of file; waiting again could loop
            // without pause.
            if (n == 0)
                return Received::Failed;
            FDecoder.Feed(buffer, size_t(n));
        }
    }

private:
    int FFd;
    // Keeps a partly received frame across calls, so a time-out in the middle of a frame loses
    // nothing.
    StreamDecoder FDecoder;
};

// termios takes speed constants, not plain numbers. B0 marks an unsupported rate for both callers.
speed_t SpeedOf(int baudRate)
{
    switch (baudRate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B0;
    }
}

std::string Trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    // The cast is needed because isspace is undefined for negative char values, which bytes above
    // 127 can be.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// An environment variable that is set but empty counts as unset. With neither variable usable the
// result is empty, and SerialDevicePath goes straight to its default.
std::string SettingsFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config && *config) {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            return {};
        folder = std::string(home) + "/.config";
    }
    return folder + "/Vexmoor/DrovanLink.conf";
}

// A port map is a few lines; a file beyond this is no settings file of the library.
constexpr off_t kMaxSettingsSize = 64 * 1024;

// The settings file's text: empty when there is none; false when it is not a regular file or
// is larger than kMaxSettingsSize. A FIFO is never waited on.
bool ReadSettingsText(const std::string& file, std::string& text)
{
    text.clear();
    // O_NONBLOCK lets the open of a FIFO return at once, so that fstat can reject it. O_NOCTTY
    // keeps a terminal under this name from becoming the controlling one.
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A missing file is a success with empty text and leads to the default device; other failures,
    // such as denied permission, refuse the lookup.
    if (fd < 0)
        return errno == ENOENT;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxSettingsSize;
    char buffer[4096];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, size_t(n));
        // Checked again while reading, since the file may grow after fstat. Exactly 65536 bytes
        // still pass.
        ok = text.size() <= size_t(kMaxSettingsSize);
    }
    close(fd);
    return ok;
}

} // namespace

bool IsSupportedBaudRate(int baudRate)
{
    return SpeedOf(baudRate) != B0;
}

std::unique_ptr<LinkTransport> OpenUdpTransport(uint32_t address, uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(address);
    peer.sin_port = htons(port);
    // Connecting a UDP socket sends nothing; it fixes the peer, so send needs no address and
    // refusals come back as ECONNREFUSED.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<UdpTransport>(fd);
}

std::unique_ptr<LinkTransport> OpenSerialTransport(const std::string& device, int baudRate)
{
    const speed_t speed = SpeedOf(baudRate);
    if (speed == B0 || device.empty())
        return nullptr;
    // O_NONBLOCK also keeps open from waiting for a carrier signal on the line.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    termios tio{};
    if (!isatty(fd) || tcgetattr(fd, &tio) != 0) {
        close(fd);
        return nullptr;
    }
    cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver. cfmakeraw has already
    // chosen 8 data bits; the next line leaves one stop bit, no parity and no hardware flow
    // control.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
        tcsetattr(fd, TCSANOW, &tio) != 0) {
        close(fd);
        return nullptr;
    }
    tcflush(fd, TCIOFLUSH); // nothing stale from before this link
    return std::make_unique<SerialTransport>(fd);
}

std::string SerialDevicePath(int port)
{
    const std::string key = "COM" + std::to_string(port);
    const std::string file = SettingsFile();
    if (!file.empty()) {
        std::string text;
        // A refused file gives an empty path, not the default device, and OpenSerialTransport
        // turns an empty path down.
        if (!ReadSettingsText(file, text))
            return {};
        std::istringstream in(text);
        std::string line;
        bool inPorts = false;
        while (std::getline(in, line)) {
            line = Trimmed(line);
            if (line.empty() || line[0] == ';' || line[0] == '#')
                continue;
            if (line.front() == '[') {
                // For a lone "[" the test for "]" fails first, so size() - 2 is never computed
                // from a length of 1. A header other than Ports ends the section.
                inPorts = line.back() == ']' &&
                          SameIgnoringCase(Trimmed(line.substr(1, line.size() - 2)), "Ports");
                continue;
            }
            const size_t equals = line.find('=');
            if (!inPorts || equals == std::string::npos ||
                !SameIgnoringCase(Trimmed(line.substr(0, equals)), key))
                continue;
            std::string value = Trimmed(line.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            // The first non-empty value wins; an empty one is passed over and the search goes on.
            if (!value.empty())
                return value;
        }
    }
    // Port numbers start at 1 and device numbers at 0, so COM1 becomes /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(port - 1);
}

bool ParseAddress(const char* text, uint32_t& address)
{
    if (!text)
        return false;
    std::string compact;
    // Blanks inside the text go too, so "1 0" is read as "10".
    for (const char* p = text; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)))
            compact += *p;
    in_addr parsed{};
    if (compact.empty() || inet_aton(compact.c_str(), &parsed) == 0)
        return false;
    // Converted to host order, as OpenUdpTransport expects. On failure address keeps its old
    // value.
    address = ntohl(parsed.s_addr);
    return true;
}

} // namespace drovan
