// The library's transports to the card on Windows: a connected UDP socket through Winsock and a
// COM port through the Win32 communications functions.
#include "LinkTransport.h"

#include <winsock2.h>
#include <windows.h>

#include <cctype>
#include <mutex>

namespace drovan {

namespace {

DWORD MillisecondsLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? DWORD(left) : 0;
}

// Winsock is started once for the life of the process.
bool StartWinsock()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

class UdpTransport : public LinkTransport {
public:
    explicit UdpTransport(SOCKET socket) : FSocket(socket) {}
    ~UdpTransport() override { closesocket(FSocket); }

    bool Send(const std::vector<uint8_t>& bytes, Clock::time_point) override
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const int n =
                send(FSocket, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0);
            if (n == int(bytes.size()))
                return true;
            // A refusal left over from an earlier datagram is reported here once; try again.
            if (n == SOCKET_ERROR && WSAGetLastError() == WSAECONNRESET)
                continue;
            return false;
        }
        return false;
    }

    Received Receive(Frame& frame, Clock::time_point deadline) override
    {
        char buffer[kMaxFrame + 1];
        for (;;) {
            WSAPOLLFD p{FSocket, POLLRDNORM, 0};
            const int ready = WSAPoll(&p, 1, int(MillisecondsLeft(deadline)));
            if (ready == 0)
                return Received::TimedOut;
            if (ready < 0)
                return Received::Failed;
            // The socket is connected: only the card's datagrams come through.
            const int n = recv(FSocket, buffer, int(sizeof buffer), 0);
            if (n == SOCKET_ERROR) {
                const int error = WSAGetLastError();
                if (error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEMSGSIZE)
                    continue;
                // Windows reports an ICMP port unreachable as a reset of the connection.
                return error == WSAECONNRESET ? Received::Unreachable : Received::Failed;
            }
            if (DecodeDatagram(reinterpret_cast<const uint8_t*>(buffer), size_t(n), frame) ==
                DecodeError::None)
                return Received::Frame;
        }
    }

private:
    SOCKET FSocket;
};

class SerialTransport : public LinkTransport {
public:
    explicit SerialTransport(HANDLE port) : FPort(port) {}
    ~SerialTransport() override { CloseHandle(FPort); }

    bool Send(const std::vector<uint8_t>& bytes, Clock::time_point deadline) override
    {
        size_t done = 0;
        while (done < bytes.size()) {
            if (!SetTimeouts(0, MillisecondsLeft(deadline)))
                return false;
            DWORD written = 0;
            if (!WriteFile(FPort, bytes.data() + done, DWORD(bytes.size() - done), &written,
                           nullptr))
                return false;
            if (written == 0)
                return false; // the deadline passed
            done += written;
        }
        return true;
    }

    Received Receive(Frame& frame, Clock::time_point deadline) override
    {
        for (;;) {
            size_t skipped = 0;
            DecodeError error = DecodeError::None;
            StreamDecoder::Result result;
            while ((result = FDecoder.Next(frame, skipped, error)) ==
                   StreamDecoder::Result::Skipped) {
            }
            if (result == StreamDecoder::Result::FrameReady)
                return Received::Frame;
            const DWORD left = MillisecondsLeft(deadline);
            if (left == 0)
                return Received::TimedOut;
            // Returns as soon as a byte is there, or when the time is up.
            if (!SetTimeouts(left, 0))
                return Received::Failed;
            uint8_t buffer[256];
            DWORD n = 0;
            if (!ReadFile(FPort, buffer, sizeof buffer, &n, nullptr))
                return Received::Failed;
            if (n == 0)
                return Received::TimedOut;
            FDecoder.Feed(buffer, size_t(n));
        }
    }

private:
    bool SetTimeouts(DWORD readWait, DWORD writeWait)
    {
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
        timeouts.ReadTotalTimeoutConstant = readWait > 0 ? readWait : 1;
        timeouts.WriteTotalTimeoutConstant = writeWait > 0 ? writeWait : 1;
        return SetCommTimeouts(FPort, &timeouts) != 0;
    }

    HANDLE FPort;
    StreamDecoder FDecoder;
};

bool ParsePart(const std::string& text, unsigned long& value)
{
    if (text.empty())
        return false;
    int base = 10;
    size_t i = 0;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
        if (i == text.size())
            return false;
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        i = 1;
    }
    unsigned long long number = 0;
    for (; i < text.size(); ++i) {
        const int c = std::tolower(static_cast<unsigned char>(text[i]));
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0 || digit >= base)
            return false;
        number = number * unsigned(base) + unsigned(digit);
        if (number > 0xFFFFFFFFull)
            return false;
    }
    value = (unsigned long)number;
    return true;
}

} // namespace

bool IsSupportedBaudRate(int baudRate)
{
    for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600})
        if (rate == baudRate)
            return true;
    return false;
}

std::unique_ptr<LinkTransport> OpenUdpTransport(uint32_t address, uint16_t port)
{
    if (!StartWinsock())
        return nullptr;
    const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket == INVALID_SOCKET)
        return nullptr;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(address);
    peer.sin_port = htons(port);
    u_long nonBlocking = 1;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 ||
        ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
        closesocket(socket);
        return nullptr;
    }
    return std::make_unique<UdpTransport>(socket);
}

std::unique_ptr<LinkTransport> OpenSerialTransport(const std::string& device, int baudRate)
{
    if (!IsSupportedBaudRate(baudRate) || device.empty())
        return nullptr;
    const HANDLE port = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return nullptr;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    bool ok = GetCommState(port, &dcb) != 0;
    if (ok) {
        dcb.BaudRate = DWORD(baudRate);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        ok = SetCommState(port, &dcb) != 0;
    }
    if (!ok) {
        CloseHandle(port);
        return nullptr;
    }
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR); // nothing stale from before this link
    return std::make_unique<SerialTransport>(port);
}

std::string SerialDevicePath(int port)
{
    // The device name that reaches every port, COM10 and above included.
    return "\\\\.\\COM" + std::to_string(port);
}

bool ParseAddress(const char* text, uint32_t& address)
{
    if (!text)
        return false;
    std::string compact;
    for (const char* p = text; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)))
            compact += *p;
    // Dotted notation as inet_aton reads it: a, a.b, a.b.c or a.b.c.d, each part decimal, octal
    // (0...) or hexadecimal (0x...), the last part filling the bytes left.
    unsigned long parts[4] = {};
    int count = 0;
    size_t start = 0;
    for (;;) {
        const size_t dot = compact.find('.', start);
        if (count == 4 ||
            !ParsePart(
                compact.substr(start, dot == std::string::npos ? std::string::npos : dot - start),
                parts[count]))
            return false;
        ++count;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    uint32_t value = 0;
    for (int i = 0; i < count - 1; ++i) {
        if (parts[i] > 255)
            return false;
        value |= uint32_t(parts[i]) << (24 - 8 * i);
    }
    const int lastBits = 32 - 8 * (count - 1);
    if (lastBits < 32 && parts[count - 1] >= (1ul << lastBits))
        return false;
    address = value | uint32_t(parts[count - 1]);
    return true;
}

} // namespace drovan
