/*
 * Each function hands TweenManager::custom a factory that captures a Ref to the rect and returns
 * the setter that writes the interpolated value. Both lambdas look the rect up again through the
 * Ref, so a rect that has gone gives an empty function or a skipped write.
 */
#include "engine/ui/ui_tweens.h"

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace ct {

TweenHandle tweenAnchoredPosition(TweenManager& tw, RectTransform& rect, glm::vec2 to, float duration) {
    Ref<RectTransform> target(rect);
    return tw.custom(&rect.gameObject(), duration, [target, to]() -> std::function<void(float)> {
        RectTransform* r = target.get();
        if (!r) return {};
        const glm::vec2 from = r->anchoredPosition;
        return [target, from, to](float t) {
            if (RectTransform* rt = target.get()) rt->anchoredPosition = from + (to - from) * t;
        };
    });
}

TweenHandle tweenAnchoredX(TweenManager& tw, RectTransform& rect, float to, float duration) {
    Ref<RectTransform> target(rect);
    return tw.custom(&rect.gameObject(), duration, [target, to]() -> std::function<void(float)> {
        RectTransform* r = target.get();
        if (!r) return {};
        const float from = r->anchoredPosition.x;
        return [target, from, to](float t) {
            // Writes x alone and leaves y to other code; from 10 to 30, t = 0.25 gives 15.
            if (RectTransform* rt = target.get()) rt->anchoredPosition.x = from + (to - from) * t;
        };
    });
}

}  // namespace ct
