/*
 * Resumes coroutines and fires delayed calls against a game clock, dropping both once their
 * owner's token expires. start() runs a routine to its first wait, then resumeRoutines() and
 * resumeEndOfFrame() carry it on frame by frame until it finishes or is stopped. While a list walk
 * is on, walking_ sends new entries to pendingStarts_ and puts removal off; sweep() then merges
 * and destroys. Delayed calls live in their own list, which runInvokes() steps and prunes.
 */
#include "engine/time/scheduler.h"

#include <algorithm>

namespace ct {
namespace {
// Set only while resume() is on the stack, so it is null when this thread is resuming no routine.
thread_local Scheduler* gCurrent = nullptr;
}

Scheduler* Scheduler::current() { return gCurrent; }

// start() releases the handle from its Routine, so coroutine frames still listed here must be
// destroyed by hand.
Scheduler::~Scheduler() {
    for (auto* list : {&routines_, &pendingStarts_})
        for (Entry& e : *list)
            if (e.handle) e.handle.destroy();
}

std::shared_ptr<RoutineState> Scheduler::start(const std::shared_ptr<OwnerToken>& owner, Routine routine) {
    if (!routine.valid()) return nullptr;
    Routine::Handle h = routine.release();
    h.promise().scheduler = this;
    Entry e{owner, owner.get(), h, h.promise().state};
    std::shared_ptr<RoutineState> st = e.state;
    (walking_ ? pendingStarts_ : routines_).push_back(e);
    // Run to the first wait now. Look the entry up again: the list may have grown meanwhile.
    resume(e);
    if (!walking_) sweep();
    return st;
}

// Takes its owner from the routine being resumed, so it must be called from inside resume(). The
// child goes to pendingStarts_ even outside a walk, and joins routines_ at the next sweep().
void Scheduler::adoptChild(Routine::Handle child, RoutineState* /*parentState*/) {
    child.promise().scheduler = this;
    Entry e{currentOwnerRef_, currentOwner_, child, child.promise().state};
    pendingStarts_.push_back(e);
    resume(e);
}

void Scheduler::resume(Entry& e) {
    RoutineState& st = *e.state;
    if (st.finished || st.stopped || st.running) return;
    // Saved and restored because resumes nest: a routine may start another, or adopt a child,
    // before it suspends itself.
    Scheduler* prevSched = gCurrent;
    const OwnerToken* prevOwner = currentOwner_;
    OwnerRef prevRef = currentOwnerRef_;
    gCurrent = this;
    currentOwner_ = e.ownerId;
    currentOwnerRef_ = e.owner;
    st.running = true;
    // The old wait is cleared first; a routine that suspends with None is not due again.
    st.wait = WaitKind::None;
    st.predicate = nullptr;
    st.child.reset();
    e.handle.resume();
    st.running = false;
    if (st.finished && walking_) childEnded_ = true;
    gCurrent = prevSched;
    currentOwner_ = prevOwner;
    currentOwnerRef_ = prevRef;
}

void Scheduler::stop(const std::shared_ptr<RoutineState>& routine) {
    // Children awaited further down stop with the parent; a null routine skips the loop.
    for (RoutineState* s = routine.get(); s; s = s->child.get()) s->stopped = true;
    if (!walking_) sweep();
}

void Scheduler::stopAll(const OwnerToken* owner) {
    for (auto* list : {&routines_, &pendingStarts_})
        for (Entry& e : *list)
            if (e.ownerId == owner) e.state->stopped = true;
    if (!walking_) sweep();
}

int Scheduler::runningCount(const OwnerToken* owner) const {
    int n = 0;
    for (auto* list : {&routines_, &pendingStarts_})
        for (const Entry& e : *list)
            if (e.ownerId == owner && !e.state->finished && !e.state->stopped) ++n;
    return n;
}

bool Scheduler::due(const Entry& e) const {
    const RoutineState& st = *e.state;
    if (st.frame == clock_.frameCount()) return false;
    switch (st.wait) {
        case WaitKind::NextFrame: return true;
        // The tolerance absorbs rounding: with until at 2.0, a clock at 1.9999995 already counts.
        case WaitKind::GameSeconds: return double(clock_.time()) >= st.until - 1e-6;
        case WaitKind::RealSeconds: return double(clock_.unscaledTime()) >= st.until - 1e-6;
        case WaitKind::Until: return st.predicate && st.predicate();
        case WaitKind::Child: return !st.child || st.child->finished || st.child->stopped;
        default: return false;
    }
}

void Scheduler::resumeRoutines() {
    walking_ = true;
    // Index loop: resuming may start new routines (they go to pendingStarts_).
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        Entry& e = routines_[i];
        if (e.state->finished || e.state->stopped) continue;
        if (e.owner.expired()) {
            e.state->stopped = true;
            continue;
        }
        if (e.state->wait == WaitKind::EndOfFrame) continue;
        if (due(e)) {
            Entry copy = e;  // resume may not invalidate `e` (routines_ is not appended to while walking)
            resume(copy);
        }
    }
    // A parent resumes in the frame its child ends, though the child comes after it in the list.
    while (childEnded_) {
        // Cleared before the pass so that a parent ending in it asks for another: a grandchild's
        // end can climb through several waiting parents in one frame.
        childEnded_ = false;
        for (std::size_t i = 0; i < routines_.size(); ++i) {
            Entry& e = routines_[i];
            const RoutineState& st = *e.state;
            if (st.wait != WaitKind::Child || st.finished || st.stopped || e.owner.expired()) continue;
            if (due(e)) {
                Entry copy = e;
                resume(copy);
            }
        }
    }
    walking_ = false;
    sweep();
}

void Scheduler::resumeEndOfFrame() {
    walking_ = true;
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        Entry e = routines_[i];
        if (e.state->finished || e.state->stopped || e.owner.expired()) continue;
        if (e.state->wait == WaitKind::EndOfFrame) {
            e.state->frame = -1;
            resume(e);
        }
    }
    walking_ = false;
    sweep();
}

void Scheduler::sweep() {
    for (Entry& e : pendingStarts_) routines_.push_back(e);
    pendingStarts_.clear();
    std::erase_if(routines_, [](Entry& e) {
        bool dead = e.state->finished || e.state->stopped || e.owner.expired();
        // A coroutine that is executing can't be destroyed, so a routine stopped from inside
        // itself stays listed until a later sweep.
        if (dead && !e.state->running) {
            // Marks a routine cut off by its owner's expiry as stopped, so whoever holds the
            // state, such as a waiting parent, sees that it ended.
            e.state->stopped = e.state->stopped || !e.state->finished;
            e.handle.destroy();
            return true;
        }
        return false;
    });
}

void Scheduler::invoke(const std::shared_ptr<OwnerToken>& owner, std::string name, float delay,
                       std::function<void()> fn) {
    invokes_.push_back({owner, owner.get(), std::move(name), double(clock_.time()) + delay, 0.f, std::move(fn)});
}

void Scheduler::invokeRepeating(const std::shared_ptr<OwnerToken>& owner, std::string name, float delay, float rate,
                                std::function<void()> fn) {
    invokes_.push_back(
        {owner, owner.get(), std::move(name), double(clock_.time()) + delay, rate, std::move(fn)});
}

// Only flags the entries, since a callback may call this while runInvokes() walks the list.
void Scheduler::cancelInvoke(const OwnerToken* owner, const std::string& name) {
    for (Invoke& c : invokes_)
        if (c.ownerId == owner && (name.empty() || c.name == name)) c.cancelled = true;
}

bool Scheduler::isInvoking(const OwnerToken* owner, const std::string& name) const {
    return std::any_of(invokes_.begin(), invokes_.end(), [&](const Invoke& c) {
        return !c.cancelled && c.ownerId == owner && (name.empty() || c.name == name) && !c.owner.expired();
    });
}

void Scheduler::runInvokes() {
    const double now = clock_.time();
    // Index loop: a call may schedule further calls; those wait for a later frame.
    const std::size_t n = invokes_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (invokes_[i].cancelled) continue;
        if (invokes_[i].owner.expired()) {
            invokes_[i].cancelled = true;
            continue;
        }
        if (now + 1e-6 < invokes_[i].due) continue;
        std::function<void()> fn = invokes_[i].fn;  // copy: the call may grow the list
        // Settled before fn() runs. The next due time counts from the last one, not from now, and
        // an entry runs once per pass: due 11, rate 0.5 and now 12.2 gives 11.5, which runs in the
        // next pass.
        if (invokes_[i].rate > 0) {
            invokes_[i].due += invokes_[i].rate;
        } else {
            invokes_[i].cancelled = true;
        }
        fn();
    }
    std::erase_if(invokes_, [](const Invoke& c) { return c.cancelled; });
}

}  // namespace ct
