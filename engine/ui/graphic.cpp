/*
 * Looks up the RectTransform on the graphic's own object at each call.
 */
#include "engine/ui/graphic.h"

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace ct {

RectTransform* Graphic::rectTransform() const {
    return gameObject().getComponent<RectTransform>();
}

}  // namespace ct
