#pragma once
// AdState: one requested ad as the SDK stand-in sees it, shared by its handle, the network's jobs
// and the test ad on screen. Internal to platform/ads.
//
// Locking: `mutex` guards the phase fields; `fireMutex` is held while handlers run, so destroy()
// (which takes it) returns only once no handler runs. It is recursive because a handler may destroy
// its own ad. Handlers run on the worker thread only.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/main_queue.h"
#include "platform/ads/ad_event.h"
#include "platform/ads/ad_network.h"
#include "platform/ads/ad_types.h"

namespace ct::ads {

class TestAdViews;

enum class AdKind { Banner, Interstitial, Rewarded, RewardedInterstitial, AppOpen };
const char* toString(AdKind kind);

struct AdState : std::enable_shared_from_this<AdState> {
    enum class Phase { Idle, Loading, Loaded, Failed, Showing, Shown };

    AdState(AdKind k, std::string unit, const std::shared_ptr<AdNetwork>& net, const std::shared_ptr<MainQueue>& mq,
            TestAdViews* v)
        : kind(k), unitId(std::move(unit)), network(net), main(mq), views(v) {}

    const AdKind kind;
    const std::string unitId;
    AdSize size;
    AdPosition position = AdPosition::Bottom;
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    const std::shared_ptr<AdNetwork> network;
    const std::shared_ptr<MainQueue> main;
    TestAdViews* const views;  // used on the main thread only

    // --- events (raised on the worker thread) ---
    AdEvent<> loaded;
    AdEvent<AdError> failedToLoad;
    AdEvent<> opened;          // opening / presented
    AdEvent<> closed;          // closed / dismissed
    AdEvent<AdError> failedToShow;
    AdEvent<Reward> earned;
    AdEvent<AdValue> paid;
    AdEvent<> impression;

    // --- operations (any thread) ---
    void load(const AdRequest& request);
    void show();
    void showBanner(bool visible);
    void destroy();
    Phase phase() const;
    bool isDestroyed() const;
    bool bannerVisible() const;
    void setRewardCallback(std::function<void(const Reward&)> fn);

    // --- reports of the test ad on screen (main thread) ---
    void reportPresented();
    void reportEarned();
    void reportClosed();
    void reportShowFailed(AdError error);

    // Raises `event` on the worker thread (unless destroyed by then).
    template <class... A>
    void raise(AdEvent<A...>& event, A... args) {
        network->schedule(0, [self = shared_from_this(), &event, args...] { self->fire(event, args...); });
    }
    // On the worker thread: runs the handlers now (unless destroyed).
    template <class... A>
    void fire(const AdEvent<A...>& event, const A&... args) {
        std::lock_guard hold(fireMutex);
        if (isDestroyed()) return;
        event.fire(args...);
    }

private:
    mutable std::mutex mutex;
    std::recursive_mutex fireMutex;
    Phase phase_ = Phase::Idle;
    unsigned loadGeneration_ = 0;  // a newer load supersedes an older answer
    bool destroyed_ = false;
    bool bannerVisible_ = false;
    std::function<void(const Reward&)> rewardCallback_;
};

}  // namespace ct::ads
