/*
 * Resolves anchors, pivot, offset and scale into pixel rectangles by walking the parent chain.
 * frameOf recurses up to the nearest root canvas, or to the whole screen when there is none, and
 * builds each child's frame from its parent's on the way back. The size and position queries each
 * read a part of that frame. No result is kept, so every query repeats the walk and sees the
 * current field values. Rotation is summed separately and does not change any rect or hit test.
 */
#include "engine/ui/rect_transform.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"

namespace ct {

namespace {

// A local frame of the UI tree: screen = origin + scale * local; the object's rect in local units.
struct Frame {
    glm::vec2 origin{0.f};
    glm::vec2 scale{1.f};
    glm::vec2 rectMin{0.f};
    glm::vec2 rectSize{0.f};
};

Canvas* rootCanvasOn(const GameObject& o) {
    Canvas* c = o.getComponent<Canvas>();
    return c && c->isRoot() ? c : nullptr;
}

Frame frameOf(const GameObject& o) {
    // The recursion ends here, so a RectTransform on the root canvas object has no influence on
    // the frame. Pixels become reference units by dividing by the scale: 1920 pixels at scale 2
    // give a rect 960 units wide.
    if (Canvas* c = rootCanvasOn(o)) {
        glm::vec4 px = c->pixelRect();
        float s = c->scaleFactor();
        return {{px.x, px.y}, {s, s}, {0.f, 0.f}, {px.z / s, px.w / s}};
    }
    const GameObject* parent = o.parent();
    Frame pf;
    if (parent) {
        pf = frameOf(*parent);
    } else {
        pf.rectSize = {float(o.world().screenWidth), float(o.world().screenHeight)};
    }
    const RectTransform* rt = o.getComponent<RectTransform>();
    if (!rt) return pf;  // a plain object fills its parent
    glm::vec2 span = (rt->anchorMax - rt->anchorMin) * pf.rectSize;
    glm::vec2 size = span + rt->sizeDelta;
    // With a parent rect from -200 to 200, anchors 0 and 1 and pivot 0.25, the anchor point is
    // -200 + 0.25 * 400 = -100.
    glm::vec2 anchorPoint =
        pf.rectMin + (rt->anchorMin + (rt->anchorMax - rt->anchorMin) * rt->pivot) * pf.rectSize;
    glm::vec2 pivotPos = anchorPoint + rt->anchoredPosition;
    glm::vec2 localScale{o.transform().localScale.x, o.transform().localScale.y};
    if (rt->fitInParent && size.x > 0.f && size.y > 0.f) {
        // Shrunk about its pivot until it lies inside the parent where it is placed: a card moved
        // off centre fits the room on its side of the pivot.
        float fit = 1.f;
        const glm::vec2 at = pivotPos - pf.rectMin;
        for (int i = 0; i < 2; ++i) {
            const float below = rt->pivot[i] * size[i], above = (1.f - rt->pivot[i]) * size[i];
            // Each side of the pivot gives its own limit and the smallest wins. A rect 1000 high,
            // centred in a parent 800 high with margin 20, has 380 units of room for 500 on both
            // sides, so fit is 0.76.
            if (below > 0.f) fit = std::min(fit, (at[i] - rt->fitMargin) / below);
            if (above > 0.f) fit = std::min(fit, (pf.rectSize[i] - at[i] - rt->fitMargin) / above);
        }
        // A pivot beyond the margin gives a negative fit; clamping to 0 collapses the rect instead
        // of mirroring it.
        localScale *= std::max(fit, 0.f);
    }
    // The new origin is the pivot, so children scale about it, and the rect starts at minus pivot
    // times size: 200 wide with pivot 0.25 runs from -50 to 150.
    return {pf.origin + pf.scale * pivotPos, pf.scale * localScale, -rt->pivot * size, size};
}

}  // namespace

glm::vec4 RectTransform::screenRect() const {
    Frame f = frameOf(gameObject());
    glm::vec2 a = f.origin + f.scale * f.rectMin;
    glm::vec2 b = f.origin + f.scale * (f.rectMin + f.rectSize);
    glm::vec2 lo = glm::min(a, b), hi = glm::max(a, b);  // a negative scale mirrors the rect
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool RectTransform::containsScreenPoint(glm::vec2 p) const {
    glm::vec4 r = screenRect();
    return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.z && p.y <= r.y + r.w;
}

glm::vec2 RectTransform::screenPivot() const {
    return frameOf(gameObject()).origin;
}

glm::vec2 RectTransform::screenScale() const {
    return frameOf(gameObject()).scale;
}

float RectTransform::screenRotationDegrees() const {
    float deg = 0.f;
    for (const GameObject* o = &gameObject(); o; o = o->parent()) {
        // Stops before the root canvas object's own rotation is added.
        if (rootCanvasOn(*o)) break;
        deg += glm::degrees(glm::eulerAngles(o->transform().localRotation).z);
    }
    return deg;
}

glm::vec2 RectTransform::rectSize() const {
    return frameOf(gameObject()).rectSize;
}

Canvas* RectTransform::canvas() const {
    for (const GameObject* o = &gameObject(); o; o = o->parent())
        if (Canvas* c = rootCanvasOn(*o)) return c;
    return nullptr;
}

// The pivot is kept: with no size delta and no offset, the rect covers the parent's for any pivot.
void RectTransform::stretch() {
    anchorMin = {0.f, 0.f};
    anchorMax = {1.f, 1.f};
    sizeDelta = {0.f, 0.f};
    anchoredPosition = {0.f, 0.f};
}

void RectTransform::inspect(Inspector& in) const {
    in.field("anchorMin", FieldValue::of(anchorMin));
    in.field("anchorMax", FieldValue::of(anchorMax));
    in.field("pivot", FieldValue::of(pivot));
    in.field("anchoredPosition", FieldValue::of(anchoredPosition));
    in.field("sizeDelta", FieldValue::of(sizeDelta));
    in.field("fitInParent", FieldValue::of(fitInParent));
    in.field("fitMargin", FieldValue::of(fitMargin));
    glm::vec4 r = screenRect();
    in.field("screenRect", FieldValue::list({FieldValue::of(r.x), FieldValue::of(r.y), FieldValue::of(r.z),
                                             FieldValue::of(r.w)}));
}

RectTransform& rectTransformOf(GameObject& o) {
    if (RectTransform* rt = o.getComponent<RectTransform>()) return *rt;
    return o.addComponent<RectTransform>();
}

}  // namespace ct
