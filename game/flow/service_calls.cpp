/*
 * Forwards each ad or analytics call to the manager registered in the given world, so the game
 * flow needs neither manager to exist. Every function goes through one template, which looks the
 * manager up, runs the given lambda on it at once, or logs the call's text instead. No state is
 * kept between calls and no result comes back to the caller.
 */
#include "game/flow/service_calls.h"

#include <string>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "game/services/ads_controller.h"
#include "game/services/analytics_manager.h"

namespace ct {

namespace {

// Manager has to be named by the caller, as it can't be deduced from the arguments. `call` is used
// for the log line only: for level 7 without a manager, "flow: LogLevelStart(7) (no service in
// this world)".
template <class Manager, class Fn>
void withManager(World& world, const std::string& call, Fn fn) {
    if (auto* m = world.registry().find<Manager>())
        fn(*m);
    else
        log::info("flow: " + call + " (no service in this world)");
}

}  // namespace

namespace ads_calls {
void ShowBannerAd(World& w) {
    withManager<AdsController>(w, "ShowBannerAd", [](auto& ads) { ads.ShowBannerAd(); });
}
void HideBannerAd(World& w) {
    withManager<AdsController>(w, "HideBannerAd", [](auto& ads) { ads.HideBannerAd(); });
}
void ShowQuickInterstitial(World& w) {
    withManager<AdsController>(w, "ShowQuickInterstitial", [](auto& ads) { ads.ShowQuickInterstitial(); });
}
void ShowInterstitial(World& w) {
    withManager<AdsController>(w, "ShowInterstitial", [](auto& ads) { ads.ShowInterstitial(); });
}
void RequestRewarded(World& w) {
    withManager<AdsController>(w, "RequestRewarded", [](auto& ads) { ads.RequestRewarded(); });
}
void ShowRewardedAd(World& w) {
    withManager<AdsController>(w, "ShowRewardedAd", [](auto& ads) { ads.ShowRewardedAd(); });
}
}  // namespace ads_calls

namespace analytics_calls {
void LogLevelStart(World& w, int level) {
    withManager<AnalyticsManager>(w, "LogLevelStart(" + std::to_string(level) + ")",
                                  [level](auto& a) { a.LogLevelStart(level); });
}
void LogLevelComplete(World& w, int level) {
    withManager<AnalyticsManager>(w, "LogLevelComplete(" + std::to_string(level) + ")",
                                  [level](auto& a) { a.LogLevelComplete(level); });
}
void LogLevelFail(World& w, int level) {
    withManager<AnalyticsManager>(w, "LogLevelFail(" + std::to_string(level) + ")",
                                  [level](auto& a) { a.LogLevelFail(level); });
}
void LogDesignEvent(World& w, const std::string& event) {
    // Capturing `event` by reference is enough because withManager runs the lambda before it
    // returns; a deferred call would need a copy.
    withManager<AnalyticsManager>(w, "LogDesignEvent(" + event + ")", [&event](auto& a) { a.SendDesignEvent(event); });
}
}  // namespace analytics_calls

}  // namespace ct
