#pragma once
// Graphic: something a canvas draws (Image, Text). The front end draws graphics in the canvas's
// drawing order with drawColor(); the hit test treats an enabled graphic with raycastTarget as
// solid, so a full-screen panel blocks presses on what lies under it even though it is no control.
#include <glm/vec4.hpp>

#include "engine/core/component.h"

namespace ct {

class RectTransform;

class Graphic : public Component {
public:
    glm::vec4 color{1.f};       // r, g, b, a in 0..1
    bool raycastTarget = true;  // takes (and blocks) presses inside its rect
    glm::vec4 tint{1.f};        // set by the control using this graphic (pressed, disabled)

    glm::vec4 drawColor() const { return color * tint; }
    RectTransform* rectTransform() const;  // of its object, or nullptr
};

}  // namespace ct
