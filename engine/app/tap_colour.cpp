/*
 * Each frame checks for a pointer press and, if the press landed on this object's collider, counts
 * it and steps to the next colour. Start and every accepted press go through the same method to
 * write the colour to the sprite.
 */
#include "engine/app/tap_colour.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"

namespace ct {

void TapColour::start() {
    applyColour();
}

void TapColour::update() {
    if (!input(world()).pointerDown() || !pressedOnMe()) return;
    ++taps;
    // With four colours, index 3 wraps to 0. An empty list is skipped because the remainder by
    // zero is undefined.
    if (!colours.empty()) colourIndex = (colourIndex + 1) % int(colours.size());
    applyColour();
}

bool TapColour::pressedOnMe() const {
    glm::vec2 at = input(world()).pointerPosition();
    std::vector<Camera*> cameras = Camera::all(world());
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {  // the topmost camera takes the press
        if (!(*it)->seesScreenPoint(at)) continue;
        auto hit = physics(world()).raycast((*it)->screenPointToRay(at), 1000.f, (*it)->cullingMask);
        // The first camera that sees the point decides, even when its ray hits nothing; cameras
        // below it are not tried.
        return hit && hit->gameObject == &gameObject();
    }
    return false;
}

void TapColour::applyColour() {
    auto* sprite = gameObject().getComponent<SpriteRenderer>();
    if (sprite && colourIndex >= 0 && colourIndex < int(colours.size())) sprite->color = colours[colourIndex];
}

void TapColour::inspect(Inspector& in) const {
    in.field("colourIndex", FieldValue::of(colourIndex));
    in.field("taps", FieldValue::of(taps));
}

}  // namespace ct
