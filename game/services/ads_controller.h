#pragma once
// AdsController: the one component that talks to the ads SDK. It lives on an object that survives
// scene loads; every caller reaches it through instance(world) (or registry().find<AdsController>()).
//
// All public operations are for the main thread. The SDK reports from its worker thread; every
// handler below only posts to the main loop, where fields, status line, logging and the grant of
// a reward happen. The controller keeps no counters, caps or timers: pacing is the callers' business.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "platform/ads/ad_types.h"

namespace ct {

class Image;
class Text;
class World;

namespace ads {
class AdsSdk;
class AppOpenAd;
class BannerView;
class InterstitialAd;
class RewardedAd;
class RewardedInterstitialAd;
}  // namespace ads

class AdsController : public Component {
    CT_COMPONENT(AdsController)
public:
    AdsController();
    ~AdsController() override;

    // The live controller of `world`, or empty.
    static Ref<AdsController> instance(World& world);

    // --- scene settings (ad unit ids are read from data/game.json, section "AdsController") ---
    std::string Application_ID;                           // not read: the SDK has its own configuration
    ads::AdPosition BannerPosition = ads::AdPosition::Bottom;
    std::string Banner_AdID;
    std::string QuickInterstitial_ID;
    std::string Interstital_ID;
    std::string HighCPM_InterstitalID;
    std::string Rewarded_Interstital_AdID;
    std::string Rewarded_AdID;
    Ref<Image> NativeAdArea;                              // not used
    std::string Native_AdID;                              // not used
    std::string AppOpen_ID;
    Ref<Text> statusText;                                 // receives the status lines; may be empty

    // --- banner ---
    // Destroys any banner, then creates, loads and (once loaded) shows a new one.
    void ShowBannerAd();
    // Hides the current banner; nothing without one.
    void HideBannerAd();

    // --- interstitials: request, and show the moment the load completes ---
    // Falls back to ShowQuickInterstitial when the load fails; a failed quick load ends the chain.
    void ShowQuickInterstitial();
    void ShowInterstitial();      // falls back to ShowQuickInterstitial
    void ShowHighInterstitial();  // falls back to ShowInterstitial

    // --- rewarded ad: its earned reward goes to the world's RewardedGrantSink ---
    void RequestRewarded();
    // Shows the requested ad (nothing when it has not loaded); with none requested, says so and requests one.
    void ShowRewardedAd();
    bool RewardedReady() const;  // a requested rewarded ad has loaded and not been shown yet

    // --- rewarded interstitial and app-open ad (no game flow triggers them) ---
    void RequestAndLoadRewardedInterstitialAd();
    void ShowRewardedInterstitialAd();
    void RequestAndLoadAppOpenAd();
    void ShowAppOpenAd();

    // --- lifecycle ---
    void onCreate() override;
    void start() override;
    void onDestroy() override;
    void inspect(Inspector& in) const override;

    // The last status line set (also written to statusText when there is one).
    const std::string& status() const { return status_; }
    bool isShowingAppOpen() const { return isShowingAppOpenAd; }
    // A full-screen ad is on screen, or an interstitial was asked for and will show once it loads
    // (a failed load's fallback counts too). Screens that must not open under an ad wait for false.
    bool fullScreenAdPending() const { return !pendingInterstitials_.empty() || isShowingAppOpenAd; }

    // The fixed targeting keyword of CreateAdRequest().
    static constexpr const char* kTargetingKeyword = "puzzle";

private:
    // --- internal, named as the SDK's handlers ---
    ads::AdRequest CreateAdRequest() const;
    void HandleInitCompleteAction(const ads::InitializationStatus& status);
    void HandleBannerOnAdLoaded();
    void HandleQuickInterstitalOnAdLoaded();
    void HandleInterstitalOnAdLoaded();
    void HandleHighInterstitalOnAdLoaded();
    void HandleUserEarnedReward(const ads::Reward& reward);
    void LevelUnlockReward();
    void EndInterstitialChain();  // the quick placement failed too: log it and stop

    void setStatus(std::string line);
    // For the SDK's handlers: posts `fn` to the main loop, where it runs with this controller if it
    // is still alive. The worker thread touches nothing else of the controller.
    template <class... A>
    std::function<void(A...)> relay(std::type_identity_t<std::function<void(AdsController&, A...)>> fn);
    using Placement = std::unique_ptr<ads::InterstitialAd> AdsController::*;
    void requestInterstitial(Placement field, const std::string& adUnitId, void (AdsController::*loaded)(),
                             void (AdsController::*failed)());
    ads::AdsSdk& sdk();

    std::unique_ptr<ads::BannerView> bannerView;
    std::unique_ptr<ads::InterstitialAd> interstitial;
    std::unique_ptr<ads::InterstitialAd> Quickinterstitial;
    std::unique_ptr<ads::InterstitialAd> Highinterstitial;
    std::unique_ptr<ads::RewardedAd> rewardedAd;
    std::unique_ptr<ads::RewardedInterstitialAd> rewardedInterstitialAd;
    std::unique_ptr<ads::AppOpenAd> appOpenAd;
    bool isShowingAppOpenAd = false;

    std::string status_;
    // Interstitial requests not yet over, by serial: loading to show, or shown and not closed.
    enum class Stage { Loading, ShowAsked, OnScreen };
    std::map<unsigned, Stage> pendingInterstitials_;
    unsigned interstitialSerial_ = 0;
    bool bannerHidden_ = false;  // HideBannerAd came after the latest ShowBannerAd
};

}  // namespace ct
