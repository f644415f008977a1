/*
 * Registers a short interlude scene: a camera, the Remtach component that drives it, and a canvas
 * with a title. It reads no files, so it has no error to report.
 */
#include "game/scenes/rematch_scene.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "game/online/room_objects.h"
#include "game/scenes/ui_kit.h"

namespace ct {

using namespace ui_kit;

void registerRematchScene(World& world) {
    world.registerScene(kRematchScene, [](World& w) {
        w.createObject("Camera").addComponent<Camera>();
        w.createObject("Rematch").addComponent<Remtach>();
        GameObject& canvas = w.createObject("RematchCanvas");
        canvas.addComponent<Canvas>();
        rectTransformOf(canvas);
        // Created before the title so that it lies behind it, and free to stretch so that it
        // covers a screen of another shape.
        picture(fill(w, "Background", canvas), "background", glm::vec4(1.f)).preserveAspect = false;
        label(place(w, "Title", canvas, kCentre, {0.f, 0.f}, {1000.f, 200.f}), "REMATCH!", 110.f, kInk, true);
    });
}

}  // namespace ct
