/*
 * Maps tween progress t to an eased fraction with one closed formula per curve; t is not clamped.
 */
#include "engine/tween/ease.h"

#include <cmath>

namespace ct {

float applyEase(Ease e, float t) {
    constexpr float kPi = 3.14159265f;
    switch (e) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1.f - (1.f - t) * (1.f - t);
        // Both halves meet at 0.5: 2 * 0.25 and 1 - 1 / 2.
        case Ease::InOutQuad: return t < 0.5f ? 2.f * t * t : 1.f - std::pow(-2.f * t + 2.f, 2.f) / 2.f;
        case Ease::OutCubic: return 1.f - std::pow(1.f - t, 3.f);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1.f) / 2.f;
        // Overshoots before settling: t = 0.5 gives about 1.088.
        case Ease::OutBack: {
            constexpr float c1 = 1.70158f, c3 = c1 + 1.f;
            return 1.f + c3 * std::pow(t - 1.f, 3.f) + c1 * std::pow(t - 1.f, 2.f);
        }
        case Ease::OutBounce: {
            // n1 is d1 squared, so the first arc reaches 1 at t = 1 / d1.
            constexpr float n1 = 7.5625f, d1 = 2.75f;
            if (t < 1.f / d1) return n1 * t * t;
            if (t < 2.f / d1) { t -= 1.5f / d1; return n1 * t * t + 0.75f; }
            if (t < 2.5f / d1) { t -= 2.25f / d1; return n1 * t * t + 0.9375f; }
            t -= 2.625f / d1;
            return n1 * t * t + 0.984375f;
        }
    }
    return t;
}

}  // namespace ct
