#pragma once
// The test ads on screen, drawn as ordinary engine UI under DontDestroyOnLoad so they survive scene
// loads, show in the window and can be tapped by the driver by path:
//
//   DontDestroyOnLoad/AdBanner                 one root canvas per banner; its strip is "Strip"
//   DontDestroyOnLoad/AdScreen                 the full-screen ad on screen (at most one)
//   DontDestroyOnLoad/AdScreen/Close           close button, shown after the close-button delay
//   DontDestroyOnLoad/AdScreen/Confirm/Close   rewarded ad closed before its end: close, no reward
//   DontDestroyOnLoad/AdScreen/Confirm/Watch   ... or keep watching
//
// Times are unscaled seconds of the world clock (so a paused game, time scale 0, does not freeze
// an ad, and the driver's virtual clock moves it). A rewarded ad runs `rewardedLength` seconds and
// earns its reward at the end; its close button appears with the others', and closing before the
// end asks first (the video waits meanwhile). Everything here runs on the main thread.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {
class GameObject;
class Image;
class Text;
class World;
}  // namespace ct

namespace ct::ads {

struct AdState;

// Drives one full-screen test ad: its timer, its buttons and its reports to the SDK.
class TestAdScreen : public Component {
    CT_COMPONENT(TestAdScreen)
public:
    std::shared_ptr<AdState> ad;
    float closeButtonDelay = 3.f;  // unscaled seconds
    float videoLength = 0.f;       // unscaled seconds; 0: no video (no reward)
    Ref<GameObject> closeButton;
    Ref<GameObject> confirmPanel;
    Ref<Text> countdown;
    Ref<Image> progress;

    void update() override;
    void inspect(Inspector& in) const override;

    void Close();          // the close button
    void ConfirmClose();   // close a rewarded ad before its end: no reward
    void KeepWatching();   // back to the video
    const std::string& adUnitId() const;
    float watched() const { return watched_; }
    bool rewardEarned() const { return earned_; }

private:
    void finish();
    float shownFor_ = 0.f;  // unscaled seconds on screen
    float watched_ = 0.f;   // unscaled seconds of video played
    bool earned_ = false;
    bool closed_ = false;
};

class TestAdViews {
public:
    static constexpr const char* kScreen = "AdScreen";
    static constexpr const char* kBanner = "AdBanner";
    static constexpr int kSortingOrder = 1000;  // above every game canvas

    explicit TestAdViews(World& world) : world_(world) {}

    void showFullScreen(const std::shared_ptr<AdState>& ad);
    bool fullScreenShowing() const;
    // Shows, hides or removes the strip of a banner ad.
    void setBanner(const std::shared_ptr<AdState>& ad, bool visible);
    void removeBanner(const AdState* ad);
    // Takes a destroyed ad off the screen without its reports.
    void removeFullScreen(const AdState* ad);

private:
    struct Banner {
        std::weak_ptr<AdState> ad;
        const AdState* key;
        Ref<GameObject> root;
    };
    GameObject& buildBanner(const AdState& ad);
    World& world_;
    Ref<GameObject> screen_;
    std::vector<Banner> banners_;
};

}  // namespace ct::ads
