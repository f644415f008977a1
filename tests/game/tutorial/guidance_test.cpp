// The level-1 tutorial over the real first level: the hand alternates on taps of tubes, the
// interface is hidden exactly while it shows, and other levels never show it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/anim/animator.h"
#include "engine/core/asset_folder.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "game/board/cylinder_handeler.h"
#include "game/tutorial/guidance_manager.h"
#include "game/board/level_builder.h"
#include "game/board/level_controller.h"
#include "game/board/leveldata/level_file.h"
#include "game/save/prefs_manager.h"
#include "tests/support/shipped_data.h"

namespace ct {
namespace {

struct Tutorial {
    World w;
    LevelController* level = nullptr;
    GameObject* canvas = nullptr;
    Guidance_PopUp* popup = nullptr;
    GuidanceManager* manager = nullptr;

    explicit Tutorial(int savedLevel) {
        log::setConsoleLevel(log::Level::Error);
        w.service<AssetFolder>().root = test::shippedData();
        PrefsManager::CurrentLevel(w, savedLevel);
        auto loaded = leveldata::loadLevelFile(test::shippedData() / "levels" / "level-001.json");
        EXPECT_TRUE(loaded.ok()) << loaded.error;
        w.registerScene("OfflineGameplay", [&](World& world) {
            level = &buildLevel(world, loaded.level);
            canvas = &world.createObject("Canvas");
            manager = &addGuidance(world, canvas);
        });
        w.loadSceneNow("OfflineGameplay");
        popup = w.findObjectOfType<Guidance_PopUp>(true);
        // The builder hands the manager its overlay; nothing searches the scene for it.
        EXPECT_EQ(manager->_guidancePopUp.get(), popup);
        step(2);
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) w.step(1.f / 60.f);
    }
    void tapAt(glm::vec2 p) {
        input(w).mouseButton(true, p.x, p.y);
        step();
        input(w).mouseButton(false, p.x, p.y);
        step(30);  // the level's lift or drop ends
    }
    void tapTube(int k) {
        Camera* cam = level->LevelCamera.get();
        glm::vec3 at = level->levelCylinders[std::size_t(k - 1)]->transform().position() + glm::vec3(0, 1.5f, 0);
        glm::vec3 s = cam->worldToScreenPoint(at);
        tapAt({s.x, s.y});
    }
    Animator& hand() { return *popup->levelGuidanceAnimator; }
    bool open() const { return popup->gameObject().activeSelf(); }
};

TEST(Guidance, OnLevelOneTheHandAlternatesOnTubeTapsAndClosesOnTheLast) {
    Tutorial t(1);
    ASSERT_TRUE(t.open());
    ASSERT_TRUE(t.popup->levelGuidanceAnimator);
    EXPECT_TRUE(t.hand().isInState("Pick"));
    EXPECT_FALSE(t.canvas->activeSelf());
    t.tapAt({5.f, 5.f});  // no tube under the pointer: nothing changes
    EXPECT_EQ(t.popup->totalMoves, 0);
    EXPECT_TRUE(t.hand().isInState("Pick"));
    const char* expected[] = {"Drop", "Pick", "Drop"};
    const int tubes[] = {1, 3, 1};
    for (int i = 0; i < 3; ++i) {
        t.tapTube(tubes[i]);
        EXPECT_TRUE(t.hand().isInState(expected[i])) << i;
        EXPECT_TRUE(t.open());
        EXPECT_FALSE(t.canvas->activeSelf());
    }
    EXPECT_EQ(t.level->moves, 1);  // the level took the taps as moves of its own
    t.tapTube(3);
    EXPECT_FALSE(t.open());
    EXPECT_TRUE(t.canvas->activeSelf());
    EXPECT_EQ(t.popup->totalMoves, 3);
}

TEST(Guidance, OtherLevelsNeverShowTheOverlay) {
    Tutorial t(2);
    EXPECT_FALSE(t.open());
    EXPECT_TRUE(t.canvas->activeSelf());
    EXPECT_FALSE(t.level->isGuidancePopUP);
}

}  // namespace
}  // namespace ct
