#pragma once
// Draws a sprite at its object's world position, facing the camera (the front end ignores the
// object's rotation: the game is 2D seen along +Z). Sprites are named; the front end resolves
// the name to a generated texture (the game's names: game/content/sprite_names.h).
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/component.h"

namespace ct {

class SpriteRenderer : public Component {
    CT_COMPONENT(SpriteRenderer)
public:
    std::string sprite;               // name, see above; empty draws nothing
    glm::vec4 color{1.f};             // tint, multiplied with the texture
    glm::vec2 size{1.f, 1.f};         // world units, before the object's scale
    glm::vec2 pivot{0.5f, 0.5f};      // 0,0 = bottom left of the sprite sits on the object's position
    int sortingOrder = 0;             // higher draws later (on top)
    bool flipX = false;

    void inspect(Inspector& in) const override;
};

}  // namespace ct
