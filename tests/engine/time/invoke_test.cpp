// Delayed calls by name: when they fire, cancelling them, and how they follow their owner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "tests/engine/core/test_components.h"

namespace ct {
namespace {

using test::kDt;
using test::Script;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks delayed calls by comparing the frame numbers at which callbacks run with those worked out
// from the delays. SetUp steps the world once, so calls requested from a test body count from
// frame 1 at time 1/60. Callbacks made by mark() append "name@frame" to fired, which the tests
// compare whole, so an extra, missing or late call fails. A delay of 0.05 s is 3 frames and 0.1 s
// is 6.
class DelayedCalls : public ::testing::Test {
protected:
    void SetUp() override {
        log::setConsoleLevel(log::Level::Error);
        owner = &world.createObject("Owner").addComponent<Script>();
        world.step(kDt);  // time = 1/60 from here on
    }
    std::function<void()> mark(const char* what) {
        return [this, what] {
            fired.push_back(std::string(what) + "@" + std::to_string(world.clock().frameCount()));
        };
    }

    World world;
    Script* owner = nullptr;
    std::vector<std::string> fired;
};

// A call is due at the time of the request plus its delay: 0.1 s asked at 1/60 falls at 7/60,
// frame 7, but asked in frame 2's update at 8/60, frame 8. A zero delay from update still runs in
// frame 2, so due calls are handled after the updates.
TEST_F(DelayedCalls, FireOnceInTheFrameTheyAreDue) {
    struct Case {
        float delay;
        bool fromUpdate;
        long frame;
    };
    // Asked for after frame 1 (time 1/60) between frames, or from frame 2's update (time 2/60).
    const Case cases[] = {{0.f, false, 2},  {0.f, true, 2},  {0.05f, false, 4}, {0.05f, true, 5},
                          {0.1f, false, 7}, {0.1f, true, 8}, {1.f, false, 61}};
    for (const Case& c : cases) {
        World w;
        Script& s = w.createObject("Owner").addComponent<Script>();
        w.step(kDt);
        std::vector<long> frames;
        auto call = [&] { frames.push_back(w.clock().frameCount()); };
        if (c.fromUpdate)
            s.updateFn = [&](Script& self) {
                self.invoke("go", c.delay, call);
                self.updateFn = nullptr;
            };
        else
            s.invoke("go", c.delay, call);
        // Stepping well past the latest due frame, 61, lets a call that wrongly repeats show up as
        // a second entry.
        test::stepFrames(w, 120);
        EXPECT_THAT(frames, ElementsAre(c.frame))
            << "delay " << c.delay << (c.fromUpdate ? " from update" : "");
    }
}

TEST_F(DelayedCalls, RepeatingCallsKeepTheirRate) {
    owner->invokeRepeating("spawn", 0.1f, 0.05f, mark("spawn"));
    test::stepFrames(world, 15);
    EXPECT_THAT(fired, ElementsAre("spawn@7", "spawn@10", "spawn@13", "spawn@16"));
}

TEST_F(DelayedCalls, CancelByNameOrAll) {
    owner->invokeRepeating("a", 0.f, 0.05f, mark("a"));
    owner->invokeRepeating("b", 0.f, 0.05f, mark("b"));
    owner->invoke("c", 0.1f, mark("c"));
    world.step(kDt);
    EXPECT_TRUE(owner->isInvoking("a"));
    EXPECT_TRUE(owner->isInvoking());
    owner->cancelInvoke("a");
    EXPECT_FALSE(owner->isInvoking("a"));
    EXPECT_TRUE(owner->isInvoking("b"));
    // Reaches frame 5: b runs at frame 4 and is cancelled before its next turn at 7, as is c, also
    // due at 7.
    test::stepFrames(world, 3);
    owner->cancelInvoke();
    EXPECT_FALSE(owner->isInvoking());
    test::stepFrames(world, 10);
    // Due at 1/60 but first run at 2/60: the rate counts from when they were due.
    EXPECT_THAT(fired, ElementsAre("a@2", "b@2", "b@4"));
}

// The callback removes its own entry while that entry is being run, so the scheduler must cope
// with a cancel from inside a call.
TEST_F(DelayedCalls, ARepeatingCallCanCancelItself) {
    int calls = 0;
    owner->invokeRepeating("tick", 0.f, kDt, [&] {
        if (++calls == 3) owner->cancelInvoke("tick");
    });
    test::stepFrames(world, 10);
    EXPECT_EQ(calls, 3);
}

TEST_F(DelayedCalls, KeepRunningWhileTheirObjectIsInactive) {
    owner->invoke("later", 0.05f, mark("later"));
    owner->gameObject().setActive(false);
    test::stepFrames(world, 5);
    EXPECT_THAT(fired, ElementsAre("later@4"));
}

// The destroy request comes from frame 3's update, before the delayed calls of that frame, so the
// tick due by then must not run.
TEST_F(DelayedCalls, EndWithTheirObjectEvenInTheFrameOfTheDestroy) {
    owner->invokeRepeating("tick", 0.f, kDt, mark("tick"));
    world.step(kDt);
    GameObject& killer = world.createObject("Killer");
    killer.addComponent<Script>().updateFn = [this](Script& self) {
        self.world().destroy(owner->gameObject());
        self.updateFn = nullptr;
    };
    test::stepFrames(world, 3);
    EXPECT_THAT(fired, ElementsAre("tick@2"));
}

TEST_F(DelayedCalls, EndWithTheirComponent) {
    owner->invoke("later", 0.05f, mark("later"));
    world.destroy(*owner);
    test::stepFrames(world, 5);
    EXPECT_THAT(fired, IsEmpty());
}

// Game time stays at 1/60 through frames 2 to 31 while the frame count goes on. The call is due at
// 4/60, which the third frame after the restart, 34, reaches.
TEST_F(DelayedCalls, StopWhileTheTimeScaleIsZero) {
    owner->invoke("later", 0.05f, mark("later"));
    world.clock().setTimeScale(0.f);
    test::stepFrames(world, 30);
    EXPECT_THAT(fired, IsEmpty());
    world.clock().setTimeScale(1.f);
    test::stepFrames(world, 3);
    EXPECT_THAT(fired, ElementsAre("later@34"));
}

}  // namespace
}  // namespace ct
