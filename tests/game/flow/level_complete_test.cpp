// The level-complete panel's count, tick by tick: the gem arithmetic, the speed rule, the "ruby"
// hold, the rewarded mark and the second count. The ticks are called directly, as the clip events
// would call them, on an animator whose states have no clips (so nothing ticks on its own).
#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/anim/controller.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/text.h"
#include "game/economy/gem_wallet.h"
#include "game/flow/level_complete.h"

namespace ct {
namespace {

// The states have no transitions, so the state changes only through play(), and a trigger stays
// set until the panel resets it. That is what lets the tests read triggers after a call. "Score"
// and "score" are two parameters that differ only in case: a trigger and a bool.
constexpr const char* kStillController = R"({
  "parameters": [
    {"name": "Score", "type": "trigger"},
    {"name": "exit", "type": "trigger"},
    {"name": "score", "type": "bool", "default": true}
  ],
  "defaultState": "counting",
  "states": [{"name": "ruby"}, {"name": "counting"}, {"name": "leaving"}],
  "transitions": []
})";

// A panel with its two buttons hidden and a wallet to credit. The tests call the ticks themselves
// and read the result from the prefs, the buttons and the triggers.
struct Panel {
    World world;
    levelComplete* panel = nullptr;
    Animator* anim = nullptr;
    GameObject* next = nullptr;
    GameObject* rewarded = nullptr;
    InGameCurrency* wallet = nullptr;

    // The saved level is the one after the level just completed. The constructor steps no frame on
    // purpose of the count tests' numbers: the panel's first frame would raise "CurrentLevel" by
    // one.
    explicit Panel(int savedLevel, int budget) {
        prefs(world).setInt("CurrentLevel", savedLevel);
        std::string error;
        auto asset = parseAnimatorController(kStillController, "still", error);
        EXPECT_TRUE(asset) << error;
        world.batch([&] {
            GameObject& w = world.createObject("Wallet");
            wallet = &w.addComponent<InGameCurrency>();
            wallet->currencyCountText = &w.addComponent<Text>();
            GameObject& p = world.createObject("Panel");
            anim = &p.addComponent<Animator>();
            panel = &p.addComponent<levelComplete>();
            next = &world.createObject("Next", &p);
            rewarded = &world.createObject("Rewarded", &p);
            next->setActive(false);
            rewarded->setActive(false);
            panel->loadNextBtn = next;
            panel->rewardedBtn = rewarded;
            panel->totalDiamonds = budget;
        });
        anim->setController(asset);
    }
    int balance() { return prefs(world).getInt("Currency", 0); }
    // Looks only at the next button, because a reward already given can keep the other one hidden
    // after the count has ended.
    bool buttonsShown() { return next->activeSelf(); }
};

struct CountCase {
    int budget, amount, creditingTicks, gems;
};

TEST(LevelCompleteCount, CreditsAmountTimesBudgetMinusAmountPlusOneThenReveals) {
    // A tick pays the amount but lowers the budget by only one, and it pays as long as the budget
    // is at least the amount. With 12 and 3 it pays at budgets 12 down to 3, which is 10 ticks and
    // 30 gems. With 2 and 3 the first tick already finds too little and reveals the buttons.
    for (const CountCase c : {CountCase{12, 1, 12, 12}, CountCase{12, 3, 10, 30}, CountCase{2, 3, 0, 0},
                              CountCase{1, 1, 1, 1}}) {
        SCOPED_TRACE("budget " + std::to_string(c.budget) + ", ticks of " + std::to_string(c.amount));
        Panel p(4, c.budget);
        for (int tick = 1; tick <= c.creditingTicks; ++tick) {
            p.panel->AddScore(c.amount);
            EXPECT_EQ(p.balance(), tick * c.amount);
            EXPECT_FALSE(p.buttonsShown());
        }
        EXPECT_EQ(p.balance(), c.gems);
        p.panel->AddScore(c.amount);  // the first tick that finds the budget used up
        EXPECT_EQ(p.balance(), c.gems);
        EXPECT_TRUE(p.buttonsShown());
        EXPECT_TRUE(p.rewarded->activeSelf());
        EXPECT_TRUE(p.anim->isTriggerSet("exit"));
    }
}

TEST(LevelCompleteCount, ACreditingTickHidesShownButtons) {
    Panel p(4, 3);
    p.next->setActive(true);
    p.rewarded->setActive(true);
    // The budget is 3, so this tick pays. It hides both buttons again and takes one from the
    // budget.
    p.panel->AddScore(1);
    EXPECT_FALSE(p.next->activeSelf());
    EXPECT_FALSE(p.rewarded->activeSelf());
    EXPECT_EQ(p.panel->totalDiamonds, 2);
}

TEST(LevelCompleteCount, PlaysFourTimesFasterFromSavedLevelEightUntilTheBudgetIsUsedUp) {
    Panel slow(4, 3);  // level 3 just completed
    slow.anim->speed = 1.f;
    // Three ticks pay and the fourth finds the budget used up; the speed stays at 1 through both
    // kinds.
    for (int i = 0; i < 4; ++i) {
        slow.panel->AddScore(1);
        EXPECT_FLOAT_EQ(slow.anim->speed, 1.f);
    }
    Panel seven(7, 3);  // level 6 just completed: still below the rule
    seven.panel->AddScore(1);
    EXPECT_FLOAT_EQ(seven.anim->speed, 1.f);

    Panel fast(8, 3);  // level 7 just completed
    for (int i = 0; i < 3; ++i) {
        fast.panel->AddScore(1);
        EXPECT_FLOAT_EQ(fast.anim->speed, 4.f);
    }
    // The tick that finds the budget used up also puts the speed back to 1, so what the animator
    // plays after the count is not sped up.
    fast.panel->AddScore(1);
    EXPECT_FLOAT_EQ(fast.anim->speed, 1.f);
    EXPECT_TRUE(fast.buttonsShown());
}

TEST(LevelCompleteCount, TheRubyStateHoldsTheButtonsUntilALaterTickFindsItElsewhere) {
    Panel p(4, 0);
    // The budget is 0, so each tick below goes straight to the reveal. The animator's state alone
    // holds it back, and it is looked at again on each tick, so the reveal needs one more tick
    // after the state has changed.
    p.anim->play("ruby");
    p.panel->AddScore(1);
    EXPECT_FALSE(p.buttonsShown());
    EXPECT_FALSE(p.anim->isTriggerSet("exit"));
    p.panel->AddScore(1);
    EXPECT_FALSE(p.buttonsShown());
    p.anim->play("counting");
    p.panel->AddScore(1);
    EXPECT_TRUE(p.buttonsShown());
    EXPECT_TRUE(p.anim->isTriggerSet("exit"));
}

TEST(LevelCompleteCount, AShownNextButtonEndsTheUsedUpTickEarly) {
    Panel p(4, 0);
    // A visible next button means that the reveal has already happened. The tick stops there and
    // neither sets "exit" again nor touches the rewarded button.
    p.next->setActive(true);
    p.panel->AddScore(1);
    EXPECT_FALSE(p.anim->isTriggerSet("exit"));
    EXPECT_FALSE(p.rewarded->activeSelf());
}

TEST(LevelCompleteCount, TheRewardMarkHidesTheRewardedButtonOnceAndIsCleared) {
    Panel p(4, 0);
    p.panel->isRewardGiven = true;
    p.panel->AddScore(1);
    EXPECT_TRUE(p.next->activeSelf());
    EXPECT_FALSE(p.rewarded->activeSelf());
    EXPECT_FALSE(p.panel->isRewardGiven);

    // Without hiding it, the next tick would end early, as in the test above, and the rewarded
    // button would stay hidden although the mark is gone.
    p.next->setActive(false);  // the next count
    p.panel->AddScore(1);
    EXPECT_TRUE(p.rewarded->activeSelf());
}

TEST(LevelCompleteCount, SecondCountCreditsItsBudgetAndEndsOnItsLastTick) {
    Panel p(4, 0);
    p.panel->remainingDiamonds = 3;
    // Starting the second count only sets the trigger that leads into its animation; the gems come
    // from the ticks below.
    p.panel->StartSecondDiamondAnimation();
    ASSERT_TRUE(p.anim->isTriggerSet("Score"));
    p.panel->AddRemainingScore(1);
    p.panel->AddRemainingScore(1);
    EXPECT_FALSE(p.anim->isTriggerSet("exit"));
    EXPECT_TRUE(p.anim->isTriggerSet("Score"));
    // The third tick pays the last gem and ends the count in the same call, whereas the first
    // count needs one more tick to notice. It also clears "Score", which would otherwise still be
    // set and could start the count again.
    p.panel->AddRemainingScore(1);
    EXPECT_EQ(p.balance(), 3);
    EXPECT_EQ(p.panel->remainingDiamonds, 0);
    EXPECT_TRUE(p.anim->isTriggerSet("exit"));
    EXPECT_FALSE(p.anim->isTriggerSet("Score"));
    EXPECT_FALSE(p.buttonsShown()) << "the second count never reveals the buttons";
}

TEST(LevelCompleteCount, FirstFrameRecordsTheCompletionOnceAndCreditsNothing) {
    Panel p(3, 5);
    GameObject* gem = nullptr;
    p.world.batch([&] { gem = &p.world.createObject("Diamond", &p.panel->gameObject()); });
    // The gem starts hidden, so finding it active after one frame shows that the panel switched it
    // on.
    gem->setActive(false);
    p.panel->Diamond = gem;
    p.world.step(1.f / 60.f);  // the panel's first frame records the completion
    EXPECT_TRUE(gem->activeSelf());
    EXPECT_EQ(prefs(p.world).getInt("CurrentLevel", 1), 4);
    EXPECT_EQ(prefs(p.world).getInt("levelUnlocked4", 0), 1);
    EXPECT_EQ(p.balance(), 0);
    p.world.step(1.f / 60.f);
    EXPECT_EQ(prefs(p.world).getInt("CurrentLevel", 1), 4) << "once";
    p.panel->diamond();
    // 179 frames are about 2.98 s, just short of the 3 s delay. The two steps after the check
    // bring it to 181, one more than needed, in case the summed float steps fall short.
    for (int i = 0; i < 179; ++i) p.world.step(1.f / 60.f);
    EXPECT_TRUE(gem->activeSelf());
    p.world.step(1.f / 60.f);
    p.world.step(1.f / 60.f);
    EXPECT_FALSE(gem->activeSelf()) << "diamond(): hidden 3 s later";
    // The controller gives this bool a default of true, so false means that the panel has cleared
    // it.
    EXPECT_FALSE(p.anim->getBool("score"));
}

TEST(LevelCompleteCount, FirstLivePanelIsTheInstance) {
    Panel p(1, 0);
    levelComplete* second = nullptr;
    // The second panel's object has no Animator, and creating it neither fails nor replaces the
    // first panel as the instance.
    p.world.batch([&] { second = &p.world.createObject("Panel2").addComponent<levelComplete>(); });
    EXPECT_EQ(levelComplete::instance(p.world).get(), p.panel);
    EXPECT_FALSE(second->anim) << "no animator on its own object";
}

}  // namespace
}  // namespace ct
