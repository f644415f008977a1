/*
 * Implements the ad handles on top of a shared AdState per ad. A load gets its verdict from the
 * network and answers on the worker thread; a show goes through the main queue to the views, whose
 * reports come back as events raised on the worker. Posted closures and jobs hold the state by
 * shared pointer, so it can outlive its handle, and they check for destruction before acting.
 * AdsSdk owns the network and drives its clock from the frame loop.
 */
#include "platform/ads/ads_sdk.h"

#include "engine/log/log.h"
#include "platform/ads/ad_state.h"
#include "platform/ads/test_ad_views.h"

namespace ct::ads {

const char* toString(AdKind kind) {
    switch (kind) {
        case AdKind::Banner: return "banner";
        case AdKind::Interstitial: return "interstitial";
        case AdKind::Rewarded: return "rewarded";
        case AdKind::RewardedInterstitial: return "rewarded interstitial";
        case AdKind::AppOpen: return "app-open";
    }
    return "?";
}

// ---------------------------------------------------------------- AdState

void AdState::load(const AdRequest& request) {
    unsigned generation;
    {
        std::lock_guard lock(mutex);
        if (destroyed_) return;
        phase_ = Phase::Loading;
        // Two quick loads get generations 1 and 2. The answer carrying 1 finds 2 stored and
        // returns without an event, so only the newer load reports.
        generation = ++loadGeneration_;
    }
    // The outcome is settled at request time and merely delivered later, so a settings change
    // during the delay does not alter it. An empty id fails without using a random draw.
    std::optional<AdError> failure = unitId.empty() ? AdError{AdError::InvalidRequest, "No ad unit id."}
                                                    : network->decideLoad(unitId);
    std::string keywords;
    for (const auto& k : request.keywords()) keywords += (keywords.empty() ? " keywords: " : ", ") + k;
    log::debug(std::string("ads: loading ") + toString(kind) + " " + unitId + keywords);
    network->schedule(network->answerDelay(), [self = shared_from_this(), generation, failure] {
        {
            std::lock_guard lock(self->mutex);
            if (self->destroyed_ || generation != self->loadGeneration_) return;  // cancelled or superseded
            self->phase_ = failure ? Phase::Failed : Phase::Loaded;
        }
        // Already on the worker, so the event is fired directly instead of scheduled again.
        // `mutex` has been released by now: handlers may call show or load, which lock it.
        if (failure)
            self->fire(self->failedToLoad, *failure);
        else
            self->fire(self->loaded);
    });
}

void AdState::show() {
    // The phase moves to Showing under the lock, before the views hear of it, so a second show is
    // refused even if the main thread has not run the first. A refusal is raised as an event, so
    // handlers run on the worker and not inside the caller's show.
    std::optional<AdError> refused;
    {
        std::lock_guard lock(mutex);
        if (destroyed_) return;
        if (phase_ == Phase::Showing || phase_ == Phase::Shown)
            refused = AdError{AdError::AlreadyUsed, "The ad has already been shown."};
        else if (phase_ != Phase::Loaded)
            refused = AdError{AdError::NotReady, "The ad has not loaded."};
        else
            phase_ = Phase::Showing;
    }
    if (refused) {
        raise(failedToShow, *refused);
        return;
    }
    main->post([self = shared_from_this()] {
        // Checked again because destroy may come between the post and its turn on the main thread.
        if (!self->isDestroyed()) self->views->showFullScreen(self);
    });
}

void AdState::showBanner(bool visible) {
    {
        std::lock_guard lock(mutex);
        if (destroyed_) return;
        // An early show is dropped, not remembered: the caller has to show again after the loaded
        // event. The same holds during a reload, when the phase is Loading. Hiding is accepted in
        // every phase.
        if (visible && phase_ != Phase::Loaded) return;  // nothing to show yet
        bannerVisible_ = visible;
    }
    main->post([self = shared_from_this(), visible] {
        if (!self->isDestroyed()) self->views->setBanner(self, visible);
    });
}

void AdState::destroy() {
    {
        // Takes the two locks in the same order as fire, which holds fireMutex while isDestroyed
        // locks `mutex`; the reverse order could deadlock.
        std::lock_guard hold(fireMutex);  // waits for a handler running on the worker
        std::lock_guard lock(mutex);
        if (destroyed_) return;
        destroyed_ = true;
        bannerVisible_ = false;
        rewardCallback_ = nullptr;
    }
    // Frees whatever the handlers captured. A handler that destroys its own ad is not pulled away
    // while running, because AdEvent::fire works on a copy of the list.
    for (auto* e : {&loaded, &opened, &closed, &impression}) e->clear();
    failedToLoad.clear();
    failedToShow.clear();
    earned.clear();
    paid.clear();
    // The closure keeps this state alive, so the views compare a live address.
    main->post([self = shared_from_this()] {
        if (self->kind == AdKind::Banner)
            self->views->removeBanner(self.get());
        else
            self->views->removeFullScreen(self.get());
    });
}

AdState::Phase AdState::phase() const {
    std::lock_guard lock(mutex);
    return phase_;
}

bool AdState::isDestroyed() const {
    std::lock_guard lock(mutex);
    return destroyed_;
}

bool AdState::bannerVisible() const {
    std::lock_guard lock(mutex);
    return bannerVisible_;
}

void AdState::setRewardCallback(std::function<void(const Reward&)> fn) {
    std::lock_guard lock(mutex);
    rewardCallback_ = std::move(fn);
}

// Handlers see opened, impression, paid in this order, since jobs due at the same time run in the
// order scheduled. A banner skips opened.
void AdState::reportPresented() {
    if (kind != AdKind::Banner) raise(opened);
    raise(impression);
    raise(paid, network->nextPaidValue());
}

void AdState::reportEarned() {
    // Read once, so the event and the callback report the same reward even if the settings change
    // in between.
    NetworkSettings s = network->settings();
    Reward reward{s.rewardType, s.rewardAmount};
    raise(earned, reward);
    network->schedule(0, [self = shared_from_this(), reward] {
        // Held during the callback so that destroy, called from another thread, waits for it.
        // `mutex` is released before the call, which leaves the callback free to use the ad.
        std::lock_guard hold(self->fireMutex);
        std::function<void(const Reward&)> fn;
        {
            std::lock_guard lock(self->mutex);
            if (self->destroyed_) return;
            fn = self->rewardCallback_;
        }
        if (fn) fn(reward);
    });
}

void AdState::reportClosed() {
    {
        std::lock_guard lock(mutex);
        // Set before the event is raised: a closed handler may load again at once, and a later
        // write here would overwrite its Loading phase.
        phase_ = Phase::Shown;
    }
    raise(closed);
}

void AdState::reportShowFailed(AdError error) {
    {
        std::lock_guard lock(mutex);
        // A failed presentation uses the ad up as well; another show answers AlreadyUsed until a
        // new load.
        phase_ = Phase::Shown;
    }
    raise(failedToShow, std::move(error));
}

// ---------------------------------------------------------------- AdsSdk

AdsSdk::AdsSdk(World& world)
    : world_(world),
      network_(std::make_shared<AdNetwork>()),
      main_(world.mainQueue()),
      views_(std::make_unique<TestAdViews>(world)) {}

// The join inside shutdown also means no handler is still running on the worker when the members,
// the views among them, are destroyed.
AdsSdk::~AdsSdk() {
    // Jobs hold ads and ads hold the network: stopping here breaks that circle.
    network_->shutdown();
}

void AdsSdk::setRequestConfiguration(const RequestConfiguration& c) {
    std::lock_guard lock(mutex_);
    config_ = c;
}

RequestConfiguration AdsSdk::requestConfiguration() const {
    std::lock_guard lock(mutex_);
    return config_;
}

// May be called repeatedly: only the first call logs, but each callback is answered, on the worker
// thread. Fail mode still counts as ready; only Off does not.
void AdsSdk::initialize(std::function<void(const InitializationStatus&)> onComplete) {
    NetworkSettings s = network_->settings();
    {
        std::lock_guard lock(mutex_);
        if (!initialized_) log::info(std::string("ads: local test ad network, ") + toString(s.mode));
        initialized_ = true;
    }
    InitializationStatus status{s.mode != FillMode::Off,
                                s.mode == FillMode::Off ? "ads are off" : "local test ad network"};
    if (onComplete) network_->schedule(0, [fn = std::move(onComplete), status] { fn(status); });
}

bool AdsSdk::initialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

void AdsSdk::onPhase(FramePhase phase) {
    // Delayed jobs become due at this point of the frame. Those scheduled with no delay are due at
    // once and may run during any phase.
    if (phase == FramePhase::Input) network_->advanceTo(world_.clock().unscaledTime());
}

// ---------------------------------------------------------------- handles

namespace {
std::shared_ptr<AdState> makeState(AdsSdk& sdk, AdKind kind, const std::string& unit) {
    return std::make_shared<AdState>(kind, unit, sdk.network(), sdk.mainQueue(), &sdk.views());
}
}  // namespace

AdHandle::AdHandle(std::shared_ptr<AdState> state) : state_(std::move(state)) {}
// Only lets go of the reference; it does not destroy the ad, which may still be held by a job or a
// posted closure.
AdHandle::~AdHandle() = default;
void AdHandle::destroy() { state_->destroy(); }
bool AdHandle::isLoaded() const { return state_->phase() == AdState::Phase::Loaded; }
const std::string& AdHandle::adUnitId() const { return state_->unitId; }

// The event members refer to the state's own events, so a handler added through the handle lands
// in the list the worker fires. The base is built first, which makes state_ usable in these
// initialisers.
BannerView::BannerView(AdsSdk& sdk, const std::string& adUnitId, AdSize size, AdPosition position)
    : AdHandle(makeState(sdk, AdKind::Banner, adUnitId)),
      onBannerAdLoaded(state_->loaded),
      onBannerAdLoadFailed(state_->failedToLoad),
      onAdPaid(state_->paid),
      onAdImpressionRecorded(state_->impression) {
    // Plain fields without a lock, so they are set before any load or show shares the state with
    // another thread.
    state_->size = size;
    state_->position = position;
}
// Unlike the base destructor this destroys the ad, so dropping the handle also takes the banner
// off the screen.
BannerView::~BannerView() { destroy(); }
void BannerView::loadAd(const AdRequest& request) { state_->load(request); }
void BannerView::show() { state_->showBanner(true); }
void BannerView::hide() { state_->showBanner(false); }
bool BannerView::isVisible() const { return state_->bannerVisible(); }

LoadedFullScreenAd::LoadedFullScreenAd(std::shared_ptr<AdState> s)
    : AdHandle(std::move(s)),
      onAdLoaded(state_->loaded),
      onAdFailedToLoad(state_->failedToLoad),
      onAdOpening(state_->opened),
      onAdClosed(state_->closed),
      onAdFailedToShow(state_->failedToShow),
      onAdPaid(state_->paid),
      onAdImpressionRecorded(state_->impression) {}
void LoadedFullScreenAd::loadAd(const AdRequest& request) { state_->load(request); }
void LoadedFullScreenAd::show() { state_->show(); }

InterstitialAd::InterstitialAd(AdsSdk& sdk, const std::string& adUnitId)
    : LoadedFullScreenAd(makeState(sdk, AdKind::Interstitial, adUnitId)) {}

RewardedAd::RewardedAd(AdsSdk& sdk, const std::string& adUnitId)
    : LoadedFullScreenAd(makeState(sdk, AdKind::Rewarded, adUnitId)), onUserEarnedReward(state_->earned) {}

PresentedAd::PresentedAd(std::shared_ptr<AdState> s)
    : AdHandle(std::move(s)),
      onAdPresented(state_->opened),
      onAdDismissed(state_->closed),
      onAdFailedToPresent(state_->failedToShow),
      onAdPaid(state_->paid),
      onAdImpressionRecorded(state_->impression) {}

namespace {
// Loads `state` and hands a handle made by `wrap` (or the error) to `done`, on the worker thread.
template <class Handle, class Done, class Wrap>
void loadAndHandOver(const std::shared_ptr<AdState>& state, const AdRequest& request, Done done, Wrap wrap) {
    // Both handlers share one completion. The shared pointer also lets it be move-only, although
    // std::function needs handlers that can be copied.
    auto shared = std::make_shared<Done>(std::move(done));
    std::weak_ptr<AdState> weak = state;  // the state's own events must not keep it alive
    state->loaded += [shared, weak, wrap] {
        // Success passes a handle and a null error. The scheduled answer still holds the state
        // here; afterwards the handle has to be kept for the ad to live on.
        if (auto s = weak.lock()) (*shared)(wrap(s), nullptr);
    };
    // Failure passes an empty handle and a pointer to the error that is valid only during the
    // call.
    state->failedToLoad += [shared](const AdError& e) { (*shared)(std::unique_ptr<Handle>(), &e); };
    // Comes last: an answer can arrive on the worker at once, and handlers added after it would
    // miss it.
    state->load(request);
}
}  // namespace

void RewardedInterstitialAd::load(AdsSdk& sdk, const std::string& adUnitId, const AdRequest& request,
                                  LoadCompletion done) {
    auto state = makeState(sdk, AdKind::RewardedInterstitial, adUnitId);
    loadAndHandOver<RewardedInterstitialAd>(state, request, std::move(done), [](std::shared_ptr<AdState> s) {
        return std::unique_ptr<RewardedInterstitialAd>(new RewardedInterstitialAd(std::move(s)));
    });
}

void RewardedInterstitialAd::show(std::function<void(const Reward&)> onReward) {
    // Stored before show so that it is in place when the reward is reported. A later show replaces
    // it, and destroy clears it.
    state_->setRewardCallback(std::move(onReward));
    state_->show();
}

void AppOpenAd::load(AdsSdk& sdk, const std::string& adUnitId, ScreenOrientation orientation,
                     const AdRequest& request, LoadCompletion done) {
    auto state = makeState(sdk, AdKind::AppOpen, adUnitId);
    // Set before the load starts, while no other thread can see the state.
    state->orientation = orientation;
    loadAndHandOver<AppOpenAd>(state, request, std::move(done), [](std::shared_ptr<AdState> s) {
        return std::unique_ptr<AppOpenAd>(new AppOpenAd(std::move(s)));
    });
}

void AppOpenAd::show() { state_->show(); }

}  // namespace ct::ads
