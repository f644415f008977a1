// The offline progression in its scene: the saved level is the one switched on, completion leads to
// the panel and the level advance, and next, reset, skip, exit and the end of the levels load what
// they should.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_builder.h"
#include "game/board/leveldata/level_file.h"
#include "game/board/leveldata/level_index.h"
#include "game/economy/gem_wallet.h"
#include "game/flow/ui_manager.h"
#include "offline_scene.h"
#include "tests/support/shipped_data.h"

namespace ct::testing {
namespace {

// Each test builds an OfflineScene from a few shipped levels and a saved level number, or a bare
// World in two tests near the end. It acts through clicks, taps or direct manager calls, steps
// frames, and reads back preferences, active objects and texts. LogWatch counts only lines written
// after its creation, so it is created before the scene whenever start-up lines matter. A load
// asked for by a reset, skip or exit shows only after further frames, hence the steps before the
// checks. A reload brings a new manager, so tests fetch it again through s.gm() instead of keeping
// a reference.
std::string textOf(OfflineScene& s, const std::string& path) {
    GameObject* o = s.find(path);
    Text* t = o ? o->getComponent<Text>() : nullptr;
    // A missing object or component gives a string that holds the path, so a failed comparison
    // names what was not found instead of crashing on a null pointer.
    return t ? t->text : "<no text at " + path + ">";
}

// Calls the Button directly instead of tapping a screen position, so the check that the object is
// active in the hierarchy stands for the player being able to see it. A failed ASSERT returns from
// this helper only; the calling test is marked as failed but carries on.
void click(OfflineScene& s, const std::string& path) {
    GameObject* o = s.find(path);
    ASSERT_NE(o, nullptr) << path;
    ASSERT_TRUE(o->activeInHierarchy()) << path;
    o->getComponent<Button>()->click();
}

TEST(OfflineFlow, TheSavedLevelIsTheOnlyOneSwitchedOnAndTheScreenNamesIt) {
    // Must come before the scene: the OfflineScene constructor already loads it and steps two
    // frames, and the start lines counted below are written in that time.
    LogWatch log;
    OfflineScene s(3, 2);
    EXPECT_FALSE(s.active("Level1"));
    EXPECT_TRUE(s.active("Level2"));
    EXPECT_FALSE(s.active("Level3"));
    EXPECT_EQ(s.level(), s.find("Level2")->getComponent<LevelController>());
    EXPECT_TRUE(s.level()->LevelStarted);
    EXPECT_TRUE(s.active("GameCanvas/GameplayScreen"));
    EXPECT_EQ(textOf(s, "GameCanvas/GameplayScreen/LevelText"), "LEVEL 2");
    EXPECT_EQ(s.gm().levelCount(), 3);
    // The count matches part of a line, so including the number makes this the start of level 2
    // and not of some other level.
    EXPECT_EQ(log.count("LogLevelStart(2)"), 1);
    EXPECT_EQ(log.count("RequestRewarded"), 1);
    EXPECT_FALSE(s.active("GameCanvas/LevelCompleteScreen"));
    EXPECT_FALSE(s.active("GameCanvas/AllLevelsComplete"));
}

TEST(OfflineFlow, CompletionIsSavedAtOnceAndThePanelShowsTwoSecondsLater) {
    LogWatch log;
    OfflineScene s(3, 1);
    // Raising the event directly stands in for solving the level, so this test depends on no
    // particular moves or candy layout.
    s.level()->OnLevelCompleted.invoke();
    EXPECT_FALSE(s.level()->LevelStarted) << "input stops at once";
    EXPECT_EQ(s.pref("CurrentLevel", 1), 2) << "saved before the panel";
    // The two steps bracket the 2 s delay: 1.9 s is 114 frames at 60 a second, and the 0.2 s that
    // follows brings it to 126, past frame 120.
    s.stepSeconds(1.9f);
    EXPECT_FALSE(s.active("GameCanvas/LevelCompleteScreen"));
    s.stepSeconds(0.2f);
    EXPECT_TRUE(s.active("GameCanvas/LevelCompleteScreen"));
    EXPECT_TRUE(s.active("GameCanvas/LevelCompleteScreen/Card/Diamond"));
    EXPECT_EQ(s.pref("CurrentLevel"), 2);
    EXPECT_EQ(s.pref("levelUnlocked2"), 1);
    EXPECT_EQ(log.count("LogLevelComplete(1)"), 1);
    EXPECT_EQ(log.count("ShowQuickInterstitial"), 0) << "no ad over the count";

    // The count: the stored balance and the wallet's text move together, one gem at a time.
    int last = s.pref("Currency");
    EXPECT_EQ(last, 0);
    // Stepping one frame at a time lets every change of the balance be seen. The limit of 600
    // frames is 10 s, so a count that never ends fails the checks below instead of hanging the
    // test.
    for (int frame = 0; frame < 600 && !s.active("GameCanvas/LevelCompleteScreen/Card/NextButton"); ++frame) {
        s.step();
        const int now = s.pref("Currency");
        // Only the upper bound is checked, because a tick may span several frames, and in those
        // the balance stays the same and the difference is 0.
        EXPECT_LE(now - last, 1) << "one gem per tick";
        EXPECT_EQ(textOf(s, "GameCanvas/Wallet/Count"), std::to_string(now));
        last = now;
    }
    EXPECT_EQ(s.pref("Currency"), 10) << "the panel's own budget from game.json";
    EXPECT_TRUE(s.active("GameCanvas/LevelCompleteScreen/Card/NextButton"));
    EXPECT_TRUE(s.active("GameCanvas/LevelCompleteScreen/Card/RewardedButton"));
    EXPECT_EQ(textOf(s, "GameCanvas/LevelCompleteScreen/Card/Gems"), "+10");
    EXPECT_EQ(log.count("ShowQuickInterstitial"), 0);

    click(s, "GameCanvas/LevelCompleteScreen/Card/NextButton");
    EXPECT_EQ(log.count("ShowQuickInterstitial"), 1) << "the panel's ad comes once the count is over";
    // The click only asks for the load; these frames let the scene reload with level 2, which was
    // saved when level 1 was completed.
    s.step(2);
    EXPECT_EQ(s.scene(), "OfflineGameplay");
    EXPECT_TRUE(s.active("Level2"));
    EXPECT_EQ(textOf(s, "GameCanvas/GameplayScreen/LevelText"), "LEVEL 2");
    EXPECT_EQ(textOf(s, "GameCanvas/Wallet/Count"), "10");
}

TEST(OfflineFlow, RewardAfterLevelFiveIsSixteenCountedWithoutTheRewardedButtonAgain) {
    OfflineScene s(6, 5);
    s.completeLevel();
    ASSERT_TRUE(s.waitForButtons());
    // Read after the first count has ended, so the level's own gems are already in it and the rise
    // checked at the end is the reward alone.
    const int before = s.pref("Currency");
    // Stands in for the rewarded ad having been watched to its end.
    s.gm().RewardedGranted();
    EXPECT_EQ(textOf(s, "GameCanvas/LevelCompleteScreen/Card/RewardGems"), "16");
    auto panel = levelComplete::instance(s.world);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isRewardGiven);
    EXPECT_EQ(panel->totalDiamonds, 16);
    EXPECT_FALSE(s.gm().onSkipLevel);
    s.stepSeconds(0.6f);  // the first count's exit, then the new count's first tick
    EXPECT_FALSE(s.active("GameCanvas/LevelCompleteScreen/Card/NextButton")) << "hidden while the count credits";
    ASSERT_TRUE(s.waitForButtons());
    EXPECT_EQ(s.pref("Currency"), before + 16);
    EXPECT_FALSE(s.active("GameCanvas/LevelCompleteScreen/Card/RewardedButton")) << "the reward has been given";
    // The mark lasts for one count: it is true right after the grant, keeps the rewarded button
    // hidden when the buttons come back, and is cleared by then.
    EXPECT_FALSE(panel->isRewardGiven);
    EXPECT_EQ(s.pref("CurrentLevel"), 6);
}

TEST(OfflineFlow, TheSkipsAdEarnsNoGems) {
    OfflineScene s(3, 2);
    // A balance other than zero makes both mistakes visible: a payment would raise it above 20,
    // and a lost balance would read 0.
    prefs(s.world).setInt("Currency", 20);
    s.gm().OnSkipLevelPressed();
    s.step(2);
    ASSERT_EQ(s.pref("CurrentLevel"), 3);
    s.gm().RewardedGranted();  // the skip's ad ends once the scene has reloaded: no panel is there
    s.step();
    EXPECT_EQ(s.pref("Currency"), 20) << "a skip must never pay; solving pays 10";
    EXPECT_EQ(textOf(s, "GameCanvas/Wallet/Count"), "20");
    EXPECT_EQ(s.pref("CurrentLevel"), 3) << "a reward never moves the level";
}

TEST(OfflineFlow, TheSolveSavesTheCompletionSoExitOrAKillBeforeThePanelKeepsIt) {
    LogWatch log;
    OfflineScene s(3, 1);
    // Plays the real three moves instead of raising the event, and returns on the frame in which
    // the last candy is placed. The checks below therefore see what is stored before any of the 2
    // s wait has passed.
    s.solveLevel1();
    ASSERT_TRUE(s.level()->levelCompleted);
    EXPECT_EQ(s.pref("CurrentLevel"), 2) << "saved in the frame of the completing placement";
    EXPECT_EQ(s.pref("levelUnlocked2"), 1);
    EXPECT_EQ(log.count("LogLevelComplete(1)"), 1);
    s.stepSeconds(0.5f);
    click(s, "GameCanvas/GameplayScreen/ExitButton");  // between the solve and the panel
    s.step(2);
    EXPECT_EQ(s.scene(), "main");
    EXPECT_EQ(s.pref("CurrentLevel"), 2);
    EXPECT_EQ(log.count("LogLevelComplete(1)"), 1) << "recorded once";
}

TEST(OfflineFlow, ASkipAfterTheSolvePassesOverNothing) {
    OfflineScene s(3, 1);
    s.solveLevel1();
    s.stepSeconds(0.5f);
    // The solve has already moved the saved level from 1 to 2. A skip that simply added one more
    // would store 3 and pass over level 2.
    s.gm().OnSkipLevelPressed();
    s.step(2);
    EXPECT_EQ(s.pref("CurrentLevel"), 2) << "level 2 is next, not skipped unplayed";
    EXPECT_TRUE(s.active("Level2"));
}

TEST(OfflineFlow, ThePanelShowsMovesBestAndTheCountFromTheFrameItAppears) {
    OfflineScene s(3, 1);
    s.solveLevel1();
    bool seen = false;
    // completeLevel() would step past the moment of interest, so frames are stepped singly until
    // the panel is first active. The limit of 200 frames is about 3.3 s, comfortably more than the
    // 2 s delay.
    for (int frame = 0; frame < 200 && !seen; ++frame) {
        s.step();
        if (!s.active("GameCanvas/LevelCompleteScreen")) continue;
        seen = true;  // the first frame the panel is drawn
        EXPECT_EQ(textOf(s, "GameCanvas/LevelCompleteScreen/Card/Moves"), "MOVES 3");
        // No best was stored for level 1, so the three moves of solveLevel1() are a new best.
        EXPECT_EQ(textOf(s, "GameCanvas/LevelCompleteScreen/Card/Best"), "NEW BEST 3");
        EXPECT_EQ(textOf(s, "GameCanvas/LevelCompleteScreen/Card/Gems"), "+0");
        EXPECT_EQ(s.pref("CurrentLevel"), 2);
        EXPECT_EQ(s.pref("levelUnlocked2"), 1);
    }
    // Without this check a panel that never appeared would skip the expectations inside the loop
    // without failing them.
    ASSERT_TRUE(seen);
    ASSERT_TRUE(s.waitForButtons());
    EXPECT_EQ(textOf(s, "GameCanvas/LevelCompleteScreen/Card/Gems"), "+10");
}

TEST(OfflineFlow, TheGameScreenCountsMovesAndShowsTheBest) {
    struct Case {
        int savedBest;
        const char* bestText;
    };
    // Each case gets its own scene and preferences, so the move made in the first cannot affect
    // the best shown in the second. A stored 0 means no best yet and is shown as a dash.
    for (Case c : {Case{0, "BEST -"}, Case{7, "BEST 7"}}) {
        OfflineScene s(3, 2);  // level 2: level 1's tutorial hides the screen
        // Written after the scene has started, so the step that follows also shows that the screen
        // picks up a changed value while the level is running.
        prefs(s.world).setInt("BestMoves2", c.savedBest);
        s.step();
        EXPECT_EQ(textOf(s, "GameCanvas/GameplayScreen/MovesText"), "MOVES 0");
        EXPECT_EQ(textOf(s, "GameCanvas/GameplayScreen/BestText"), c.bestText);
        // Any legal move: a candy from the first tube that has one onto the first other one with room.
        int from = 0, to = 0;
        // The positions are 1-based, since tapTube() looks for a child named "Tube" plus the
        // number. That leaves 0 to mean not found yet, which both loops use to stop at the first
        // match and the ASSERT uses to detect that no move exists.
        const auto& tubes = s.level()->levelCylinders;
        for (std::size_t i = 0; i < tubes.size() && !from; ++i)
            if (!tubes[i]->BallsInCylinder.empty()) from = int(i) + 1;
        for (std::size_t i = 0; i < tubes.size() && !to; ++i)
            if (int(i) + 1 != from && tubes[i]->BallsInCylinder.size() < 4) to = int(i) + 1;
        ASSERT_TRUE(from && to);
        s.stepSeconds(0.6f);
        s.tapTube(from);
        // The first tap lifts the candy; the second must wait for the lift to finish, as in
        // solveLevel1().
        s.stepSeconds(0.3f);
        s.tapTube(to);
        ASSERT_EQ(s.level()->moves, 1);
        EXPECT_EQ(textOf(s, "GameCanvas/GameplayScreen/MovesText"), "MOVES 1") << "in the frame of the move";
        if (c.savedBest == 7) {
            // Taking a move back (undo) shows at once too: the counter follows the level's count.
            s.level()->moves = 0;
            s.step();
            EXPECT_EQ(textOf(s, "GameCanvas/GameplayScreen/MovesText"), "MOVES 0");
        }
    }
}

TEST(OfflineFlow, CountedResetsFollowTheCoolDownOfTheGameClock) {
    LogWatch log;
    OfflineScene s(3, 2);
    // Only the two frames of the constructor have run, about 0.03 s, so this reset falls well
    // inside the cool-down and must be neither logged as a failure nor shown an ad.
    s.gm().btn_resetLevel();  // within the first 5 s of the run
    s.step(2);
    EXPECT_EQ(s.scene(), "OfflineGameplay");
    EXPECT_TRUE(s.active("Level2"));
    // "ShowQuickInterstitial" does not contain this text, so the two kinds of ad are counted
    // apart.
    EXPECT_EQ(log.count("ShowInterstitial"), 0);
    EXPECT_EQ(log.count("LogLevelFail"), 0);
    EXPECT_FLOAT_EQ(s.gm().coolDownUntil(), 5.f) << "a new manager for every attempt";

    s.stepSeconds(5.f);
    // No wait is needed between the three resets. The game clock runs on across reloads and is
    // already past 5 s, while each new manager's limit is again 5 and not the current time plus 5;
    // otherwise the second reset would not count.
    for (int reset = 1; reset <= 3; ++reset) {  // each reloaded manager starts at 5 again
        s.gm().btn_resetLevel();
        s.step(2);
        EXPECT_EQ(log.count("ShowInterstitial"), reset);
        EXPECT_EQ(log.count("LogLevelFail(2)"), reset);
    }
    s.gm().resetLevel();
    s.step(2);
    EXPECT_EQ(log.count("ShowInterstitial"), 3) << "resetLevel shows no ad";
    EXPECT_EQ(log.count("LogLevelFail"), 3);
    EXPECT_EQ(s.pref("CurrentLevel"), 2);
}

TEST(OfflineFlow, SkipAdvancesWithoutWaitingAndTheLastSkipOffersToStartOver) {
    LogWatch log;
    OfflineScene s(3, 2);
    // Of three levels the second is saved, so this skip stores 3 and unlocks level 3, with no
    // panel and no 2 s wait.
    click(s, "GameCanvas/GameplayScreen/SkipButton");
    EXPECT_TRUE(s.gm().onSkipLevel);
    s.step(2);
    EXPECT_EQ(log.count("ShowRewardedAd"), 1);
    EXPECT_EQ(s.pref("CurrentLevel"), 3);
    EXPECT_EQ(s.pref("levelUnlocked3"), 1);
    EXPECT_EQ(s.scene(), "OfflineGameplay");
    EXPECT_TRUE(s.active("Level3")) << "second-to-last skipped: the last level";

    s.gm().OnSkipLevelPressed();
    s.step(2);
    EXPECT_EQ(log.count("ShowRewardedAd"), 2);
    // One more than the number of levels is how a finished game is stored: with three levels the
    // saved value 4 matches none of them, and the reloaded scene shows the end screen.
    EXPECT_EQ(s.pref("CurrentLevel"), 4);
    EXPECT_EQ(s.pref("levelUnlocked4"), 1);
    EXPECT_TRUE(s.active("GameCanvas/AllLevelsComplete")) << "the last skip offers to start over";
    EXPECT_EQ(log.count("ShowQuickInterstitial"), 0) << "the last skip shows no interstitial";
}

TEST(OfflineFlow, NextAfterTheLastLevelShowsAQuickInterstitialAndTheStartOverScreen) {
    LogWatch log;
    OfflineScene s(2, 2);
    s.completeLevel();
    ASSERT_TRUE(s.waitForButtons());
    // The completion has already stored 3, one past the two levels, so the next button only has to
    // reload. The same value is checked again at the end to show that it does not advance a second
    // time.
    EXPECT_EQ(s.pref("CurrentLevel"), 3);
    const int before = log.count("ShowQuickInterstitial");
    click(s, "GameCanvas/LevelCompleteScreen/Card/NextButton");
    s.step(2);
    EXPECT_EQ(log.count("ShowQuickInterstitial"), before + 1);
    EXPECT_EQ(s.scene(), "OfflineGameplay");
    EXPECT_TRUE(s.active("GameCanvas/AllLevelsComplete")) << "the screen that offers to start over";
    EXPECT_EQ(s.pref("CurrentLevel"), 3);
}

TEST(OfflineFlow, PastTheLastLevelTheSceneOffersToStartOver) {
    LogWatch log;
    // Starts directly in the finished state, with 4 saved for three levels, so no level may be
    // switched on and no level start may be logged.
    OfflineScene s(3, 4);
    EXPECT_TRUE(s.active("GameCanvas/AllLevelsComplete"));
    EXPECT_FALSE(s.active("GameCanvas/GameplayScreen"));
    for (const char* l : {"Level1", "Level2", "Level3"}) EXPECT_FALSE(s.active(l));
    EXPECT_EQ(log.count("LogLevelStart"), 0);
    click(s, "GameCanvas/AllLevelsComplete/Card/RestartButton");
    s.step(2);
    EXPECT_EQ(s.pref("CurrentLevel"), 1);
    EXPECT_TRUE(s.active("Level1"));
    EXPECT_FALSE(s.active("GameCanvas/AllLevelsComplete"));
}

TEST(OfflineFlow, WithoutAMenuSceneTheLastSkipShowsTheEndScreenAndExitStays) {
    OfflineScene s(2, 2, /*withMenu=*/false);
    // No "main" scene is registered here, so the exit has nothing to load and must leave the
    // current level running.
    s.gm().ExitGame();
    s.step(2);
    EXPECT_TRUE(s.active("Level2")) << "nowhere to go: the level stays";
    s.gm().OnSkipLevelPressed();
    s.step(2);
    EXPECT_EQ(s.pref("CurrentLevel"), 3);
    EXPECT_TRUE(s.active("GameCanvas/AllLevelsComplete"));
}

TEST(OfflineFlow, ExitRestoresTheTimeScaleAndLeavesWithAQuickInterstitial) {
    LogWatch log;
    OfflineScene s(2, 2);  // level 2: level 1's tutorial hides the controls until it closes
    // Stops the game clock first, so the later check for a scale of 1 passes only if leaving has
    // restored it. The exit must also work while game time stands still.
    s.world.clock().setTimeScale(0.f);
    click(s, "GameCanvas/GameplayScreen/ExitButton");
    s.step();
    EXPECT_FLOAT_EQ(s.world.clock().timeScale(), 1.f);
    EXPECT_EQ(log.count("ShowQuickInterstitial"), 1);
    EXPECT_EQ(s.scene(), "main");
}

TEST(OfflineFlow, ASavedLevelBelowOneStartsLevelOne) {
    OfflineScene s(2, -3);
    EXPECT_TRUE(s.active("Level1"));
    // The fallback of pref() is 0, so reading 1 shows that the corrected number was written back
    // to the preferences and not merely used for this start.
    EXPECT_EQ(s.pref("CurrentLevel"), 1);
}

TEST(OfflineFlow, FailedPanelStopsInputAndRetriesWithoutAds) {
    LogWatch log;
    OfflineScene s(2, 2);
    s.gm().LevelFailed();
    EXPECT_FALSE(s.level()->LevelStarted);
    EXPECT_TRUE(s.active("GameCanvas/LevelFailedScreen"));
    // The panel is active at once, but its level text is read only after a frame has run.
    s.step();
    EXPECT_EQ(textOf(s, "GameCanvas/LevelFailedScreen/Card/Level"), "LEVEL 2");
    click(s, "GameCanvas/LevelFailedScreen/Card/RetryButton");
    s.step(2);
    EXPECT_TRUE(s.active("Level2"));
    EXPECT_FALSE(s.active("GameCanvas/LevelFailedScreen"));
    EXPECT_EQ(log.count("ShowInterstitial"), 0);
}

TEST(OfflineFlow, ASecondManagerRemovesItselfAndTheFirstStays) {
    OfflineScene s(2, 1);
    // The address is kept so that the check below proves the very same manager is still the
    // instance, not just that some manager exists.
    GameManager* first = &s.gm();
    s.world.batch([&] { s.world.createObject("GameManager2").addComponent<GameManager>(); });
    s.step();
    EXPECT_EQ(GameManager::instance(s.world).get(), first);
    EXPECT_EQ(s.find("GameManager2"), nullptr);
}

TEST(OfflineFlow, RewardedDiamondGrantsWithoutRecordingTheCompletionAgain) {
    OfflineScene s(4, 1);
    s.completeLevel();
    ASSERT_TRUE(s.waitForButtons());
    EXPECT_EQ(s.pref("CurrentLevel"), 2);
    s.gm().rewardedDiamond();
    EXPECT_EQ(levelComplete::instance(s.world)->totalDiamonds, 12);
    EXPECT_EQ(s.pref("CurrentLevel"), 2) << "one completion, one advance";
    // A second completion would have unlocked level 3 and stored 1 here; the fallback 0 shows the
    // key was never set to that.
    EXPECT_EQ(s.pref("levelUnlocked3"), 0);
    ASSERT_TRUE(s.waitForButtons());
    // Unlike RewardedGranted(), this call leaves the reward unmarked, so the rewarded button
    // returns after the second count.
    EXPECT_TRUE(s.active("GameCanvas/LevelCompleteScreen/Card/RewardedButton")) << "not marked as the ad's reward";
}

TEST(OfflineFlow, EveryShippedLevelIsInTheSceneInOrderAndOnlyTheSavedOneIsOn) {
    World world;
    // Uses the full shipped folder in a bare World, because OfflineScene copies only the first few
    // levels into a temporary one.
    world.service<AssetFolder>().root = test::shippedData();
    std::string error;
    ASSERT_TRUE(registerOfflineGameplayScene(world, test::shippedData(), error)) << error;
    prefs(world).setInt("CurrentLevel", 37);
    world.loadSceneNow(kOfflineGameplaySceneName);
    world.step(kDt);
    GameManager& gm = *GameManager::instance(world);
    // An ASSERT, because the loop and the fixed index 36 below rely on the list having this
    // length.
    ASSERT_EQ(gm.levelCount(), 1000);
    for (int i = 0; i < gm.levelCount(); ++i) {
        LevelController* level = gm.gameLevels[std::size_t(i)].get();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->Levelnumber, i + 1);
        EXPECT_EQ(level->gameObject().name, "Level" + std::to_string(i + 1));
        EXPECT_EQ(level->gameObject().parent(), nullptr) << "a root, as on the board screen";
        EXPECT_EQ(level->gameObject().activeSelf(), i + 1 == 37);
    }
    // The list is zero-based, so level 37 is at index 36.
    EXPECT_EQ(gm.currentLevel.get(), gm.gameLevels[36].get());
}

// A level of the scene is a bare switched-off root until it is first played: no camera, tubes or
// candies, and its file is not even read. Switching it on builds what the file holds.
TEST(OfflineFlow, ALevelNeverOpenedHasNoTubesAndBuildsWhenOpened) {
    OfflineScene s(3, 2);
    auto content = [&](const char* root) { return s.find(root)->getComponent<LevelContent>(); };
    GameObject* third = s.find("Level3");
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->children().empty());
    EXPECT_FALSE(content("Level3")->built);
    LevelController* lc = third->getComponent<LevelController>();
    EXPECT_EQ(lc->Levelnumber, 3) << "the root knows its level before it is built";
    EXPECT_TRUE(lc->levelCylinders.empty());
    EXPECT_TRUE(lc->allBalls.empty());
    EXPECT_TRUE(content("Level2")->built);
    EXPECT_FALSE(s.find("Level2")->children().empty());

    // The expected tubes and candies are read from the same shipped file that was copied into the
    // scene's folder, so the test follows the level data instead of repeating its numbers.
    const auto file = leveldata::loadLevelFile(test::shippedData() / "levels" / "level-003.json");
    ASSERT_TRUE(file.ok()) << file.error;
    std::size_t candies = 0;
    for (const auto& tube : file.level.tubes) candies += tube.candies.size();
    // Switches the root on directly, without the manager and with level 2 still saved, to show
    // that becoming active is enough to build a level.
    third->setActive(true);
    s.step(2);
    EXPECT_TRUE(content("Level3")->built);
    EXPECT_EQ(lc->levelCylinders.size(), file.level.tubes.size());
    EXPECT_EQ(lc->allBalls.size(), candies) << "the controller collects the candies built for it";
    EXPECT_EQ(float(file.level.cylindersToSort), lc->CylindersToSort);
    ASSERT_NE(s.find("Level3/Camera/Background"), nullptr) << "the scene's own additions come with it";
    // A tube without an ID of its own takes one counted from the level's starting number; for the
    // first tube that is the starting number itself.
    EXPECT_EQ(lc->levelCylinders[0]->CylinderID, file.level.tubes[0].cylinderId.value_or(file.level.cylIdStartsAt));
    EXPECT_TRUE(lc->LevelStarted);
}

// A file changed after the catalogue was written is refused when its level opens, and the level
// stays empty rather than playing something else.
TEST(OfflineFlow, ALevelWhoseFileNoLongerMatchesTheCatalogueIsNotBuilt) {
    namespace fs = std::filesystem;
    test::TempDir assets;
    fs::create_directories(assets.path() / "levels");
    for (const char* name : {"level-001.json", "level-002.json"})
        fs::copy_file(test::shippedData() / "levels" / name, assets.path() / "levels" / name);
    // The order matters: the catalogue is built and saved from the untouched copies, and only then
    // is one file changed, so the two disagree about level 2 alone.
    auto index = leveldata::indexLevelFolder(assets.path() / "levels");
    ASSERT_TRUE(index.ok()) << index.error;
    ASSERT_EQ(leveldata::saveLevelIndex(assets.path() / "levels", index.index), "");
    // A trailing space leaves the JSON valid, so parsing alone would not notice the change; only
    // the comparison with the catalogue can. The temporary stream closes at the end of the
    // statement, so the byte is on disk before the scene is registered.
    std::ofstream(assets.path() / "levels" / "level-002.json", std::ios::app) << " ";

    World world;
    world.service<AssetFolder>().root = test::shippedData();
    std::string error;
    // Registration still succeeds with the changed file, because the mismatch is found only when
    // level 2 is opened.
    ASSERT_TRUE(registerOfflineGameplayScene(world, assets.path(), error)) << error;
    prefs(world).setInt("CurrentLevel", 2);
    world.loadSceneNow(kOfflineGameplaySceneName);
    world.step(kDt);
    GameObject* level = world.findByPath("Level2");
    ASSERT_NE(level, nullptr);
    const LevelContent* content = level->getComponent<LevelContent>();
    EXPECT_FALSE(content->built);
    // The refusal is kept as text on the level's content and names the file, so the cause can be
    // read from the object that stayed empty.
    EXPECT_NE(content->problem.find("level-002.json: is "), std::string::npos) << content->problem;
    EXPECT_TRUE(level->children().empty());
}

}  // namespace
}  // namespace ct::testing
