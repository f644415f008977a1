#pragma once
// OrientationLayout: a second arrangement of some rects for a landscape window. It holds, for each
// target, its placement on a portrait canvas (taken from the target when it is added) and on a
// landscape one, and sets the one that matches the shape of the target's canvas: when it is
// enabled, and each frame before the UI takes presses (UiSystem, FramePhase::AfterInput), so a live
// resize past square switches it within the frame. A window wider than tall is landscape.
//
// Put it on a screen whose portrait column does not fit a landscape canvas (1920x1080 units, see
// canvas.h); anchor the landscape placements to edges as for portrait, so every landscape shape
// from 4:3 to 21:9 is served by one arrangement. Only rects nothing else moves belong in it: a
// tween of a target's anchoredPosition would be overwritten at the next switch.
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class RectTransform;

// Where a rect sits in its parent: the fields of RectTransform that a layout decides.
struct RectPlacement {
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.f};  // reference units
    glm::vec2 sizeDelta{100.f, 100.f};  // reference units

    static RectPlacement of(const RectTransform& rt);
    // A fixed-size rect pinned to `anchor` of its parent, its centre `at` from it (ui::place).
    static RectPlacement at(glm::vec2 anchor, glm::vec2 at, glm::vec2 size);
    void applyTo(RectTransform& rt) const;
};

class OrientationLayout : public Component {
    CT_COMPONENT(OrientationLayout)
public:
    struct Entry {
        Ref<RectTransform> target;
        RectPlacement portrait, landscape;
    };
    std::vector<Entry> entries;

    // Adds `target` with its current placement as the portrait one. Call while it is laid out for
    // portrait (as built). A target added again keeps its portrait placement and takes the new
    // landscape one (a screen's own arrangement over a shared builder's).
    void add(RectTransform& target, const RectPlacement& landscape);
    // As add, the landscape placement the target's own size at `anchor` of its parent with its
    // centre `at` from it (as ui::place puts it).
    void add(GameObject& target, glm::vec2 anchor, glm::vec2 at);
    // Sets the placements for the canvas's shape now; nothing is written while the shape's
    // orientation stays the same.
    void apply();
    bool landscape() const { return applied_ == Shape::Landscape; }  // the arrangement set last

    // Whether the root canvas above `o` (else the screen's safe rect) is wider than tall.
    static bool isLandscape(const GameObject& o);

    void onEnable() override;
    void onDisable() override;
    void inspect(Inspector& in) const override;

private:
    enum class Shape { Unset, Portrait, Landscape };
    Shape applied_ = Shape::Unset;
};

}  // namespace ct
