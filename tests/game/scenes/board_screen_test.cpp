// The plain board screen (candytubes --level N): its HUD follows the game, and its sounds play
// through the audio system, the music carrying on across level loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/audio/audio_system.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/hooks/board_sounds.h"
#include "game/board/level_controller.h"
#include "game/scenes/board_hud.h"
#include "game/scenes/board_screen_sounds.h"
#include "game/scenes/level_board_scene.h"
#include "tests/support/shipped_data.h"

namespace ct {
namespace {

// Counts starts in the play log, not clips sounding now: a loop that runs for minutes still counts
// once, and a restart counts as a second play.
int playsOf(World& w, const std::string& clip) {
    const auto& log = w.service<AudioSystem>().played();
    return int(std::count_if(log.begin(), log.end(), [&](const PlayRecord& r) { return r.clip == clip; }));
}

// Advances the world in fixed sixtieths of a second, so a test's timing doesn't depend on the
// machine.
void step(World& w, int frames) {
    for (int i = 0; i < frames; ++i) w.step(1.f / 60.f);
}

TEST(BoardScreen, HudShowsLevelAndMovesAndTheCandyTicks) {
    World w;
    std::string error;
    ASSERT_TRUE(registerLevelBoardScene(w, test::shippedData() / "levels", 3, error)) << error;
    w.loadSceneNow(kLevelBoardScene);
    step(w, 2);
    auto* hud = w.findObjectOfType<BoardHud>();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->title->text, "Level 3");
    EXPECT_EQ(hud->score->text, "Moves 0");

    auto* level = w.findObjectOfType<LevelController>();
    ASSERT_NE(level, nullptr);
    // The field is set directly, without playing moves, so the label can change only because the
    // HUD reads it during the next frame.
    level->moves = 4;
    step(w, 1);
    EXPECT_EQ(hud->score->text, "Moves 4");

    // No tick may come from loading the board; otherwise the count of 1 below would not prove that
    // the pick made the sound.
    EXPECT_EQ(playsOf(w, "BallTick"), 0);
    CylinderHandeler* full = nullptr;
    // Slots may be null and tubes may be empty. With no break, the last tube holding a candy is
    // the one picked from.
    for (auto& t : level->levelCylinders)
        if (t && !t->BallsInCylinder.empty()) full = t.get();
    ASSERT_NE(full, nullptr);
    full->PickBallFromCylinder(nullptr);
    step(w, 1);
    EXPECT_EQ(playsOf(w, "BallTick"), 1);
}

// Race level 1 is number 1000001. The old number 1001 must fail at registration, before any scene
// loads, with an error that tells the user which number to type.
TEST(BoardScreen, OpensARaceLevelByItsNumberAndNamesTheNumberOfAnOldOne) {
    World w;
    std::string error;
    ASSERT_TRUE(registerLevelBoardScene(w, test::shippedData() / "levels", 1000001, error)) << error;
    w.loadSceneNow(kLevelBoardScene);
    step(w, 2);
    EXPECT_NE(w.findByPath("Level1000001"), nullptr);

    // A second world keeps the scene registered above from playing any part in the refusal.
    World old;
    EXPECT_FALSE(registerLevelBoardScene(old, test::shippedData() / "levels", 1001, error));
    EXPECT_NE(error.find("race level 1 is --level 1000001"), std::string::npos) << error;
}

TEST(BoardScreen, MusicPlaysOnAcrossLevelLoadsFromOneSoundObject) {
    World w;
    std::string error;
    ASSERT_TRUE(registerLevelBoardScene(w, test::shippedData() / "levels", 1, error)) << error;
    w.loadSceneNow(kLevelBoardScene);
    step(w, 2);
    EXPECT_EQ(playsOf(w, "GameplayMusic"), 1);
    w.loadScene(kLevelBoardScene);
    // The reload needs frames to happen and to let the new scene's objects start, so a second
    // sound object would exist by the time they are counted.
    step(w, 3);
    EXPECT_EQ(w.findObjectsOfType<BoardScreenSounds>(true).size(), 1u);
    EXPECT_EQ(playsOf(w, "GameplayMusic"), 1) << "the loop must not restart on every level";
    // Objects under this root survive a scene load, which is why the music has no reason to start
    // again.
    EXPECT_NE(w.findByPath("DontDestroyOnLoad/BoardSounds"), nullptr);
}

}  // namespace
}  // namespace ct
