#include "CameraServer.h"

#include "camera/FrameSource.h"
#include "picture/JpegEncoder.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr size_t kMaxRequest = 8192;
constexpr int kSendBuffer = 256 * 1024; // a viewer's socket holds about this much

struct TClient {
    TSocket Fd = kNoSocket;
    std::string In;
    // What waits to be sent: the response's head (or a whole short response), then frames,
    // shared with the other viewers.
    std::deque<std::shared_ptr<const std::string>> Out;
    size_t OutStart = 0; // sent of Out.front()
    bool Streaming = false;
    bool CloseWhenSent = false;
    bool ReadClosed = false; // the viewer half-closed: it sends nothing more, still reads
    int64_t AcceptedUs = 0;
    int64_t ProgressUs = 0; // when it last took a byte, or had nothing waiting
    size_t QueuedFrames() const { return Out.size(); }
    bool Pending() const { return !Out.empty(); }
    void Send(std::string text)
    {
        Out.push_back(std::make_shared<const std::string>(std::move(text)));
    }
};

struct TQueued {
    int64_t DueUs;
    int64_t Frame;
    std::shared_ptr<const std::string> Part;
};

std::string Response(const std::string& status, const std::string& type, const std::string& body)
{
    return "HTTP/1.0 " + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

#ifdef _WIN32
// WSAPoll reports a viewer's half-close as a hang-up without POLLIN: it is read (the read gives
// the end), and only an error ends the connection. (A half-closed viewer keeps the poll awake.)
constexpr short kReadable = POLLIN | POLLHUP;
constexpr short kGone = POLLERR | POLLNVAL;
#else
constexpr short kReadable = POLLIN;
constexpr short kGone = POLLERR | POLLHUP | POLLNVAL;
#endif

} // namespace

TCameraServer::TCameraServer(const TSimulatedCamera& camera, TLedTimeline& timeline)
    : FCamera(camera), FTimeline(timeline)
{
}

TCameraServer::~TCameraServer()
{
    Stop();
}

std::string TCameraServer::Url() const
{
    const std::string host = FAddress == "0.0.0.0" ? "127.0.0.1" : FAddress;
    return "http://" + host + ":" + std::to_string(FPort) + "/camera.mjpg";
}

bool TCameraServer::Start(const std::string& address, int port, std::string* error)
{
    Stop();
    in_addr host{};
    if (!ParseIPv4(address.c_str(), host) || port < 0 || port > 65535) {
        if (error)
            *error = "bad camera address " + address + ":" + std::to_string(port);
        return false;
    }
    FListenFd = OpenSocket(SOCK_STREAM);
    const int yes = 1;
    setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes),
               sizeof yes);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = host;
    local.sin_port = htons(uint16_t(port));
    socklen_t length = sizeof local;
    if (FListenFd == kNoSocket ||
        bind(FListenFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        listen(FListenFd, 16) != 0 ||
        getsockname(FListenFd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        !OpenWakeLine(FWakeFds)) {
        if (error)
            *error = "cannot serve the camera on " + address + ":" + std::to_string(port) + ": " +
                     SocketErrorText(LastSocketError());
        Stop();
        return false;
    }
    FPort = ntohs(local.sin_port);
    FAddress = address;
    FStartUs = CameraClockUs();
    FStop = false;
    FThread = std::thread([this] { Run(); });
    return true;
}

void TCameraServer::Stop()
{
    FStop = true;
    if (FWakeFds[1] != kNoSocket)
        WakeLine(FWakeFds[1]);
    if (FThread.joinable())
        FThread.join();
    if (FListenFd != kNoSocket)
        CloseSocket(FListenFd);
    FListenFd = kNoSocket;
    CloseWakeLine(FWakeFds);
}

void TCameraServer::Run()
{
    std::vector<TClient> clients;
    std::deque<TQueued> queue;
    TAutoExposure exposure(FCamera);
    int64_t next = 0;    // the next frame to make
    int64_t lastDue = 0; // deliveries keep their order
    const int64_t span = FCamera.FrameSpanUs();
    const auto frameDone = [&](int64_t k) { return FStartUs + FCamera.FrameStartUs(k) + span; };
    const std::string header = "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; "
                               "boundary=" +
                               std::string(kBoundary) +
                               "\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n"
                               "Connection: close\r\n\r\n";
    const auto lightOf = [&](int64_t k, std::vector<float>& light) {
        std::vector<int64_t> starts = FCamera.ExposureStarts(k);
        for (int64_t& start : starts)
            start += FStartUs;
        FTimeline.Average(starts, FCamera.ExposureUs(), light);
    };
    std::vector<float> light;

    while (!FStop) {
        int64_t now = CameraClockUs();
        const bool watched = std::any_of(clients.begin(), clients.end(),
                                         [](const TClient& c) { return c.Streaming; });
        if (!watched) {
            // Nobody watches: the clock runs on, nothing is made; the next stream's exposure
            // starts from its first frame.
            while (frameDone(next) <= now)
                ++next;
            FTimeline.Forget(FStartUs + FCamera.FrameStartUs(next));
            queue.clear();
            exposure.Reset();
        } else if (frameDone(next) <= now) {
            // A camera that cannot keep up skips frames rather than falling behind; its
            // exposure still meters them.
            while (frameDone(next + 1) <= now) {
                lightOf(next++, light);
                exposure.Next(light);
            }
            const int64_t k = next++;
            lightOf(k, light);
            const TCameraExposure taken = exposure.Next(light);
            if (!FCamera.Dropped(k)) {
                const QByteArray jpeg =
                    EncodeJpeg(FCamera.Render(k, light, &taken), FCamera.Options().Quality);
                auto part = std::make_shared<std::string>();
                *part = "--" + std::string(kBoundary) +
                        "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                        std::to_string(jpeg.size()) + "\r\nX-Frame: " + std::to_string(k) +
                        "\r\n\r\n";
                part->append(jpeg.constData(), size_t(jpeg.size()));
                part->append("\r\n");
                lastDue = std::max(lastDue, FStartUs + FCamera.DeliveryUs(k));
                queue.push_back({lastDue, k, part});
            }
            FTimeline.Forget(FStartUs + FCamera.FrameStartUs(next));
            now = CameraClockUs();
        }
        while (!queue.empty() && queue.front().DueUs <= now) {
            for (TClient& client : clients) {
                // A viewer that reads too slowly skips frames instead of piling them up.
                if (!client.Streaming || client.QueuedFrames() >= size_t(kMaxQueuedFrames))
                    continue;
                if (!client.Pending())
                    client.ProgressUs = now;
                client.Out.push_back(queue.front().Part);
            }
            ++FFramesSent;
            queue.pop_front();
        }

        // Wait for the sockets, the next frame's end of exposure or the next delivery.
        int64_t wake = now + 50000;
        if (watched || std::any_of(clients.begin(), clients.end(),
                                   [](const TClient& c) { return c.Streaming; }))
            wake = std::min(wake, frameDone(next));
        if (!queue.empty())
            wake = std::min(wake, queue.front().DueUs);
        std::vector<TPollFd> fds;
        fds.push_back({FWakeFds[0], POLLIN, 0});
        fds.push_back({FListenFd, POLLIN, 0});
        for (const TClient& client : clients)
            fds.push_back(
                {client.Fd,
                 short((client.ReadClosed ? 0 : POLLIN) | (client.Pending() ? POLLOUT : 0)), 0});
        const int64_t waitUs = std::max<int64_t>(wake - CameraClockUs(), 0);
        if (PollSockets(fds.data(), fds.size(), int((waitUs + 999) / 1000)) < 0 &&
            !SocketInterrupted(LastSocketError()))
            break;
        if (fds[0].revents)
            break;
        now = CameraClockUs();
        if (fds[1].revents & POLLIN) {
            for (;;) {
                const TSocket fd = AcceptSocket(FListenFd);
                if (fd == kNoSocket)
                    break;
                if (int(clients.size()) >= kMaxClients) {
                    // All places taken: the one that sent no request for longest, or the viewer
                    // stalled longest, gives its place up.
                    int oldest = -1;
                    int64_t oldestSince = 0;
                    for (size_t i = 0; i < clients.size(); ++i) {
                        const TClient& c = clients[i];
                        if (c.Fd == kNoSocket || c.CloseWhenSent)
                            continue;
                        const bool stalled =
                            c.Streaming && c.Pending() && now - c.ProgressUs > FStallTimeoutUs / 4;
                        if (c.Streaming && !stalled)
                            continue;
                        const int64_t since = c.Streaming ? c.ProgressUs : c.AcceptedUs;
                        if (oldest < 0 || since < oldestSince)
                            oldest = int(i), oldestSince = since;
                    }
                    if (oldest < 0) {
                        const std::string busy =
                            Response("503 Service Unavailable", "text/plain", "too many viewers\n");
                        send(fd, busy.data(), TSocketSize(busy.size()), kSendNoSignal);
                        CloseSocket(fd);
                        continue;
                    }
                    CloseSocket(clients[size_t(oldest)].Fd);
                    clients[size_t(oldest)].Fd = kNoSocket;
                    clients.erase(clients.begin() + oldest);
                    // A client accepted since the poll has no entry in it to take out.
                    if (2 + size_t(oldest) < fds.size())
                        fds.erase(fds.begin() + 2 + oldest);
                }
                setsockopt(fd, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&kSendBuffer),
                           sizeof kSendBuffer);
                TClient client;
                client.Fd = fd;
                client.AcceptedUs = now;
                client.ProgressUs = now;
                clients.push_back(std::move(client));
            }
        }
        for (size_t i = 0; i < clients.size(); ++i) {
            TClient& client = clients[i];
            // Clients accepted after the poll have no entry in it yet.
            const short revents = 2 + i < fds.size() ? fds[2 + i].revents : 0;
            bool drop = false;
            if ((revents & kReadable) && !client.ReadClosed) {
                char buffer[4096];
                const auto n = recv(client.Fd, buffer, sizeof buffer, 0);
                if (n == 0) {
                    // A half-close: the request (if complete) is still answered.
                    client.ReadClosed = true;
                    if (!client.Streaming && !client.CloseWhenSent && client.Out.empty() &&
                        client.In.find("\n\n") == std::string::npos &&
                        client.In.find("\r\n\r\n") == std::string::npos)
                        drop = true;
                } else if (n < 0 && !SocketWouldBlock(LastSocketError())) {
                    drop = true;
                } else if (n > 0 && !client.Streaming && !client.CloseWhenSent) {
                    client.In.append(buffer, size_t(n));
                }
                size_t end = client.In.find("\r\n\r\n");
                if (end == std::string::npos)
                    end = client.In.find("\n\n");
                if (!drop && !client.Streaming && !client.CloseWhenSent &&
                    end != std::string::npos) {
                    const std::string line = client.In.substr(0, client.In.find('\n'));
                    const size_t space = line.find(' ');
                    const size_t space2 = line.find(' ', space + 1);
                    const std::string method = line.substr(0, space);
                    std::string path = space == std::string::npos
                                           ? std::string()
                                           : line.substr(space + 1, space2 - space - 1);
                    path = path.substr(0, path.find('?'));
                    if (method != "GET") {
                        client.Send(Response("405 Method Not Allowed", "text/plain", "only GET\n"));
                        client.CloseWhenSent = true;
                    } else if (path == "/camera.mjpg") {
                        client.Send(header);
                        client.Streaming = true;
                    } else if (path == "/truth.json") {
                        const QByteArray truth = FCamera.TruthJson();
                        client.Send(Response("200 OK", "application/json",
                                             std::string(truth.constData(), size_t(truth.size()))));
                        client.CloseWhenSent = true;
                    } else {
                        client.Send(Response("404 Not Found", "text/plain",
                                             "the camera is at /camera.mjpg\n"));
                        client.CloseWhenSent = true;
                    }
                    client.ProgressUs = now;
                    client.In.clear();
                } else if (!drop && client.In.size() > kMaxRequest) {
                    client.Send(Response("431 Request Header Fields Too Large", "text/plain",
                                         "request too long\n"));
                    client.CloseWhenSent = true;
                    client.In.clear();
                }
            } else if (revents & kGone) {
                drop = true;
            }
            // Sends what waits, as far as the socket takes it.
            while (!drop && client.Pending()) {
                const std::string& part = *client.Out.front();
                const auto n =
                    send(client.Fd, part.data() + client.OutStart,
                         TSocketSize(part.size() - client.OutStart), kSendNoSignal | kNoWait);
                if (n > 0) {
                    client.ProgressUs = now;
                    client.OutStart += size_t(n);
                    if (client.OutStart == part.size()) {
                        client.Out.pop_front();
                        client.OutStart = 0;
                    }
                } else {
                    if (n < 0 && !SocketWouldBlock(LastSocketError()))
                        drop = true;
                    break;
                }
            }
            if (!client.Pending())
                client.ProgressUs = now;
            if (client.CloseWhenSent && !client.Pending())
                drop = true;
            // A connection without a request, or a viewer that takes nothing, gives its place up.
            if (!client.Streaming && !client.CloseWhenSent &&
                now - client.AcceptedUs > FRequestTimeoutUs)
                drop = true;
            if (client.Pending() && now - client.ProgressUs > FStallTimeoutUs)
                drop = true;
            if (drop) {
                CloseSocket(client.Fd);
                client.Fd = kNoSocket;
            }
        }
        clients.erase(std::remove_if(clients.begin(), clients.end(),
                                     [](const TClient& c) { return c.Fd == kNoSocket; }),
                      clients.end());
    }
    for (TClient& client : clients)
        CloseSocket(client.Fd);
}
