/*
 * Shows a solved level's result and counts its gem reward into the wallet, driven by the
 * animator's clip events. Enabling the panel fills its labels, and its first frame makes sure that
 * the completion is recorded. The game manager sets the main budget and then triggers the count;
 * each tick takes from that budget, credits the wallet and redraws the label, until a tick finds
 * too little left and brings the buttons back. The second count has its own budget but credits
 * through the same path, so both add to one displayed total.
 */
#include "game/flow/level_complete.h"

#include <limits>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/ui/text.h"
#include "game/board/level_controller.h"
#include "game/economy/gem_wallet.h"
#include "game/flow/game_manager.h"
#include "game/flow/move_counter.h"
#include "game/save/prefs_manager.h"
#include "game/flow/service_calls.h"

namespace ct {

Ref<levelComplete> levelComplete::instance(World& world) { return world.registry().get<levelComplete>(); }

// An empty reference counts as not shown, so a panel without a next button still gets through the
// end of its count.
bool levelComplete::shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }

void levelComplete::onCreate() {
    provide<levelComplete>();  // a second panel keeps its animator but not the place
    anim = gameObject().getComponent<Animator>();
    if (!anim) {
        log::warn("level complete panel '" + gameObject().path() + "' has no animator: no gems are counted");
        return;
    }
    // Clip events are matched by these names, so a renamed event in a clip must be renamed here
    // too.
    anim->setEventHandler("AddScore", [this](int amount) { AddScore(amount); }, this);
    anim->setEventHandler("AddRemainingScore", [this](int amount) { AddRemainingScore(amount); }, this);
    anim->setEventHandler("diamond", [this](int) { diamond(); }, this);
    anim->setEventHandler("StartSecondDiamondAnimation", [this](int) { StartSecondDiamondAnimation(); }, this);
}

void levelComplete::onEnable() {
    if (auto gm = GameManager::instance(world())) {
        if (LevelController* level = gm->currentLevel.get()) {
            const int best = level->BestMoves();
            if (movesText) movesText->text = MoveCounter::movesLabel(level->moves);
            // A record this game set says so: the player has just beaten the old best (or had none).
            const bool record = best == level->moves && gm->previousBest() != best;
            if (bestText) bestText->text = (record ? "NEW " : "") + MoveCounter::bestLabel(best);
        }
    }
    // Outside the manager lookup, so the gem label is filled even when no manager or level is
    // there.
    showGems();
}

void levelComplete::start() { CompleteLevel(); }

void levelComplete::CompleteLevel() {
    if (Diamond) Diamond->setActive(true);
    if (auto gm = GameManager::instance(world())) {
        // Does nothing once the attempt is recorded, so rewardedDiamond can come through here
        // again without advancing the level twice.
        gm->RecordLevelCompletion();
        log::info("level complete panel: level " + std::to_string(gm->recordedLevel()) + " recorded");
        return;
    }
    // Read before AdvanceLevel, so that the analytics and the log name the level just solved and
    // not the next one.
    const int completed = PrefsManager::CurrentLevel(world());
    analytics_calls::LogLevelComplete(world(), completed);
    log::info("level complete panel: level " + std::to_string(completed) + " recorded");
    PrefsManager::AdvanceLevel(world());
}

void levelComplete::showGems() {
    if (gemsText) gemsText->text = "+" + std::to_string(gemsCounted);
}

void levelComplete::StartFirstDiamondAnimation() {
    if (anim) anim->setTrigger("Score");
}

void levelComplete::StartSecondDiamondAnimation() {
    if (anim) anim->setTrigger("Score");
}

// Both counts lower their budget before they call this, so without a wallet the gems are dropped
// but the count still comes to its end.
void levelComplete::credit(int amount) {
    if (auto wallet = InGameCurrency::instance(world())) {
        wallet->AddNewCurrency(amount);
        // The limit is tested by subtraction because the sum itself could overflow; amount is
        // known to be positive by then, so the subtraction cannot. At the limit the label stops
        // growing while the wallet still gets the amount.
        if (amount > 0 && gemsCounted <= std::numeric_limits<int>::max() - amount) gemsCounted += amount;
        showGems();
    } else
        log::warn("level complete panel: no wallet in the scene; " + std::to_string(amount) + " gems not credited");
}

void levelComplete::AddScore(int amount) {
    // Set again on each tick, from saved level 8 on; the tick that ends the count puts the speed
    // back to 1.
    if (PrefsManager::CurrentLevel(world()) >= kFastCountFromLevel && anim) anim->speed = kFastSpeed;
    // With an amount of 1 and a budget of 3, three ticks credit a gem each and the fourth, finding
    // 0, goes on to the end of the count below.
    if (totalDiamonds >= amount) {
        // Buttons still up at a paying tick belong to an earlier count that has ended; they go
        // away so that the player cannot leave in the middle of this one.
        if (shown(loadNextBtn)) {
            loadNextBtn->setActive(false);
            if (rewardedBtn) rewardedBtn->setActive(false);
        }
        --totalDiamonds;
        credit(amount);
        return;
    }
    if (anim) anim->speed = 1.f;
    log::info("level complete panel: count finished");
    // The next button is up already, so an earlier tick has closed this count; a late one must not
    // trigger the exit again or use up isRewardGiven.
    if (shown(loadNextBtn)) return;
    if (anim && anim->isInState("ruby")) return;
    if (anim) anim->setTrigger("exit");
    if (loadNextBtn) loadNextBtn->setActive(true);
    if (rewardedBtn && !isRewardGiven) rewardedBtn->setActive(true);
    // The flag holds for one count only: it kept the rewarded button hidden just above, and the
    // next count starts without it.
    isRewardGiven = false;
}

void levelComplete::AddRemainingScore(int amount) {
    const int d = remainingDiamonds;
    // Lowering the smallest int would overflow, so the budget stays there.
    if (d > std::numeric_limits<int>::min()) remainingDiamonds = d - 1;
    credit(amount);
    // Compares the budget from before this tick: with an amount of 1, the tick that finds 1 is the
    // last. "Score" is reset along with the exit so that a trigger still pending cannot start
    // another count.
    if (d <= amount && anim) {
        anim->setTrigger("exit");
        anim->resetTrigger("Score");
    }
}

void levelComplete::diamond() { startRoutine(hideDiamondLater()); }

Routine levelComplete::hideDiamondLater() {
    co_await waitSeconds(kDiamondSeconds);
    if (Diamond) Diamond->setActive(false);
    if (anim) anim->setBool("score", false);
}

void levelComplete::inspect(Inspector& in) const {
    in.field("Diamond", FieldValue::object(Diamond.get()));
    in.field("loadNextBtn", FieldValue::object(loadNextBtn.get()));
    in.field("rewardedBtn", FieldValue::object(rewardedBtn.get()));
    in.field("anim", FieldValue::object(anim ? &anim->gameObject() : nullptr));
    in.field("totalDiamonds", FieldValue::of(totalDiamonds));
    in.field("remainingDiamonds", FieldValue::of(remainingDiamonds));
    in.field("isRewardGiven", FieldValue::of(isRewardGiven));
    in.field("movesText", FieldValue::object(movesText ? &movesText->gameObject() : nullptr));
    in.field("bestText", FieldValue::object(bestText ? &bestText->gameObject() : nullptr));
    in.field("gemsText", FieldValue::object(gemsText ? &gemsText->gameObject() : nullptr));
    in.field("gemsCounted", FieldValue::of(gemsCounted));
}

}  // namespace ct
