#pragma once
// The "OfflineGameplay" scene built from the first few shipped levels in a temporary assets folder,
// stepped headless at 60 frames a second, with a stand-in "main" scene to leave to.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/asset_folder.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/log/log.h"
#include "engine/store/prefs_service.h"
#include "game/board/level_controller.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_complete.h"
#include "game/scenes/offline_gameplay_scene.h"
#include "tests/support/temp_dir.h"
#include "tests/support/shipped_data.h"

namespace ct::testing {

inline constexpr float kDt = 1.f / 60.f;

// Counts log lines written after its creation.
class LogWatch {
public:
    LogWatch() { log::recent(0, start_); }
    int count(const std::string& part) const {
        std::uint64_t next = 0;
        int n = 0;
        for (const std::string& line : log::recent(start_, next))
            if (line.find(part) != std::string::npos) ++n;
        return n;
    }

private:
    std::uint64_t start_ = 0;
};

struct OfflineScene {
    test::TempDir assets;
    World world;

    // `levels` shipped levels; the saved level set to `currentLevel` (0: nothing saved).
    explicit OfflineScene(int levels, int currentLevel = 1, bool withMenu = true) {
        namespace fs = std::filesystem;
        fs::create_directories(assets.path() / "levels");
        for (int i = 1; i <= levels; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "level-%03d.json", i);
            fs::copy_file(test::shippedData() / "levels" / name, assets.path() / "levels" / name);
        }
        fs::copy_file(test::shippedData() / "game.json", assets.path() / "game.json");
        fs::copy(test::shippedData() / "animations", assets.path() / "animations");
        world.service<AssetFolder>().root = assets.path();
        std::string error;
        registered = registerOfflineGameplayScene(world, assets.path(), error);
        EXPECT_TRUE(registered) << error;
        if (withMenu) world.registerScene(kMainMenuScene, [](World& w) { w.createObject("Menu"); });
        if (currentLevel != 0) prefs(world).setInt("CurrentLevel", currentLevel);
        if (registered) world.loadSceneNow(kOfflineGameplaySceneName);
        step(2);  // starts: the manager switches on the saved level
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.step(kDt);
    }
    void stepSeconds(float seconds) { step(int(seconds / kDt + 0.5f)); }

    GameManager& gm() { return *GameManager::instance(world); }
    int pref(const std::string& key, int fallback = 0) { return prefs(world).getInt(key, fallback); }
    GameObject* find(const std::string& path) { return world.findByPath(path); }
    bool active(const std::string& path) {
        GameObject* o = find(path);
        return o && o->activeInHierarchy();
    }
    std::string scene() { return world.activeSceneName(); }
    LevelController* level() { return gm().currentLevel.get(); }

    // The level's completion event, 2 s for the panel, and its first frame.
    void completeLevel() {
        level()->OnLevelCompleted.invoke();
        stepSeconds(2.1f);
    }
    // Until the panel's count has revealed its next button (bounded).
    bool waitForButtons(float limitSeconds = 10.f) {
        for (float t = 0; t < limitSeconds; t += kDt) {
            if (active("GameCanvas/LevelCompleteScreen/Card/NextButton")) return true;
            step();
        }
        return false;
    }

    // A finger's tap on tube k (1-based) of the level on, through its camera; the candy's flight
    // is left to finish.
    void tapTube(int k) {
        LevelController* l = level();
        GameObject* tube = l->gameObject().child("Tube" + std::to_string(k));
        ASSERT_NE(tube, nullptr) << "Tube" << k;
        const glm::vec3 p = l->LevelCamera->worldToScreenPoint(tube->transform().position() + glm::vec3(0.f, 2.f, 0.f));
        input(world).mouseButton(true, p.x, p.y);
        step();
        input(world).mouseButton(false, p.x, p.y);
        step();
    }
    // Level 1's three moves, the last one's placement happening on the last frame stepped.
    void solveLevel1() {
        for (auto [from, to] : {std::pair{1, 3}, std::pair{2, 1}, std::pair{3, 2}}) {
            stepSeconds(0.6f);  // the previous candy lands
            tapTube(from);
            stepSeconds(0.3f);  // the lift
            tapTube(to);
        }
    }

    bool registered = false;
};

}  // namespace ct::testing
