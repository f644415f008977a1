/*
 * Sells locked candies at random for gems and hands out gems for watched ads. When enabled, the
 * store registers for ad rewards, asks for an ad and schedules a check of what is still locked;
 * each item meanwhile loads its own lock state from the saved settings. A purchase draws a locked
 * item, compares its price with the balance stored under the gem controller's key, then unlocks
 * the item and takes the gems, or refuses with a message and a shaken ad button. Ad gems arrive
 * separately, through the reward callback rather than the button press.
 */
#include "game/economy/candy_store.h"

#include <algorithm>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/store/prefs_service.h"
#include "engine/time/clock.h"
#include "engine/tween/tweens.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_tweens.h"
#include "engine/log/log.h"
#include "game/services/ads_controller.h"
#include "game/economy/gem_wallet.h"
#include "game/save/prefs_manager.h"

namespace ct {

// ---------------------------------------------------------------- store

std::uint32_t Store::randomizerSeed() {
    // The cast drops any fraction of a millisecond; a step of 0.02 s gives seed 20. A different
    // physics step therefore means a different order of drawn candies.
    return std::uint32_t(GameClock::fixedDeltaTime * 1000.f);
}

// A count of 0 or 1 returns 0 without using up a random number, so callers must rule out an empty
// list themselves.
int Store::drawIndex(int count) {
    if (count <= 1) return 0;
    const std::uint32_t n = std::uint32_t(count);
    // The largest multiple of n that fits; draws at or above it are thrown away so that each
    // remainder is equally likely. For n = 7 the limit is 4294967292, which rejects just the top
    // four 32-bit values.
    const std::uint32_t limit =
        std::numeric_limits<std::uint32_t>::max() - std::numeric_limits<std::uint32_t>::max() % n;
    std::uint32_t r;
    do r = std::uint32_t(Randomizer());
    while (r >= limit);
    return int(r % n);
}

// Seeding again here restarts the sequence whatever was drawn before, and the lookup replaces a
// wallet reference set in the scene.
void Store::start() {
    Randomizer.seed(randomizerSeed());
    gemsController = world().findObjectOfType<GemsController>();
}

void Store::onEnable() {
    // Only the open store takes a rewarded ad's reward: the menu has nothing else that shows one.
    provideWhileEnabled<RewardedGrantSink>();
    say("");
    // Items fill isUnlocked in their own onEnable and hold false until then, so a check made
    // before that would count bought candies as locked.
    invoke("CheckToDisableBuyButton", kBuyCheckDelay, [this] { CheckToDisableBuyButton(); });
    if (AdsController* ads = AdsController::instance(world()).get())
        if (!ads->RewardedReady()) ads->RequestRewarded();  // so one is there when the player asks
}

void Store::say(const std::string& message) {
    if (Text* t = messageText.get()) t->text = message;
}

std::string Store::notEnoughGems(int price) { return "Not enough gems: " + std::to_string(price) + " needed"; }

// Nothing is credited here: a press either starts an ad or, with none ready, says so and requests
// one for a later press.
void Store::OnGetGemsPressed() {
    AdsController* ads = AdsController::instance(world()).get();
    if (!ads || !ads->RewardedReady()) {
        say(kAdNotReady);
        if (ads) ads->RequestRewarded();
        return;
    }
    say("");
    ads->ShowRewardedAd();
}

void Store::RewardedGranted() {
    if (GemsController* g = gemsController.get()) g->AddGems(kFreeGems);
    say("+" + std::to_string(kFreeGems) + " gems");
    log::info("store: a watched ad granted " + std::to_string(kFreeGems) + " gems");
    if (AdsController* ads = AdsController::instance(world()).get()) ads->RequestRewarded();  // the next one
}

// Empty references in the list are skipped, and a list without locked candies turns the button
// off.
void Store::CheckToDisableBuyButton() {
    bool anyLocked = false;
    for (const auto& item : items)
        if (item && !item->isUnlocked) anyLocked = true;
    if (Button* b = buyButton.get()) b->interactable = anyLocked;
    showPriceRange();
}

void Store::showPriceRange() {
    bool anyLocked = false;
    // Starting values that the first locked price replaces; they never reach the label, because it
    // adds prices only when something is locked. Locked prices 100 and 300 read "100-300 GEMS", a
    // single price of 100 reads "100 GEMS".
    int low = std::numeric_limits<int>::max(), high = 0;
    for (const auto& item : items)
        if (item && !item->isUnlocked) {
            anyLocked = true;
            low = std::min(low, item->candyPrice);
            high = std::max(high, item->candyPrice);
        }
    if (Text* t = buyButtonText.get()) {
        t->text = "BUY RANDOM CANDY";
        if (anyLocked)
            t->text += low == high ? " " + std::to_string(low) + " GEMS"
                                   : " " + std::to_string(low) + "-" + std::to_string(high) + " GEMS";
    }
}

// The candy is drawn before the balance is checked, so with several locked a refused press also
// advances the generator and the next press may draw a different candy at another price.
void Store::UnlockCandy() {
    std::vector<StoreItem*> locked;
    for (const auto& item : items)
        if (item && !item->isUnlocked) locked.push_back(item.get());
    // Needed before the draw: drawIndex(0) returns 0, which would index an empty vector.
    if (locked.empty()) return;
    StoreItem* drawn = locked[std::size_t(drawIndex(int(locked.size())))];
    GemsController* gems = gemsController.get();
    // Without a gem controller the balance counts as 0. A balance equal to the price is enough,
    // since the refusal below tests for strictly less.
    const int balance = gems ? prefs(world()).getInt(gems->prefsString, 0) : 0;
    if (balance < drawn->candyPrice) {
        ShakeAdButton();
        say(notEnoughGems(drawn->candyPrice));
        return;
    }
    drawn->Unlock();
    if (gems) gems->RemoveGems(drawn->candyPrice);
    say("");
    showPriceRange();  // of what is still locked
}

void Store::ShakeAdButton() {
    RectTransform* rect = AdButton.get();
    if (!rect) return;
    TweenManager& tw = tweens(world());
    // The legs run over later frames, so they hold a Ref and look the rect up again each time
    // instead of keeping the raw pointer. The last leg goes to a fixed x, not to the position
    // found at the start, so a shake begun during another still ends at the rest place.
    Ref<RectTransform> target(rect);
    auto leg = [&tw, target](float to) -> TweenHandle {
        RectTransform* r = target.get();
        return r ? tweenAnchoredX(tw, *r, to, kShakeLegSeconds) : TweenHandle{};
    };
    // 145, 155, 145, 155, then back to its place: 0.25 s, each leg started when the last one ends.
    leg(145.f).then([leg] {
        return leg(155.f).then([leg] {
            return leg(145.f).then([leg] { return leg(155.f).then([leg] { return leg(kShakeRest); }); });
        });
    });
}

void Store::inspect(Inspector& in) const {
    showFields(*this, in);
}

// ---------------------------------------------------------------- items

std::string StoreItem::unlockKey() const {
    return prefs_keys::candyUnlockedKey(candyID);
}

// Changes the flag and the pictures only; saving is left to Unlock, so loading a state in onEnable
// writes nothing back.
void StoreItem::show(bool unlocked) {
    isUnlocked = unlocked;
    if (Lockedimage) Lockedimage->setActive(!unlocked);
    if (CandyImage) CandyImage->setActive(unlocked);
    if (Image* shadow = candyShadow.get()) shadow->color = unlocked ? glm::vec4(0.f) : glm::vec4(1.f);
}

void StoreItem::onEnable() {
    // Candy 0 needs no saved key. For the others only a stored 1 means bought; a missing key reads
    // as 0.
    show(candyID == 0 || prefs(world()).getInt(unlockKey(), 0) == 1);
}

// Takes no payment: the caller checks the balance and removes the gems.
void StoreItem::Unlock() {
    show(true);
    prefs(world()).setInt(unlockKey(), 1);
}

void StoreItem::inspect(Inspector& in) const {
    showFields(*this, in);
}

}  // namespace ct
