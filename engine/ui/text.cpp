/*
 * Finds the pixel line height for a label and splits an alignment into column and row.
 * drawnLineHeight starts from the font size times the vertical screen scale, then for single-line
 * fitWidth text measures and shrinks until the line fits. The latest result stays in fitted_,
 * which is mutable so that this const query can store it.
 */
#include "engine/ui/text.h"

#include <algorithm>

#include "engine/ui/rect_transform.h"

namespace ct {

float Text::drawnLineHeight(const RectTransform& rt) const {
    float line = fontSize * rt.screenScale().y;
    if (!fitWidth || wrap || text.empty() || line < 1.f) return line;
    const TextMeasure* measure = world().findService<TextMeasure>();
    if (!measure || !measure->width) return line;
    const float box = rt.screenRect().z;
    if (fitted_.line == line && fitted_.box == box && fitted_.bold == bold && fitted_.text == text) return fitted_.fitted;
    fitted_ = {text, line, box, line, bold};
    // Fonts come in whole points: shrink until the measured line fits, a few steps at most.
    for (int i = 0; i < 8 && line >= 1.f; ++i) {
        const float w = measure->width(text, line, bold);
        if (w <= box) break;
        // A line of 40 measuring 200 in a box of 150 becomes 30. The 0.98 cap makes every step
        // shrink noticeably even when the width is barely over.
        line *= std::clamp(box / w, 0.5f, 0.98f);
    }
    fitted_.fitted = line;
    return line;
}

int horizontalIndex(TextAlign a) {
    // Depends on TextAlign listing its values row by row, three to a row: MiddleRight is 5, giving
    // column 2 and row 1.
    return int(a) % 3;
}
int verticalIndex(TextAlign a) {
    return int(a) / 3;
}

void Text::inspect(Inspector& in) const {
    static const char* kAlign[] = {"TopLeft",     "TopCenter",  "TopRight",     "MiddleLeft", "MiddleCenter",
                                   "MiddleRight", "BottomLeft", "BottomCenter", "BottomRight"};
    in.field("text", FieldValue::of(text));
    in.field("fontSize", FieldValue::of(fontSize));
    in.field("color", FieldValue::list({FieldValue::of(color.r), FieldValue::of(color.g),
                                        FieldValue::of(color.b), FieldValue::of(color.a)}));
    in.field("align", FieldValue::of(kAlign[int(align)]));
    in.field("wrap", FieldValue::of(wrap));
    in.field("bold", FieldValue::of(bold));
    in.field("fitWidth", FieldValue::of(fitWidth));
    in.field("raycastTarget", FieldValue::of(raycastTarget));
}

}  // namespace ct
