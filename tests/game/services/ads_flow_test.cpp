// The ads and analytics managers in the real "OfflineGameplay" scene: the skip's rewarded ad, the
// level-complete panel's rewarded ad, the reset's interstitial and its analytics events, and a
// failing ad network that blocks nothing.
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/ui/button.h"
#include "game/services/ads_controller.h"
#include "game/services/services.h"
#include "platform/ads/ads_sdk.h"
#include "platform/ads/test_ad_views.h"
#include "platform/analytics/analytics_sdk.h"
#include "tests/game/flow/offline_scene.h"
#include "tests/platform/ads_fixture.h"

namespace ct {
namespace {

using testing::LogWatch;
using testing::OfflineScene;

using test::adScreen;

bool click(World& w, const std::string& path) {
    GameObject* o = w.findByPath(path);
    Button* b = o && o->activeInHierarchy() ? o->getComponent<Button>() : nullptr;
    if (!b || !b->isInteractable()) return false;
    b->click();
    return true;
}

// The offline scene of `levels` levels on `level`, with the managers the launcher adds before the
// first scene: the scene is loaded again once they are there.
struct GameWithServices : OfflineScene {
    explicit GameWithServices(int levels, int level = 1, ads::FillMode mode = ads::FillMode::Fill)
        : OfflineScene(levels, level) {
        ads::NetworkSettings n = ads::adsSdk(world).settings();
        n.mode = mode;
        ads::adsSdk(world).configure(n);
        std::string error;
        EXPECT_TRUE(addServices(world, assets.path() / "game.json", error)) << error;
        world.loadScene(kOfflineGameplaySceneName);
        step(2);
    }
};

// Steps until a full-screen ad is up (bounded); its unit id, or empty.
std::string waitForAd(GameWithServices& s, float limit = 3.f) {
    for (float t = 0; t < limit; t += testing::kDt) {
        if (ads::TestAdScreen* a = adScreen(s.world)) return a->adUnitId();
        s.step();
    }
    return {};
}

std::vector<std::pair<int, std::string>> progression(World& w) {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& l : analytics::analyticsSdk(w).lines()) {
        auto j = nlohmann::json::parse(l);
        if (j["category"] == "progression") out.emplace_back(j["status"].get<int>(), j["progression01"].get<std::string>());
    }
    return out;
}

TEST(AdsInTheGame, SkipShowsARewardedAdAndAdvancesWhetherOrNotItIsWatchedAndNeverPays) {
    for (bool watch : {false, true}) {
        SCOPED_TRACE(watch ? "watched" : "closed early");
        GameWithServices s(3);
        s.stepSeconds(1.2f);  // the level load's rewarded ad has loaded
        const int gems = s.pref("Currency");
        s.gm().OnSkipLevelPressed();
        EXPECT_EQ(waitForAd(s), "test/rewarded");
        EXPECT_EQ(s.pref("CurrentLevel"), 2) << "the skip does not wait for the ad";
        s.stepSeconds(watch ? 5.2f : 3.2f);
        ASSERT_TRUE(click(s.world, "DontDestroyOnLoad/AdScreen/Close"));
        if (!watch) {
            ASSERT_TRUE(click(s.world, "DontDestroyOnLoad/AdScreen/Confirm/Close"));
        }
        s.stepSeconds(0.5f);
        EXPECT_EQ(adScreen(s.world), nullptr);
        EXPECT_EQ(s.pref("CurrentLevel"), 2);
        EXPECT_EQ(s.pref("Currency"), gems) << "the ad is the skip's price";
    }
}

TEST(AdsInTheGame, ThePanelsRewardedAdWatchedToItsEndCountsTheReward) {
    GameWithServices s(3);
    s.completeLevel();
    ASSERT_TRUE(s.waitForButtons());
    EXPECT_EQ(adScreen(s.world), nullptr) << "no ad over the count";
    const int gems = s.pref("Currency");
    ASSERT_TRUE(click(s.world, "GameCanvas/LevelCompleteScreen/Card/RewardedButton"));
    EXPECT_EQ(waitForAd(s), "test/rewarded");
    s.stepSeconds(5.2f);
    ASSERT_TRUE(click(s.world, "DontDestroyOnLoad/AdScreen/Close"));
    s.stepSeconds(4.f);
    EXPECT_EQ(s.pref("Currency"), gems + 1 + 11) << "level 1 completed: the reward is L + 11";
}

TEST(AdsInTheGame, ResetAfterTheCoolDownShowsAnInterstitialAndSendsFailThenStart) {
    GameWithServices s(5, 4);
    s.stepSeconds(6.f);
    const std::size_t before = progression(s.world).size();
    s.gm().btn_resetLevel();
    s.step(3);
    auto events = progression(s.world);
    ASSERT_EQ(events.size(), before + 2);
    EXPECT_EQ(events[before], (std::pair<int, std::string>{3, "Level - 4"}));
    EXPECT_EQ(events[before + 1], (std::pair<int, std::string>{1, "Level - 4"}));
    EXPECT_EQ(waitForAd(s), "test/interstitial");
}

TEST(AdsInTheGame, AFailingAdNetworkEndsTheChainInALogLineAndBlocksNothing) {
    LogWatch log;
    GameWithServices s(3, 1, ads::FillMode::Fail);
    s.stepSeconds(6.f);
    AdsController::instance(s.world)->ShowHighInterstitial();
    s.stepSeconds(3.5f);
    EXPECT_EQ(log.count("ads status: Requesting Interstitial Ad."), 3);
    EXPECT_EQ(log.count("Ad failed to load"), 1);
    EXPECT_EQ(log.count("ads status: Requesting Rewarded Ad."), 1) << "the level load's request";
    EXPECT_EQ(adScreen(s.world), nullptr);
    s.gm().OnSkipLevelPressed();  // a rewarded ad that never loaded: the skip goes on
    s.stepSeconds(2.f);
    EXPECT_EQ(s.pref("CurrentLevel"), 2);
    EXPECT_EQ(adScreen(s.world), nullptr);
}

}  // namespace
}  // namespace ct
