/*
 * Charges for an assist and runs its grant, at once when it is free or the wallet covers it,
 * otherwise after a rewarded ad. The grant waits in pending_ until claimRewardedGrant runs it or
 * update drops it because the level was completed. There is one slot, so a later ad request
 * replaces the grant that waits.
 */
#include "game/assists/assist_purchase.h"

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/ui/text.h"
#include "game/board/level_controller.h"
#include "game/economy/gem_wallet.h"
#include "game/flow/game_manager.h"
#include "game/flow/service_calls.h"
#include "game/services/ads_controller.h"

namespace ct {

LevelController* currentLevel(World& world) {
    Ref<GameManager> gm = GameManager::instance(world);
    return gm ? gm->currentLevel.get() : nullptr;
}

void logAssist(World& world, const std::string& what) {
    LevelController* level = currentLevel(world);
    // With no level in play the event ends in 0.
    analytics_calls::LogDesignEvent(world, "Assist:" + what + ":" + std::to_string(level ? level->Levelnumber : 0));
}

void AssistPurchase::onEnable() { provideWhileEnabled<RewardedGrantClaim>(); }

void AssistPurchase::say(const std::string& line) {
    lastNotice_ = line;
    if (notice) notice->text = line;
}

bool AssistPurchase::payGems(int price) {
    Ref<InGameCurrency> wallet = InGameCurrency::instance(world());
    // A balance equal to the price is enough: 50 gems pay for 50 and leave 0.
    if (!wallet || wallet->GetCurrency() < price) return false;
    wallet->RemoveCurrency(price);
    return true;
}

void AssistPurchase::payWithAd(const std::string& what, std::function<void()> grant) {
    AdsController* ads = AdsController::instance(world()).get();
    // A refusal here returns before pending_ is touched, so a grant already waiting stays.
    if (ads && !ads->RewardedReady()) {
        // A shown ad is spent; the next one takes a moment to load.
        say("NO AD IS READY YET: TRY AGAIN IN A MOMENT");
        ads->RequestRewarded();
        return;
    }
    // Stored before the ad is shown, so a reward arriving during that call finds its grant.
    pending_ = std::move(grant);
    pendingWhat_ = what;
    say("WATCH THE AD FOR " + what);
    ads_calls::ShowRewardedAd(world());
}

void AssistPurchase::update() {
    // A reward still owed when the level ends belongs to the level-complete panel's ad, not to us.
    LevelController* level = currentLevel(world());
    if (pending_ && level && level->levelCompleted) {
        pending_ = {};
        pendingWhat_.clear();
    }
}

void AssistPurchase::buy(const std::string& what, int price, std::function<void()> grant) {
    if (price <= 0) {
        grant();
        return;
    }
    if (payGems(price)) {
        say(what + ": -" + std::to_string(price) + " GEMS");
        grant();
        return;
    }
    payWithAd(what, std::move(grant));
}

bool AssistPurchase::claimRewardedGrant() {
    if (!pending_) return false;
    // The slot is emptied before the grant runs: a grant that asks for another ad can fill it
    // again without being wiped, and the same reward cannot be claimed twice.
    auto grant = std::move(pending_);
    pending_ = {};
    log::info("assists: rewarded ad earned " + pendingWhat_);
    say(pendingWhat_ + ": AD WATCHED");
    grant();
    if (AdsController* ads = AdsController::instance(world()).get()) ads->RequestRewarded();  // the next one
    return true;
}

void AssistPurchase::inspect(Inspector& in) const {
    in.field("notice", FieldValue::of(lastNotice_));
    in.field("waitingForAd", FieldValue::of(bool(pending_)));
    in.field("adFor", FieldValue::of(pendingWhat_));
}

}  // namespace ct
