// The virtual controller as a child process of a benchmark: headless on a free UDP port of the
// loopback, its lines read from its standard output.
#pragma once

#include "link/LinkWorker.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

[[noreturn]] void Fail(const std::string& text)
{
    std::fprintf(stderr, "benchmark: %s\n", text.c_str());
    std::exit(1);
}

class TController {
public:
    // extra: options after --headless --udp 127.0.0.1:0 (a screen, its camera...).
    explicit TController(const std::vector<std::string>& extra = {})
    {
        int fds[2];
        if (pipe(fds) != 0)
            Fail("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const std::string program = TESSALINE_BIN_DIR "/virtual-controller";
        std::vector<std::string> args = {program, "--headless", "--udp", "127.0.0.1:0"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int error =
            posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        FOut = fds[0];
        if (error != 0)
            Fail("cannot start " + program + ": " + std::strerror(error));
        const std::string first = ReadLine(5000);
        if (first.rfind("UDP ", 0) != 0)
            Fail("the virtual controller said \"" + first + "\" instead of its UDP port");
        Port = uint16_t(std::stoi(first.substr(4)));
    }

    ~TController()
    {
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        if (FDrain.joinable())
            FDrain.join();
        close(FOut);
    }

    // From now on the controller's lines are read and dropped on a thread of their own, so that
    // a long run never fills the pipe and holds the controller.
    void Drain()
    {
        FDrain = std::thread([this] {
            char chunk[4096];
            while (read(FOut, chunk, sizeof chunk) > 0) {
            }
        });
    }

    // The next line, without its end; fails after timeoutMs without one.
    std::string ReadLine(int timeoutMs)
    {
        for (;;) {
            const size_t end = FBuffer.find('\n');
            if (end != std::string::npos) {
                std::string line = FBuffer.substr(0, end);
                FBuffer.erase(0, end + 1);
                return line;
            }
            pollfd fd{FOut, POLLIN, 0};
            const int ready = poll(&fd, 1, timeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                Fail("no line from the virtual controller in time");
            char chunk[4096];
            const ssize_t n = read(FOut, chunk, sizeof chunk);
            if (n <= 0)
                Fail("the virtual controller ended");
            FBuffer.append(chunk, size_t(n));
        }
    }

    // Reads lines up to and including the given one.
    void AwaitLine(const std::string& wanted, int timeoutMs)
    {
        while (ReadLine(timeoutMs) != wanted) {
        }
    }

    uint16_t Port = 0;

private:
    pid_t FPid = -1;
    int FOut = -1;
    std::string FBuffer;
    std::thread FDrain;
};

// Opens the link of worker to the card on port, over UDP with the default access text.
inline void OpenLinkToCard(TLinkWorker& worker, uint16_t port)
{
    TLinkRequest open;
    open.Kind = QStringLiteral("open");
    open.NeedsOpenLink = false;
    open.Calls = {TLinkCall::MakeNetInitial("WIRINGLINK", "127.0.0.1", 500, 2, port)};
    worker.Post(std::move(open));
    worker.WaitIdle(3000);
}

} // namespace
