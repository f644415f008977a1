#include "engine/app/app.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "engine/app/app_control.h"
#include "engine/app/driver.h"
#include "engine/app/stdin_lines.h"
#include "engine/core/world.h"
#include "engine/log/log.h"

namespace ct {
namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_signal = 0;
extern "C" void onSignal(int sig) {
    g_signal = sig;
}

// SIGINT/SIGTERM end the loop cleanly (the settings store closes, the reply stream ends). Installed
// without SA_RESTART so that a blocking read of stdin returns at once.
class SignalGuard {
public:
    SignalGuard() {
        g_signal = 0;
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~SignalGuard() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

bool blank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

void writeReply(const std::string& reply) {
    std::fwrite(reply.data(), 1, reply.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Why a step or wait in progress must stop: a signal, or the end of input with no request behind it
// (whoever drove us has gone; requests already sent are still served).
std::string stopReason(const StdinLines& lines) {
    if (g_signal) return "stopped by signal " + std::to_string(int(g_signal));
    if (lines.closed() && !lines.pending()) return "the input ended";
    return {};
}

// Answers one line; false for a blank one (no reply).
bool answer(Driver& driver, const StdinLines::Line& line) {
    if (line.droppedBytes) {
        writeReply(driver.refuseLongLine(line.droppedBytes));
        return true;
    }
    if (blank(line.text)) return false;
    writeReply(driver.handle(line.text));
    return true;
}

}  // namespace

App::App(World& world, AppOptions options, std::unique_ptr<Frontend> frontend)
    : world_(world), options_(options), frontend_(std::move(frontend)) {
    if (options_.fps < 1) options_.fps = 1;
}

App::~App() = default;

void App::configureLogging(const AppOptions& options) {
    log::setConsoleLevel(options.driver ? log::Level::Warn : log::Level::Info);
}

int App::run() {
    SignalGuard signals;
    int code = 0;
    if (options_.headless)
        code = options_.driver ? runHeadlessDriver() : runHeadless();
    else if (!frontend_) {
        log::error("window mode needs a front end; run with --headless instead");
        return 2;
    } else {
        code = runWindow();
    }
    if (g_signal) log::info(std::string("stopped by signal ") + std::to_string(int(g_signal)));
    const AppControl* control = world_.findService<AppControl>();
    return control && control->quitRequested() ? control->exitCode() : code;
}

int App::runHeadless() {
    const float dt = frameSeconds();
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt));
    // With no frame budget the run has no end but quit, so keep to real time: room-service peers and
    // anyone watching the log then see the game at its own speed. A budget runs as fast as it can.
    const bool paced = options_.frames <= 0;
    auto next = Clock::now();
    for (long i = 0; (options_.frames <= 0 || i < options_.frames) && !g_signal; ++i) {
        world_.step(dt);
        if (const AppControl* c = world_.findService<AppControl>(); c && c->quitRequested()) break;
        if (paced) {
            next += period;
            std::this_thread::sleep_until(next);
        }
    }
    return 0;
}

int App::runHeadlessDriver() {
    StdinLines lines(0, kDriverMaxLineBytes);  // read on a thread: a long step still sees signals and EOF
    DriverHooks hooks;
    hooks.frameSeconds = frameSeconds();
    hooks.interrupted = [&lines] { return stopReason(lines); };
    Driver driver(world_, hooks);
    while (!g_signal && !lines.ended()) {
        std::optional<StdinLines::Line> line = lines.pop();
        if (!line) {
            lines.waitForInput(std::chrono::milliseconds(100));  // a signal is seen within 100 ms
            continue;
        }
        if (!answer(driver, *line)) continue;
        if (driver.quitRequested()) break;
        if (const AppControl* c = world_.findService<AppControl>(); c && c->quitRequested()) break;
    }
    return 0;
}

int App::runWindow() {
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / options_.fps));
    std::optional<Driver> driver;
    std::optional<StdinLines> lines;
    bool closed = false;  // the player closed the window while a request was polling its events
    if (options_.driver) {
        DriverHooks hooks;
        hooks.frameSeconds = frameSeconds();
        hooks.interrupted = [&lines] { return stopReason(*lines); };
        hooks.screenshot = [this](const std::string& file, std::string& error) {
            frontend_->render(world_);  // the picture shows the state the last step left
            return frontend_->screenshot(file, error);
        };
        hooks.resize = [this, &closed](int width, int height, std::string& error) {
            if (!frontend_->resize(width, height, error)) return false;
            // The world takes the new size now, not a frame later.
            if (!frontend_->pollEvents(world_)) closed = true;
            return true;
        };
        lines.emplace(0, kDriverMaxLineBytes);
        driver.emplace(world_, std::move(hooks));
    }
    auto last = Clock::now();
    auto next = last;
    while (!g_signal) {
        if (closed || !frontend_->pollEvents(world_)) break;  // the player closed the window
        if (driver) {
            while (std::optional<StdinLines::Line> line = lines->pop()) {
                if (!answer(*driver, *line)) continue;
                if (driver->quitRequested()) return 0;
                if (g_signal) break;
            }
            if (lines->ended()) break;  // whoever drove us has gone
        } else {
            auto now = Clock::now();
            float dt = std::chrono::duration<float>(now - last).count();
            last = now;
            world_.step(dt < options_.maxFrameSeconds ? dt : options_.maxFrameSeconds);
        }
        if (const AppControl* c = world_.findService<AppControl>(); c && c->quitRequested()) break;
        frontend_->render(world_);
        next += period;
        auto now = Clock::now();
        if (next < now) next = now;  // a slow frame: do not race to catch up
        std::this_thread::sleep_until(next);
    }
    return 0;
}

}  // namespace ct
