/*
 * Loads and shows ads through the SDK, holding one owning handle per placement. Each request
 * creates a handle or starts a load, and its outcome comes back through relay, which queues the
 * handler for the main loop, so fields change there only. Event handlers are attached before
 * loadAd or show, so no report can come before its listener. Interstitials show as soon as they
 * load and fall back to a cheaper step on failure, with pendingInterstitials_ tracking each
 * request. Rewarded, rewarded interstitial and app-open ads are loaded first and shown by a
 * separate call.
 */
#include "game/services/ads_controller.h"

#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/services/rewarded_grant_sink.h"
#include "platform/ads/ads_sdk.h"

namespace ct {
namespace {

// A reward amount as the status line shows it: 10, 2.5.
std::string decimal(double v) {
    // The longest text %.15g can give is 22 characters (sign, 15 digits, point, exponent such as
    // e-308), so 32 bytes hold it with the terminator. Fifteen digits also hide binary rounding:
    // 0.1 + 0.2 prints as 0.3.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Gives null for an empty placement, else the unit id with a suffix once loaded: a handle for "x"
// reads "x" while loading and "x (loaded)" afterwards.
FieldValue handleField(const ads::AdHandle* h) {
    if (!h) return FieldValue::null();
    return FieldValue::of(h->adUnitId() + (h->isLoaded() ? " (loaded)" : ""));
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares the ad
// classes, and unique_ptr needs the complete types to delete them.
AdsController::AdsController() = default;
AdsController::~AdsController() = default;

Ref<AdsController> AdsController::instance(World& world) { return world.registry().get<AdsController>(); }

ads::AdsSdk& AdsController::sdk() { return ads::adsSdk(world()); }

// The type_identity_t keeps A out of deduction, so callers name the argument types and may pass a
// plain lambda. The returned function copies its arguments into the queued task, even those taken
// by reference, because the SDK's objects may be gone when the task runs. Every argument type must
// therefore be copyable. The Ref is tested only inside the task, so a controller destroyed in
// between makes it do nothing.
template <class... A>
std::function<void(A...)> AdsController::relay(std::type_identity_t<std::function<void(AdsController&, A...)>> fn) {
    return [queue = world().mainQueue(), self = Ref<AdsController>(this), fn](A... args) {
        queue->post([self, fn, args...] {
            if (AdsController* c = self.get()) fn(*c, args...);
        });
    };
}

// The line is logged and copied to the label first, because the last step moves it out.
void AdsController::setStatus(std::string line) {
    log::info("ads status: " + line);
    if (Text* t = statusText.get()) t->text = line;
    status_ = std::move(line);
}

// ---------------------------------------------------------------- lifecycle

void AdsController::onCreate() {
    // An instance that fails to claim the singleton stops here and is not made persistent.
    if (!claimSingleton<AdsController>()) return;
    world().dontDestroyOnLoad(gameObject());
}

void AdsController::start() {
    // The configuration goes in ahead of initialize, so it is already set when initialization
    // begins.
    sdk().setRequestConfiguration({ads::ChildDirectedTreatment::Unspecified});
    sdk().initialize(relay<const ads::InitializationStatus&>(
        [](AdsController& c, const ads::InitializationStatus& s) { c.HandleInitCompleteAction(s); }));
}

// This cancels the handles but does not free them; the unique_ptr members do that in the
// destructor. A static load still under way has no handle here, and its result is dropped by
// relay's check for a live controller.
void AdsController::onDestroy() {
    // Nothing of ours may run after this: cancel every handle the SDK could still report on.
    for (ads::AdHandle* h : std::initializer_list<ads::AdHandle*>{
             bannerView.get(), interstitial.get(), Quickinterstitial.get(), Highinterstitial.get(), rewardedAd.get(),
             rewardedInterstitialAd.get(), appOpenAd.get()})
        if (h) h->destroy();
}

// The status argument is ignored, so the line reports that initialization has answered, not how
// each part of it went.
void AdsController::HandleInitCompleteAction(const ads::InitializationStatus&) {
    setStatus("Initialization complete");
}

// Used by the rewarded interstitial and app-open loads; the other placements send a plain request
// without the keyword.
ads::AdRequest AdsController::CreateAdRequest() const {
    ads::AdRequest request;
    request.addKeyword(kTargetingKeyword);
    return request;
}

// ---------------------------------------------------------------- banner

void AdsController::ShowBannerAd() {
    setStatus("Requesting Banner Ad.");
    // The old banner is destroyed explicitly before its handle is replaced. Clearing bannerHidden_
    // next lets the new banner show even if the last one was hidden.
    if (bannerView) bannerView->destroy();
    bannerHidden_ = false;
    bannerView = std::make_unique<ads::BannerView>(sdk(), Banner_AdID, ads::AdSize::banner(), BannerPosition);
    bannerView->onBannerAdLoaded += relay<>([](AdsController& c) { c.HandleBannerOnAdLoaded(); });
    bannerView->loadAd(ads::AdRequest());  // a failed load leaves no banner, silently
    log::info("ads: banner requested (" + Banner_AdID + ")");
}

void AdsController::HideBannerAd() {
    if (!bannerView) return;
    // The flag is what stops a load completing later from showing the banner again; hide() alone
    // would be undone by HandleBannerOnAdLoaded.
    bannerHidden_ = true;
    bannerView->hide();
    log::info("ads: banner hidden");
}

void AdsController::HandleBannerOnAdLoaded() {
    // A hide asked for while the banner was still loading holds until the next ShowBannerAd.
    if (bannerView && !bannerHidden_) bannerView->show();
}

// ---------------------------------------------------------------- interstitials

void AdsController::requestInterstitial(Placement field, const std::string& adUnitId, void (AdsController::*loaded)(),
                                        void (AdsController::*failed)()) {
    setStatus("Requesting Interstitial Ad.");
    // The previous handle is released, not cancelled: its load still answers (and shows this field's ad).
    auto& handle = this->*field;
    handle = std::make_unique<ads::InterstitialAd>(sdk(), adUnitId);
    // The serial identifies this request for its whole life, because the same field can be
    // refilled while an older request still has events queued.
    const unsigned serial = ++interstitialSerial_;
    // Entered before loadAd, so fullScreenAdPending() is true from the moment of the call. The
    // entry moves from Loading to ShowAsked to OnScreen and is erased on close or failure.
    pendingInterstitials_[serial] = Stage::Loading;
    // Kept for comparing addresses only; it must not be dereferenced, as the handle may have been
    // replaced by then.
    const ads::InterstitialAd* which = handle.get();
    handle->onAdLoaded += relay<>([loaded, field, serial, which](AdsController& c) {
        // A released handle's load shows the placement's newer handle: this request ends here.
        if ((c.*field).get() == which)
            c.pendingInterstitials_[serial] = Stage::ShowAsked;
        else
            c.pendingInterstitials_.erase(serial);
        (c.*loaded)();
    });
    // Erasing and falling back happen in one main-loop task. If request 1 fails, entry 1 goes and
    // the fallback adds entry 2 before other queued work runs, so fullScreenAdPending() does not
    // flicker to false between them.
    handle->onAdFailedToLoad += relay<ads::AdError>([failed, serial](AdsController& c, ads::AdError) {
        c.pendingInterstitials_.erase(serial);
        (c.*failed)();  // a fallback request is pending before anyone can look
    });
    // Uses find rather than operator[], so a late opening event cannot bring back a request that
    // has already ended.
    handle->onAdOpening += relay<>([serial](AdsController& c) {
        if (auto it = c.pendingInterstitials_.find(serial); it != c.pendingInterstitials_.end())
            it->second = Stage::OnScreen;
    });
    handle->onAdClosed += relay<>([serial](AdsController& c) { c.pendingInterstitials_.erase(serial); });
    // An early show of a still-loading handle fails too (see the loaded handlers); only a failure
    // after our own show ends the request.
    handle->onAdFailedToShow += relay<ads::AdError>([serial](AdsController& c, ads::AdError) {
        // Suppose requests 1 and 2 share a field and 1 loads first: entry 1 is erased and show()
        // is called on handle 2, which is still loading. That failure finds entry 2 at Loading and
        // leaves it, so its own load can still show it.
        if (auto it = c.pendingInterstitials_.find(serial); it != c.pendingInterstitials_.end() && it->second != Stage::Loading)
            c.pendingInterstitials_.erase(it);
    });
    handle->loadAd(ads::AdRequest());
}

// Last step of the fallback chain, so its failure handler makes no new request.
void AdsController::ShowQuickInterstitial() {
    requestInterstitial(&AdsController::Quickinterstitial, QuickInterstitial_ID,
                        &AdsController::HandleQuickInterstitalOnAdLoaded, &AdsController::EndInterstitialChain);
}

void AdsController::ShowInterstitial() {
    requestInterstitial(&AdsController::interstitial, Interstital_ID, &AdsController::HandleInterstitalOnAdLoaded,
                        &AdsController::ShowQuickInterstitial);
}

// Starts the longest chain: if every load fails, the high, normal and quick placements are tried
// in turn, each with its own serial, and EndInterstitialChain runs last.
void AdsController::ShowHighInterstitial() {
    requestInterstitial(&AdsController::Highinterstitial, HighCPM_InterstitalID,
                        &AdsController::HandleHighInterstitalOnAdLoaded, &AdsController::ShowInterstitial);
}

// Each shows what its placement holds now: after a second request that is the newer handle, which
// shows nothing until its own load completes.
void AdsController::HandleQuickInterstitalOnAdLoaded() {
    if (Quickinterstitial) Quickinterstitial->show();
}
void AdsController::HandleInterstitalOnAdLoaded() {
    if (interstitial) interstitial->show();
}
void AdsController::HandleHighInterstitalOnAdLoaded() {
    if (Highinterstitial) Highinterstitial->show();
}

// The failed request's entry is already erased when this runs, so the ended chain no longer holds
// fullScreenAdPending() true.
void AdsController::EndInterstitialChain() { log::info("Ad failed to load"); }

// ---------------------------------------------------------------- rewarded ad

void AdsController::RequestRewarded() {
    setStatus("Requesting Rewarded Ad.");
    // Replaces any earlier handle, loaded or not. Nothing here resets the field, so a null handle
    // means that no rewarded ad has been requested yet, and each further ad takes another call to
    // this method.
    rewardedAd = std::make_unique<ads::RewardedAd>(sdk(), Rewarded_AdID);
    // Loaded, opening, failed-to-show and closed need nothing of us; a failed load is not listened to.
    rewardedAd->onUserEarnedReward +=
        relay<ads::Reward>([](AdsController& c, ads::Reward r) { c.HandleUserEarnedReward(r); });
    rewardedAd->loadAd(ads::AdRequest());
}

void AdsController::ShowRewardedAd() {
    if (rewardedAd) {
        rewardedAd->show();  // shows nothing when it has not loaded, or was shown already
        return;
    }
    // Only the request is made here; the ad does not show itself once loaded, so the caller has to
    // ask again.
    setStatus("Rewarded ad is not ready yet.");
    RequestRewarded();
}

bool AdsController::RewardedReady() const { return rewardedAd && rewardedAd->isLoaded(); }

// The reward's type and amount are ignored: each earned event makes exactly one call to the sink.
void AdsController::HandleUserEarnedReward(const ads::Reward&) { LevelUnlockReward(); }

// The sink is looked up at the moment of the grant. With none registered, the reward is logged and
// dropped, not kept for later.
void AdsController::LevelUnlockReward() {
    if (RewardedGrantSink* sink = registry().find<RewardedGrantSink>())
        sink->RewardedGranted();
    else
        log::warn("ads: a reward was earned with no game to grant it");
}

// ---------------------------------------------------------------- rewarded interstitial

void AdsController::RequestAndLoadRewardedInterstitialAd() {
    // The relays are all built here on the main thread, because building one reads the controller.
    // The load callback holds copies of them and never touches the controller itself.
    setStatus("Requesting Rewarded Interstitial Ad.");
    using Box = std::shared_ptr<std::unique_ptr<ads::RewardedInterstitialAd>>;
    auto failed = relay<std::string>([](AdsController& c, std::string error) {
        c.setStatus("RewardedInterstitialAd load failed, error: " + error);
    });
    // A unique_ptr cannot be copied, but std::function and the queued task need copyable contents,
    // so the ad travels inside a shared_ptr. If the controller is gone, the ad is freed with the
    // last copy of the box.
    auto stored = relay<Box>([](AdsController& c, Box box) {
        c.rewardedInterstitialAd = std::move(*box);
        c.setStatus("RewardedInterstitialAd loaded");
    });
    // Clears the field only while it still holds `ad` (a newer load may have replaced it).
    auto cleared = [this](const char* line) {
        return relay<const ads::RewardedInterstitialAd*>([line](AdsController& c, const ads::RewardedInterstitialAd* ad) {
            // The pointer is compared, not followed. If ad A is dismissed after ad B was stored,
            // the addresses differ and B stays.
            if (c.rewardedInterstitialAd.get() == ad) c.rewardedInterstitialAd.reset();
            c.setStatus(line);
        });
    };
    auto presented = relay<>([](AdsController& c) { c.setStatus("Rewarded Interstitial presented."); });
    auto dismissed = cleared("Rewarded Interstitial dismissed.");
    auto failedToPresent = cleared("Rewarded Interstitial failed to present.");
    ads::RewardedInterstitialAd::load(
        sdk(), Rewarded_Interstital_AdID, CreateAdRequest(),
        [=](std::unique_ptr<ads::RewardedInterstitialAd> ad, const ads::AdError* error) {
            if (!ad) {
                // Only the message text is passed on, so nothing keeps the SDK's error pointer
                // after this callback returns.
                failed(error ? error->getMessage() : std::string("unknown error"));
                return;
            }
            // Taken before the move below, which empties `ad` but leaves the object at the same
            // address. The handlers are attached while this callback is still the sole owner.
            const ads::RewardedInterstitialAd* which = ad.get();
            ad->onAdPresented += presented;
            ad->onAdDismissed += [dismissed, which] { dismissed(which); };
            ad->onAdFailedToPresent += [failedToPresent, which](const ads::AdError&) { failedToPresent(which); };
            stored(std::make_shared<std::unique_ptr<ads::RewardedInterstitialAd>>(std::move(ad)));
        });
}

void AdsController::ShowRewardedInterstitialAd() {
    if (!rewardedInterstitialAd) {
        setStatus("Rewarded ad is not ready yet.");
        return;
    }
    rewardedInterstitialAd->show(relay<ads::Reward>([](AdsController& c, ads::Reward reward) {
        // A reward of 2.5 gives "User Rewarded: 2.5".
        c.setStatus("User Rewarded: " + decimal(reward.amount));  // no game reward
    }));
}

// ---------------------------------------------------------------- app-open ad

void AdsController::RequestAndLoadAppOpenAd() {
    // Works like the rewarded interstitial load, except that the ad is stored without handlers;
    // ShowAppOpenAd attaches them.
    setStatus("Requesting App Open Ad.");
    using Box = std::shared_ptr<std::unique_ptr<ads::AppOpenAd>>;
    auto failed = relay<std::string>(
        [](AdsController& c, std::string error) { c.setStatus("AppOpenAd load failed, error: " + error); });
    auto stored = relay<Box>([](AdsController& c, Box box) {
        c.appOpenAd = std::move(*box);
        c.setStatus("AppOpenAd loaded. Please background the app and return.");
    });
    ads::AppOpenAd::load(sdk(), AppOpen_ID, ads::ScreenOrientation::Portrait, CreateAdRequest(),
                         [=](std::unique_ptr<ads::AppOpenAd> ad, const ads::AdError* error) {
                             if (!ad) {
                                 failed(error ? error->getMessage() : std::string("unknown error"));
                                 return;
                             }
                             stored(std::make_shared<std::unique_ptr<ads::AppOpenAd>>(std::move(ad)));
                         });
}

void AdsController::ShowAppOpenAd() {
    // The flag also keeps the handlers below from being attached twice: it clears only on
    // dismissal or failure, and those same steps drop the ad.
    if (isShowingAppOpenAd || !appOpenAd) return;
    // Set at the request already, so a second call before the presented event cannot show it twice.
    isShowingAppOpenAd = true;
    const ads::AppOpenAd* which = appOpenAd.get();
    // Removes the ad just shown, but leaves a newer one that was loaded in the meantime.
    auto drop = [which](AdsController& c) {
        if (c.appOpenAd.get() != which) return;
        c.appOpenAd->destroy();
        c.appOpenAd.reset();
    };
    auto dismissed = relay<>([drop](AdsController& c) {
        // Cleared outside drop, so the flag falls even when a newer ad has taken the field;
        // otherwise ShowAppOpenAd would stay blocked.
        c.isShowingAppOpenAd = false;
        log::info("ads: app-open ad dismissed");
        drop(c);
    });
    appOpenAd->onAdDismissed += dismissed;
    appOpenAd->onAdFailedToPresent += relay<ads::AdError>([drop](AdsController& c, ads::AdError error) {
        c.isShowingAppOpenAd = false;
        c.setStatus("AppOpenAd present failed, error: " + error.getMessage());
        drop(c);
    });
    appOpenAd->onAdPresented += relay<>([](AdsController& c) {
        c.isShowingAppOpenAd = true;
        log::info("ads: app-open ad presented");
    });
    appOpenAd->onAdImpressionRecorded += relay<>([](AdsController&) { log::info("ads: app-open ad impression recorded"); });
    // The amount is printed in micros without conversion: USD and 1500000 end the line with
    // "(currency: USD, value: 1500000".
    appOpenAd->onAdPaid += relay<ads::AdValue>([](AdsController& c, ads::AdValue value) {
        // The line's format has no closing parenthesis.
        c.setStatus("AppOpenAd received a paid event. (currency: " + value.currencyCode +
                    ", value: " + std::to_string(value.valueMicros));
    });
    appOpenAd->show();
}

// ---------------------------------------------------------------- driver

void AdsController::inspect(Inspector& in) const {
    // Keys repeat the members' exact spelling; the last two entries, fullScreenAdPending and
    // status, come from the pending map and status_.
    in.field("Application_ID", FieldValue::of(Application_ID));
    in.field("BannerPosition", FieldValue::of(ads::adPositionName(BannerPosition)));
    in.field("Banner_AdID", FieldValue::of(Banner_AdID));
    in.field("QuickInterstitial_ID", FieldValue::of(QuickInterstitial_ID));
    in.field("Interstital_ID", FieldValue::of(Interstital_ID));
    in.field("HighCPM_InterstitalID", FieldValue::of(HighCPM_InterstitalID));
    in.field("Rewarded_Interstital_AdID", FieldValue::of(Rewarded_Interstital_AdID));
    in.field("Rewarded_AdID", FieldValue::of(Rewarded_AdID));
    in.field("NativeAdArea", FieldValue::object(NativeAdArea ? &NativeAdArea->gameObject() : nullptr));
    in.field("Native_AdID", FieldValue::of(Native_AdID));
    in.field("AppOpen_ID", FieldValue::of(AppOpen_ID));
    in.field("statusText", FieldValue::object(statusText ? &statusText->gameObject() : nullptr));
    in.field("bannerView", handleField(bannerView.get()));
    in.field("interstitial", handleField(interstitial.get()));
    in.field("Quickinterstitial", handleField(Quickinterstitial.get()));
    in.field("Highinterstitial", handleField(Highinterstitial.get()));
    in.field("rewardedAd", handleField(rewardedAd.get()));
    in.field("rewardedInterstitialAd", handleField(rewardedInterstitialAd.get()));
    in.field("appOpenAd", handleField(appOpenAd.get()));
    in.field("isShowingAppOpenAd", FieldValue::of(isShowingAppOpenAd));
    in.field("fullScreenAdPending", FieldValue::of(fullScreenAdPending()));
    in.field("status", FieldValue::of(status_));
}

}  // namespace ct
