#pragma once
// The frame loop. Two ways to run a world:
//   window    poll the front end's events, answer driver requests, step the world by the real
//             frame time (capped), render, sleep to the frame rate. With the driver on, the world
//             steps only when a `step` request asks, and the window keeps showing the last frame.
//   headless  no front end; a virtual clock of 1/fps per frame. With the driver, requests are read
//             blocking from stdin; without it the game runs `frames` frames (or until quit).
// stdout carries nothing but driver replies; logs go to stderr and the log ring buffer.
#include <memory>

#include "engine/app/frontend.h"

namespace ct {

class World;

struct AppOptions {
    bool headless = false;         // no front end, virtual clock
    bool driver = false;           // JSON lines on stdin/stdout; time moves only on `step`
    int fps = 60;                  // frames per second: window pacing and the virtual step (1/fps s)
    long frames = 0;               // headless without the driver: stop after this many frames; 0: until quit
    float maxFrameSeconds = 0.1f;  // window mode: the longest real frame time fed to the world, seconds
};

class App {
public:
    // `frontend` is required in window mode and ignored headless.
    App(World& world, AppOptions options, std::unique_ptr<Frontend> frontend = nullptr);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs until the window closes, the driver says `quit`, its input ends, AppControl asks to quit,
    // SIGINT/SIGTERM arrive or the frame budget is spent. Returns the process exit code.
    int run();

    // Console logging for these options: the driver keeps the console to warnings and errors.
    static void configureLogging(const AppOptions& options);

    // Seconds of game time one frame takes in driver and headless runs.
    float frameSeconds() const { return 1.f / float(options_.fps); }

private:
    int runHeadless();
    int runHeadlessDriver();
    int runWindow();

    World& world_;
    AppOptions options_;
    std::unique_ptr<Frontend> frontend_;
};

}  // namespace ct
