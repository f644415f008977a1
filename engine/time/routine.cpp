/*
 * Turns co_await into records the Scheduler can act on: suspending writes the kind of wait and its
 * target into the routine's RoutineState. Awaiting another Routine hands its frame to the
 * scheduler and links the two states. Both paths use the promise's scheduler pointer, so it must
 * be set before the routine first runs.
 */
#include "engine/time/routine.h"

#include <exception>
#include <string>

#include "engine/log/log.h"
#include "engine/time/scheduler.h"

namespace ct {

void Routine::promise_type::unhandled_exception() {
    // A routine that throws ends there; the game goes on.
    try {
        throw;
    } catch (const std::exception& e) {
        log::error(std::string("routine ended by an exception: ") + e.what());
    } catch (...) {
        log::error("routine ended by an unknown exception");
    }
    // The coroutine then goes on to final_suspend(), so an awaiting parent sees an ordinary end,
    // not the exception.
    state->finished = true;
}

void WaitAwaiter::await_suspend(Routine::Handle h) {
    RoutineState& st = *h.promise().state;
    const GameClock& clock = h.promise().scheduler->clock();
    st.wait = kind;
    st.frame = clock.frameCount();
    switch (kind) {
        // An absolute target: at time 12.0, a wait of 0.5 gives 12.5.
        case WaitKind::GameSeconds: st.until = double(clock.time()) + amount; break;
        case WaitKind::RealSeconds: st.until = double(clock.unscaledTime()) + amount; break;
        case WaitKind::Until: st.predicate = std::move(predicate); break;
        default: break;
    }
}

WaitAwaiter nextFrame() { return {WaitKind::NextFrame, 0, {}}; }
WaitAwaiter waitSeconds(float s) { return {WaitKind::GameSeconds, s, {}}; }
WaitAwaiter waitRealtime(float s) { return {WaitKind::RealSeconds, s, {}}; }
WaitAwaiter waitUntil(std::function<bool()> p) { return {WaitKind::Until, 0, std::move(p)}; }
WaitAwaiter endOfFrame() { return {WaitKind::EndOfFrame, 0, {}}; }

// release() empties this Routine, so its destructor cannot destroy the frame the awaiter now
// carries.
Routine::ChildAwaiter Routine::operator co_await() && { return ChildAwaiter{release()}; }

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    Scheduler* sched = parent.promise().scheduler;
    RoutineState& ps = *parent.promise().state;
    // Shared ownership keeps the state readable below even if adoptChild() leaves the child's
    // frame destroyed.
    std::shared_ptr<RoutineState> cs = child.promise().state;
    sched->adoptChild(child, &ps);
    if (cs->finished) return false;  // ran to its end synchronously: carry on at once
    ps.wait = WaitKind::Child;
    ps.child = cs;
    return true;
}

}  // namespace ct
