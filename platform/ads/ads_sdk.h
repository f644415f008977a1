#pragma once
// The ads SDK stand-in: initialisation, request configuration, run-on-main-thread, and the ad
// handles (banner, interstitial, rewarded, rewarded interstitial, app-open) with their events.
//
// Threads. Operations may be called on any thread. Every event of every handle runs on the ad
// network's worker thread (platform/ads/ad_network.h), never on the main thread: a handler that
// touches game state must post to the main loop (runOnMainThread). Ads on screen are engine UI
// objects, created and driven on the main thread (platform/ads/test_ad_views.h).
//
// Ownership. The caller owns each handle. Destroying a banner handle removes the banner. Dropping a
// full-screen handle only releases it: a load in flight still answers and its events still run
// (an ad on screen stays until closed); call destroy() to cancel a handle and silence its events.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/world.h"
#include "platform/ads/ad_event.h"
#include "platform/ads/ad_network.h"
#include "platform/ads/ad_types.h"

namespace ct::ads {

struct AdState;
class TestAdViews;

// The SDK of one world. Created on first use: adsSdk(world).
class AdsSdk : public Service {
public:
    explicit AdsSdk(World& world);
    ~AdsSdk() override;

    // Any thread; applies to later loads.
    void configure(const NetworkSettings& settings) { network_->configure(settings); }
    NetworkSettings settings() const { return network_->settings(); }
    void setRequestConfiguration(const RequestConfiguration& c);
    RequestConfiguration requestConfiguration() const;

    // Starts the SDK; `onComplete` runs on the worker thread once it is ready (at once when ads
    // are off: then with ready false). Later calls only run their callback.
    void initialize(std::function<void(const InitializationStatus&)> onComplete);
    bool initialized() const;

    // Any thread: runs `fn` on the main thread at the start of the next frame.
    void runOnMainThread(std::function<void()> fn) { main_->post(std::move(fn)); }

    const std::shared_ptr<AdNetwork>& network() const { return network_; }
    const std::shared_ptr<MainQueue>& mainQueue() const { return main_; }
    TestAdViews& views() { return *views_; }  // main thread only
    World& world() { return world_; }

    void onPhase(FramePhase phase) override;  // Input: moves the network's clock to this frame
    int phaseOrder() const override { return -100; }

private:
    World& world_;
    std::shared_ptr<AdNetwork> network_;
    std::shared_ptr<MainQueue> main_;
    std::unique_ptr<TestAdViews> views_;
    mutable std::mutex mutex_;
    RequestConfiguration config_;
    bool initialized_ = false;
};

inline AdsSdk& adsSdk(World& w) { return w.service<AdsSdk>(); }

// What every handle shares: its state and the events it may raise.
class AdHandle {
public:
    virtual ~AdHandle();
    AdHandle(const AdHandle&) = delete;
    AdHandle& operator=(const AdHandle&) = delete;

    // Cancels the load, silences every event and takes the ad off the screen. Any thread; when it
    // returns, no handler of this ad is running or will run.
    void destroy();
    bool isLoaded() const;
    const std::string& adUnitId() const;

protected:
    explicit AdHandle(std::shared_ptr<AdState> state);
    std::shared_ptr<AdState> state_;
};

// A 320x50 banner at an anchor. Loads with loadAd; shows once show() is called after the load.
class BannerView : public AdHandle {
public:
    BannerView(AdsSdk& sdk, const std::string& adUnitId, AdSize size, AdPosition position);
    ~BannerView() override;  // removes the banner

    void loadAd(const AdRequest& request);
    void show();
    void hide();
    bool isVisible() const;

    AdEvent<>& onBannerAdLoaded;
    AdEvent<AdError>& onBannerAdLoadFailed;
    AdEvent<AdValue>& onAdPaid;
    AdEvent<>& onAdImpressionRecorded;
};

// What the interstitial and the rewarded ad share: load with loadAd, then show once.
class LoadedFullScreenAd : public AdHandle {
public:
    void loadAd(const AdRequest& request);
    // Shows the loaded ad once; a handle that has not loaded (or was shown) raises onAdFailedToShow.
    void show();

    AdEvent<>& onAdLoaded;
    AdEvent<AdError>& onAdFailedToLoad;
    AdEvent<>& onAdOpening;
    AdEvent<>& onAdClosed;
    AdEvent<AdError>& onAdFailedToShow;
    AdEvent<AdValue>& onAdPaid;
    AdEvent<>& onAdImpressionRecorded;

protected:
    explicit LoadedFullScreenAd(std::shared_ptr<AdState> s);
};

// A full-screen ad between screens; closable after a few seconds.
class InterstitialAd : public LoadedFullScreenAd {
public:
    InterstitialAd(AdsSdk& sdk, const std::string& adUnitId);
};

// A full-screen video that earns its reward when watched to its end.
class RewardedAd : public LoadedFullScreenAd {
public:
    RewardedAd(AdsSdk& sdk, const std::string& adUnitId);

    AdEvent<Reward>& onUserEarnedReward;
};

// What the rewarded interstitial and the app-open ad share: handed over loaded by their loader.
class PresentedAd : public AdHandle {
public:
    AdEvent<>& onAdPresented;
    AdEvent<>& onAdDismissed;
    AdEvent<AdError>& onAdFailedToPresent;
    AdEvent<AdValue>& onAdPaid;
    AdEvent<>& onAdImpressionRecorded;

protected:
    explicit PresentedAd(std::shared_ptr<AdState> s);
};

// A rewarded full-screen ad handed over by its loader once loaded.
class RewardedInterstitialAd : public PresentedAd {
public:
    // Receives the loaded ad, or nullptr and the error. Runs on the worker thread.
    using LoadCompletion = std::function<void(std::unique_ptr<RewardedInterstitialAd> ad, const AdError* error)>;
    static void load(AdsSdk& sdk, const std::string& adUnitId, const AdRequest& request, LoadCompletion done);

    // Shows the ad once; `onReward` runs on the worker thread when it has been watched to its end.
    void show(std::function<void(const Reward&)> onReward);

private:
    explicit RewardedInterstitialAd(std::shared_ptr<AdState> s) : PresentedAd(std::move(s)) {}
};

// A full-screen ad meant for the return to the app.
class AppOpenAd : public PresentedAd {
public:
    using LoadCompletion = std::function<void(std::unique_ptr<AppOpenAd> ad, const AdError* error)>;
    static void load(AdsSdk& sdk, const std::string& adUnitId, ScreenOrientation orientation,
                     const AdRequest& request, LoadCompletion done);

    void show();

private:
    explicit AppOpenAd(std::shared_ptr<AdState> s) : PresentedAd(std::move(s)) {}
};

}  // namespace ct::ads
