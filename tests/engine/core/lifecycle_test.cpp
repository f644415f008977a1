// The order of lifecycle calls: scene loads, activation, enabling, deferred destruction.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "tests/engine/core/test_components.h"

namespace ct {
namespace {

using test::CallLog;
using test::kDt;
using test::Recorder;
using test::Script;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test gets its own world and an empty log. Recorders append "Name.event" lines to that log,
// and the tests compare the exact sequence. Most tests clear the log between phases, so an
// assertion sees only what happened since the last clear; where they don't, the expected list is
// cumulative.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { log::setConsoleLevel(log::Level::Error); }

    // Root ─┬─ A ── A1
    //       └─ B
    // Second
    void registerTree(bool logUpdates = true) {
        // Registering only stores the builder; objects appear when the scene is loaded. The lambda
        // holds this, so the world must not load the scene after the fixture is gone.
        world.registerScene("Tree", [this, logUpdates](World& w) {
            GameObject& root = w.createObject("Root");
            GameObject& a = w.createObject("A", &root);
            GameObject& a1 = w.createObject("A1", &a);
            GameObject& b = w.createObject("B", &root);
            GameObject& second = w.createObject("Second");
            // Components added out of hierarchy order: the calls must still come in hierarchy order.
            for (GameObject* o : {&second, &b, &a1, &a, &root}) o->addComponent<Recorder>(&calls, logUpdates);
        });
    }

    CallLog calls;  // before the world: its teardown still logs
    World world;
};

TEST_F(Lifecycle, SceneLoadCreatesAndEnablesEverythingBeforeAnyStartThenStartsOnce) {
    registerTree();
    Connection heard = world.onSceneLoaded([this](const std::string& name) { calls.push_back("loaded:" + name); });
    world.loadSceneNow("Tree");
    world.step(kDt);
    // The load gives the first 11 entries: each object is created and enabled before the next one,
    // depth first, and the listener is told last. The step gives the other 15 in three passes over
    // the whole tree: every start, then every update, then every lateUpdate.
    EXPECT_THAT(calls,
                ElementsAre("Root.onCreate", "Root.onEnable", "A.onCreate", "A.onEnable", "A1.onCreate",
                            "A1.onEnable", "B.onCreate", "B.onEnable", "Second.onCreate", "Second.onEnable",
                            "loaded:Tree",  //
                            "Root.start", "A.start", "A1.start", "B.start", "Second.start", "Root.update",
                            "A.update", "A1.update", "B.update", "Second.update", "Root.lateUpdate",
                            "A.lateUpdate", "A1.lateUpdate", "B.lateUpdate", "Second.lateUpdate"));
    calls.clear();
    // A second frame shows that start isn't repeated: only the 10 update and lateUpdate entries
    // come.
    world.step(kDt);
    EXPECT_THAT(calls, ElementsAre("Root.update", "A.update", "A1.update", "B.update", "Second.update",
                                   "Root.lateUpdate", "A.lateUpdate", "A1.lateUpdate", "B.lateUpdate",
                                   "Second.lateUpdate"));
}

TEST_F(Lifecycle, DeactivationDisablesAndReactivationEnablesInHierarchyOrderWithoutNewCreateOrStart) {
    registerTree(false);
    world.loadSceneNow("Tree");
    world.step(kDt);
    calls.clear();
    GameObject* root = world.findByPath("Root");
    GameObject* a = world.findByPath("Root/A");
    a->setActive(false);  // A's subtree only
    EXPECT_THAT(calls, ElementsAre("A.onDisable", "A1.onDisable"));
    calls.clear();
    root->setActive(false);  // A is already off: only Root and B change
    EXPECT_THAT(calls, ElementsAre("Root.onDisable", "B.onDisable"));
    calls.clear();
    a->setActive(true);  // still under an inactive root: nothing yet
    EXPECT_THAT(calls, IsEmpty());
    // A's own flag was set back on above, so one call on the root brings back all four objects,
    // parents first. Second is missing because it was never off.
    root->setActive(true);
    EXPECT_THAT(calls, ElementsAre("Root.onEnable", "A.onEnable", "A1.onEnable", "B.onEnable"));
    calls.clear();
    world.step(kDt);
    EXPECT_THAT(calls, IsEmpty());  // no second start
}

TEST_F(Lifecycle, InactiveObjectsAreNotUpdated) {
    GameObject& o = world.createObject("O");
    int updates = 0;
    o.addComponent<Script>().updateFn = [&](Script&) { ++updates; };
    world.step(kDt);
    o.setActive(false);
    test::stepFrames(world, 3);
    o.setActive(true);
    world.step(kDt);
    // One update before the deactivation, none in the three inactive frames, one after: 2.
    EXPECT_EQ(updates, 2);
}

TEST_F(Lifecycle, StartRunsBeforeTheFirstUpdateInTheFrameAfterCreation) {
    GameObject& spawner = world.createObject("Spawner");
    Script& s = spawner.addComponent<Script>();
    s.updateFn = [this](Script& self) {
        self.world().createObject("Spawned").addComponent<Recorder>(&calls);
        // This stops the next frame from spawning another object. It has to stay the last
        // statement, because it destroys the running lambda along with its captures.
        self.updateFn = nullptr;
    };
    world.step(kDt);
    EXPECT_THAT(calls, ElementsAre("Spawned.onCreate", "Spawned.onEnable"));  // not updated in its own frame
    calls.clear();
    world.step(kDt);
    EXPECT_THAT(calls, ElementsAre("Spawned.start", "Spawned.update", "Spawned.lateUpdate"));
}

TEST_F(Lifecycle, DestroyIsDeferredToTheEndOfTheFrameButTheObjectIsInactiveAtOnce) {
    registerTree(false);
    world.loadSceneNow("Tree");
    world.step(kDt);
    calls.clear();
    Ref<GameObject> a = world.findByPath("Root/A");
    // A component two levels down is watched as well, since destroying A must take its whole
    // subtree with it.
    Ref<Recorder> a1Recorder = world.findByPath("Root/A/A1")->getComponent<Recorder>();
    bool activeAfterDestroy = true, refAfterDestroy = false;
    Script& s = world.findByPath("Second")->addComponent<Script>();
    // Running this from update puts the destroy request in the middle of a frame, so the state
    // right after it can be told apart from the state once the frame has ended.
    s.updateFn = [&](Script& self) {
        self.world().destroy(*a);
        calls.push_back("destroy requested");
        activeAfterDestroy = a->activeInHierarchy();
        refAfterDestroy = static_cast<bool>(a);
        self.updateFn = nullptr;
    };
    world.step(kDt);
    // Both onDisable calls come before "destroy requested", so they run inside destroy() itself.
    // The onDestroy calls follow later in the step, again parent before child.
    EXPECT_THAT(calls, ElementsAre("A.onDisable", "A1.onDisable", "destroy requested", "A.onDestroy",
                                   "A1.onDestroy"));
    EXPECT_FALSE(activeAfterDestroy);
    EXPECT_TRUE(refAfterDestroy);  // still there until the end of the frame
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(a1Recorder.empty());
    EXPECT_EQ(world.findByPath("Root/A"), nullptr);
    EXPECT_NE(world.findByPath("Root/B"), nullptr);
}

TEST_F(Lifecycle, DestroyingAComponentLeavesItsObject) {
    GameObject& o = world.createObject("O");
    Ref<Recorder> r = o.addComponent<Recorder>(&calls, false);
    world.step(kDt);
    calls.clear();
    // Destroying a component follows the same two stages as destroying an object: onDisable during
    // the call, onDestroy during the next step.
    world.destroy(*r);
    EXPECT_THAT(calls, ElementsAre("O.onDisable"));
    EXPECT_EQ(o.getComponent<Recorder>(), nullptr);  // gone from lookups at once
    world.step(kDt);
    EXPECT_THAT(calls, ElementsAre("O.onDisable", "O.onDestroy"));
    EXPECT_TRUE(r.empty());
    EXPECT_FALSE(o.destroyed());
    EXPECT_TRUE(o.components().empty());
}

TEST_F(Lifecycle, AComponentOnAnInactiveObjectWaitsForItsFirstActivation) {
    GameObject& parent = world.createObject("Parent");
    parent.setActive(false);
    GameObject& child = world.createObject("Child", &parent);
    child.addComponent<Recorder>(&calls, false);
    // A whole frame passes first, to show that stepping alone doesn't create a component under an
    // inactive parent.
    world.step(kDt);
    EXPECT_THAT(calls, IsEmpty());
    parent.setActive(true);
    // Activation itself runs onCreate and onEnable, without waiting for a step; start still waits
    // for the next frame.
    EXPECT_THAT(calls, ElementsAre("Child.onCreate", "Child.onEnable"));
    world.step(kDt);
    EXPECT_THAT(calls, ElementsAre("Child.onCreate", "Child.onEnable", "Child.start"));
}

TEST_F(Lifecycle, NeverActivatedObjectsAreDestroyedWithoutCalls) {
    GameObject& o = world.createObject("Dormant");
    o.setActive(false);
    o.addComponent<Recorder>(&calls);
    world.destroy(o);
    world.step(kDt);
    // The recorder logs updates too, so an empty log rules out every call. A component whose
    // onCreate never ran gets no onDestroy either.
    EXPECT_THAT(calls, IsEmpty());
}

TEST_F(Lifecycle, DisabledComponentIsCreatedButNotEnabledOrStarted) {
    Recorder* r = nullptr;
    // The batch holds back onCreate and onEnable until the lambda returns, so the component is
    // already disabled when its calls are worked out. Without it, onEnable could be logged before
    // setEnabled(false).
    world.batch([&] {
        r = &world.createObject("O").addComponent<Recorder>(&calls, false);
        r->setEnabled(false);
    });
    world.step(kDt);
    EXPECT_THAT(calls, ElementsAre("O.onCreate"));
    r->setEnabled(true);
    world.step(kDt);
    // The log wasn't cleared, so the single onCreate shows that enabling later doesn't create the
    // component again.
    EXPECT_THAT(calls, ElementsAre("O.onCreate", "O.onEnable", "O.start"));
    r->setEnabled(false);
    EXPECT_THAT(calls.back(), "O.onDisable");
}

TEST_F(Lifecycle, DisabledComponentOnAnInactiveObjectIsCreatedOnActivation) {
    GameObject& o = world.createObject("O");
    o.setActive(false);
    o.addComponent<Recorder>(&calls, false).setEnabled(false);
    o.setActive(true);
    // Creation depends only on the object being active, while onEnable also needs the component to
    // be enabled. That is why onCreate appears here alone.
    EXPECT_THAT(calls, ElementsAre("O.onCreate"));
}

TEST_F(Lifecycle, FieldsSetInsideABatchAreSeenByOnCreate) {
    world.batch([&] {
        GameObject& parent = world.createObject("Candy");
        // The field is assigned after addComponent returns, yet onCreate must see it. The recorder
        // prints the value it finds, so "blue" becomes "Candy.onCreate(blue)"; an unset value
        // would print plain "onCreate".
        parent.addComponent<Recorder>(&calls, false).value = "blue";
        GameObject& child = world.createObject("Shine", &parent);
        child.addComponent<Recorder>(&calls, false).value = "glossy";
        EXPECT_THAT(calls, IsEmpty());
    });
    // When the batch ends, the parent is both created and enabled before the child's onCreate
    // runs.
    EXPECT_THAT(calls, ElementsAre("Candy.onCreate(blue)", "Candy.onEnable", "Shine.onCreate(glossy)",
                                   "Shine.onEnable"));
}

TEST_F(Lifecycle, ABatchUnderAnExistingObjectIsSyncedToo) {
    // Board is made before the batch, so the batch must also pick up new objects that hang under a
    // parent it didn't create itself.
    GameObject& board = world.createObject("Board");
    world.batch([&] {
        GameObject& tube = world.createObject("Tube", &board);
        tube.addComponent<Recorder>(&calls, false).value = "3";
    });
    EXPECT_THAT(calls, ElementsAre("Tube.onCreate(3)", "Tube.onEnable"));
}

TEST_F(Lifecycle, OnCreateThatDeactivatesItsObjectSkipsOnEnable) {
    GameObject& o = world.createObject("O");
    world.batch([&] {
        // The order of the two components matters: the script's onCreate runs first and switches
        // the object off before the recorder's turn comes.
        o.addComponent<Script>().onCreateFn = [](Script& s) { s.gameObject().setActive(false); };
        o.addComponent<Recorder>(&calls, false);
    });
    // The recorder misses onCreate as well as onEnable, because its object is already inactive
    // when it is reached.
    EXPECT_THAT(calls, IsEmpty());
    // The script's onCreate doesn't run a second time; if it did, it would switch the object off
    // again before the recorder was created.
    o.setActive(true);
    EXPECT_THAT(calls, ElementsAre("O.onCreate", "O.onEnable"));
}

}  // namespace
}  // namespace ct
