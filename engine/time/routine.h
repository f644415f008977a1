#pragma once
// Step-by-step routines: C++20 coroutines that the Scheduler resumes on frame boundaries.
//
//   Routine blink() { for (;;) { co_await waitSeconds(0.5f); toggle(); } }
//   startRoutine(blink());
//
// A routine runs synchronously up to its first co_await when it is started. After that the
// scheduler resumes it (never nested inside another routine, so long chains cannot overflow the
// stack). The owner's deactivation or destruction stops it: the frame is destroyed and it is
// not resumed. Note for g++ 12: never pass a capturing lambda temporary into a co_await
// expression; name it first.
#include <coroutine>
#include <functional>
#include <memory>

namespace ct {

class Scheduler;

enum class WaitKind { None, NextFrame, GameSeconds, RealSeconds, Until, EndOfFrame, Child, Done };

struct RoutineState {
    WaitKind wait = WaitKind::None;
    double until = 0;                  // target clock value for the timed waits
    long frame = 0;                    // frame in which it suspended: never resumed in the same frame
    std::function<bool()> predicate;   // for WaitKind::Until
    std::shared_ptr<RoutineState> child;  // for WaitKind::Child
    bool finished = false;
    bool running = false;
    bool stopped = false;
};

class Routine {
public:
    struct promise_type {
        std::shared_ptr<RoutineState> state = std::make_shared<RoutineState>();
        Scheduler* scheduler = nullptr;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            state->finished = true;
            state->wait = WaitKind::Done;
            return {};
        }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = o.handle_;
            o.handle_ = nullptr;
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    bool valid() const { return static_cast<bool>(handle_); }
    Handle release() {
        Handle h = handle_;
        handle_ = nullptr;
        return h;
    }

    // Awaiting a routine starts it as a child under the same owner and resumes the caller when it ends.
    struct ChildAwaiter;
    ChildAwaiter operator co_await() &&;

private:
    Handle handle_{};
};

// The awaitables. Each records what the routine waits for; the scheduler does the waiting.
struct WaitAwaiter {
    WaitKind kind;
    double amount = 0;
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

WaitAwaiter nextFrame();
WaitAwaiter waitSeconds(float seconds);   // game time: stops while the time scale is 0
WaitAwaiter waitRealtime(float seconds);  // unscaled time
WaitAwaiter waitUntil(std::function<bool()> predicate);  // checked once per frame
WaitAwaiter endOfFrame();

struct Routine::ChildAwaiter {
    Handle child;
    bool await_ready() const noexcept { return !child; }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
};

}  // namespace ct
