// The analytics manager: "Level - n" names, the three level events, the purchase pass-through.
#include <nlohmann/json.hpp>

#include "platform/analytics/analytics_sdk.h"
#include "tests/game/services/services_fixture.h"

namespace ct {
namespace {

using test::ServicesWorld;

// A missing line makes at() throw, which fails the test instead of reading past the end; a line
// that is not valid JSON throws from parse in the same way.
nlohmann::json line(World& w, std::size_t i) { return nlohmann::json::parse(analytics::analyticsSdk(w).lines().at(i)); }

TEST(AnalyticsManager, ProgressionNameIsLevelDashNumber) {
    for (auto [n, name] : {std::pair{7, "Level - 7"}, {12, "Level - 12"}, {100, "Level - 100"}})
        EXPECT_EQ(AnalyticsManager::ProgressionName(n), name);
}

TEST(AnalyticsManager, LevelEventsCarryTheirStatusAndLevel) {
    ServicesWorld s;
    EXPECT_TRUE(analytics::analyticsSdk(s.world).initialized()) << "initialised when the manager starts";
    // A reset of level 4 that the cool-down allows, then the reload; finishing level 9.
    s.analytics().LogLevelFail(4);
    s.analytics().LogLevelStart(4);
    s.analytics().LogLevelComplete(9);
    // The count must hold before the loop, since line() throws for an index that was never sent.
    ASSERT_EQ(analytics::analyticsSdk(s.world).lines().size(), 3u);
    struct Row {
        int status;
        const char* name;
    };
    // Rows follow the order of the calls above: fail is sent as 3, start as 1 and complete as 2.
    const Row rows[] = {{3, "Level - 4"}, {1, "Level - 4"}, {2, "Level - 9"}};
    for (std::size_t i = 0; i < 3; ++i) {
        auto j = line(s.world, i);
        EXPECT_EQ(j["category"], "progression");
        EXPECT_EQ(j["status"], rows[i].status);
        EXPECT_EQ(j["progression01"], rows[i].name);
        // The level name fills the first progression field alone, and the second key is left out
        // rather than sent empty.
        EXPECT_FALSE(j.contains("progression02"));
    }
}

TEST(AnalyticsManager, PurchaseAndDesignPassThrough) {
    ServicesWorld s;
    s.analytics().SendPurchaseEvents(150, "skin_7");
    s.analytics().SendDesignEvent("store:open");
    // A caller's own name goes out as it is, with no "Level - " put in front.
    s.analytics().GameProgressionEvent(analytics::ProgressionStatus::Start, "Bonus - 1");
    auto buy = line(s.world, 0);
    EXPECT_EQ(buy["currency"], "Coins");
    EXPECT_EQ(buy["amount"], 150);
    EXPECT_EQ(buy["itemType"], "skin_7");
    // These fields must be present as empty strings: looking up an absent key here gives a JSON
    // null, which does not equal "".
    for (const char* empty : {"itemId", "cartType", "receipt", "signature"}) EXPECT_EQ(buy[empty], "") << empty;
    EXPECT_EQ(line(s.world, 1)["eventId"], "store:open");
    // A design event sent without a value has no such key, so it cannot be mistaken for a value of
    // 0.
    EXPECT_FALSE(line(s.world, 1).contains("value"));
    EXPECT_EQ(line(s.world, 2)["progression01"], "Bonus - 1");
}

TEST(AnalyticsManager, ADuplicateDestroysItself) {
    ServicesWorld s;
    AnalyticsManager* first = &s.analytics();
    s.world.createObject("Another").addComponent<AnalyticsManager>();
    s.step(2);
    // The manager that was there first must survive, since code may already hold a pointer to it;
    // the later one goes.
    EXPECT_EQ(&s.analytics(), first);
    EXPECT_EQ(s.world.findObjectsOfType<AnalyticsManager>(true).size(), 1u);
}

}  // namespace
}  // namespace ct
