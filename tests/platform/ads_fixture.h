#pragma once
// A world with the ads SDK stand-in on short, fixed test timings, stepped at 60 frames a second.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/button.h"
#include "platform/ads/ads_sdk.h"
#include "platform/ads/test_ad_views.h"

namespace ct::test {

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
    static ads::NetworkSettings defaults() {
        ads::NetworkSettings s;
        s.loadDelay = 1.0;
        s.closeButtonDelay = 3.f;
        s.rewardedLength = 5.f;
        return s;
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.step(kFrame);
    }
    void stepSeconds(float s) { step(int(s / kFrame + 0.5f)); }

    GameObject* find(const std::string& path) const { return world.findByPath(path); }
    ads::TestAdScreen* screen() const {
        GameObject* o = find(std::string("DontDestroyOnLoad/") + ads::TestAdViews::kScreen);
        return o && !o->destroyed() ? o->getComponent<ads::TestAdScreen>() : nullptr;
    }
    // Clicks the button at `path` below the full-screen ad, as a tap would; false when it is not there.
    bool click(const std::string& path) const {
        GameObject* o = find(std::string("DontDestroyOnLoad/") + ads::TestAdViews::kScreen + "/" + path);
        if (!o || !o->activeInHierarchy()) return false;
        Button* b = o->getComponent<Button>();
        if (!b || !b->isInteractable()) return false;
        b->click();
        return true;
    }
};

}  // namespace ct::test
