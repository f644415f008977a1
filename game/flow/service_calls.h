#pragma once
// The game flow's calls into the ads controller and the analytics manager, at the moments the
// offline screens make them. Each finds the world's live manager at the moment of the call; with
// none (a test world) the call is logged and dropped, which is what a failed ad would do too: no
// flow ever waits for an ad.
#include <string>

namespace ct {

class World;

namespace ads_calls {
void ShowQuickInterstitial(World& world);
void ShowInterstitial(World& world);
void RequestRewarded(World& world);
void ShowRewardedAd(World& world);
void ShowBannerAd(World& world);
void HideBannerAd(World& world);
}  // namespace ads_calls

namespace analytics_calls {
void LogLevelStart(World& world, int level);
void LogLevelComplete(World& world, int level);
void LogLevelFail(World& world, int level);
void LogDesignEvent(World& world, const std::string& event);  // "Assist:Undo" and the like
}  // namespace analytics_calls

}  // namespace ct
