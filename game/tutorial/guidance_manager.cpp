/*
 * Runs the guided taps of the first level. GuidanceManager::start turns the saved level into a yes
 * or no, sets the banner to match and sends the answer through the world's announcement, which
 * reaches Guidance_PopUp::ShowGuidance. On yes the overlay hides the interface and starts the
 * hand; update then counts taps on tubes until close brings the interface back. The overlay has to
 * be enabled before the announcement is sent, since it connects in onEnable.
 */
#include "game/tutorial/guidance_manager.h"

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/guidance_announcement.h"
#include "game/save/prefs_manager.h"
#include "game/services/ads_controller.h"

namespace ct {

namespace {
// A world without an ads controller is accepted: the call then does nothing.
void showBanner(World& w, bool show) {
    if (AdsController* ads = AdsController::instance(w).get()) {
        if (show)
            ads->ShowBannerAd();
        else
            ads->HideBannerAd();
    }
}
}  // namespace

// ---------------------------------------------------------------- manager

bool GuidanceManager::isLevelBeginner() const { return PrefsManager::CurrentLevel(world()) == 1; }

// Level 1 hides the banner and asks the overlay to open. Other levels show the banner and send
// false, which switches the waiting overlay off.
void GuidanceManager::start() {
    const bool guide = isLevelBeginner();
    showBanner(world(), !guide);
    guidanceAnnouncement(world()).invoke(guide);
}

void GuidanceManager::inspect(Inspector& in) const { showFields(*this, in); }

// ---------------------------------------------------------------- overlay

int Guidance_PopUp::SpecificSequenceCylinder() const {
    // With the sequence {1, 3, 1, 3}, totalMoves 1 gives 3 and totalMoves 4 gives -1.
    return totalMoves >= 0 && totalMoves < int(specificCylinerIDSequence.size()) ? specificCylinerIDSequence[totalMoves]
                                                                                   : -1;
}

int Guidance_PopUp::currentLevelIs() const { return PrefsManager::CurrentLevel(world()); }

void Guidance_PopUp::onEnable() {
    own(guidanceAnnouncement(world()).connect([this](bool state) { ShowGuidance(state); }));
}

// Runs whichever branch switches the overlay off, so the banner that start hid for the tutorial
// comes back without a separate call in each.
void Guidance_PopUp::onDisable() { showBanner(world(), true); }  // the announcement ends with own()

void Guidance_PopUp::ShowGuidance(bool state) {
    if (!state) {
        // Only an open overlay gives the interface back: a screen that hid it for a reason of its
        // own (every level finished) keeps it hidden.
        if (gameObject().activeSelf() && levelGuidanceAnimator) {
            close();
        } else {
            gameObject().setActive(false);
        }
        return;
    }
    if (canvas) canvas->setActive(false);
    gameObject().setActive(true);
    // Cleared first, so a level without a child of its own does not keep the hand found for an
    // earlier one.
    levelGuidanceAnimator.reset();
    // Levels count from 1 and children from 0: level 1 takes child 0, "Level1". Level 2 would need
    // child 1, which addGuidance does not create, so the animator stays empty and no trigger is
    // set.
    const int child = currentLevelIs() - 1;
    const auto& kids = gameObject().children();
    if (child >= 0 && child < int(kids.size())) levelGuidanceAnimator = kids[std::size_t(child)]->getComponent<Animator>();
    totalMoves = 0;
    if (Animator* hand = levelGuidanceAnimator.get()) hand->setTrigger("Pick");
}

void Guidance_PopUp::close() {
    if (canvas) canvas->setActive(true);
    gameObject().setActive(false);  // its disable asks for the banner again
}

void Guidance_PopUp::update() {
    Input& in = input(world());
    if (!in.pointerDown()) return;
    Camera* cam = Camera::main(world());
    if (!cam) return;
    // The mask keeps objects on other layers from catching the ray; its default, 1 << 8, selects
    // layer 8 alone. A tap that finds no CylinderHandeler changes neither the count nor the hand.
    auto hit = physics(world()).raycast(cam->screenPointToRay(in.pointerPosition()), kTouchRayLength, cylinderMask);
    if (!hit || !hit->gameObject) return;
    CylinderHandeler* tube = hit->gameObject->getComponent<CylinderHandeler>();
    if (!tube) return;
    mHandler = tube;
    // With totalGuidanceState 4, the first three tube taps raise totalMoves to 1, 2 and 3 and set
    // "Drop", "Pick" and "Drop"; the fourth finds 3 < 3 false and closes the overlay.
    if (totalMoves < totalGuidanceState - 1) {
        ++totalMoves;
        Animator* hand = levelGuidanceAnimator.get();
        if (currentGuidanceState == 0) {
            currentGuidanceState = 1;
            if (hand) hand->setTrigger("Drop");
        } else {
            currentGuidanceState = 0;
            if (hand) hand->setTrigger("Pick");
        }
    } else {
        close();
    }
}

void Guidance_PopUp::inspect(Inspector& in) const { showFields(*this, in); }

GuidanceManager& addGuidance(World& world, GameObject* canvas) {
    // Assigned inside the batch and dereferenced after it, so the function relies on the batch
    // having run its body by the time it returns.
    GuidanceManager* manager = nullptr;
    world.batch([&] {
        GameObject& overlay = world.createObject("Guidance");  // on at load: it listens before the start
        auto& popup = overlay.addComponent<Guidance_PopUp>();
        popup.canvas = canvas;
        popup.totalGuidanceState = 4;              // pick, drop, pick, drop: then it closes
        popup.specificCylinerIDSequence = {1, 3, 1, 3};  // what the hand shows, tube by tube
        GameObject& level1 = world.createObject("Level1", &overlay);
        level1.addComponent<Animator>().controller = "guidance_level1";
        GameObject& hand = world.createObject("Hand", &level1);
        auto& sprite = hand.addComponent<SpriteRenderer>();
        sprite.sprite = "hand";
        sprite.size = {1.1f, 1.1f};
        sprite.pivot = {0.3f, 1.f};  // the fingertip is the point the animation places
        sprite.sortingOrder = 10;    // over candies and tube fronts
        hand.setActive(false);
        manager = &world.createObject("GuidanceManager").addComponent<GuidanceManager>();
        manager->_guidancePopUp = &popup;
    });
    return *manager;
}

}  // namespace ct
