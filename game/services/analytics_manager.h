#pragma once
// AnalyticsManager: turns the player's progress through the offline levels into progression events
// of the analytics SDK. Lives on an object that survives scene loads; reached through
// instance(world) (or registry().find<AnalyticsManager>()). Main thread only.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "platform/analytics/analytics_types.h"

namespace ct {

class World;

class AnalyticsManager : public Component {
    CT_COMPONENT(AnalyticsManager)
public:
    // The live manager of `world`, or empty.
    static Ref<AnalyticsManager> instance(World& world);

    // "Level - n": the progression name of level n.
    static std::string ProgressionName(int levelID);

    // --- the game's moments ---
    void LogLevelStart(int levelID);     // the offline scene activated its level
    void LogLevelComplete(int levelID);  // each run of the level-complete panel (level before it advances)
    void LogLevelFail(int levelID);      // the reset-level button, when its cool-down allows

    // --- pass-through operations (no game flow calls them) ---
    void GameProgressionEvent(analytics::ProgressionStatus status, const std::string& Progression);
    void SendDesignEvent(const std::string& eventname);
    // A store purchase: currency "Coins", `amount`, item type `purchasedItem`, the rest empty.
    void SendPurchaseEvents(int amount, const std::string& purchasedItem);

    void onCreate() override;
    void start() override;
};

}  // namespace ct
