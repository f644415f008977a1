#pragma once
// The candy store: a fixed list of candy skins, each locked or bought. The buy button, labelled with
// the price range of the locked candies, unlocks one locked candy drawn at random (the same sequence
// on every launch) when the balance covers its price, and otherwise shakes the ad button and says
// what it costs. The free-gems controls show a rewarded ad and grant 150 gems once it has been
// watched to its end. Unlocks are saved under "CandyUnlocked_<id>"; gems go through the scene's
// GemsController.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/services/rewarded_grant_sink.h"

namespace ct {

class Button;
class GameObject;
class GemsController;
class Image;
class RectTransform;
class StoreItem;
class Text;

class Store : public Component, public RewardedGrantSink {
    CT_COMPONENT(Store)
    CT_INSPECTED(Store)
public:
    static constexpr int kFreeGems = 150;          // what a watched ad of OnGetGemsPressed grants
    static constexpr float kBuyCheckDelay = 0.1f;  // game seconds after each enabling
    static constexpr float kShakeLegSeconds = 0.05f;
    static constexpr float kShakeRest = 150.f;  // the ad button's anchored x in the layout

    CT_FIELD(Ref<GemsController>, gemsController);  // found when the store starts
    CT_FIELD(std::vector<Ref<StoreItem>>, items);   // the candies, in the scene's order
    CT_FIELD(Ref<RectTransform>, AdButton);         // shaken when the drawn candy is too dear
    CT_FIELD(Ref<Button>, buyButton);               // interactable while a candy is locked
    CT_FIELD(Ref<Text>, buyButtonText);             // "BUY RANDOM CANDY" and the locked candies' prices
    CT_FIELD(Ref<Text>, messageText);               // why a purchase was refused, or what an ad did
    CT_FIELDS_END

    static std::string notEnoughGems(int price);  // "Not enough gems: 300 needed"
    static constexpr const char* kAdNotReady = "No ad is ready yet: try again in a moment";

    // Shows a rewarded ad; its reward (RewardedGranted) comes once it has been watched to its end.
    void OnGetGemsPressed();
    void RewardedGranted() override;  // kFreeGems into the balance
    void UnlockCandy();
    void CheckToDisableBuyButton();
    void ShakeAdButton();

    void onEnable() override;
    void start() override;

    // A draw in [0, count) from the store's generator (uniform, no modulo bias).
    int drawIndex(int count);
    static std::uint32_t randomizerSeed();  // the fixed physics step in whole milliseconds

private:
    void say(const std::string& message);
    void showPriceRange();
    std::mt19937 Randomizer{randomizerSeed()};
};

class StoreItem : public Component {
    CT_COMPONENT(StoreItem)
    CT_INSPECTED(StoreItem)
public:
    CT_FIELD(int, candyID, 0);  // names the unlock key; candy 0 is always unlocked
    CT_FIELD(Ref<GameObject>, Lockedimage);
    CT_FIELD(Ref<GameObject>, CandyImage);
    CT_FIELD(Ref<Image>, candyShadow);  // opaque white while locked, transparent once bought
    CT_FIELD(bool, isUnlocked, false);
    CT_FIELD(int, candyPrice, 0);  // gems
    CT_FIELDS_END

    std::string unlockKey() const;  // "CandyUnlocked_<candyID>"
    void Unlock();
    void OnCandySelected() {}  // a press on a candy changes nothing

    void onEnable() override;

private:
    void show(bool unlocked);
};

}  // namespace ct
