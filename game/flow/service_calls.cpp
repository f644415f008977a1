#include "game/flow/service_calls.h"

#include <string>

#include "engine/core/world.h"
#include "engine/log/log.h"
#ifdef CT_HAVE_SERVICES
#include "game/services/ads_controller.h"
#include "game/services/analytics_manager.h"
#endif

namespace ct {

namespace {

void dropped(const std::string& call) { log::info("flow: " + call + " (no service in this world)"); }

#ifdef CT_HAVE_SERVICES
template <class Manager, class Fn>
void withManager(World& world, const std::string& call, Fn fn) {
    if (auto* m = world.registry().find<Manager>())
        fn(*m);
    else
        dropped(call);
}
#else
struct AdsController {};
struct AnalyticsManager {};
template <class Manager, class Fn>
void withManager(World&, const std::string& call, Fn) {
    dropped(call);
}
#endif

}  // namespace

namespace ads_calls {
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
}  // namespace analytics_calls

}  // namespace ct
