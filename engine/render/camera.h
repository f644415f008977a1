#pragma once
// Orthographic camera looking along +Z (world Y up, X right). Its viewport rectangle is in
// normalised screen coordinates and may extend off screen: the split screen shows half of a
// camera's view with y = -0.5, height 1. Screen pixels have their origin at the bottom left.
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/component.h"
#include "engine/physics/ray.h"

namespace ct {

struct ViewRect {
    float x = 0.f, y = 0.f, width = 1.f, height = 1.f;
};

class Camera : public Component {
    CT_COMPONENT(Camera)
public:
    float orthographicSize = 5.f;  // half the view height, world units
    ViewRect rect;                 // normalised viewport
    float depth = 0.f;             // drawing order: lower first
    glm::vec4 backgroundColor{0.1f, 0.1f, 0.15f, 1.f};
    bool clearColor = true;        // false: draw over what earlier cameras drew
    int cullingMask = ~0;          // layers drawn

    // Viewport in pixels (x, y, w, h), unclipped.
    glm::vec4 pixelRect() const;
    float aspect() const;
    Ray screenPointToRay(glm::vec2 screenPx) const;
    glm::vec3 screenToWorldPoint(glm::vec2 screenPx) const;  // on the plane z = 0
    glm::vec3 worldToScreenPoint(glm::vec3 world) const;      // z = distance along the view
    bool seesScreenPoint(glm::vec2 screenPx) const;           // inside the visible part of the viewport

    // Enabled cameras of the loaded scenes, by depth.
    static std::vector<Camera*> all(World& w);
    // The first enabled camera tagged "MainCamera", else the first by depth.
    static Camera* main(World& w);

    void inspect(Inspector& in) const override;
};

}  // namespace ct
