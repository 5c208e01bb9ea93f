// Sockets the same way on every system: BSD sockets on Unix, Winsock on Windows. Only what the
// senders and the practice card's receivers use.
#pragma once

#include <cstddef>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

using TSocket = SOCKET;
constexpr TSocket kNoSocket = INVALID_SOCKET;
using TPollFd = WSAPOLLFD;
using TSocketSize = int;
constexpr int kSendNoSignal = 0;

// Winsock is started once for the life of the process.
inline bool StartSockets()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}
inline void CloseSocket(TSocket s)
{
    closesocket(s);
}
inline int PollSockets(TPollFd* fds, size_t count, int ms)
{
    return WSAPoll(fds, ULONG(count), ms);
}
inline int LastSocketError()
{
    return WSAGetLastError();
}
inline bool SocketWouldBlock(int error)
{
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}
// A datagram to a closed port comes back as a reset on Windows.
inline bool SocketRefused(int error)
{
    return error == WSAECONNREFUSED || error == WSAECONNRESET;
}
inline bool SetNonBlocking(TSocket s)
{
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}
constexpr int kNoWait = 0;       // the practice card's sockets are non-blocking already
constexpr int kNotInherited = 0; // Winsock's sockets are not inherited
constexpr int kShutSend = SD_SEND;
inline bool SocketInterrupted(int error)
{
    return error == WSAEINTR;
}
// A dotted IPv4 address.
inline bool ParseIPv4(const char* text, in_addr& address)
{
    return inet_pton(AF_INET, text, &address) == 1;
}
// A non-blocking socket that child processes do not inherit (Winsock's never are).
inline TSocket OpenSocket(int type)
{
    if (!StartSockets())
        return kNoSocket;
    const TSocket s = ::socket(AF_INET, type, 0);
    if (s != kNoSocket && !SetNonBlocking(s)) {
        closesocket(s);
        return kNoSocket;
    }
    // A datagram that reached a closed port would come back as a reset on the next read.
    if (s != kNoSocket && type == SOCK_DGRAM) {
        BOOL report = FALSE;
        DWORD returned = 0;
        WSAIoctl(s, _WSAIOW(IOC_VENDOR, 12) /* SIO_UDP_CONNRESET */, &report, sizeof report,
                 nullptr, 0, &returned, nullptr, nullptr);
    }
    return s;
}
inline TSocket AcceptSocket(TSocket listening)
{
    const TSocket s = ::accept(listening, nullptr, nullptr);
    if (s != kNoSocket && !SetNonBlocking(s)) {
        closesocket(s);
        return kNoSocket;
    }
    return s;
}
// A wake-up line for a poll loop: a loopback datagram socket that sends to itself (Windows has
// no pipe that WSAPoll waits on).
inline bool OpenWakeLine(TSocket ends[2])
{
    ends[0] = ends[1] = OpenSocket(SOCK_DGRAM);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof self;
    if (ends[0] == kNoSocket || ::bind(ends[0], reinterpret_cast<sockaddr*>(&self), length) != 0 ||
        ::getsockname(ends[0], reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
        ::connect(ends[0], reinterpret_cast<sockaddr*>(&self), length) != 0) {
        if (ends[0] != kNoSocket)
            closesocket(ends[0]);
        ends[0] = ends[1] = kNoSocket;
        return false;
    }
    return true;
}
inline void WakeLine(TSocket writeEnd)
{
    const char byte = 1;
    ::send(writeEnd, &byte, 1, 0);
}
inline void CloseWakeLine(TSocket ends[2])
{
    if (ends[0] != kNoSocket)
        closesocket(ends[0]);
    ends[0] = ends[1] = kNoSocket;
}
// What an error number means, in English.
inline std::string SocketErrorText(int error)
{
    char text[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, DWORD(error), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                                   text, sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : message;
}
#else
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using TSocket = int;
constexpr TSocket kNoSocket = -1;
using TPollFd = pollfd;
using TSocketSize = size_t;
constexpr int kSendNoSignal = MSG_NOSIGNAL;

inline bool StartSockets()
{
    return true;
}
inline void CloseSocket(TSocket s)
{
    ::close(s);
}
inline int PollSockets(TPollFd* fds, size_t count, int ms)
{
    return ::poll(fds, nfds_t(count), ms);
}
inline int LastSocketError()
{
    return errno;
}
inline bool SocketWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}
inline bool SocketRefused(int error)
{
    return error == ECONNREFUSED;
}
inline bool SetNonBlocking(TSocket s)
{
    const int flags = ::fcntl(s, F_GETFL);
    return flags >= 0 && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
constexpr int kNoWait = MSG_DONTWAIT;
constexpr int kNotInherited = SOCK_CLOEXEC;
constexpr int kShutSend = SHUT_WR;
inline bool SocketInterrupted(int error)
{
    return error == EINTR;
}
inline bool ParseIPv4(const char* text, in_addr& address)
{
    return inet_aton(text, &address) != 0;
}
inline TSocket OpenSocket(int type)
{
    return ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}
inline TSocket AcceptSocket(TSocket listening)
{
    return ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}
inline bool OpenWakeLine(TSocket ends[2])
{
    return ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0;
}
inline void WakeLine(TSocket writeEnd)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(writeEnd, &byte, 1);
}
inline void CloseWakeLine(TSocket ends[2])
{
    for (int i = 0; i < 2; ++i) {
        if (ends[i] >= 0)
            ::close(ends[i]);
        ends[i] = -1;
    }
}
inline std::string SocketErrorText(int error)
{
    return std::strerror(error);
}
#endif
