#pragma once
// Text: a label drawn inside its rect. fontSize is in reference units, so the front end draws at
// fontSize * RectTransform::screenScale().y pixels (drawnLineHeight: less for a fitWidth text that
// would be wider than its rect).
#include <functional>
#include <string>

#include "engine/core/world.h"
#include "engine/ui/graphic.h"

namespace ct {

class RectTransform;

// How wide the front end draws a line of text, in pixels, at a line height. The window sets it
// when it opens its font (tests that measure set it too); unset (headless), fitWidth does nothing.
class TextMeasure : public Service {
public:
    explicit TextMeasure(World&) {}
    std::function<float(const std::string& text, float lineHeightPx, bool bold)> width;
};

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
    bool fitWidth = false;  // one line (no wrap) drawn smaller when it would be wider than its rect (a name)

    // The line height it is drawn at in `rt` (its own or the nearest rect above), pixels.
    float drawnLineHeight(const RectTransform& rt) const;

    void inspect(Inspector& in) const override;

private:
    // The last fit measured: the same text at the same size in the same box is not measured again.
    struct Fitted {
        std::string text;
        float line = 0.f, box = 0.f, fitted = 0.f;
        bool bold = false;
    };
    mutable Fitted fitted_;
};

// 0 = left/top, 1 = centre/middle, 2 = right/bottom.
int horizontalIndex(TextAlign a);
int verticalIndex(TextAlign a);

}  // namespace ct
