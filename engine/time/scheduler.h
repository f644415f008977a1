#pragma once
// Runs routines and delayed calls for their owners.
//
// Owners are identified by an `OwnerToken`: a component holds the shared token and the
// scheduler keeps only a weak one, so a destroyed owner ends its routines and calls without
// running them. Deactivating an owner stops its routines (`stopAll`); delayed calls by name
// keep running while the owner is inactive and end with it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/time/clock.h"
#include "engine/time/routine.h"

namespace ct {

struct OwnerToken {};
using OwnerRef = std::weak_ptr<OwnerToken>;

class Scheduler {
public:
    explicit Scheduler(const GameClock& clock) : clock_(clock) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // --- routines ---
    // Starts `routine` for `owner`, running it at once up to its first wait. Returns its state
    // (finished flag), which callers may keep to stop it.
    std::shared_ptr<RoutineState> start(const std::shared_ptr<OwnerToken>& owner, Routine routine);
    void stop(const std::shared_ptr<RoutineState>& routine);
    void stopAll(const OwnerToken* owner);  // every routine of the owner
    int runningCount(const OwnerToken* owner) const;

    // Resumes routines whose wait is over (frame phase "routines").
    void resumeRoutines();
    // Resumes routines waiting for the end of the frame.
    void resumeEndOfFrame();

    // --- delayed calls by name ---
    void invoke(const std::shared_ptr<OwnerToken>& owner, std::string name, float delay, std::function<void()> fn);
    void invokeRepeating(const std::shared_ptr<OwnerToken>& owner, std::string name, float delay, float rate,
                         std::function<void()> fn);
    void cancelInvoke(const OwnerToken* owner, const std::string& name);  // empty name: all of the owner's
    bool isInvoking(const OwnerToken* owner, const std::string& name) const;
    // Runs delayed calls that are due (frame phase "delayed calls").
    void runInvokes();

    // Used by the awaitables while a routine is being resumed.
    static Scheduler* current();
    const GameClock& clock() const { return clock_; }
    void adoptChild(Routine::Handle child, RoutineState* parentState);

private:
    struct Entry {
        OwnerRef owner;
        const OwnerToken* ownerId;
        Routine::Handle handle;
        std::shared_ptr<RoutineState> state;
    };
    struct Invoke {
        OwnerRef owner;
        const OwnerToken* ownerId;
        std::string name;
        double due;
        float rate;  // <= 0: once
        std::function<void()> fn;
        bool cancelled = false;
    };
    void resume(Entry& e);
    bool due(const Entry& e) const;
    void sweep();

    const GameClock& clock_;
    std::vector<Entry> routines_;
    std::vector<Entry> pendingStarts_;  // children started while the list was being walked
    std::vector<Invoke> invokes_;
    bool walking_ = false;
    bool childEnded_ = false;  // a routine ended during this walk: parents waiting on it may go on
    const OwnerToken* currentOwner_ = nullptr;
    OwnerRef currentOwnerRef_;
};

}  // namespace ct
