#pragma once
// RectTransform: where a user-interface object sits inside its parent's rectangle.
//
// Model (all lengths in the canvas's reference units):
//   - anchorMin/anchorMax are fractions of the parent's rectangle. Equal anchors pin a point;
//     different anchors stretch the rect with the parent.
//   - size = (anchorMax - anchorMin) * parentSize + sizeDelta.
//   - the pivot (a fraction of the own rect) sits at lerp(anchorMin, anchorMax, pivot) of the
//     parent's rect, moved by anchoredPosition.
//   - the object's Transform.localScale (x, y) scales the rect and all its children about the
//     pivot; with fitInParent, by a further factor <= 1 that makes the rect fit the parent's. Transform.localPosition is not used by the layout; the z rotation is for drawing only.
// The chain ends at the nearest root Canvas. An object without a RectTransform under a canvas
// counts as one that fills its parent; a RectTransform without a Canvas above it lays out
// against the whole screen at scale 1.
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/component.h"

namespace ct {

class Canvas;

class RectTransform : public Component {
    CT_COMPONENT(RectTransform)
public:
    glm::vec2 anchorMin{0.5f, 0.5f};    // fraction of the parent's rect
    glm::vec2 anchorMax{0.5f, 0.5f};    // fraction of the parent's rect
    glm::vec2 pivot{0.5f, 0.5f};        // fraction of the own rect
    glm::vec2 anchoredPosition{0.f};    // reference units, pivot from its anchor point
    glm::vec2 sizeDelta{100.f, 100.f};  // reference units, size beyond the anchors' span
    // Shrink (never grow) the rect and its children uniformly about the pivot until the rect, where
    // it is placed, lies inside the parent's: a card made for a tall screen stays whole on a short
    // one, and a card moved up by some units fits the room above and below its pivot.
    bool fitInParent = false;
    // With fitInParent: the room, in the parent's units, kept free between the rect and each of the
    // parent's edges (a card's rounded corners stay clear of the screen's edge).
    float fitMargin = 0.f;

    // --- geometry (computed through the parents up to the canvas, on each call) ---
    glm::vec4 screenRect() const;                        // pixels: x, y, w, h, origin bottom left
    bool containsScreenPoint(glm::vec2 screenPx) const;  // inside screenRect (edges included)
    glm::vec2 screenPivot() const;                       // pixel position of the pivot
    glm::vec2 screenScale() const;                       // pixels per reference unit (canvas x scales)
    float screenRotationDegrees() const;                 // summed z rotation of the chain, for drawing
    glm::vec2 rectSize() const;                          // own size in reference units, before scale
    Canvas* canvas() const;                              // the root canvas above, or nullptr

    // --- set-up helpers ---
    void setAnchors(glm::vec2 min, glm::vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    void stretch();  // fill the parent: anchors 0..1, no size delta, no offset

    void inspect(Inspector& in) const override;
};

// The RectTransform of `o`, added first if it has none.
RectTransform& rectTransformOf(GameObject& o);

}  // namespace ct
