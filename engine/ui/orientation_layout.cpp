/*
 * Switches a set of rects between two stored placements when the shape of their canvas flips.
 * applied_ holds the shape written last: apply() compares it with isLandscape() and touches the
 * rects only on a difference, while add() uses it to bring a late target into line. onEnable()
 * registers with the UI system and applies at once; onDisable() only unregisters and leaves
 * applied_ alone, so enabling again in the same shape writes nothing.
 */
#include "engine/ui/orientation_layout.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace ct {

RectPlacement RectPlacement::of(const RectTransform& rt) {
    // Filled by position: all five members are glm::vec2, so a changed field order in
    // RectPlacement would still compile and mix up the values.
    return {rt.anchorMin, rt.anchorMax, rt.pivot, rt.anchoredPosition, rt.sizeDelta};
}

RectPlacement RectPlacement::at(glm::vec2 anchor, glm::vec2 at, glm::vec2 size) {
    return {anchor, anchor, {0.5f, 0.5f}, at, size};
}

void RectPlacement::applyTo(RectTransform& rt) const {
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.pivot = pivot;
    rt.anchoredPosition = anchoredPosition;
    rt.sizeDelta = sizeDelta;
}

void OrientationLayout::add(RectTransform& target, const RectPlacement& landscapePlacement) {
    auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.target.get() == &target; });
    if (same != entries.end())
        same->landscape = landscapePlacement;
    else
        entries.push_back({Ref<RectTransform>(target), RectPlacement::of(target), landscapePlacement});
    // Needed because apply() skips an unchanged shape. It must follow the capture above, or a new
    // entry would store the landscape values as its portrait placement.
    if (applied_ == Shape::Landscape) landscapePlacement.applyTo(target);
}

void OrientationLayout::add(GameObject& target, glm::vec2 anchor, glm::vec2 at) {
    RectTransform& rt = rectTransformOf(target);
    add(rt, RectPlacement::at(anchor, at, rt.sizeDelta));
}

bool OrientationLayout::isLandscape(const GameObject& o) {
    for (const GameObject* up = &o; up; up = up->parent())
        if (const Canvas* c = up->getComponent<Canvas>(); c && c->isRoot()) return c->landscape();
    const auto [x, y, w, h] = o.world().safeRect();
    return w > h;
}

void OrientationLayout::apply() {
    const Shape now = isLandscape(gameObject()) ? Shape::Landscape : Shape::Portrait;
    // Unset matches neither shape, so the first call always writes.
    if (now == applied_) return;
    applied_ = now;
    for (const Entry& e : entries)
        if (RectTransform* rt = e.target.get()) (now == Shape::Landscape ? e.landscape : e.portrait).applyTo(*rt);
}

void OrientationLayout::onEnable() {
    ui(world()).track(*this);
    apply();
}

void OrientationLayout::onDisable() {
    ui(world()).untrack(*this);
}

void OrientationLayout::inspect(Inspector& in) const {
    in.field("landscape", FieldValue::of(landscape()));
    std::vector<FieldValue> targets;
    for (const Entry& e : entries)
        targets.push_back(e.target ? FieldValue::object(&e.target->gameObject()) : FieldValue::null());
    in.field("entries", FieldValue::list(std::move(targets)));
}

}  // namespace ct
