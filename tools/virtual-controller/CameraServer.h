// The simulated camera on the network: serves the frames of a TSimulatedCamera as an MJPEG
// stream over HTTP (GET /camera.mjpg), the way phone camera apps and IP cameras do, and the
// scene's truth (GET /truth.json). A thread of its own keeps the camera's clock: frame k is
// exposed from k / fps after the start, rendered once its last row is exposed, and sent when
// its latency has passed. Frames are made only while a stream is being watched. Each viewer is
// bounded: it holds at most a few frames (a slow one skips frames), one that takes nothing for a
// while is dropped, and an idle connection gives its place to a new one when all are taken.
#pragma once

#include "SimulatedCamera.h"
#include "link/Sockets.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class TCameraServer {
public:
    // camera and timeline must outlive the server.
    TCameraServer(const TSimulatedCamera& camera, TLedTimeline& timeline);
    ~TCameraServer();
    TCameraServer(const TCameraServer&) = delete;
    TCameraServer& operator=(const TCameraServer&) = delete;

    // Listens on address (dotted IPv4) and port (0: a free one) and starts serving.
    bool Start(const std::string& address, int port, std::string* error);
    void Stop();
    int Port() const { return FPort; }
    // http://ADDRESS:PORT/camera.mjpg
    std::string Url() const;
    // Microseconds on the steady clock (CameraClockUs) at which frame 0's exposure started.
    int64_t StartUs() const { return FStartUs; }
    int64_t FramesSent() const { return FFramesSent; }

    static constexpr const char* kBoundary = "tessalinecamera";
    static constexpr int kMaxClients = 16;
    static constexpr int kMaxQueuedFrames = 8; // per viewer, beyond what its socket holds (shared)

    // How long a connection may send no request, and a viewer take no byte of what waits for it
    // (defaults 5 s and 3 s). Before Start.
    void SetTimeouts(int64_t requestUs, int64_t stallUs)
    {
        FRequestTimeoutUs = requestUs;
        FStallTimeoutUs = stallUs;
    }

private:
    void Run();

    const TSimulatedCamera& FCamera;
    TLedTimeline& FTimeline;
    TSocket FListenFd = kNoSocket;
    TSocket FWakeFds[2] = {kNoSocket, kNoSocket};
    int FPort = 0;
    std::string FAddress;
    int64_t FStartUs = 0;
    int64_t FRequestTimeoutUs = 5000000;
    int64_t FStallTimeoutUs = 3000000;
    std::atomic<bool> FStop{false};
    std::atomic<int64_t> FFramesSent{0};
    std::thread FThread;
};
