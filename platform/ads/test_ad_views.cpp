/*
 * Draws ads as engine UI trees and reports what happens to them back to their AdState.
 * showFullScreen builds one root canvas with a TestAdScreen on it, fills that component's fields
 * and reports the ad as presented; from then on update() advances the timers each frame and
 * reports the reward. Close() or ConfirmClose() ends in finish(), which reports the close and
 * destroys the root, while removeFullScreen destroys it without a report. Banners have no
 * component of their own: setBanner builds a strip on first show and afterwards only switches it
 * on or off.
 */
#include "platform/ads/test_ad_views.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/back_action.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "platform/ads/ad_state.h"

namespace ct::ads {
namespace {

// A phone 360 density-independent pixels wide fills the canvas's 1080 reference units.
constexpr float kUnitsPerDp = 3.f;
constexpr glm::vec4 kWhite{1.f, 1.f, 1.f, 1.f};
constexpr glm::vec4 kInk{0.1f, 0.1f, 0.14f, 1.f};

using ui::label;
using ui::rootCanvas;

GameObject& pinned(World& w, const char* name, GameObject& parent, glm::vec2 anchor, glm::vec2 offset, glm::vec2 size) {
    return ui::pin(w, name, parent, anchor, offset, size);
}

Button& button(World& w, const char* name, GameObject& parent, glm::vec2 anchor, glm::vec2 offset, glm::vec2 size,
               const std::string& caption) {
    GameObject& o = pinned(w, name, parent, anchor, offset, size);
    o.addComponent<Image>().color = {0.96f, 0.96f, 0.98f, 1.f};
    Button& b = o.addComponent<Button>();
    label(ui::fill(w, "Text", o), caption, 52.f, kInk, true);
    return b;
}

const char* kindTitle(AdKind k) {
    switch (k) {
        case AdKind::Interstitial: return "Interstitial";
        case AdKind::Rewarded: return "Rewarded video";
        case AdKind::RewardedInterstitial: return "Rewarded interstitial";
        case AdKind::AppOpen: return "App open";
        case AdKind::Banner: return "Banner";
    }
    return "";
}

// Anchors are fractions of the parent with y pointing up, so Top is y = 1 and Bottom is y = 0.
glm::vec2 anchorOf(AdPosition p) {
    switch (p) {
        case AdPosition::Top: return {0.5f, 1.f};
        case AdPosition::Bottom: return {0.5f, 0.f};
        case AdPosition::TopLeft: return {0.f, 1.f};
        case AdPosition::TopRight: return {1.f, 1.f};
        case AdPosition::BottomLeft: return {0.f, 0.f};
        case AdPosition::BottomRight: return {1.f, 0.f};
        case AdPosition::Center: return {0.5f, 0.5f};
    }
    // Reached only by a value outside the enum, which then lands at the bottom centre like Bottom.
    return {0.5f, 0.f};
}

// Rounds up, so 2.1 s left reads "3" and "0" appears only when nothing is left; negative input is
// clamped to 0.
std::string seconds(float s) { return std::to_string(int(std::ceil(std::max(0.f, s)))); }

}  // namespace

// ---------------------------------------------------------------- TestAdScreen

void TestAdScreen::update() {
    // After finish() no timer may advance and no reward may be reported, even if the object still
    // gets an update; without an ad there is nothing to report to.
    if (closed_ || !ad) return;
    const float dt = world().clock().unscaledDeltaTime();
    shownFor_ += dt;
    // An open question panel stops only the video clock. shownFor_ goes on counting, so the close
    // button's delay is not affected by it.
    const bool asking = confirmPanel && confirmPanel->activeSelf();
    if (videoLength > 0 && !earned_ && !asking) {
        watched_ += dt;
        if (watched_ >= videoLength) {
            // Set before the report and tested above, which keeps the reward to one report per
            // screen.
            earned_ = true;
            ad->reportEarned();
        }
    }
    // The activeSelf test limits this to the one frame where the delay runs out; later frames
    // leave the button alone.
    if (GameObject* close = closeButton.get(); close && !close->activeSelf() && shownFor_ >= closeButtonDelay)
        close->setActive(true);
    // The last frame usually overshoots, for instance 5.02 s watched of 5, hence the cap at a full
    // bar. Only video ads have a bar, so the reference is empty for the others.
    if (Image* bar = progress.get()) bar->fillAmount = videoLength > 0 ? std::min(1.f, watched_ / videoLength) : 1.f;
    if (Text* t = countdown.get()) {
        // A video counts down to its reward, any other ad to its close button: with a delay of 3 s
        // and 0.5 s shown, 2.5 s remain and the text is "Close in 3 s".
        if (videoLength > 0)
            t->text = earned_ ? "Reward earned" : "Reward in " + seconds(videoLength - watched_) + " s";
        else
            t->text = shownFor_ >= closeButtonDelay ? "" : "Close in " + seconds(closeButtonDelay - shownFor_) + " s";
    }
}

const std::string& TestAdScreen::adUnitId() const {
    // The method returns a reference, so the empty id needs an object that outlives the call.
    static const std::string none;
    return ad ? ad->unitId : none;
}

// Checks the delay itself, so a call that does not come from the visible button cannot close the
// ad early. An unfinished video only opens the question here; the panel's buttons then lead to
// ConfirmClose() or KeepWatching().
void TestAdScreen::Close() {
    if (closed_ || shownFor_ < closeButtonDelay) return;
    if (videoLength > 0 && !earned_ && confirmPanel) {
        confirmPanel->setActive(true);
        return;
    }
    finish();
}

// The video is paused while the question is open, so a close from the panel comes without a
// reward.
void TestAdScreen::ConfirmClose() {
    if (!closed_) finish();
}

// Hiding the panel is enough to resume: update() sees it inactive and continues watched_ from
// where it stopped.
void TestAdScreen::KeepWatching() {
    if (confirmPanel) confirmPanel->setActive(false);
}

void TestAdScreen::finish() {
    // Marked closed before the report and the destroy, so a second press or a further update finds
    // the screen finished and cannot report the close twice.
    closed_ = true;
    if (ad) ad->reportClosed();
    world().destroy(gameObject());
}

void TestAdScreen::inspect(Inspector& in) const {
    in.field("kind", FieldValue::of(ad ? toString(ad->kind) : ""));
    in.field("adUnitId", FieldValue::of(ad ? ad->unitId : std::string()));
    in.field("closeButtonDelay", FieldValue::of(closeButtonDelay));
    in.field("videoLength", FieldValue::of(videoLength));
    in.field("shownFor", FieldValue::of(shownFor_));
    in.field("watched", FieldValue::of(watched_));
    in.field("rewardEarned", FieldValue::of(earned_));
}

// ---------------------------------------------------------------- TestAdViews

bool TestAdViews::fullScreenShowing() const {
    GameObject* root = screen_.get();
    // A root already marked destroyed counts as gone, so the next ad need not wait until the
    // reference itself empties.
    return root && !root->destroyed();
}

// At most one full-screen ad is up: a second one gets a failure report and leaves the first
// untouched. The settings are copied when the ad is shown, so configuring the network later does
// not change the times of an ad on screen.
void TestAdViews::showFullScreen(const std::shared_ptr<AdState>& ad) {
    if (fullScreenShowing()) {
        ad->reportShowFailed({AdError::Internal, "Another ad is on screen."});
        return;
    }
    const NetworkSettings s = ad->network->settings();
    const bool video = ad->kind == AdKind::Rewarded || ad->kind == AdKind::RewardedInterstitial;
    GameObject* built = nullptr;
    world_.batch([&] {
        GameObject& root = rootCanvas(world_, kScreen, kSortingOrder + 1);
        built = &root;
        auto& screen = root.addComponent<TestAdScreen>();
        screen.ad = ad;
        screen.closeButtonDelay = s.closeButtonDelay;
        // A length of 0 means "no video" to TestAdScreen, so a rewarded ad configured with 0 gets
        // 0.001 s instead: it keeps its video branch and earns its reward almost at once.
        screen.videoLength = video ? std::max(s.rewardedLength, 0.001f) : 0.f;

        GameObject& backdrop = world_.createObject("Backdrop", &root);
        rectTransformOf(backdrop).stretch();
        backdrop.addComponent<Image>().color = {0.07f, 0.07f, 0.1f, 0.97f};  // takes every press under it

        label(pinned(world_, "Label", root, {0.5f, 1.f}, {0.f, -180.f}, {1000.f, 90.f}), "Test Ad", 72.f, kWhite).bold = true;
        label(pinned(world_, "Title", root, {0.5f, 0.5f}, {0.f, 120.f}, {1000.f, 90.f}), kindTitle(ad->kind), 64.f, kWhite);
        label(pinned(world_, "Unit", root, {0.5f, 0.5f}, {0.f, 20.f}, {1000.f, 60.f}), ad->unitId, 36.f,
              {0.7f, 0.7f, 0.75f, 1.f});
        screen.countdown = label(pinned(world_, "Countdown", root, {0.5f, 0.5f}, {0.f, -120.f}, {1000.f, 70.f}), "", 48.f, kWhite);
        if (video) {
            GameObject& track = pinned(world_, "Track", root, {0.5f, 0.f}, {0.f, 260.f}, {900.f, 30.f});
            track.addComponent<Image>().color = {0.3f, 0.3f, 0.35f, 1.f};
            GameObject& bar = world_.createObject("Progress", &track);
            rectTransformOf(bar).stretch();
            auto& fill = bar.addComponent<Image>();
            fill.color = {1.f, 0.8f, 0.2f, 1.f};
            fill.fillMethod = FillMethod::Horizontal;
            fill.fillAmount = 0.f;
            screen.progress = fill;
        }
        Button& close = button(world_, "Close", root, {1.f, 1.f}, {-40.f, -40.f}, {220.f, 110.f}, "Close");
        // Starts hidden; update() reveals it after closeButtonDelay.
        close.gameObject().setActive(false);
        screen.closeButton = close.gameObject();
        // The buttons live on the screen's object: their closures last as long as the buttons.
        const Ref<TestAdScreen> sp(screen);
        close.onClick.connect([sp] { if (sp) sp->Close(); }).release();
        // Back closes the ad only once its close button shows (a hidden button swallows it).
        root.addComponent<BackAction>().button = close;

        if (video) {
            GameObject& confirm = pinned(world_, "Confirm", root, {0.5f, 0.5f}, {0.f, 0.f}, {900.f, 520.f});
            confirm.addComponent<Image>().color = {0.96f, 0.96f, 0.98f, 1.f};
            label(pinned(world_, "Message", confirm, {0.5f, 1.f}, {0.f, -60.f}, {820.f, 200.f}),
                  "Close the video? You will lose the reward.", 48.f, kInk);
            Button& yes = button(world_, "Close", confirm, {0.f, 0.f}, {60.f, 60.f}, {360.f, 120.f}, "Close");
            Button& no = button(world_, "Watch", confirm, {1.f, 0.f}, {-60.f, 60.f}, {360.f, 120.f}, "Watch");
            yes.onClick.connect([sp] { if (sp) sp->ConfirmClose(); }).release();
            no.onClick.connect([sp] { if (sp) sp->KeepWatching(); }).release();
            if (Image* img = yes.gameObject().getComponent<Image>()) img->color = {0.85f, 0.85f, 0.88f, 1.f};
            if (Image* img = no.gameObject().getComponent<Image>()) img->color = {1.f, 0.8f, 0.2f, 1.f};
            confirm.addComponent<BackAction>().button = no;  // Back on the question: keep watching
            confirm.setActive(false);
            // Set only for videos. In other ads confirmPanel stays empty, and Close() finishes
            // without asking.
            screen.confirmPanel = confirm;
        }
        world_.dontDestroyOnLoad(root);
    });
    // Stored before the report, so that by the time the ad counts as presented,
    // fullScreenShowing() and removeFullScreen() already know its root.
    screen_ = built;
    ad->reportPresented();
}

void TestAdViews::removeFullScreen(const AdState* ad) {
    GameObject* root = screen_.get();
    if (!root || root->destroyed()) return;
    TestAdScreen* screen = root->getComponent<TestAdScreen>();
    // The screen may belong to another ad, for example when the ad being destroyed was never
    // shown, so only a match takes it down. Destroying the root directly bypasses finish() and
    // with it the closed report.
    if (screen && screen->ad.get() == ad) world_.destroy(*root);
}

GameObject& TestAdViews::buildBanner(const AdState& ad) {
    GameObject* built = nullptr;
    world_.batch([&] {
        GameObject& root = rootCanvas(world_, kBanner, kSortingOrder);
        built = &root;
        glm::vec2 anchor = anchorOf(ad.position);
        // Ad sizes are in density-independent pixels: a 320x50 banner becomes a strip of 960x150
        // canvas units.
        GameObject& strip = pinned(world_, "Strip", root, anchor, {0.f, 0.f},
                                   {float(ad.size.width) * kUnitsPerDp, float(ad.size.height) * kUnitsPerDp});
        strip.addComponent<Image>().color = {1.f, 0.87f, 0.35f, 1.f};  // a banner takes the presses on it
        GameObject& text = world_.createObject("Text", &strip);
        rectTransformOf(text).stretch();
        label(text, "Test banner  " + ad.unitId, 40.f, kInk);
        world_.dontDestroyOnLoad(root);
    });
    return *built;
}

// Hiding a banner that has no strip builds nothing. The presented report goes out once per strip
// built, so hiding and showing the same strip again does not repeat it.
void TestAdViews::setBanner(const std::shared_ptr<AdState>& ad, bool visible) {
    auto it = std::find_if(banners_.begin(), banners_.end(), [&](const Banner& b) { return b.key == ad.get(); });
    if (it == banners_.end() || !it->root) {
        if (!visible) return;
        // An entry whose root is gone must leave before the new one is added; otherwise the search
        // would keep finding the dead entry first and each show would build another strip.
        if (it != banners_.end()) banners_.erase(it);
        banners_.push_back({ad, ad.get(), buildBanner(*ad)});
        ad->reportPresented();
        return;
    }
    if (GameObject* root = it->root.get()) root->setActive(visible);
}

// Sends no report, and does nothing for an ad without an entry. The entry goes even if its root is
// already gone.
void TestAdViews::removeBanner(const AdState* ad) {
    auto it = std::find_if(banners_.begin(), banners_.end(), [&](const Banner& b) { return b.key == ad; });
    if (it == banners_.end()) return;
    if (GameObject* root = it->root.get()) world_.destroy(*root);
    banners_.erase(it);
}

}  // namespace ct::ads
