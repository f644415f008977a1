// Scene changes: at the end of the frame, asynchronously, and what survives them.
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

// Every test starts in Menu, one frame in, with MenuRoot started and the log empty. Each scene
// holds a single recorder named after it, so a scene change reads as the old root's last calls,
// the new root's first ones and a "loaded:" line.
class Scenes : public ::testing::Test {
protected:
    void SetUp() override {
        log::setConsoleLevel(log::Level::Error);
        // The name is captured by value. It points to a string literal, so it is still valid when
        // the builder runs at a later load.
        for (const char* name : {"Menu", "Game"})
            world.registerScene(name, [this, name](World& w) {
                w.createObject(std::string(name) + "Root").addComponent<Recorder>(&calls, false);
            });
        // Releasing the connection leaves the listener in place after SetUp returns; the tests
        // below expect its "loaded:" lines.
        world.onSceneLoaded([this](const std::string& name) { calls.push_back("loaded:" + name); }).release();
        world.loadSceneNow("Menu");
        // This frame uses up MenuRoot.start, so it can't turn up in a test's own log.
        world.step(kDt);
        calls.clear();
    }

    CallLog calls;  // before the world: its teardown still logs
    World world;
};

TEST_F(Scenes, LoadSceneReplacesTheSceneAtTheEndOfTheFrame) {
    std::string sceneSeenLaterInTheFrame;
    // The script sits on MenuRoot and is destroyed with it, so s must not be used after the step.
    Script& s = world.findByPath("MenuRoot")->addComponent<Script>();
    s.updateFn = [&](Script& self) {
        self.world().loadScene("Game");
        sceneSeenLaterInTheFrame = self.world().activeSceneName();
        calls.push_back("requested");
        self.updateFn = nullptr;
    };
    world.step(kDt);
    EXPECT_EQ(sceneSeenLaterInTheFrame, "Menu");
    EXPECT_EQ(world.activeSceneName(), "Game");
    // The old scene is fully torn down before the new one is built, and the listener hears of it
    // last. GameRoot.start is missing because the load comes after this frame's starts.
    EXPECT_THAT(calls, ElementsAre("requested", "MenuRoot.onDisable", "MenuRoot.onDestroy",
                                   "GameRoot.onCreate", "GameRoot.onEnable", "loaded:Game"));
    calls.clear();
    world.step(kDt);
    EXPECT_THAT(calls, ElementsAre("GameRoot.start"));
}

TEST_F(Scenes, AsyncLoadIsDoneOnlyAfterAtLeastOneFrame) {
    std::shared_ptr<AsyncOperation> op;
    Script& s = world.findByPath("MenuRoot")->addComponent<Script>();
    s.updateFn = [&](Script& self) {
        // The operation is shared, so the test can still read it after the script that asked for
        // it has gone with its scene.
        op = self.world().loadSceneAsync("Game");
        self.updateFn = nullptr;
    };
    world.step(kDt);  // the request frame
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->isDone);
    EXPECT_EQ(world.activeSceneName(), "Menu");
    world.step(kDt);
    EXPECT_TRUE(op->isDone);
    EXPECT_FLOAT_EQ(op->progress, 1.f);
    EXPECT_EQ(world.activeSceneName(), "Game");
    EXPECT_THAT(calls, ElementsAre("MenuRoot.onDisable", "MenuRoot.onDestroy", "GameRoot.onCreate",
                                   "GameRoot.onEnable", "loaded:Game"));
}

TEST_F(Scenes, AsyncLoadRequestedBetweenFramesLoadsInTheNextFrame) {
    // With the request made outside a frame, one step is enough. The test above needs two, because
    // a request made during update doesn't finish in its own frame.
    auto op = world.loadSceneAsync("Game");
    EXPECT_FALSE(op->isDone);
    world.step(kDt);
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(world.activeSceneName(), "Game");
}

TEST_F(Scenes, AsyncLoadWaitsWhileActivationIsNotAllowed) {
    auto op = world.loadSceneAsync("Game");
    op->allowSceneActivation = false;
    test::stepFrames(world, 10);
    EXPECT_FALSE(op->isDone);
    // Progress stops at 0.9 while activation is held back, however many frames pass. It reaches 1
    // only with the scene change.
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_EQ(world.activeSceneName(), "Menu");
    op->allowSceneActivation = true;
    world.step(kDt);
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(world.activeSceneName(), "Game");
}

TEST_F(Scenes, UnknownScenesAreRefusedAndTheCurrentOneStays) {
    world.loadScene("Nowhere");
    // An unknown name still gives back an operation that can be read, but it never becomes done.
    // Code that waits on isDone alone would wait forever.
    auto op = world.loadSceneAsync("Nowhere");
    world.loadSceneNow("Nowhere");
    test::stepFrames(world, 2);
    EXPECT_EQ(world.activeSceneName(), "Menu");
    EXPECT_FALSE(op->isDone);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Scenes, SceneLoadedListenersCanBeRemoved) {
    int heard = 0;
    Connection c = world.onSceneLoaded([&](const std::string&) { ++heard; });
    world.loadSceneNow("Game");
    c.disconnect();
    world.loadSceneNow("Menu");
    EXPECT_EQ(heard, 1);
}

TEST_F(Scenes, SurvivingObjectsKeepRunningAcrossLoads) {
    GameObject& keeper = world.createObject("Keeper");
    world.createObject("Child", &keeper).addComponent<Recorder>(&calls, false);
    int updates = 0;
    keeper.addComponent<Script>().updateFn = [&](Script&) { ++updates; };
    // Marking the parent covers its child too, and moves both under the DontDestroyOnLoad path.
    world.dontDestroyOnLoad(keeper);
    Ref<GameObject> ref = keeper;
    world.step(kDt);
    calls.clear();
    world.loadScene("Game");
    world.step(kDt);
    world.loadSceneNow("Menu");
    world.step(kDt);
    EXPECT_TRUE(ref);
    // Three steps give three updates, so neither kind of load costs the survivor a frame.
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(world.findByPath("DontDestroyOnLoad/Keeper/Child"), keeper.child("Child"));
    // The child's start was cleared with the first frame and its updates aren't logged, so any
    // "Child." entry here would mean a load had disabled, destroyed or recreated it.
    for (const std::string& call : calls) EXPECT_EQ(call.find("Child."), std::string::npos) << call;
    EXPECT_NE(world.findObjectOfType<Script>(), nullptr);
}

TEST_F(Scenes, MarkingANonRootKeepsItsWholeRoot) {
    GameObject& root = world.createObject("Hud");
    GameObject& child = world.createObject("Score", &root);
    world.dontDestroyOnLoad(child);
    world.loadSceneNow("Game");
    EXPECT_EQ(world.findByPath("DontDestroyOnLoad/Hud/Score"), &child);
}

TEST_F(Scenes, ObjectsMarkedToSurviveWhileTheSceneIsBuiltAreStillCreated) {
    world.registerScene("Boot", [this](World& w) {
        GameObject& services = w.createObject("Services");
        services.addComponent<Recorder>(&calls, false);
        w.dontDestroyOnLoad(services);
        w.createObject("Splash").addComponent<Recorder>(&calls, false);
    });
    world.loadSceneNow("Boot");
    // Services is built first but logged after Splash, since marking it moved it out of the new
    // scene's own tree. Both are still created before the listener is called.
    EXPECT_THAT(calls,
                ElementsAre("MenuRoot.onDisable", "MenuRoot.onDestroy", "Splash.onCreate", "Splash.onEnable",
                            "Services.onCreate", "Services.onEnable", "loaded:Boot"));
}

TEST_F(Scenes, TimeScaleAndClockCarryOnAcrossLoads) {
    world.clock().setTimeScale(0.5f);
    test::stepFrames(world, 6);
    const float before = world.clock().time();
    const long frames = world.clock().frameCount();
    world.loadScene("Game");
    world.step(kDt);
    world.loadSceneNow("Menu");
    world.step(kDt);
    EXPECT_FLOAT_EQ(world.clock().timeScale(), 0.5f);
    // Two frames at half speed add 2 × 1/60 × 0.5 = 1/60 of a second of game time; a clock reset
    // by a load would fall short of that.
    EXPECT_NEAR(world.clock().time(), before + 2 * kDt * 0.5f, 1e-6f);
    EXPECT_EQ(world.clock().frameCount(), frames + 2);
    EXPECT_NEAR(world.clock().unscaledTime(), 9 * kDt, 1e-6f);  // 1 frame in SetUp, 6 + 2 here
}

}  // namespace
}  // namespace ct
