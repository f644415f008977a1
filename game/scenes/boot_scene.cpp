/*
 * Builds the start screen: the title over a background and a loading bar that starts empty. The
 * bar's filler goes to SceneLoader, which sits on an object of its own, as does PersistantObjects.
 * Registering only stores the builder under kBootScene; the objects are made when the world loads
 * that scene.
 */
#include "game/scenes/boot_scene.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/flow/boot.h"
#include "game/scenes/ui_kit.h"

namespace ct {

namespace {

using namespace ui_kit;

constexpr glm::vec4 kTrack{1.f, 1.f, 1.f, 0.55f};

void buildBoot(World& w) {
    GameObject& canvas = ui::rootCanvas(w, "Canvas");
    picture(fill(w, "Background", canvas), "background", glm::vec4(1.f)).preserveAspect = false;
    label(place(w, "Title", canvas, kCentre, {0.f, 260.f}, {1000.f, 220.f}), "CANDY TUBES", 120.f, kInk, true);
    GameObject& track = place(w, "LoadingBar", canvas, kCentre, {0.f, -420.f}, {720.f, 56.f});
    picture(track, "", kTrack).preserveAspect = false;
    Image& bar = picture(fill(w, "Filler", track), "", kPink);
    bar.preserveAspect = false;
    // With a horizontal fill, progress is shown by raising fillAmount from 0 to 1, without
    // resizing the image.
    bar.fillMethod = FillMethod::Horizontal;
    bar.fillAmount = 0.f;

    GameObject& loaderObject = w.createObject("SceneLoader");
    loaderObject.addComponent<SceneLoader>().LoadingFiller = bar;
    w.createObject("PersistantObjects").addComponent<PersistantObjects>();
}

}  // namespace

void registerBootScene(World& world) { world.registerScene(kBootScene, buildBoot); }

}  // namespace ct
