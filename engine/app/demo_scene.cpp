/*
 * Builds a small scene in code: a camera, a title sprite, three tappable shapes, a tube of candies
 * and the demo UI. Registration hands the builder to the world under a fixed name; the builder
 * then makes each picture through one helper, which returns the object so that colliders and tap
 * behaviour can be added to it. Children are placed relative to their parent, so moving a group's
 * root moves the whole group.
 */
#include "engine/app/demo_scene.h"

#include "engine/app/tap_colour.h"
#include "engine/app/demo_ui.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/physics/colliders.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"

namespace ct {
namespace {

// A null `parent` makes a root object; otherwise `at` is an offset from the parent.
GameObject& sprite(World& w, const std::string& name, GameObject* parent, glm::vec3 at,
                   const std::string& art, glm::vec2 size, int order = 0) {
    GameObject& o = w.createObject(name, parent);
    o.transform().localPosition = at;
    auto& s = o.addComponent<SpriteRenderer>();
    s.sprite = art;
    s.size = size;
    s.sortingOrder = order;
    return o;
}

void buildDemo(World& w) {
    GameObject& cam = w.createObject("Main Camera");
    cam.tag = "MainCamera";
    cam.transform().localPosition = {0.f, 0.f, -10.f};
    auto& camera = cam.addComponent<Camera>();
    camera.orthographicSize = 5.f;
    camera.backgroundColor = {0.16f, 0.12f, 0.24f, 1.f};

    sprite(w, "Title", nullptr, {0.f, 4.2f, 0.f}, "star", {1.2f, 1.2f});

    // Three tappable shapes, one per kind of collider the driver aims at.
    GameObject& shapes = w.createObject("Shapes");
    shapes.transform().localPosition = {0.f, 2.2f, 0.f};
    GameObject& circle = sprite(w, "Circle", &shapes, {-1.7f, 0.f, 0.f}, "circle", {1.3f, 1.3f});
    // Half the 1.3 sprite width, so the collider meets the picture's edge; change both together.
    circle.addComponent<SphereCollider>().radius = 0.65f;
    circle.addComponent<TapColour>();
    GameObject& square = sprite(w, "Square", &shapes, {0.f, 0.f, 0.f}, "square", {1.3f, 1.3f});
    square.addComponent<BoxCollider>().size = {1.3f, 1.3f, 0.2f};
    square.addComponent<TapColour>().colourIndex = 1;
    GameObject& gem = sprite(w, "Gem", &shapes, {1.7f, 0.f, 0.f}, "gem", {1.2f, 1.2f});
    auto& gemBox = gem.addComponent<BoxCollider>();
    gemBox.size = {1.f, 1.f, 0.2f};
    // With the 1.0 height, the box spans y -0.55 to 0.45 inside a sprite spanning -0.6 to 0.6.
    gemBox.center = {0.f, -0.05f, 0.f};
    gem.addComponent<TapColour>().colourIndex = 2;

    // A tube of candies, drawn back to front, to look at the generated art.
    GameObject& tube = sprite(w, "Tube", nullptr, {0.f, -2.6f, 0.f}, "tube", {1.1f, 3.2f}, 0);
    // Local y runs -1.1, -0.38, 0.34, 1.06, and the art names run candy/0/0, candy/7/0,
    // candy/14/0, candy/21/0.
    for (int i = 0; i < 4; ++i)
        sprite(w, "Candy", &tube, {0.f, -1.1f + 0.72f * float(i), 0.f},
               "candy/" + std::to_string(i * 7) + "/0", {0.8f, 0.8f}, 1);
    // Everything in the tube shares z 0, so sorting orders 0, 1, 2 do the layering.
    sprite(w, "Front", &tube, {0.f, 0.f, 0.f}, "tube-front", {1.1f, 3.2f}, 2);
    buildDemoUi(w);
}

}  // namespace

std::string registerDemoScene(World& world) {
    world.registerScene(kDemoScene, buildDemo);
    return kDemoScene;
}

}  // namespace ct
