#pragma once
// Canvas: the root of a user-interface tree. Its area is the screen's safe rect (World::safeRect,
// the screen less its notch and bar insets) or the viewport of `worldCamera` when set; everything
// under it is laid out in reference units that the canvas scales to pixels.
//
// Scale factor, by scaleMode:
//   Expand (default): s = min(w / referenceWidth, h / referenceHeight). The limiting side decides,
//     so the whole reference rect is always on screen and the canvas is at least 1080x1920 units;
//     the other side gets the extra room. A layout anchored to the edges it belongs to (a top bar
//     to the top, a row of icons to the bottom, cards to the centre) fits any window shape.
//     With turnsWithScreen (default) a landscape area (wider than tall) turns the reference rect
//     too: 1920x1080, so a control is as many pixels on a 960x540 window as on a 540x960 one and
//     a finger can hit it either way. A screen whose column is taller than 1080 units then needs a
//     landscape arrangement (orientation_layout.h) or a card that fits itself (fitInParent).
//   MatchWidthOrHeight: a log-blend of the two ratios,
//     s = 2 ^ lerp(log2(w / referenceWidth), log2(h / referenceHeight), matchWidthOrHeight);
//     a window narrower than the reference shape then cuts the sides.
// A Canvas under another Canvas is laid out as a plain rect of its parent; only root canvases
// scale and sort. Root canvases draw (and take presses) in sortingOrder, ties in hierarchy order.
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/component.h"
#include "engine/render/camera.h"

namespace ct {

class Graphic;

enum class ScaleMode { Expand, MatchWidthOrHeight };

class Canvas : public Component {
    CT_COMPONENT(Canvas)
public:
    ScaleMode scaleMode = ScaleMode::Expand;
    float referenceWidth = 1080.f;    // reference units
    float referenceHeight = 1920.f;   // reference units
    float matchWidthOrHeight = 0.5f;  // MatchWidthOrHeight: 0 = follow the width, 1 = the height
    bool turnsWithScreen = true;      // Expand: a landscape area swaps the reference's sides
    int sortingOrder = 0;             // higher draws later and takes presses first
    Ref<Camera> worldCamera;          // optional: fill this camera's viewport instead of the screen

    float scaleFactor() const;    // pixels per reference unit for the current area
    glm::vec4 pixelRect() const;  // the area the canvas fills: x, y, w, h in pixels (bottom left origin)
    glm::vec2 size() const;       // that area in reference units
    bool landscape() const;       // the area is wider than tall
    bool isRoot() const;          // no Canvas above it

    // Enabled graphics under this canvas, active in hierarchy, in drawing order (hierarchy order:
    // parents before children, earlier siblings first). The last one is on top.
    std::vector<Graphic*> graphics() const;

    // Root canvases of the loaded scenes, active and enabled, in drawing order.
    static std::vector<Canvas*> roots(World& w);

    void onCreate() override;  // makes sure the world has a UiSystem to route presses
    void inspect(Inspector& in) const override;
};

}  // namespace ct
