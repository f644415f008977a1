/*
 * Builds the screen the game opens on and registers it under the boot scene's name; registering
 * creates no objects, it hands the world the builder to run. The canvas holds the background, the
 * title and a horizontal bar that starts empty. Two objects outside the canvas carry the loader,
 * which is given the bar's image to fill, and the component for long-lived objects.
 */
#include "game/scenes/boot_scene.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/flow/boot.h"

namespace ct {

namespace {

constexpr glm::vec4 kInk{0.27f, 0.16f, 0.38f, 1.f};
constexpr glm::vec4 kPink{1.f, 0.45f, 0.58f, 1.f};
constexpr glm::vec4 kTrack{1.f, 1.f, 1.f, 0.55f};

// Sets position and size but leaves the anchors and pivot as the new object has them, so both are
// measured from the defaults.
GameObject& place(World& w, const char* name, GameObject& parent, glm::vec2 at, glm::vec2 size) {
    GameObject& o = w.createObject(name, &parent);
    RectTransform& rt = rectTransformOf(o);
    rt.anchoredPosition = at;
    rt.sizeDelta = size;
    return o;
}

void buildBoot(World& w) {
    GameObject& canvas = w.createObject("Canvas");
    canvas.addComponent<Canvas>();
    rectTransformOf(canvas);
    GameObject& bg = w.createObject("Background", &canvas);
    rectTransformOf(bg).stretch();
    auto& sky = bg.addComponent<Image>();
    sky.sprite = "background";
    sky.raycastTarget = false;

    auto& title = place(w, "Title", canvas, {0.f, 260.f}, {1000.f, 220.f}).addComponent<Text>();
    title.text = "CANDY TUBES";
    title.fontSize = 120.f;
    title.bold = true;
    title.color = kInk;
    title.raycastTarget = false;

    GameObject& track = place(w, "LoadingBar", canvas, {0.f, -420.f}, {720.f, 56.f});
    auto& back = track.addComponent<Image>();
    back.color = kTrack;
    back.raycastTarget = false;
    GameObject& fill = w.createObject("Filler", &track);
    // Stretched over the track, so the filled share of this image is the filled share of the whole
    // bar.
    rectTransformOf(fill).stretch();
    auto& bar = fill.addComponent<Image>();
    bar.color = kPink;
    bar.fillMethod = FillMethod::Horizontal;
    bar.fillAmount = 0.f;
    bar.raycastTarget = false;

    GameObject& loaderObject = w.createObject("SceneLoader");
    // The loader takes the bar's image, so the bar has to be built first.
    loaderObject.addComponent<SceneLoader>().LoadingFiller = bar;
    w.createObject("PersistantObjects").addComponent<PersistantObjects>();
}

}  // namespace

void registerBootScene(World& world) { world.registerScene(kBootScene, buildBoot); }

}  // namespace ct
