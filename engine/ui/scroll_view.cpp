/*
 * Clips objects to the masks above them and scrolls a list by moving its content. The scroll
 * position is kept only in the content's anchoredPosition: offset() reads it and setOffset()
 * clamps and writes it. A drag runs beginDrag, drag and endDrag, building up velocity_ on the way;
 * after that lateUpdate carries the list on with that velocity until it fades or an end is
 * reached.
 */
#include "engine/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/rect_transform.h"

namespace ct {

// Intersects the rects of the enabled masks on the way up. An empty result means "no mask", while
// a rect of zero size means the masks leave nothing in common.
std::optional<glm::vec4> visibleRectOf(const GameObject& o) {
    std::optional<glm::vec4> out;
    for (const GameObject* p = &o; p; p = p->parent()) {
        const RectMask* mask = p->getComponent<RectMask>();
        if (!mask || !mask->enabled()) continue;
        const RectTransform* rt = p->getComponent<RectTransform>();
        if (!rt) continue;
        const glm::vec4 r = rt->screenRect();
        if (!out) {
            out = r;
            continue;
        }
        // Masks spanning 0..100 and 60..160 leave 60..100, a width of 40. For 0..100 and 150..250
        // the difference is -50, which is raised to 0.
        const float x0 = std::max(out->x, r.x), y0 = std::max(out->y, r.y);
        const float x1 = std::min(out->x + out->z, r.x + r.z), y1 = std::min(out->y + out->w, r.y + r.w);
        out = glm::vec4(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0));
    }
    return out;
}

// A view that is disabled or inactive is passed over, so an outer view can take the drag instead.
ScrollView* scrollViewAbove(GameObject* o) {
    for (; o; o = o->parent())
        if (ScrollView* s = o->getComponent<ScrollView>(); s && s->isActiveAndEnabled()) return s;
    return nullptr;
}

glm::vec2 ScrollView::pixelsPerUnit() const {
    const RectTransform* rt = content.get();
    glm::vec2 s = rt ? rt->screenScale() : glm::vec2(1.f);
    // The floor keeps drag() from dividing by zero when the content is scaled to nothing.
    return {std::max(s.x, 1e-3f), std::max(s.y, 1e-3f)};
}

glm::vec2 ScrollView::maxOffset() const {
    const RectTransform* view = gameObject().getComponent<RectTransform>();
    const RectTransform* list = content.get();
    if (!view || !list) return {0.f, 0.f};
    const glm::vec2 v = view->rectSize(), c = list->rectSize();
    // A 2000 unit list in an 800 unit view can scroll by 1200. A list shorter than the view gives
    // 0 and stays put, as does an axis that is switched off.
    return {horizontal ? std::max(0.f, c.x - v.x) : 0.f, vertical ? std::max(0.f, c.y - v.y) : 0.f};
}

glm::vec2 ScrollView::offset() const {
    const RectTransform* list = content.get();
    if (!list) return {0.f, 0.f};
    // Scrolling right moves the content left, hence the minus; scrolling down moves it up, and y
    // grows upwards. setOffset() must keep the same signs.
    return {-list->anchoredPosition.x, list->anchoredPosition.y};
}

void ScrollView::setOffset(glm::vec2 o) {
    RectTransform* list = content.get();
    if (!list) return;
    const glm::vec2 m = maxOffset();
    // The clamp needs a maximum that is not below 0, which maxOffset() ensures.
    o = glm::clamp(o, glm::vec2(0.f), m);
    // An axis that does not scroll keeps the position it was given by the layout.
    if (horizontal) list->anchoredPosition.x = -o.x;
    if (vertical) list->anchoredPosition.y = o.y;
}

void ScrollView::beginDrag() {
    dragging_ = true;
    // Catching a list in mid-fling stops it at once.
    velocity_ = {0.f, 0.f};
}

void ScrollView::drag(glm::vec2 deltaPixels, float dt) {
    // At 2 pixels per unit, a drag of 30 pixels moves the list 15 units, so the content keeps pace
    // with the pointer.
    const glm::vec2 units = deltaPixels / pixelsPerUnit();
    // Screen y grows upwards; dragging up moves the list up, which shows what is further down.
    const glm::vec2 move{horizontal ? -units.x : 0.f, vertical ? units.y : 0.f};
    setOffset(offset() + move);
    // A frame without elapsed time still moves the list but gives no speed to measure.
    if (dt > 0.f) {
        const glm::vec2 v = move / dt;
        // At a steady 1000 units per second from rest, this gives 500, 750, 875 and so on.
        velocity_ = velocity_ * 0.5f + v * 0.5f;  // smooths the last frames of the drag
    }
}

void ScrollView::endDrag() {
    dragging_ = false;
    velocity_ = glm::clamp(velocity_, glm::vec2(-maxFlingSpeed), glm::vec2(maxFlingSpeed));
}

void ScrollView::lateUpdate() {
    if (dragging_ || (velocity_.x == 0.f && velocity_.y == 0.f)) return;
    // The same unscaled clock that UiSystem passes to drag(), so the speed measured there holds
    // here.
    const float dt = world().clock().unscaledDeltaTime();
    if (dt <= 0.f) return;
    const glm::vec2 before = offset();
    setOffset(before + velocity_ * dt);
    // Read back after clamping: at an end the offset no longer changes, although velocity_ is
    // still large, and that ends the fling below.
    const glm::vec2 after = offset();
    // The power makes the decay independent of the frame rate: two steps of half a second multiply
    // by about 0.367 each, together the 0.135 of one full second.
    velocity_ *= std::pow(decelerationRate, dt);
    // Stopped by an end, or too slow to see: the fling is over.
    if (std::abs(after.x - before.x) < 1e-4f && std::abs(after.y - before.y) < 1e-4f) velocity_ = {0.f, 0.f};
    if (glm::length(velocity_) < 1.f) velocity_ = {0.f, 0.f};
}

void ScrollView::onDisable() {
    dragging_ = false;
    // Otherwise an interrupted fling would go on when the view is enabled again.
    velocity_ = {0.f, 0.f};
}

void ScrollView::inspect(Inspector& in) const {
    in.field("content", FieldValue::object(content ? &content->gameObject() : nullptr));
    in.field("vertical", FieldValue::of(vertical));
    in.field("horizontal", FieldValue::of(horizontal));
    in.field("offset", FieldValue::of(offset()));
    in.field("maxOffset", FieldValue::of(maxOffset()));
    in.field("velocity", FieldValue::of(velocity_));
    in.field("dragging", FieldValue::of(dragging_));
}

}  // namespace ct
