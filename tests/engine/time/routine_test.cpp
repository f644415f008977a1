// Routines: when each wait resumes, and how an owner's deactivation or destruction ends them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "tests/engine/core/test_components.h"

namespace ct {
namespace {

using test::CallLog;
using test::kDt;
using test::Script;
using ::testing::ElementsAre;

// "f<frame>:<what>", to read a timeline.
std::string at(const World& w, const std::string& what) {
    return "f" + std::to_string(w.clock().frameCount()) + ":" + what;
}

// The name is taken by value so that the coroutine keeps its own copy across waits; the world and
// the log are held by pointer and must outlive the routine.
Routine twoFrames(World* w, CallLog* log, std::string name) {
    log->push_back(at(*w, name + " begins"));
    co_await nextFrame();
    log->push_back(at(*w, name + " after one frame"));
    co_await nextFrame();
    log->push_back(at(*w, name + " ends"));
}

// Taking the awaiter by value keeps it alive in the coroutine while suspended, and lets one helper
// serve every kind of wait. The target is written only after the wait, so a caller's initial -1
// means it never resumed.
Routine waitThenMark(WaitAwaiter wait, World* w, long* resumedAt) {
    co_await std::move(wait);
    *resumedAt = w->clock().frameCount();
}

// Never ends by itself, so the count is the number of times it was resumed and stands still once
// the routine is stopped.
Routine countFrames(int* count) {
    for (;;) {
        co_await nextFrame();
        ++*count;
    }
}

// Shared setup for the routine tests. Unlike the delayed call tests, no frame is stepped here: a
// routine started from a test body begins before frame 1 and its first nextFrame() resumes in
// frame 1, while one started through duringNextUpdate() begins in frame 1 and resumes in frame 2.
class Routines : public ::testing::Test {
protected:
    void SetUp() override {
        log::setConsoleLevel(log::Level::Error);
        owner = &world.createObject("Owner").addComponent<Script>();
    }
    // Runs `fn` from inside the update of the next frame.
    void duringNextUpdate(std::function<void()> fn) {
        owner->updateFn = [fn = std::move(fn)](Script& s) {
            // Clearing updateFn may destroy this closure together with its captured fn, so a local
            // copy is made first and called last.
            auto once = fn;
            s.updateFn = nullptr;
            once();
        };
    }

    // Declared before world so that it is destroyed after it, since routines hold a pointer to
    // this log.
    CallLog calls;
    World world;
    Script* owner = nullptr;
};

// The first part runs inside startRoutine(), in Owner's update and thus ahead of Watcher's. From
// frame 2 on, each resume follows the updates. The wait begun in frame 1 must not be satisfied by
// that same frame's routine phase.
TEST_F(Routines, RunToTheFirstWaitAtOnceThenResumeAfterUpdateEachFrame) {
    world.createObject("Watcher").addComponent<Script>().updateFn = [this](Script&) {
        calls.push_back(at(world, "update"));
    };
    duringNextUpdate([this] { owner->startRoutine(twoFrames(&world, &calls, "r")); });
    test::stepFrames(world, 4);
    EXPECT_THAT(calls, ElementsAre("f1:r begins", "f1:update", "f2:update", "f2:r after one frame",
                                   "f3:update", "f3:r ends", "f4:update"));
}

// At half speed, 0.1 s of game time takes 12 frames instead of 6, so a wait begun after frame 1
// resumes at 13. Real time waits ignore the scale and resume at 7 even when paused.
TEST_F(Routines, TimedWaitsFollowGameOrRealTime) {
    struct Case {
        const char* name;
        bool realtime;
        float timeScale;
        long resumedAt;  // frame; -1 = never
    };
    // Started after frame 1 (time 1/60), each waits 0.1 s = 6 frames of real time.
    const Case cases[] = {
        {"game time", false, 1.f, 7},
        {"real time", true, 1.f, 7},
        {"game time at half speed", false, 0.5f, 13},
        {"real time at half speed", true, 0.5f, 7},
        {"game time, paused", false, 0.f, -1},
        {"real time, paused", true, 0.f, 7},
    };
    for (const Case& c : cases) {
        World w;
        Script& s = w.createObject("Owner").addComponent<Script>();
        w.step(kDt);
        w.clock().setTimeScale(c.timeScale);
        long resumedAt = -1;
        s.startRoutine(waitThenMark(c.realtime ? waitRealtime(0.1f) : waitSeconds(0.1f), &w, &resumedAt));
        test::stepFrames(w, 60);
        EXPECT_EQ(resumedAt, c.resumedAt) << c.name;
    }
}

TEST_F(Routines, WaitUntilIsCheckedOncePerFrameAfterUpdate) {
    bool ready = false;
    int checks = 0;
    long resumedAt = -1;
    std::function<bool()> isReady = [&] {
        ++checks;
        return ready;
    };
    owner->startRoutine(waitThenMark(waitUntil(isReady), &world, &resumedAt));
    test::stepFrames(world, 3);
    // Three checks for three frames: starting the wait does not evaluate the condition, or there
    // would be four.
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(resumedAt, -1);
    duringNextUpdate([&] { ready = true; });
    world.step(kDt);
    EXPECT_EQ(resumedAt, 4);  // the same frame's routine phase sees it
}

// Each pass waits anew, so a resume must not be followed by another one in the same frame.
Routine endOfFrameLoop(World* w, CallLog* log, int times) {
    for (int i = 0; i < times; ++i) {
        co_await endOfFrame();
        log->push_back(at(*w, "end of frame"));
    }
}

// Unlike nextFrame(), endOfFrame() awaited during update resumes in that same frame. The
// zero-delay call runs in frame 1 too, and must come first.
TEST_F(Routines, EndOfFrameResumesAfterTheDelayedCallsOnceEachFrame) {
    duringNextUpdate([this] {
        owner->invoke("late", 0.f, [this] { calls.push_back(at(world, "delayed call")); });
        owner->startRoutine(endOfFrameLoop(&world, &calls, 3));
    });
    test::stepFrames(world, 4);
    EXPECT_THAT(calls,
                ElementsAre("f1:delayed call", "f1:end of frame", "f2:end of frame", "f3:end of frame"));
}

// The child starts within the co_await, and its end resumes the parent in the same frame, so the
// parent's own nextFrame() then ends at frame 4 rather than 5.
Routine parentOf(World* w, CallLog* log) {
    log->push_back(at(*w, "parent begins"));
    co_await twoFrames(w, log, "child");
    log->push_back(at(*w, "parent resumes"));
    co_await nextFrame();
    log->push_back(at(*w, "parent ends"));
}

TEST_F(Routines, AwaitingAChildRoutineResumesWhenTheChildEnds) {
    duringNextUpdate([this] { owner->startRoutine(parentOf(&world, &calls)); });
    test::stepFrames(world, 6);
    EXPECT_THAT(calls, ElementsAre("f1:parent begins", "f1:child begins", "f2:child after one frame",
                                   "f3:child ends", "f3:parent resumes", "f4:parent ends"));
}

Routine instant(int* count) {
    ++*count;
    co_return;
}

Routine manyInstantChildren(int n, int* count, bool* done) {
    for (int i = 0; i < n; ++i) co_await instant(count);
    *done = true;
}

// No world step takes place, so all 10,000 children must start, end and hand control back within
// startRoutine(). At that count, resuming the parent through nested calls would pile up on the
// stack.
TEST_F(Routines, ChildrenThatEndAtOnceDoNotSuspendTheParent) {
    int count = 0;
    bool done = false;
    owner->startRoutine(manyInstantChildren(10'000, &count, &done));
    EXPECT_EQ(count, 10'000);
    EXPECT_TRUE(done);
}

Routine oneFrameThenCount(int* count) {
    co_await nextFrame();
    ++*count;
}

TEST_F(Routines, TenThousandShortRoutinesAllRunToTheirEnd) {
    int count = 0;
    duringNextUpdate([&] {
        for (int i = 0; i < 10'000; ++i) owner->startRoutine(oneFrameThenCount(&count));
    });
    world.step(kDt);
    // Started during update, they are all still waiting after frame 1; frame 2 resumes them, and
    // finished ones must leave the owner's count in that step.
    EXPECT_EQ(world.scheduler().runningCount(owner->ownerToken().get()), 10'000);
    world.step(kDt);
    EXPECT_EQ(count, 10'000);
    EXPECT_EQ(world.scheduler().runningCount(owner->ownerToken().get()), 0);
}

Routine startsAnother(Component* c, World* w, CallLog* log) {
    co_await nextFrame();
    c->startRoutine(twoFrames(w, log, "inner"));
    log->push_back(at(*w, "outer goes on"));
}

// The inner routine starts while the scheduler is resuming the outer one. Its first wait must
// still last until frame 2, although it was added in the middle of frame 1's routine phase.
TEST_F(Routines, ARoutineStartedInsideAnotherRunsToItsFirstWaitAtOnce) {
    owner->startRoutine(startsAnother(owner, &world, &calls));
    test::stepFrames(world, 4);
    EXPECT_THAT(calls, ElementsAre("f1:inner begins", "f1:outer goes on", "f2:inner after one frame",
                                   "f3:inner ends"));
}

TEST_F(Routines, DeactivationStopsThemForGood) {
    int count = 0;
    owner->startRoutine(countFrames(&count));
    test::stepFrames(world, 3);
    EXPECT_EQ(count, 3);
    owner->gameObject().setActive(false);
    test::stepFrames(world, 3);
    owner->gameObject().setActive(true);
    test::stepFrames(world, 3);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(world.scheduler().runningCount(owner->ownerToken().get()), 0);
}

TEST_F(Routines, DeactivatingAParentStopsTheRoutinesOfItsChildren) {
    GameObject& child = world.createObject("Child", &owner->gameObject());
    Script& s = child.addComponent<Script>();
    int count = 0;
    s.startRoutine(countFrames(&count));
    world.step(kDt);
    // Off and on again with no step between: the routines must be stopped by the deactivation
    // itself, including those of objects below, not by a look at the active state in the next
    // frame.
    owner->gameObject().setActive(false);
    owner->gameObject().setActive(true);
    test::stepFrames(world, 3);
    EXPECT_EQ(count, 1);
}

// The routine counts once in frame 1. The request comes in frame 2's update, ahead of the routine
// phase, so the count must stay at 1.
TEST_F(Routines, DestructionStopsThemInTheFrameOfTheRequest) {
    int count = 0;
    owner->startRoutine(countFrames(&count));
    world.step(kDt);
    duringNextUpdate([this] { world.destroy(owner->gameObject()); });
    test::stepFrames(world, 3);
    EXPECT_EQ(count, 1);
}

// Routines follow the active state of the object, not the enabled flag of the component that
// started them.
TEST_F(Routines, DisablingTheComponentAloneLetsThemRun) {
    int count = 0;
    owner->startRoutine(countFrames(&count));
    owner->setEnabled(false);
    test::stepFrames(world, 3);
    EXPECT_EQ(count, 3);
}

Routine switchesItselfOff(GameObject* o, CallLog* log) {
    co_await nextFrame();
    o->setActive(false);
    log->push_back("switched off");  // the rest of this step still runs, up to the next wait
    co_await nextFrame();
    log->push_back("resumed after switching off");
}

// The object is reactivated before the last steps, which shows that the pending wait was dropped
// and not merely paused.
TEST_F(Routines, ARoutineThatDeactivatesItsOwnObjectEndsAtItsNextWait) {
    owner->startRoutine(switchesItselfOff(&owner->gameObject(), &calls));
    test::stepFrames(world, 3);
    owner->gameObject().setActive(true);
    test::stepFrames(world, 3);
    EXPECT_THAT(calls, ElementsAre("switched off"));
}

TEST_F(Routines, StoppingOneLeavesTheOthers) {
    int a = 0, b = 0;
    auto first = owner->startRoutine(countFrames(&a));
    owner->startRoutine(countFrames(&b));
    world.step(kDt);
    owner->stopRoutine(first);
    test::stepFrames(world, 2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    // The handle stays readable after the stop and reports how the routine ended.
    EXPECT_TRUE(first->stopped);
}

// A refused start returns a null handle, so callers that may run on inactive objects must check it
// before use.
TEST_F(Routines, AnInactiveObjectRefusesToStartOne) {
    owner->gameObject().setActive(false);
    int count = 0;
    EXPECT_EQ(owner->startRoutine(countFrames(&count)), nullptr);
}

Routine throwsAfterAFrame(bool* reachedEnd) {
    co_await nextFrame();
    throw std::runtime_error("bad level data");
    *reachedEnd = true;
}

// The exception must not leave world.step(). The failing routine counts as finished, and the other
// one still gets its resume in each of the three frames.
TEST_F(Routines, AnExceptionEndsOnlyThatRoutine) {
    bool reachedEnd = false;
    int count = 0;
    auto failing = owner->startRoutine(throwsAfterAFrame(&reachedEnd));
    owner->startRoutine(countFrames(&count));
    test::stepFrames(world, 3);
    EXPECT_TRUE(failing->finished);
    EXPECT_FALSE(reachedEnd);
    EXPECT_EQ(count, 3);
}

}  // namespace
}  // namespace ct
