// The frame loop: headless frame budgets, quitting from the game, and window pacing with a fake front end.
#include "engine/app/app.h"

#include <gtest/gtest.h>

#include "engine/app/app_control.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"

namespace ct {
namespace {

// With frames at 0 the window test below runs until its front end reports a close.
AppOptions options(bool headless, int fps, long frames) {
    AppOptions o;
    o.headless = headless;
    o.fps = fps;
    o.frames = frames;
    return o;
}

// Asks the app to quit with `code` on the frame given.
class QuitOn : public Component {
    CT_COMPONENT(QuitOn)
public:
    long frame = 4;
    int code = 3;
    void update() override {
        // Frame 4 still completes after the request and no fifth one starts, so the run ends with
        // a frame count of 4.
        if (world().clock().frameCount() == frame) appControl(world()).requestQuit(code);
    }
};

class FakeFrontend : public Frontend {
public:
    int pollsBeforeClose = 4;
    int polls = 0, renders = 0;
    std::vector<float> deltas;
    bool pollEvents(World& w) override {
        // The first poll comes before any step and has no frame time to record. Later polls read
        // the delta of the frame before.
        if (polls > 0) deltas.push_back(w.clock().unscaledDeltaTime());
        // With the default of 4, three polls return true and the fourth reports the close, which
        // leaves three frames stepped and rendered.
        return ++polls < pollsBeforeClose;
    }
    void render(World&) override { ++renders; }
    bool screenshot(const std::string&, std::string& error) override {
        error = "fake";
        return false;
    }
};

TEST(App, HeadlessRunsItsFrameBudgetOnAVirtualClock) {
    World world;
    App app(world, options(true, 50, 10));
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(world.clock().frameCount(), 10);
    // Ten frames of 1/50 s make 0.2 s, whatever the real time taken.
    EXPECT_NEAR(world.clock().time(), 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(world.clock().unscaledDeltaTime(), 0.02f);
}

TEST(App, AQuitFromTheGameEndsTheRunWithItsExitCode) {
    World world;
    world.registerScene("Q", [](World& w) { w.createObject("Quitter").addComponent<QuitOn>(); });
    world.loadSceneNow("Q");
    App app(world, options(true, 60, 100));
    EXPECT_EQ(app.run(), 3);
    EXPECT_EQ(world.clock().frameCount(), 4);
}

TEST(App, WindowModeStepsByRealTimeRendersEachFrameAndStopsWhenTheWindowCloses) {
    World world;
    auto frontend = std::make_unique<FakeFrontend>();
    // Ownership moves into App on the next line, so this pointer is kept for reading the counts
    // while app is alive.
    FakeFrontend* fake = frontend.get();
    App app(world, options(false, 200, 0), std::move(frontend));
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(fake->polls, 4);
    EXPECT_EQ(fake->renders, 3);
    EXPECT_EQ(world.clock().frameCount(), 3);
    for (float dt : fake->deltas) {
        EXPECT_GE(dt, 0.f);
        EXPECT_LE(dt, 0.1f) << "frame time is capped";
    }
    EXPECT_GT(world.clock().unscaledTime(), 0.005f) << "paced to the frame rate (200 fps: 5 ms a frame)";
}

TEST(App, WindowModeWithoutAFrontEndRefusesToStart) {
    log::setConsoleLevel(log::Level::Error);
    World world;
    App app(world, AppOptions{});
    // Default options ask for a window. Without a front end the run returns 2 before stepping a
    // frame.
    EXPECT_EQ(app.run(), 2);
    EXPECT_EQ(world.clock().frameCount(), 0);
}

}  // namespace
}  // namespace ct
