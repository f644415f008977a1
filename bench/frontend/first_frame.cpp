// Time from process start to the first frame on screen, measured from outside the game: starts the
// command, waits for its window to be mapped on the X display, then samples a few of the window's
// pixels until one is no longer black (the game's first frame has no black in it; a new window
// under Xvfb is black until something is drawn). Repeats the run and prints every figure and the median.
//   ct_first_frame [--runs N] [--timeout SECONDS] -- COMMAND [ARGS...]
// Needs DISPLAY (run.sh starts Xvfb) and no window manager (the game's window is a child of the root).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;  // the window may vanish while it is sampled
}

// True when any sampled pixel of the window is not black.
bool drawn(Display* d, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.width < 4 || a.height < 4) return false;
    const int xs[3] = {a.width / 4, a.width / 2, a.width * 3 / 4};
    const int ys[3] = {a.height / 4, a.height / 2, a.height * 3 / 4};
    for (int y : ys)
        for (int x : xs) {
            XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
            if (!img) continue;
            const unsigned long p = XGetPixel(img, 0, 0);
            XDestroyImage(img);
            if ((p & 0xFFFFFF) != 0) return true;
        }
    return false;
}

struct Run {
    double mapped = -1.0, firstFrame = -1.0;  // ms from spawn; < 0: not seen
};

std::optional<Run> once(Display* d, char** command, double timeoutMs) {
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, True);  // drop events of earlier runs
    pid_t pid = 0;
    const auto t0 = Clock::now();
    if (posix_spawnp(&pid, command[0], nullptr, nullptr, command, environ) != 0) {
        std::perror("cannot start the command");
        return std::nullopt;
    }
    Run run;
    Window window = 0;
    while (msSince(t0) < timeoutMs) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && !window) {
                window = e.xmap.window;
                run.mapped = msSince(t0);
            }
        }
        if (window && drawn(d, window)) {
            run.firstFrame = msSince(t0);
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "the command ended before drawing a frame\n");
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    double timeoutMs = 10000.0;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeoutMs = std::atof(argv[++i]) * 1000.0;
        else
            break;
    }
    if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc) {
        std::fprintf(stderr, "usage: %s [--runs N] [--timeout SECONDS] -- COMMAND [ARGS...]\n", argv[0]);
        return 64;
    }
    char** command = argv + i + 1;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "cannot open the X display (DISPLAY is '%s')\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    std::vector<double> frames;
    for (int r = 0; r < runs; ++r) {
        std::optional<Run> run = once(d, command, timeoutMs);
        if (!run || run->firstFrame < 0.0) {
            std::fprintf(stderr, "run %d: no frame within %.0f ms\n", r + 1, timeoutMs);
            XCloseDisplay(d);
            return 1;
        }
        std::printf("run %d: window mapped %.1f ms, first frame %.1f ms after the process started\n", r + 1,
                    run->mapped, run->firstFrame);
        frames.push_back(run->firstFrame);
    }
    std::sort(frames.begin(), frames.end());
    std::printf("first frame: median %.1f ms, best %.1f ms, worst %.1f ms over %d runs\n",
                frames[frames.size() / 2], frames.front(), frames.back(), runs);
    XCloseDisplay(d);
    return 0;
}
