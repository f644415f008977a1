/*
 * Forwards level progress, design events and purchases to the analytics SDK. The level methods
 * build a progression name and go through GameProgressionEvent(), while the other events reach the
 * SDK directly. The SDK is looked up from the world on each call, so nothing is cached here, and
 * start() initializes it.
 */
#include "game/services/analytics_manager.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "platform/analytics/analytics_sdk.h"

namespace ct {

Ref<AnalyticsManager> AnalyticsManager::instance(World& world) { return world.registry().get<AnalyticsManager>(); }

// Start, complete and fail share this name, so the events of one level carry the same key: level 7
// is "Level - 7" in all three.
std::string AnalyticsManager::ProgressionName(int levelID) { return "Level - " + std::to_string(levelID); }

void AnalyticsManager::onCreate() {
    // A component that cannot claim the singleton is not made persistent.
    if (!claimSingleton<AnalyticsManager>()) return;
    world().dontDestroyOnLoad(gameObject());
}

void AnalyticsManager::start() { analytics::analyticsSdk(world()).initialize(); }

void AnalyticsManager::LogLevelStart(int levelID) {
    GameProgressionEvent(analytics::ProgressionStatus::Start, ProgressionName(levelID));
}

void AnalyticsManager::LogLevelComplete(int levelID) {
    GameProgressionEvent(analytics::ProgressionStatus::Complete, ProgressionName(levelID));
}

void AnalyticsManager::LogLevelFail(int levelID) {
    GameProgressionEvent(analytics::ProgressionStatus::Fail, ProgressionName(levelID));
}

void AnalyticsManager::GameProgressionEvent(analytics::ProgressionStatus status, const std::string& Progression) {
    analytics::analyticsSdk(world()).addProgressionEvent(status, Progression);
}

void AnalyticsManager::SendDesignEvent(const std::string& eventname) {
    analytics::analyticsSdk(world()).addDesignEvent(eventname);
}

void AnalyticsManager::SendPurchaseEvents(int amount, const std::string& purchasedItem) {
    analytics::analyticsSdk(world()).addBusinessEvent("Coins", amount, purchasedItem, "", "", "", "");
}

}  // namespace ct
