// Start-up of the tool beside a bare Qt main window (bare-window): each program started in
// turn, pair by pair with the order alternating, timed from its start to the map of its window
// on the X server (the window manager's frame where one runs), then killed. Needs an X display
// (Xvfb and openbox will do); the tool runs with settings and data folders of its own, empty.
// Prints each pair and the medians.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

struct TDisplay {
    xcb_connection_t* Connection = nullptr;
    xcb_window_t Root = 0;
};

// Drops the events waiting.
void Drain(TDisplay& display)
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(display.Connection))
        std::free(event);
}

// Waits for a top-level window to be mapped; false after timeoutMs.
bool AwaitMap(TDisplay& display, int timeoutMs)
{
    const auto end = TClock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fd{xcb_get_file_descriptor(display.Connection), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(display.Connection)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped)
                return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now()).count();
        if (left <= 0 || xcb_connection_has_error(display.Connection))
            return false;
        poll(&fd, 1, int(left));
    }
}

// Milliseconds from the spawn of program to its window's map; negative when none came.
double TimeStart(TDisplay& display, const std::string& program, char** env)
{
    Drain(display);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const auto start = TClock::now();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env) != 0)
        return -1;
    const bool mapped = AwaitMap(display, 20000);
    const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return mapped ? ms : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    int pairs = 16;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc) {
            pairs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "Usage: startup-trial [--pairs N]\n");
            return 2;
        }
    }
    TDisplay display;
    display.Connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(display.Connection)) {
        std::fprintf(stderr, "startup-trial: no X display (set DISPLAY)\n");
        return 2;
    }
    display.Root = xcb_setup_roots_iterator(xcb_get_setup(display.Connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(display.Connection, display.Root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(display.Connection);

    // The programs' environment: this one's, on the X display, with empty settings and data.
    QTemporaryDir home;
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const char* name :
             {"QT_QPA_PLATFORM=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_RUNTIME_DIR="})
            replaced = replaced || entry.rfind(name, 0) == 0;
        if (!replaced)
            entries.push_back(entry);
    }
    entries.push_back("QT_QPA_PLATFORM=xcb");
    entries.push_back("XDG_CONFIG_HOME=" + QDir(home.path()).filePath("config").toStdString());
    entries.push_back("XDG_DATA_HOME=" + QDir(home.path()).filePath("data").toStdString());
    entries.push_back("XDG_RUNTIME_DIR=" + home.path().toStdString()); // made 0700
    std::vector<char*> env;
    for (std::string& entry : entries)
        env.push_back(entry.data());
    env.push_back(nullptr);

    const std::string bin = TESSALINE_BIN_DIR;
    const std::string tool = bin + "/tessaline", bare = bin + "/bare-window";
    // One start of each first, so that the files are in the page cache for every timed one.
    TimeStart(display, bare, env.data());
    TimeStart(display, tool, env.data());

    std::vector<double> tools, bares, ratios;
    std::printf("pair  bare-window ms  tessaline ms  ratio\n");
    for (int p = 0; p < pairs; ++p) {
        double t = 0, b = 0;
        if (p % 2 == 0) {
            b = TimeStart(display, bare, env.data());
            t = TimeStart(display, tool, env.data());
        } else {
            t = TimeStart(display, tool, env.data());
            b = TimeStart(display, bare, env.data());
        }
        if (t < 0 || b < 0) {
            std::fprintf(stderr, "startup-trial: a window was not mapped within 20 s\n");
            return 1;
        }
        tools.push_back(t);
        bares.push_back(b);
        ratios.push_back(t / b);
        std::printf("%4d  %14.1f  %12.1f  %5.2f\n", p + 1, b, t, t / b);
    }
    std::printf("median  bare-window %.1f ms, tessaline %.1f ms; ratio of the medians %.2f, "
                "median of the pairs' ratios %.2f\n",
                Median(bares), Median(tools), Median(tools) / Median(bares), Median(ratios));
    xcb_disconnect(display.Connection);
    return 0;
}
