#pragma once
// Text: a label drawn inside its rect. fontSize is in reference units, so the front end draws at
// fontSize * RectTransform::screenScale().y pixels.
#include <string>

#include "engine/ui/graphic.h"

namespace ct {

enum class TextAlign {
    TopLeft,
    TopCenter,
    TopRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    BottomLeft,
    BottomCenter,
    BottomRight
};

class Text : public Graphic {
    CT_COMPONENT(Text)
public:
    Text() { color = {0.196f, 0.196f, 0.196f, 1.f}; }  // dark grey until the scene says otherwise

    std::string text;       // UTF-8
    float fontSize = 48.f;  // reference units (line height)
    TextAlign align = TextAlign::MiddleCenter;
    bool wrap = true;  // wrap at the rect's width; false: one line, may overflow
    bool bold = false;

    void inspect(Inspector& in) const override;
};

// 0 = left/top, 1 = centre/middle, 2 = right/bottom.
int horizontalIndex(TextAlign a);
int verticalIndex(TextAlign a);

}  // namespace ct
