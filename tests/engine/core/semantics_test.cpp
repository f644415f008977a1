// Engine semantics that the game's flows lean on, each pinned by the case that once broke it.
#include <gtest/gtest.h>

#include "engine/tween/tweens.h"
#include "tests/engine/core/test_components.h"

namespace ct {
namespace {

using test::kDt;
using test::Script;
using test::stepFrames;

TEST(Semantics, SearchesIncludingInactiveSkipObjectsDestroyedEarlierThisFrame) {
    World world;
    GameObject& gone = world.createObject("Gone");
    gone.addComponent<Script>();
    GameObject& kept = world.createObject("Kept");
    Script& keep = kept.addComponent<Script>();
    kept.setActive(false);
    world.step(kDt);
    world.destroy(gone);
    EXPECT_EQ(world.findObjectOfType<Script>(true), &keep);
    EXPECT_EQ(world.findObjectsOfType<Script>(true).size(), 1u);
    EXPECT_EQ(world.findObjectOfType<Script>(false), nullptr);
}

// Switched on by enabling the component, or by activating its never-created object.
TEST(Semantics, AComponentSwitchedOnInsideAnotherStartGetsItsOwnStart) {
    for (bool byObject : {false, true}) {
        World world;
        int laterStarts = 0, laterUpdates = 0;
        Script* later = nullptr;
        world.batch([&] {
            GameObject& second = world.createObject("Second");
            later = &second.addComponent<Script>();
            later->startFn = [&](Script&) { ++laterStarts; };
            later->updateFn = [&](Script&) { ++laterUpdates; };
            if (byObject)
                second.setActive(false);
            else
                later->setEnabled(false);
            world.createObject("First").addComponent<Script>().startFn = [&, byObject](Script&) {
                if (byObject)
                    later->gameObject().setActive(true);
                else
                    later->setEnabled(true);
            };
        });
        stepFrames(world, 3);
        EXPECT_EQ(laterStarts, 1) << byObject;
        EXPECT_GE(laterUpdates, 2) << byObject;
    }
}

// A wait of 1 game second at time scale 0.5 takes 2 real seconds, whichever way it was started.
TEST(Semantics, GameTimeWaitsStartedUnderAnotherTimeScaleMeasureGameTime) {
    World world;
    world.clock().setTimeScale(0.5f);
    bool routineDone = false, invokeDone = false, tweenDone = false;
    Script* s = nullptr;
    world.batch([&] { s = &world.createObject("S").addComponent<Script>(); });
    auto wait = [&routineDone]() -> Routine {
        co_await waitSeconds(1.f);
        routineDone = true;
    };
    auto routine = wait;
    s->startRoutine(routine());
    s->invoke("Later", 1.f, [&] { invokeDone = true; });
    tweens(world).delayedCall(1.f, [&] { tweenDone = true; }).owner(*s);
    stepFrames(world, 110);  // 1.83 real seconds
    EXPECT_FALSE(routineDone);
    EXPECT_FALSE(invokeDone);
    EXPECT_FALSE(tweenDone);
    stepFrames(world, 12);  // 2.03 real seconds
    EXPECT_TRUE(routineDone);
    EXPECT_TRUE(invokeDone);
    EXPECT_TRUE(tweenDone);
}

// Tweens and delayed calls with no owner belong to the scene they were made in.
TEST(Semantics, OwnerlessTweensAndDelayedCallsEndAtASceneChange) {
    World world;
    world.registerScene("A", [](World& w) { w.createObject("Thing"); });
    world.registerScene("B", [](World&) {});
    world.loadSceneNow("A");
    int calls = 0;
    tweens(world).delayedCall(0.1f, [&] { ++calls; });
    world.loadScene("B");
    stepFrames(world, 30);
    EXPECT_EQ(calls, 0);
    tweens(world).delayedCall(0.1f, [&] { ++calls; });  // made in B: runs in B
    stepFrames(world, 30);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace ct
