/*
 * Gives a test a running world with the ads and analytics managers in it, plus the means to drive
 * and watch them. The constructor configures the ads SDK, adds the managers, loads a scene holding
 * the reward counter and sets the ad unit ids, and only then steps, so that the managers start
 * with everything in place. Tests then advance time in fixed frames, click ad buttons by path and
 * read the outcome from the ad on screen, the reward count and the log.
 */
#pragma once
// A world with the service managers made by addServices, short test-ad timings, and a stand-in
// for the offline game that counts the rewards granted to it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/ui/button.h"
#include "game/services/ads_controller.h"
#include "game/services/analytics_manager.h"
#include "game/services/rewarded_grant_sink.h"
#include "game/services/services.h"
#include "platform/ads/ads_sdk.h"
#include "platform/ads/test_ad_views.h"
#include "tests/platform/ads_fixture.h"

namespace ct::test {

class RewardCounter : public Component, public RewardedGrantSink {
    CT_COMPONENT(RewardCounter)
public:
    int grants = 0;
    // Stays true once a reward has arrived on a thread other than the one that created this
    // component.
    bool offMainThread = false;
    std::thread::id main = std::this_thread::get_id();
    // Registers the component under the interface, so a reward can reach it without the sender
    // knowing this type.
    void onCreate() override { provide<RewardedGrantSink>(); }
    void RewardedGranted() override {
        ++grants;
        if (std::this_thread::get_id() != main) offMainThread = true;
    }
};

struct ServicesWorld {
    static constexpr float kFrame = 1.f / 60.f;
    World world;
    std::uint64_t logFrom = 0;

    explicit ServicesWorld(ads::NetworkSettings s = defaults(), const std::filesystem::path& gameJson = {}) {
        log::setConsoleLevel(log::Level::Error);
        // Remembers the current end of the log, so lines from earlier tests in the same process
        // are not counted.
        log::recent(0, logFrom);
        ads::adsSdk(world).configure(s);
        world.registerScene("Level", [](World& w) { w.createObject("Game").addComponent<RewardCounter>(); });
        std::string error;
        EXPECT_TRUE(addServices(world, gameJson, error)) << error;
        world.loadSceneNow("Level");
        // A settings file is left to supply its own ids; without one, each ad kind gets a distinct
        // id, so screenUnit() tells which ad came up.
        if (gameJson.empty()) setIds(ads());
        step(2);  // start: the SDK initialises
    }
    static ads::NetworkSettings defaults() { return testAdSettings(); }
    static void setIds(AdsController& c) {
        c.Banner_AdID = "banner";
        c.QuickInterstitial_ID = "quick";
        c.Interstital_ID = "normal";
        c.HighCPM_InterstitalID = "high";
        c.Rewarded_Interstital_AdID = "rewarded-interstitial";
        c.Rewarded_AdID = "rewarded";
        c.AppOpen_ID = "app-open";
    }

    AdsController& ads() { return *AdsController::instance(world); }
    AnalyticsManager& analytics() { return *AnalyticsManager::instance(world); }
    RewardCounter& game() { return *world.findObjectOfType<RewardCounter>(); }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.step(kFrame);
    }
    // Adding a half rounds to the nearest frame: 0.5 s gives 30 frames, where plain truncation
    // could lose one to float error.
    void stepSeconds(float s) { step(int(s / kFrame + 0.5f)); }

    ads::TestAdScreen* screen() const { return adScreen(world); }
    std::string screenUnit() const { return screen() ? screen()->adUnitId() : std::string(); }
    bool click(const std::string& path) const { return clickAd(world, path); }
    // The log lines since the fixture started that contain `part`.
    std::vector<std::string> logLines(const std::string& part) const {
        std::uint64_t next = 0;
        std::vector<std::string> out;
        // `logFrom` is not advanced, so each call returns all the matches again from the start of
        // the fixture.
        for (auto& l : log::recent(logFrom, next))
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }
    // The status lines set so far, oldest first.
    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        const std::string tag = "ads status: ";
        // Cuts through the end of the tag, so "ads status: Requesting Rewarded Ad." yields
        // "Requesting Rewarded Ad."
        for (auto& l : logLines(tag)) out.push_back(l.substr(l.find(tag) + tag.size()));
        return out;
    }
};

}  // namespace ct::test
