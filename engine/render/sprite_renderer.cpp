/*
 * Reports the sprite's name, tint (as a red, green, blue, alpha list), size and sorting order for
 * inspection; pivot and flipX are left out.
 */
#include "engine/render/sprite_renderer.h"

namespace ct {

void SpriteRenderer::inspect(Inspector& in) const {
    in.field("sprite", FieldValue::of(sprite));
    in.field("color", FieldValue::list({FieldValue::of(color.r), FieldValue::of(color.g), FieldValue::of(color.b),
                                        FieldValue::of(color.a)}));
    in.field("size", FieldValue::of(size));
    in.field("sortingOrder", FieldValue::of(sortingOrder));
}

}  // namespace ct
