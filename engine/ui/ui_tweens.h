#pragma once
// Tweens of user-interface layout: the anchored position of a rect transform, one axis or both.
// Like every tween, it dies silently when its object goes; the start value is read when it starts.
#include <glm/vec2.hpp>

#include "engine/tween/tweens.h"

namespace ct {

class RectTransform;

TweenHandle tweenAnchoredX(TweenManager& tw, RectTransform& rect, float to, float duration);
TweenHandle tweenAnchoredPosition(TweenManager& tw, RectTransform& rect, glm::vec2 to, float duration);

}  // namespace ct
