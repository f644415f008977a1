#pragma once
// Image: a sprite (or a plain rectangle) filling its rect, optionally only partly (a progress
// bar, a radial timer). Sprite names are those of SpriteRenderer plus UI icons:
//   "panel" "gem" "star" "lock" "circle" "square" "icon/music" "icon/vibrate" "icon/back" ...
//   ""  a plain rectangle in `color`
#include <string>

#include <glm/vec4.hpp>

#include "engine/ui/graphic.h"

namespace ct {

enum class FillMethod { None, Horizontal, Vertical, Radial360 };

class Image : public Graphic {
    CT_COMPONENT(Image)
public:
    std::string sprite;  // name, see above
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1.f;  // 0..1 of the fill shown
    // Where the fill starts. Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
    // Radial360: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;    // Radial360 direction
    bool preserveAspect = false;  // fit the sprite's aspect inside the rect

    // The part of `rect` (pixels x, y, w, h) that a Horizontal or Vertical fill shows; the whole
    // rect for None and Radial360 (the front end cuts the radial sector itself).
    glm::vec4 filledRect(glm::vec4 rect) const;

    void inspect(Inspector& in) const override;
};

}  // namespace ct
