/*
 * Splits a TextAlign into its column and row and reports a label's fields to the inspector; both
 * rely on the order of the enum's values.
 */
#include "engine/ui/text.h"

namespace ct {

// The values run row by row, three to a row: BottomCenter is 7, so 7 % 3 = 1 (centre) and 7 / 3 =
// 2 (bottom).
int horizontalIndex(TextAlign a) {
    return int(a) % 3;
}
int verticalIndex(TextAlign a) {
    return int(a) / 3;
}

void Text::inspect(Inspector& in) const {
    // Indexed by the enum value, so it must keep the enum's order.
    static const char* kAlign[] = {"TopLeft",     "TopCenter",  "TopRight",     "MiddleLeft", "MiddleCenter",
                                   "MiddleRight", "BottomLeft", "BottomCenter", "BottomRight"};
    in.field("text", FieldValue::of(text));
    in.field("fontSize", FieldValue::of(fontSize));
    in.field("color", FieldValue::list({FieldValue::of(color.r), FieldValue::of(color.g),
                                        FieldValue::of(color.b), FieldValue::of(color.a)}));
    in.field("align", FieldValue::of(kAlign[int(align)]));
    in.field("wrap", FieldValue::of(wrap));
    in.field("bold", FieldValue::of(bold));
    in.field("raycastTarget", FieldValue::of(raycastTarget));
}

}  // namespace ct
