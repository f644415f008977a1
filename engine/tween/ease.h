#pragma once
// Easing curves: t in 0..1 → eased 0..1. Tweens run linearly unless one is named.
namespace ct {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, OutCubic, InOutSine, OutBack, OutBounce };
float applyEase(Ease e, float t);

}  // namespace ct
