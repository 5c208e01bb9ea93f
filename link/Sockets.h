// Sockets the same way on every system: BSD sockets on Unix, Winsock on Windows. Only what the
// senders and the practice card's receivers use.
#pragma once

#include <cstddef>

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
#else
#include <arpa/inet.h>
#include <cerrno>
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
#endif
