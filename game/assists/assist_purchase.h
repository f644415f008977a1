#pragma once
// AssistPurchase: how the game screen's assists are paid for beyond their free uses — gems from the
// wallet, or, when the gems do not cover the price, a rewarded ad whose reward grants the assist.
// It claims the next earned reward while it waits for one (RewardedGrantClaim), so the level's own
// rewards keep going to the game manager. One per scene, on the "Assists" object.
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/services/rewarded_grant_sink.h"

namespace ct {

class LevelController;
class Text;

class AssistPurchase : public Component, public RewardedGrantClaim {
    CT_COMPONENT(AssistPurchase)
public:
    Ref<Text> notice;  // one line under the assist buttons: prices paid, refusals and their reasons

    // Takes `price` gems; false (nothing taken) when the balance is short.
    bool payGems(int price);
    // Shows a rewarded ad for `what`; `grant` runs once its reward is earned (main thread).
    void payWithAd(const std::string& what, std::function<void()> grant);
    bool waitingForAd() const { return bool(pending_); }
    // Pays `price` (0 = free) and runs `grant` now, or asks for the ad when the gems are short.
    void buy(const std::string& what, int price, std::function<void()> grant);

    void say(const std::string& line);
    const std::string& lastNotice() const { return lastNotice_; }

    bool claimRewardedGrant() override;

    void onEnable() override;
    void update() override;
    void inspect(Inspector& in) const override;

private:
    std::function<void()> pending_;
    std::string pendingWhat_;
    std::string lastNotice_;
};

// The live level of the scene's game manager, or null.
LevelController* currentLevel(World& world);

// The design event of an assist used on the level in play: "Assist:<what>:<level>" (the funnel
// report counts them per level).
void logAssist(World& world, const std::string& what);

}  // namespace ct
