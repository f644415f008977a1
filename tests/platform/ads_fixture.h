#pragma once
// Test ads for tests: fixed short timings, the ad on screen and its buttons, and a world with the
// ads SDK stand-in.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/button.h"
#include "platform/ads/ads_sdk.h"
#include "platform/ads/test_ad_views.h"

namespace ct::test {

// Short, fixed test-ad timings: loads answer in 1 s, close after 3 s, rewarded videos run 5 s.
inline ads::NetworkSettings testAdSettings() {
    ads::NetworkSettings s;
    s.loadDelay = 1.0;
    s.closeButtonDelay = 3.f;
    s.rewardedLength = 5.f;
    return s;
}

// The full-screen test ad on screen, or nullptr.
inline ads::TestAdScreen* adScreen(const World& w) {
    GameObject* o = w.findByPath(std::string("DontDestroyOnLoad/") + ads::TestAdViews::kScreen);
    return o && !o->destroyed() ? o->getComponent<ads::TestAdScreen>() : nullptr;
}

// Clicks the button at `path` (below the full-screen ad, e.g. "Close") as a tap would; false when
// it is not there or not active.
inline bool clickAd(const World& w, const std::string& path) {
    GameObject* o = w.findByPath(std::string("DontDestroyOnLoad/") + ads::TestAdViews::kScreen + "/" + path);
    if (!o || !o->activeInHierarchy()) return false;
    Button* b = o->getComponent<Button>();
    if (!b || !b->isInteractable()) return false;
    b->click();
    return true;
}

// A world with the ads SDK stand-in, stepped at 60 frames a second.
struct AdsWorld {
    static constexpr float kFrame = 1.f / 60.f;

    World world;
    ads::AdsSdk& sdk = ads::adsSdk(world);

    explicit AdsWorld(ads::NetworkSettings s = defaults()) {
        world.registerScene("Empty", [](World&) {});
        world.registerScene("Other", [](World& w) { w.createObject("Something"); });
        world.loadSceneNow("Empty");
        sdk.configure(s);
    }
    static ads::NetworkSettings defaults() { return testAdSettings(); }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.step(kFrame);
    }
    void stepSeconds(float s) { step(int(s / kFrame + 0.5f)); }

    GameObject* find(const std::string& path) const { return world.findByPath(path); }
    ads::TestAdScreen* screen() const { return adScreen(world); }
    bool click(const std::string& path) const { return clickAd(world, path); }
};

}  // namespace ct::test
