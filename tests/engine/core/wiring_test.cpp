// Connections, the world's registry and the main-loop queue: the ways parts reach each other.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/listeners.h"
#include "tests/engine/core/test_components.h"

namespace ct {
namespace {

using test::kDt;
using test::Script;

TEST(Connection, ChangesDuringInvocationTakeEffectSafely) {
    Listeners<int> event;
    std::vector<std::string> calls;
    // These are declared before the lambdas that capture them by reference, so a running listener
    // can end itself or another, or connect a new one. An empty handle reports not connected,
    // which the check on added relies on.
    Connection second, self, added;
    Connection first = event.connect([&](int v) {
        calls.push_back("first " + std::to_string(v));
        second.disconnect();  // not yet run: skipped
        // Connects only once: by the second invoke added is connected, so no new listener replaces
        // it.
        if (!added.connected())
            added = event.connect([&](int) { calls.push_back("added"); });  // from the next invoke
    });
    second = event.connect([&](int) { calls.push_back("second"); });
    self = event.connect([&](int) {
        calls.push_back("self");
        self.disconnect();
    });
    event.invoke(1);
    // The first listener ends second before its turn comes, self still gets its one call, and
    // added has to wait because it joined during this invoke.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "self"}));
    calls.clear();
    event.invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 2", "added"}));
    // Second and self have ended, which leaves first and added.
    EXPECT_EQ(event.listenerCount(), 2u);

    // The handle is kept in a variable because a discarded one would end the connection at once.
    // The lambda empties the list while it is itself being called from it.
    Connection clearing = event.connect([&](int) { event.removeAllListeners(); });
    calls.clear();
    event.invoke(3);
    EXPECT_EQ(calls.size(), 2u);  // first, added; the clearing one runs last
    EXPECT_EQ(event.listenerCount(), 0u);
    // Emptying the list also shows in the handles that were given out for it.
    EXPECT_FALSE(first.connected());
}

TEST(Connection, EndsWhenItsHandleGoesAndOutlivesItsListSafely) {
    int heard = 0;
    // Declared outside the block so that it is still there when the list has been destroyed.
    Connection survivor;
    {
        Listeners<> event;
        {
            Connection scoped = event.connect([&] { ++heard; });
        }
        event.invoke();
        EXPECT_EQ(heard, 0);
        survivor = event.connect([&] { ++heard; });
        // A move hands the connection over: the next invoke must raise heard to exactly 1, neither
        // losing the listener nor calling it twice.
        Connection moved = std::move(survivor);
        event.invoke();
        EXPECT_EQ(heard, 1);
        // Handed back before the brace, where moved is destroyed. Otherwise the connection would
        // end with moved, and the check below would say nothing about the list going first.
        survivor = std::move(moved);
    }
    EXPECT_FALSE(survivor.connected());
    survivor.disconnect();  // the list is gone: nothing to do, nothing touched
}

// A listener that destroys its own subscriber's object while the list runs: later listeners of
// that subscriber are skipped once it is disabled, and nothing dangles.
TEST(Connection, OwnedConnectionEndsWithItsOwnerAlsoDuringACallOfItsList) {
    // The world is declared before the list and so destroyed after it. Script B still owns a
    // connection at that point, which therefore has to cope with a list that is already gone.
    World world;
    Listeners<> event;
    int firstCalls = 0, secondCalls = 0;
    GameObject* a = nullptr;
    // The callback is assigned after addComponent returns and must still run for the first enable,
    // so the object is built inside a batch.
    world.batch([&] {
        a = &world.createObject("A");
        a->addComponent<Script>().onEnableFn = [&](Script& s) {
            s.own(event.connect([&] {
                ++firstCalls;
                world.destroy(*a);  // disables A now; the object is freed at the end of the frame
            }));
            s.own(event.connect([&] { ++secondCalls; }));
        };
    });
    world.step(kDt);
    event.invoke();
    EXPECT_EQ(firstCalls, 1);
    // The second connection belonged to the same script, so it ended when A was disabled, before
    // the list reached it.
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(event.listenerCount(), 0u);
    // This step ends the frame and frees A. The invoke after it must not reach the lambdas A
    // owned, so firstCalls stays 1.
    world.step(kDt);
    event.invoke();
    EXPECT_EQ(firstCalls, 1);

    // Disabling ends owned connections too; enabling again subscribes again.
    Script* script = nullptr;
    int calls = 0;
    world.batch([&] {
        script = &world.createObject("B").addComponent<Script>();
        script->onEnableFn = [&](Script& s) { s.own(event.connect([&] { ++calls; })); };
    });
    Script& again = *script;
    world.step(kDt);
    // Ends the owned connection, so the next invoke reaches nobody. Enabling runs onEnableFn again
    // and subscribes once more, giving one call and one listener, not two.
    again.setEnabled(false);
    event.invoke();
    EXPECT_EQ(calls, 0);
    again.setEnabled(true);
    event.invoke();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(event.listenerCount(), 1u);
}

class Jukebox : public Component {
    CT_COMPONENT(Jukebox)
public:
    int created = 0;
    void onCreate() override {
        // The claim fails when this world already has a Jukebox. Returning here keeps the
        // duplicate from marking its object to survive scene loads.
        if (!claimSingleton<Jukebox>()) return;
        ++created;
        world().dontDestroyOnLoad(gameObject());
    }
};

// A plain interface, not a Component: users look it up in the registry without knowing which class
// implements it.
struct Chime {
    virtual ~Chime() = default;
    virtual int ring() = 0;
};

class Bell : public Component, public Chime {
    CT_COMPONENT(Bell)
public:
    int ring() override { return 7; }
    // Runs on each enable, so the interface is offered again after a disable. No matching
    // withdrawal is written here, because the registration ends with the enabled state.
    void onEnable() override { provideWhileEnabled<Chime>(); }
};

TEST(Registry, TwoWorldsKeepSeparateInstancesAndADuplicateRemovesItself) {
    World first, second;
    for (World* w : {&first, &second}) {
        // The builder runs on each load of the scene, which is how the later load comes to make a
        // second Jukebox in a world that has one.
        w->registerScene("Menu", [](World& world) { world.createObject("Music").addComponent<Jukebox>(); });
        w->loadSceneNow("Menu");
        w->step(kDt);
    }
    Ref<Jukebox> one = first.registry().get<Jukebox>();
    Ref<Jukebox> two = second.registry().get<Jukebox>();
    ASSERT_TRUE(one && two);
    EXPECT_NE(one.get(), two.get());

    first.loadSceneNow("Menu");  // a second Jukebox is built: it destroys its own object
    first.step(kDt);
    // The first instance lived through the load and is still the registered one; the newcomer went
    // with its own object.
    EXPECT_EQ(first.registry().get<Jukebox>(), one);
    EXPECT_EQ(first.findObjectsOfType<Jukebox>(true).size(), 1u);

    first.destroy(one->gameObject());
    EXPECT_FALSE(first.registry().has<Jukebox>());  // gone at once, before the end of the frame
    first.step(kDt);
    // The registry entry went at destroy, but the handle is checked after the step, when the
    // object itself has been freed.
    EXPECT_FALSE(one);
    EXPECT_TRUE(second.registry().has<Jukebox>());
}

TEST(Registry, AnInterfaceIsProvidedWhileItsComponentIsEnabled) {
    World world;
    Bell& bell = world.createObject("Bell").addComponent<Bell>();
    world.step(kDt);
    ASSERT_NE(world.registry().find<Chime>(), nullptr);
    EXPECT_EQ(world.registry().find<Chime>()->ring(), 7);
    // Taken while the interface is provided, to check later that a handle to an interface also
    // notices the death of the component behind it.
    Ref<Chime> held = world.registry().get<Chime>();
    bell.setEnabled(false);
    EXPECT_EQ(world.registry().find<Chime>(), nullptr);
    bell.setEnabled(true);
    EXPECT_NE(world.registry().find<Chime>(), nullptr);
    world.destroy(bell.gameObject());
    world.step(kDt);
    EXPECT_FALSE(held);  // the handle went stale with its object
}

TEST(MainQueue, ClosuresFromSeveralThreadsRunOnTheMainLoopInPerThreadOrder) {
    World world;
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::vector<int>> seen(kThreads);  // touched on the main thread only
    std::vector<std::thread> workers;
    // Each worker gets its own t, and so its own row of seen. The threads hold references to world
    // and seen, so both must outlive them.
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&world, &seen, t] {
            auto queue = world.mainQueue();
            // Captures t and i by value, since the closure runs later on another thread. The
            // push_back needs no lock because it happens inside world.step on the main thread.
            for (int i = 0; i < kEach; ++i) queue->post([&seen, t, i] { seen[t].push_back(i); });
        });
    int frames = 0;
    std::size_t total = 0;
    // Steps until all 4 * 500 = 2000 closures have run. The frame limit turns a lost closure into
    // a failed check instead of an endless loop.
    while (total < std::size_t(kThreads * kEach) && frames < 10000) {
        world.step(kDt);
        ++frames;
        total = 0;
        for (auto& s : seen) total += s.size();
    }
    // Joined before the first ASSERT, which returns from the test on failure: destroying a
    // std::thread that is still joinable terminates the process.
    for (auto& w : workers) w.join();
    // Runs whatever was posted after the loop gave up at its frame limit.
    world.step(kDt);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), std::size_t(kEach));
        // Only the order within one thread is checked; how the threads interleave is left open.
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);
    }
}

TEST(MainQueue, AClosurePostedWhileDrainingRunsNextFrameAndPostsAfterTheWorldAreDropped) {
    // Shared ownership keeps the queue object alive after its world, so a late post has something
    // to call.
    std::shared_ptr<MainQueue> kept;
    int runs = 0;
    {
        World world;
        kept = world.mainQueue();
        world.post([&] {
            ++runs;
            world.post([&] { ++runs; });
        });
        world.step(kDt);
        // The inner closure was posted during the drain and is still waiting. If it ran in the
        // same step, a closure that keeps posting itself would never let the frame end.
        EXPECT_EQ(runs, 1);
        world.step(kDt);
        EXPECT_EQ(runs, 2);
    }
    // The post reports false, so a caller can tell that its closure will not run.
    EXPECT_FALSE(kept->post([&] { ++runs; }));
}

}  // namespace
}  // namespace ct
