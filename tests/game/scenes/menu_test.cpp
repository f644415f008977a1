// The boot scene and the menu "main" in the real game's scenes: the first-run branch, the
// game-type choice, the player's name and the level selection's locks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/audio/audio_source.h"
#include "engine/core/asset_folder.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/device/device_service.h"
#include "engine/log/log.h"
#include "engine/store/memory_store.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "game/flow/menu.h"
#include "game/save/prefs_manager.h"
#include "game/flow/ui_manager.h"
#include "game/scenes/game_scenes.h"
#include "tests/support/shipped_data.h"

namespace ct {
namespace {

// One launch of the game on a shared store (a second Game on the same store is the next launch).
struct Game {
    // The world uses the caller's store through a pointer, so the store must be declared first and
    // outlive the Game. Dropping a Game and building another on the same store keeps the saves but
    // nothing held in memory.
    World w;
    std::string start;
    explicit Game(SettingsStore& store) {
        log::setConsoleLevel(log::Level::Error);
        // The store and the asset folder are set before the scenes are registered and loaded,
        // because the first scene already reads both.
        w.service<Prefs>().attach(&store);
        w.service<AssetFolder>().root = test::shippedData();
        GameOptions options;
        options.assetsDir = test::shippedData();
        std::string error;
        start = registerGameScenes(w, options, error);
        EXPECT_TRUE(error.empty()) << error;
        w.loadSceneNow(start);
    }
    void seconds(float s) {
        // The half rounds to the nearest frame: 0.4 s is 24 frames, even if the float product
        // lands just under 24 and would otherwise be cut to 23.
        for (int i = 0, n = int(s * 60.f + 0.5f); i < n; ++i) w.step(1.f / 60.f);
    }
    std::string scene() const { return w.activeSceneName(); }
    // Valid only while a scene with a UIManager is loaded, so tests first wait until "main" is the
    // active scene.
    UIManager& menu() { return *w.findObjectOfType<UIManager>(); }
};

// The inner block ends the first launch before the next one opens the same store.
TEST(Boot, TheFirstRunGoesToLevelOneAndEveryLaterRunToTheMenu) {
    MemoryStore store;
    {
        Game first(store);
        // Written after the boot scene has loaded but before its wait ends, so the 1 read below
        // proves that the first run overwrites the saved level.
        store.setInt("CurrentLevel", 7);  // whatever was saved: the first run starts on level 1
        // At 0.4 s the boot scene must still be showing; by 2 s in total it must have moved on.
        first.seconds(0.4f);
        EXPECT_EQ(first.scene(), "Boot");
        first.seconds(1.6f);
        EXPECT_EQ(first.scene(), "OfflineGameplay");
        EXPECT_EQ(store.getInt("firstTime", 1), 0);
        EXPECT_EQ(store.getInt("CurrentLevel", 0), 1);
    }
    // Two later launches show that going to the menu does not bring the first-run state back.
    for (int launch = 0; launch < 2; ++launch) {
        Game later(store);
        later.seconds(2.f);
        EXPECT_EQ(later.scene(), "main");
    }
}

// ResetGame or LoadOfflineGameplay only records what the player chose. GameWithTimer then saves
// the timer mode, carries out the choice and starts the ten-second wait.
TEST(Menu, TheGameTypeChoiceClosesTheDialogShowsTheWaitAndLoadsTenSecondsLater) {
    struct Case {
        const char* what;
        bool startOver;
    };
    for (Case c : {Case{"continue", false}, Case{"start over", true}}) {
        SCOPED_TRACE(c.what);
        MemoryStore store;
        // With firstTime at 0 the boot goes to the menu instead of level 1, which is where each
        // menu test needs to be.
        store.setInt("firstTime", 0);
        store.setInt("CurrentLevel", 4);
        Game g(store);
        g.seconds(2.f);
        ASSERT_EQ(g.scene(), "main");
        GameObject* dialog = g.w.findByPath("MenuCanvas/GameTypeScreen");
        GameObject* waiting = g.w.findByPath("MenuCanvas/WaitingScreen");
        ASSERT_TRUE(dialog && waiting);
        dialog->setActive(true);
        if (c.startOver)
            g.menu().ResetGame();
        else
            g.menu().LoadOfflineGameplay();  // past level 1 too: CONTINUE continues the saved level
        g.menu().GameWithTimer(true);
        // The fallback of -1 tells a key that was never written from a stored 0.
        EXPECT_EQ(store.getInt("useTimer", -1), 1);
        // No frame has run since the choice, so the level is saved by the call itself and not when
        // the game scene loads.
        EXPECT_EQ(store.getInt("CurrentLevel", 0), c.startOver ? 1 : 4) << "at once";
        EXPECT_FALSE(dialog->activeSelf()) << "the dialog closes";
        EXPECT_TRUE(waiting->activeSelf()) << "the wait shows at once";
        // 9.8 s and then 10.3 s bracket the ten-second wait from both sides.
        g.seconds(9.8f);
        EXPECT_EQ(g.scene(), "main");
        g.seconds(0.5f);
        EXPECT_EQ(g.scene(), "OfflineGameplay");
        EXPECT_EQ(store.getInt("CurrentLevel", 0), c.startOver ? 1 : 4);
    }
}

TEST(Menu, AClosedGameTypeDialogOrWaitCancelsTheStart) {
    MemoryStore store;
    store.setInt("firstTime", 0);
    store.setInt("CurrentLevel", 4);
    Game g(store);
    g.seconds(2.f);
    ASSERT_EQ(g.scene(), "main");
    g.menu().ResetGame();
    // Cancelling drops the recorded choice, so the GameWithTimer call after it finds nothing to
    // carry out and level 4 stays saved.
    g.menu().CancelGameType();  // the dialog's close button
    g.menu().GameWithTimer(false);
    EXPECT_EQ(g.menu().pendingGameTypeActions(), 0u);
    EXPECT_EQ(store.getInt("CurrentLevel", 0), 4) << "the start over was called off";
    // Longer than the ten-second wait, so a start that was still pending would have left the menu
    // by now.
    g.seconds(11.f);
    EXPECT_EQ(g.scene(), "main");

    g.menu().LoadOfflineGameplay();
    g.menu().GameWithTimer(false);
    g.seconds(3.f);
    // Hiding the waiting screen is itself the cancel. The 3 s before it and 8 s after add up to
    // 11, past the moment the load was due.
    g.w.findByPath("MenuCanvas/WaitingScreen")->setActive(false);  // called off while waiting
    g.seconds(8.f);
    EXPECT_EQ(g.scene(), "main");
}

TEST(Menu, TheMusicButtonAndTheSettingsSwitchAreOneSettingThatMutes) {
    MemoryStore store;
    store.setInt("firstTime", 0);
    Game g(store);
    g.seconds(2.f);
    ASSERT_EQ(g.scene(), "main");
    auto object = [&](const char* path) {
        GameObject* o = g.w.findByPath(path);
        // A fatal assertion cannot be used in a lambda that returns a value, so a missing object
        // is reported here and null is returned.
        EXPECT_NE(o, nullptr) << path;
        return o;
    };
    Toggle& button = *object("MenuCanvas/MainMenu/MuteMusic")->getComponent<Toggle>();
    GameObject& playing = *object("MenuCanvas/MainMenu/MuteMusic/Playing");
    AudioSource& music = *object("DontDestroyOnLoad/AudioManager")->getComponent<AudioSource>();
    // This toggle is on when the music is muted, the reverse of the settings switch below, which
    // is on when the music plays.
    EXPECT_FALSE(button.isOn);
    EXPECT_TRUE(playing.activeSelf()) << "the button shows an icon while the music plays";
    EXPECT_FALSE(music.mute);

    button.click();  // mute from the menu
    // The fallback is the opposite of the expected value, so a key that was never written fails
    // the check.
    EXPECT_EQ(store.getInt("canPlayMusic", 1), 0);
    EXPECT_TRUE(music.mute) << "at once";
    EXPECT_FALSE(playing.activeSelf());
    // Half a second of frames would expose an update that keeps setting the source back from an
    // old value.
    g.seconds(0.5f);
    EXPECT_TRUE(music.mute) << "and it stays muted";
    // Muting silences the source without stopping it, so the music carries on from its place when
    // unmuted.
    EXPECT_TRUE(music.isPlaying());

    // The settings screen shows the same setting and changes it back; the button follows.
    GameObject& settings = *object("MenuCanvas/SettingsScreen");
    settings.setActive(true);
    g.seconds(0.1f);
    Toggle& musicSwitch = *object("MenuCanvas/SettingsScreen/Card/Music")->getComponent<Toggle>();
    EXPECT_FALSE(musicSwitch.isOn);
    musicSwitch.click();
    // The menu button was not pressed this time; it has to pick up the change from the shared
    // setting within these frames.
    g.seconds(0.1f);
    EXPECT_EQ(store.getInt("canPlayMusic", 0), 1);
    EXPECT_FALSE(music.mute);
    EXPECT_FALSE(button.isOn);
    EXPECT_TRUE(playing.activeSelf());
}

// The device id after the hash keeps two players called Ann apart, while the screen shows only the
// part before it.
TEST(Menu, TheNameIsStoredWithTheDeviceIdAndShownUpToItsHash) {
    MemoryStore store;
    store.setInt("firstTime", 0);
    Game g(store);
    g.seconds(2.f);
    EXPECT_EQ(UIManager::displayName(store.getString("PlayerName", "Guest")), "Guest");
    g.menu().OnPlayerNameChanged("Ann");
    const std::string stored = store.getString("PlayerName", "");
    EXPECT_EQ(stored, "Ann#" + device(g.w).uniqueId());
    EXPECT_EQ(UIManager::displayName(stored), "Ann");
    // The first hash ends the shown name, even when the name itself contains one; "Guest" has none
    // and is shown whole.
    EXPECT_EQ(UIManager::displayName("A#b#c"), "A");
}

TEST(Menu, LevelButtonsFollowTheUnlocksEachTimeTheSelectionOpens) {
    MemoryStore store;
    store.setInt("firstTime", 0);
    Game g(store);
    g.seconds(2.f);
    GameObject* selection = g.w.findByPath("MenuCanvas/LevelSelection");
    ASSERT_NE(selection, nullptr);
    selection->setActive(true);
    const std::string grid = "MenuCanvas/LevelSelection/Card/Scroll/Content/";
    // Looks the cell up by its level's name on every call and gives null when no cell shows that
    // level.
    auto button = [&](int level) {
        GameObject* cell = g.w.findByPath(grid + "Level" + std::to_string(level));
        return cell ? cell->getComponent<LevelSelectionButton>() : nullptr;
    };
    ASSERT_NE(button(1), nullptr);
    ASSERT_NE(button(5), nullptr);
    EXPECT_TRUE(button(1)->unlocked());
    EXPECT_FALSE(button(1)->lockIcon->activeSelf());
    EXPECT_TRUE(button(5)->lockIcon->activeSelf());
    store.setInt("levelUnlocked5", 1);
    // The store already says unlocked, but the open list still shows the lock, because cells read
    // the unlocks only on opening. Closing and opening it again refreshes them.
    EXPECT_TRUE(button(5)->lockIcon->activeSelf());  // read when the selection opens
    selection->setActive(false);
    selection->setActive(true);
    EXPECT_FALSE(button(5)->lockIcon->activeSelf());
    EXPECT_EQ(button(5)->levelNumberText->text, "5");

    button(5)->btn_playSelectedLevel();
    // The chosen level is saved at the press, ahead of the load, so the game scene finds it when
    // it starts.
    EXPECT_EQ(store.getInt("CurrentLevel", 0), 5);
    g.seconds(2.4f);
    EXPECT_EQ(g.scene(), "main");  // the waiting bar takes at least 2.5 s (more at 60 fps: a step is a frame or two)
    g.seconds(2.f);
    EXPECT_EQ(g.scene(), "OfflineGameplay");
}

// The selection holds cells for the rows on screen only, opens with the saved level's row in view and
// marked, and as the list scrolls the same cells take the levels coming into view.
TEST(Menu, TheLevelSelectionRecyclesItsCellsAndOpensAtTheSavedLevel) {
    MemoryStore store;
    store.setInt("firstTime", 0);
    // Level 62 is far enough down that level 1 cannot be in view with it, so finding its cell
    // proves that the list scrolled on opening.
    store.setInt("CurrentLevel", 62);
    store.setInt("levelUnlocked62", 1);
    Game g(store);
    g.seconds(2.f);
    GameObject* selection = g.w.findByPath("MenuCanvas/LevelSelection");
    ASSERT_NE(selection, nullptr);
    selection->setActive(true);
    g.seconds(0.1f);
    auto* grid = g.w.findObjectOfType<LevelGrid>();
    ASSERT_NE(grid, nullptr);
    const int levels = grid->levelCount;
    // The list must be long for the recycling checks to mean anything: its end has to lie well
    // beyond level 62.
    ASSERT_GE(levels, 100);
    // Hidden cells are counted too, so spare ones cannot slip past the limit or the later
    // comparison.
    const std::size_t cells = g.w.findObjectsOfType<LevelSelectionButton>(true).size();
    EXPECT_LT(cells, 60u) << "cells for the rows on screen, not one per level";

    const std::string content = "MenuCanvas/LevelSelection/Card/Scroll/Content/";
    GameObject* saved = g.w.findByPath(content + "Level62");
    ASSERT_NE(saved, nullptr) << "the list opens scrolled to the saved level";
    EXPECT_EQ(g.w.findByPath(content + "Level1"), nullptr);
    // Rects hold x, y, width and height, so y + w is the far edge. Both edges of the cell must lie
    // within the view; a row cut in half fails.
    const glm::vec4 view = grid->gameObject().getComponent<RectTransform>()->screenRect();
    const glm::vec4 cell = saved->getComponent<RectTransform>()->screenRect();
    EXPECT_GE(cell.y, view.y);
    EXPECT_LE(cell.y + cell.w, view.y + view.w) << "the saved level's cell is inside the view";
    EXPECT_EQ(saved->getComponent<Image>()->color, grid->currentColour);
    // The neighbour keeps the plain colour, so the mark belongs to the saved level and not to its
    // whole row.
    EXPECT_EQ(g.w.findByPath(content + "Level61")->getComponent<Image>()->color, grid->cellColour);
    EXPECT_FALSE(saved->getComponent<LevelSelectionButton>()->lockIcon->activeSelf());

    // To the end of the list: the same cells now show the last levels, each named for its level.
    ScrollView* scroll = grid->scroll.get();
    scroll->setOffset(scroll->maxOffset());
    g.seconds(0.1f);
    // The same count after scrolling to the end means that cells were reused, not added.
    EXPECT_EQ(g.w.findObjectsOfType<LevelSelectionButton>(true).size(), cells);
    GameObject* last = g.w.findByPath(content + "Level" + std::to_string(levels));
    ASSERT_NE(last, nullptr);
    // A reused cell must change its target, number and lock together with its name; a leftover
    // from its former level would open the wrong one.
    EXPECT_EQ(last->getComponent<LevelSelectionButton>()->levelToPlay, levels);
    EXPECT_EQ(last->getComponent<LevelSelectionButton>()->levelNumberText->text, std::to_string(levels));
    // Nothing unlocked the last level, so a cell that had shown open level 62 must get its lock
    // back.
    EXPECT_TRUE(last->getComponent<LevelSelectionButton>()->lockIcon->activeSelf());
    EXPECT_EQ(g.w.findByPath(content + "Level1"), nullptr);

    // Back to the top, where level 1 is open and takes a press.
    scroll->setOffset({0.f, 0.f});
    g.seconds(0.1f);
    GameObject* first = g.w.findByPath(content + "Level1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g.w.findByPath(content + "Level62"), nullptr);
    EXPECT_FALSE(first->getComponent<LevelSelectionButton>()->lockIcon->activeSelf());
    // Pressed through the button as a player would, so the reused cell's press must act for the
    // level it shows now: the saved level goes from 62 to 1.
    first->getComponent<Button>()->click();
    EXPECT_EQ(store.getInt("CurrentLevel", 0), 1);
}

}  // namespace
}  // namespace ct
