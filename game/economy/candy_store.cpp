#include "game/economy/candy_store.h"

#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/store/prefs_service.h"
#include "engine/time/clock.h"
#include "engine/tween/tweens.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_tweens.h"
#include "game/economy/gem_wallet.h"
#include "game/save/prefs_manager.h"

namespace ct {

// ---------------------------------------------------------------- store

std::uint32_t Store::randomizerSeed() {
    return std::uint32_t(GameClock::fixedDeltaTime * 1000.f);
}

int Store::drawIndex(int count) {
    if (count <= 1) return 0;
    const std::uint32_t n = std::uint32_t(count);
    const std::uint32_t limit =
        std::numeric_limits<std::uint32_t>::max() - std::numeric_limits<std::uint32_t>::max() % n;
    std::uint32_t r;
    do r = std::uint32_t(Randomizer());
    while (r >= limit);
    return int(r % n);
}

void Store::start() {
    Randomizer.seed(randomizerSeed());
    gemsController = world().findObjectOfType<GemsController>();
}

void Store::onEnable() {
    invoke("CheckToDisableBuyButton", kBuyCheckDelay, [this] { CheckToDisableBuyButton(); });
}

void Store::OnGetGemsPressed() {
    if (GemsController* g = gemsController.get()) g->AddGems(kFreeGems);
}

void Store::CheckToDisableBuyButton() {
    bool anyLocked = false;
    for (const auto& item : items)
        if (item && !item->isUnlocked) anyLocked = true;
    if (Button* b = buyButton.get()) b->interactable = anyLocked;
}

void Store::UnlockCandy() {
    std::vector<StoreItem*> locked;
    for (const auto& item : items)
        if (item && !item->isUnlocked) locked.push_back(item.get());
    if (locked.empty()) return;
    StoreItem* drawn = locked[std::size_t(drawIndex(int(locked.size())))];
    GemsController* gems = gemsController.get();
    const int balance = gems ? prefs(world()).getInt(gems->prefsString, 0) : 0;
    if (balance < drawn->candyPrice) {
        ShakeAdButton();
        return;
    }
    drawn->Unlock();
    if (gems) gems->RemoveGems(drawn->candyPrice);
}

void Store::ShakeAdButton() {
    RectTransform* rect = AdButton.get();
    if (!rect) return;
    TweenManager& tw = tweens(world());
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

void StoreItem::show(bool unlocked) {
    isUnlocked = unlocked;
    if (Lockedimage) Lockedimage->setActive(!unlocked);
    if (CandyImage) CandyImage->setActive(unlocked);
    if (Image* shadow = candyShadow.get()) shadow->color = unlocked ? glm::vec4(0.f) : glm::vec4(1.f);
}

void StoreItem::onEnable() {
    show(candyID == 0 || prefs(world()).getInt(unlockKey(), 0) == 1);
}

void StoreItem::Unlock() {
    show(true);
    prefs(world()).setInt(unlockKey(), 1);
}

void StoreItem::inspect(Inspector& in) const {
    showFields(*this, in);
}

}  // namespace ct
