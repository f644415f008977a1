/*
 * Cuts an image's rectangle down to its filled part and lists its settings for the inspector.
 */
#include "engine/ui/image.h"

#include <algorithm>

namespace ct {

namespace {
FieldValue colorField(glm::vec4 c) {
    return FieldValue::list(
        {FieldValue::of(c.r), FieldValue::of(c.g), FieldValue::of(c.b), FieldValue::of(c.a)});
}
}  // namespace

glm::vec4 Image::filledRect(glm::vec4 r) const {
    float f = std::clamp(fillAmount, 0.f, 1.f);
    switch (fillMethod) {
        case FillMethod::Horizontal:
            // Origin 1 keeps the far edge fixed: x 10, width 200 and fill 0.25 give x 160, width
            // 50, still ending at 210.
            if (fillOrigin == 1) return {r.x + r.z * (1.f - f), r.y, r.z * f, r.w};
            return {r.x, r.y, r.z * f, r.w};
        case FillMethod::Vertical:
            if (fillOrigin == 1) return {r.x, r.y + r.w * (1.f - f), r.z, r.w * f};
            return {r.x, r.y, r.z, r.w * f};
        case FillMethod::None:
        // A radial fill isn't a smaller rectangle, so the whole one is returned.
        case FillMethod::Radial360:
            break;
    }
    return r;
}

void Image::inspect(Inspector& in) const {
    // Indexed by the value of fillMethod, so the order must match the enum.
    static const char* kFill[] = {"None", "Horizontal", "Vertical", "Radial360"};
    in.field("sprite", FieldValue::of(sprite));
    in.field("color", colorField(color));
    in.field("raycastTarget", FieldValue::of(raycastTarget));
    in.field("fillMethod", FieldValue::of(kFill[int(fillMethod)]));
    in.field("fillAmount", FieldValue::of(fillAmount));
    in.field("fillOrigin", FieldValue::of(fillOrigin));
    in.field("fillClockwise", FieldValue::of(fillClockwise));
    in.field("preserveAspect", FieldValue::of(preserveAspect));
}

}  // namespace ct
