// The assists on the offline game screen, played through the pointer: undo back to the start, its
// refusals and prices, the hint's marks, the extra tube, the timed mode and the chosen candy skin.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "game/assists/assist_purchase.h"
#include "game/assists/candy_skins.h"
#include "game/assists/extra_tube.h"
#include "game/assists/hint.h"
#include "game/assists/level_timer.h"
#include "game/assists/undo.h"
#include "game/board/ball_handeler.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_builder.h"
#include "game/board/leveldata/level_file.h"
#include "tests/game/flow/offline_scene.h"

namespace ct::testing {
namespace {

constexpr const char* kBar = "GameCanvas/GameplayScreen/AssistBar/";

struct Assisted : OfflineScene {
    explicit Assisted(int level = 12, int gems = 0) : OfflineScene(level, level) {
        prefs(world).setInt("Currency", gems);
        step();
    }
    CylinderHandeler& tube(int i) { return *level()->levelCylinders[std::size_t(i)]; }
    void tapAt(glm::vec2 p) {
        input(world).mouseButton(true, p.x, p.y);
        step();
        input(world).mouseButton(false, p.x, p.y);
        step();
    }
    void tapTube(int i) {
        glm::vec3 s = level()->LevelCamera->worldToScreenPoint(tube(i).transform().position() + glm::vec3(0.f, 2.f, 0.f));
        tapAt({s.x, s.y});
    }
    // Two taps and the flight; false when the move was not counted.
    bool move(int from, int to) {
        const int before = level()->moves;
        tapTube(from);
        tapTube(to);
        stepSeconds(0.6f);
        return level()->moves == before + 1;
    }
    void click(const std::string& path) {
        GameObject* o = find(path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->activeInHierarchy()) << path;
        o->getComponent<Button>()->click();
    }
    UndoAssist& undo() { return *find("Assists")->getComponent<UndoAssist>(); }
    HintAssist& hint() { return *find("Assists")->getComponent<HintAssist>(); }
    ExtraTubeAssist& extra() { return *find("Assists")->getComponent<ExtraTubeAssist>(); }
    LevelTimer& timer() { return *find("Assists")->getComponent<LevelTimer>(); }
    std::string notice() { return find("Assists")->getComponent<AssistPurchase>()->lastNotice(); }

    // Every tube's candies by id (bottom first), its sorted flag, and every candy at rest in its slot.
    std::vector<std::vector<int>> board() {
        std::vector<std::vector<int>> b;
        for (const auto& t : level()->levelCylinders) {
            std::vector<int> ids{t->cylinderSorted ? -1 : -2};
            for (int i = 0; i < t->ballCount(); ++i) {
                BallHandeler& ball = *t->BallsInCylinder[std::size_t(i)];
                ids.push_back(ball.ballID);
                EXPECT_EQ(ball.gameObject().parent(), &t->gameObject());
                EXPECT_NEAR(ball.transform().localPosition.z, t->slotHeight(i), 1e-4f) << ball.gameObject().path();
            }
            b.push_back(ids);
        }
        return b;
    }
};

TEST(Undo, TakingBackEveryMoveRestoresTheStartBoardExactly) {
    Assisted s(12, 1000);
    s.undo().freeUndos = 100;
    s.undo().start();
    const auto start = s.board();
    // A wandering game: random legal moves (level 12 starts with tubes 0-4 full, 5 and 6 empty).
    std::mt19937 rng(7);
    int made = 0;
    for (int i = 0; i < 400 && made < 10; ++i) {
        const int n = int(s.level()->levelCylinders.size());
        int from = int(rng() % n), to = int(rng() % n);
        if (from == to || s.tube(from).ballCount() == 0 || s.tube(to).ballCount() == 4) continue;
        ASSERT_TRUE(s.move(from, to));
        ++made;
    }
    ASSERT_GE(made, 6);
    ASSERT_NE(s.board(), start);
    for (int i = 0; i < made; ++i) {
        s.click(std::string(kBar) + "UndoButton");
        EXPECT_EQ(s.level()->moves, made - i - 1) << "the counter goes down with each undo";
        s.stepSeconds(0.4f);
    }
    EXPECT_EQ(s.board(), start);
    EXPECT_EQ(s.level()->moves, 0);
    EXPECT_FALSE(s.undo().Undo());
    EXPECT_EQ(s.undo().refusal(), "NOTHING TO UNDO");
    // The board plays on as usual after the undos.
    EXPECT_TRUE(s.move(0, 5));
}

TEST(Undo, RefusedWithAReasonWhileACandyIsHeldOrFlyingAndAfterCompletion) {
    Assisted s(12);
    ASSERT_TRUE(s.move(0, 5));
    s.tapTube(1);  // lifted
    EXPECT_FALSE(s.undo().Undo());
    EXPECT_EQ(s.undo().refusal(), "PUT THE CANDY DOWN FIRST");
    s.tapTube(6);  // dropped: it is still in flight for a few frames
    EXPECT_FALSE(s.undo().Undo());
    EXPECT_EQ(s.undo().refusal(), "WAIT FOR THE CANDY TO LAND");
    EXPECT_EQ(s.notice(), "NO UNDO: WAIT FOR THE CANDY TO LAND");
    s.stepSeconds(0.6f);
    EXPECT_TRUE(s.undo().Undo());
    EXPECT_EQ(s.level()->moves, 1);

    s.level()->levelCompleted = true;
    EXPECT_FALSE(s.undo().Undo());
    EXPECT_EQ(s.undo().refusal(), "THE LEVEL IS COMPLETE");
}

TEST(Undo, FreeOnesFirstThenGemsThenARewardedAdAddsMore) {
    Assisted s(12, 7);
    s.undo().freeUndos = 1;
    s.undo().undoPrice = 5;
    s.undo().undosPerAd = 2;
    s.undo().start();
    for (auto [from, to] : std::vector<std::pair<int, int>>{{0, 5}, {1, 6}, {2, 5}, {3, 6}}) ASSERT_TRUE(s.move(from, to));
    EXPECT_TRUE(s.undo().Undo());  // free
    s.stepSeconds(0.4f);
    EXPECT_EQ(s.pref("Currency"), 7);
    EXPECT_TRUE(s.undo().Undo());  // 5 gems
    s.stepSeconds(0.4f);
    EXPECT_EQ(s.pref("Currency"), 2);
    EXPECT_EQ(s.level()->moves, 2);
    EXPECT_FALSE(s.undo().Undo()) << "2 gems do not cover it: an ad is asked for";
    EXPECT_TRUE(s.find("Assists")->getComponent<AssistPurchase>()->waitingForAd());
    EXPECT_EQ(s.level()->moves, 2);
    s.gm().RewardedGranted();  // the ad's reward reaches the game manager, which hands it on
    EXPECT_EQ(s.undo().freeLeft(), 2);
    EXPECT_EQ(s.pref("Currency"), 2) << "the reward was the undos', not the level's gems";
    EXPECT_TRUE(s.undo().Undo());
    s.stepSeconds(0.4f);
    EXPECT_TRUE(s.undo().Undo());
    EXPECT_EQ(s.level()->moves, 0);
}

TEST(Hint, MarksTheNextMoveOfAShortestPathForItsPriceAndGoesWithTheMove) {
    Assisted s(12, 30);
    s.hint().hintPrice = 10;
    s.click(std::string(kBar) + "HintButton");
    ASSERT_TRUE(s.hint().hintFrom());
    ASSERT_TRUE(s.hint().hintTo());
    EXPECT_TRUE(s.hint().lastHint().shortest);
    EXPECT_EQ(s.hint().lastHint().movesLeft, 17) << "level 12's certified optimum from its start";
    EXPECT_EQ(s.pref("Currency"), 20);
    EXPECT_TRUE(s.active("Assists/HintFrom"));
    EXPECT_TRUE(s.active("Assists/HintTo"));
    // Playing the hinted move leaves a board one move nearer: the next hint says 16.
    int from = -1, to = -1;
    for (int i = 0; i < int(s.level()->levelCylinders.size()); ++i) {
        if (s.level()->levelCylinders[std::size_t(i)] == s.hint().hintFrom()) from = i;
        if (s.level()->levelCylinders[std::size_t(i)] == s.hint().hintTo()) to = i;
    }
    ASSERT_TRUE(s.move(from, to));
    EXPECT_FALSE(s.active("Assists/HintFrom")) << "the marks go with the move";
    EXPECT_TRUE(s.hint().ShowHint());
    EXPECT_EQ(s.hint().lastHint().movesLeft, 16);
    EXPECT_EQ(s.pref("Currency"), 10);
}

// In a window the search runs off the frame: nothing is paid or shown until it ends, and what it
// found is dropped when the board changed meanwhile. (Only the order of events is asserted, never
// how long the search took.)
TEST(Hint, SearchedOffTheFrameItIsPaidAndShownWhenItEndsOrDroppedIfTheBoardChanged) {
    Assisted s(12, 30);
    s.hint().hintPrice = 10;
    s.hint().searchOffThread = true;
    s.hint().budget.maxSeconds = 0.0;  // a budget of states only: the same hints on a slow machine
    // A first move off the certified plan: no plan is held for the position it leaves.
    const assists::Hint planned = s.hint().computeHint();
    ASSERT_TRUE(planned.found);
    const int from = (planned.move.from + 1) % 5, to = planned.move.to;
    ASSERT_TRUE(s.move(from, to));
    auto waitForSearch = [&s] {
        for (int i = 0; i < 5000 && s.hint().searching(); ++i) {
            s.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        s.step();
    };

    ASSERT_TRUE(s.hint().ShowHint());
    ASSERT_TRUE(s.hint().searching());
    EXPECT_FALSE(s.hint().hintFrom());
    EXPECT_EQ(s.notice(), "LOOKING FOR A HINT...");
    EXPECT_TRUE(s.hint().ShowHint()) << "a second press while it looks waits for the same search";
    EXPECT_EQ(s.pref("Currency"), 30) << "nothing paid before it is found";
    waitForSearch();
    ASSERT_FALSE(s.hint().searching());
    ASSERT_TRUE(s.hint().hintFrom());
    EXPECT_TRUE(s.active("Assists/HintFrom"));
    EXPECT_EQ(s.pref("Currency"), 20) << "paid once, for the search's hint";

    // Another move off the plan just found, and the board changes (a tube added) before the search
    // for that position can end: its hint is for another board.
    const solver::Move hinted = s.hint().lastHint().move;
    int from2 = -1, to2 = -1;
    for (int a = 0; a < 7 && from2 < 0; ++a)
        for (int b = 0; b < 7 && from2 < 0; ++b)
            if (a != b && s.tube(a).ballCount() > 0 && s.tube(b).ballCount() < 4 && !(a == hinted.from && b == hinted.to))
                from2 = a, to2 = b;
    ASSERT_TRUE(s.move(from2, to2));
    ASSERT_TRUE(s.hint().ShowHint());
    ASSERT_TRUE(s.hint().searching());
    ASSERT_TRUE(s.extra().addNow());
    waitForSearch();
    EXPECT_FALSE(s.hint().hintFrom());
    EXPECT_FALSE(s.active("Assists/HintFrom"));
    EXPECT_EQ(s.pref("Currency"), 20) << "a dropped hint costs nothing";
    EXPECT_NE(s.notice(), "LOOKING FOR A HINT...");
}

TEST(ExtraTube, OnceAnEmptyTubeThatTheLevelCountsAndTheHintUses) {
    Assisted s(12, 100);
    const std::size_t before = s.level()->levelCylinders.size();
    s.click(std::string(kBar) + "ExtraTubeButton");
    ASSERT_EQ(s.level()->levelCylinders.size(), before + 1);
    EXPECT_EQ(s.pref("Currency"), 75);
    GameObject* added = s.find("Level12/Tube" + std::to_string(before + 1));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(s.extra().addedTube().get(), added->getComponent<CylinderHandeler>());
    EXPECT_FALSE(s.extra().AddTube());
    EXPECT_EQ(s.notice(), "NO EXTRA TUBE: ONE PER LEVEL");
    EXPECT_EQ(s.pref("Currency"), 75);
    s.step();
    // The new tube takes candies through the pointer like any other.
    EXPECT_TRUE(s.move(0, int(before)));
    EXPECT_EQ(s.tube(int(before)).ballCount(), 1);
    // The hint's plan now knows a board with one tube more and is still proven shortest.
    EXPECT_TRUE(s.hint().ShowHint());
    EXPECT_TRUE(s.hint().lastHint().shortest);
    EXPECT_LE(s.hint().lastHint().movesLeft, 17);
}

TEST(ExtraTube, TheLevelCompletesOnAPlanThatUsesTheNewTube) {
    Assisted s(12, 100);
    ASSERT_TRUE(s.extra().addNow());
    s.step();
    // Follow the hints to the end: the plan is found on the board with the extra tube.
    for (int guard = 0; guard < 40 && !s.level()->levelCompleted; ++guard) {
        const assists::Hint h = s.hint().computeHint();
        ASSERT_TRUE(h.found);
        ASSERT_TRUE(s.move(h.move.from, h.move.to));
    }
    EXPECT_TRUE(s.level()->levelCompleted);
    EXPECT_LE(s.level()->moves, 17);
}

TEST(Timer, WithTimerTheCountdownRunsOutIntoTheFailedPanelWithTheResetRules) {
    LogWatch log;
    Assisted s(12);
    prefs(s.world).setInt("useTimer", 1);
    s.world.loadScene("OfflineGameplay");
    s.step(3);
    ASSERT_TRUE(s.timer().timed());
    EXPECT_TRUE(s.active("GameCanvas/GameplayScreen/AssistBar/Timer"));
    const float total = s.timer().secondsLeft();
    EXPECT_NEAR(total, 10.f + 3.f * 17.f, 0.1f) << "a first look plus a person's pace per certified move";
    s.stepSeconds(total - 1.f);
    EXPECT_FALSE(s.active("GameCanvas/LevelFailedScreen"));
    EXPECT_TRUE(s.level()->LevelStarted);
    s.stepSeconds(1.5f);
    EXPECT_TRUE(s.timer().timeUp());
    EXPECT_TRUE(s.active("GameCanvas/LevelFailedScreen"));
    EXPECT_FALSE(s.level()->LevelStarted) << "the board takes no more moves";
    EXPECT_EQ(s.find("GameCanvas/GameplayScreen/AssistBar/Timer/Count")->getComponent<Text>()->text, "0:00");
    EXPECT_EQ(log.count("LogLevelFail(12)"), 1);
    EXPECT_EQ(log.count("ShowInterstitial"), 1);
    s.click("GameCanvas/LevelFailedScreen/Card/RetryButton");
    s.step(3);
    EXPECT_FALSE(s.active("GameCanvas/LevelFailedScreen"));
    EXPECT_FALSE(s.timer().timeUp());
    EXPECT_NEAR(s.timer().secondsLeft(), total, 0.2f) << "the retry starts a fresh countdown";
}

TEST(Timer, NoTimerPlaysAsBeforeAndACompletionStopsTheClock) {
    Assisted off(12);
    EXPECT_FALSE(off.timer().timed());
    EXPECT_FALSE(off.active("GameCanvas/GameplayScreen/AssistBar/Timer"));
    off.stepSeconds(120.f);
    EXPECT_FALSE(off.active("GameCanvas/LevelFailedScreen"));

    Assisted on(3);
    prefs(on.world).setInt("useTimer", 1);
    on.world.loadScene("OfflineGameplay");
    on.step(3);
    ASSERT_TRUE(on.timer().timed());
    on.level()->CheckLevelCompletion();  // nothing sorted yet: not complete
    for (const auto& t : on.level()->levelCylinders) t->cylinderSorted = true;
    on.level()->CylindersToSort = float(on.level()->levelCylinders.size());
    on.level()->CheckLevelCompletion();
    ASSERT_TRUE(on.level()->levelCompleted);
    on.stepSeconds(200.f);
    EXPECT_FALSE(on.timer().timeUp());
    EXPECT_FALSE(on.active("GameCanvas/LevelFailedScreen"));
}

TEST(Timer, TheCountdownWaitsForTheTutorialToClose) {
    Assisted s(1);
    prefs(s.world).setInt("useTimer", 1);
    s.world.loadScene("OfflineGameplay");
    s.step(3);
    ASSERT_TRUE(s.level()->isGuidancePopUP) << "level 1 opens with the tutorial";
    s.stepSeconds(120.f);
    EXPECT_FALSE(s.timer().timeUp());
    EXPECT_FALSE(s.active("GameCanvas/LevelFailedScreen"));
}

TEST(Skins, AChosenSkinDrawsEveryCandyOfEveryBoardAndAnUnownedOneIsRefused) {
    Assisted s(12);
    auto sprites = [&s] {
        std::set<std::string> skins;
        for (const auto& ball : s.level()->allBalls) {
            const std::string& sprite = ball->gameObject().getComponent<SpriteRenderer>()->sprite;
            skins.insert(sprite.substr(sprite.rfind('/') + 1));
            EXPECT_EQ(sprite.substr(0, sprite.rfind('/')), "candy/" + std::to_string(int(ball->BallColor)));
        }
        return skins;
    };
    EXPECT_EQ(sprites(), std::set<std::string>{"0"});
    EXPECT_FALSE(candy_skins::choose(s.world, 4)) << "not bought";
    prefs(s.world).setInt("CandyUnlocked_4", 1);
    ASSERT_TRUE(candy_skins::choose(s.world, 4));
    s.step();
    EXPECT_EQ(sprites(), std::set<std::string>{"4"});
    // A reload (a level change or a new run reads the same key) draws the new board in it.
    s.world.loadScene("OfflineGameplay");
    s.step(3);
    EXPECT_EQ(sprites(), std::set<std::string>{"4"});
    EXPECT_EQ(s.pref("CandySkin"), 4);
    // A board not switched on yet (the race opens its levels one by one) takes the skin too.
    leveldata::LoadResult file = leveldata::loadLevelFile(test::shippedData() / "levels" / "race-a-01.json");
    ASSERT_TRUE(file.ok()) << file.error;
    LevelController* built = nullptr;
    s.world.batch([&] {
        built = &buildLevel(s.world, file.level);
        built->gameObject().setActive(false);  // as the race keeps its later levels
    });
    LevelController& waiting = *built;
    ASSERT_TRUE(waiting.allBalls.empty()) << "not created yet: it has not collected its candies";
    candy_skins::apply(waiting, 4);
    waiting.gameObject().setActive(true);
    s.step();
    for (BallHandeler* ball : waiting.gameObject().getComponentsInChildren<BallHandeler>(true))
        EXPECT_EQ(ball->gameObject().getComponent<SpriteRenderer>()->sprite,
                  "candy/" + std::to_string(int(ball->BallColor)) + "/4");
    waiting.gameObject().setActive(false);
    // A skin that is no longer owned (a damaged or foreign store) falls back to the first.
    prefs(s.world).setInt("CandyUnlocked_4", 0);
    s.step();
    EXPECT_EQ(sprites(), std::set<std::string>{"0"});
}

}  // namespace
}  // namespace ct::testing
