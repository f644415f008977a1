/*
 * Turns a pixel area into a layout scale and lists what is drawn, in order. scaleFactor(), size()
 * and landscape() each start from a fresh pixelRect(), so a resize or a moved viewport takes
 * effect on the next call with nothing to invalidate.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_system.h"

namespace ct {

glm::vec4 Canvas::pixelRect() const {
    if (Camera* cam = worldCamera.get()) return cam->pixelRect();
    const auto [x, y, w, h] = world().safeRect();
    return {x, y, w, h};
}

float Canvas::scaleFactor() const {
    glm::vec4 r = pixelRect();
    // An empty area or reference would lead to a division by zero or the logarithm of zero; 1
    // keeps size() finite.
    if (r.z <= 0.f || r.w <= 0.f || referenceWidth <= 0.f || referenceHeight <= 0.f) return 1.f;
    if (scaleMode == ScaleMode::Expand) {
        // Only a portrait reference is turned. For 1080x1920 on a 960x540 area the turned scale is
        // min(960/1920, 540/1080) = 0.5; unturned, the height would limit it to about 0.28.
        const bool turned = turnsWithScreen && r.z > r.w && referenceWidth < referenceHeight;
        const float refW = turned ? referenceHeight : referenceWidth, refH = turned ? referenceWidth : referenceHeight;
        return std::min(r.z / refW, r.w / refH);
    }
    float logW = std::log2(r.z / referenceWidth);
    float logH = std::log2(r.w / referenceHeight);
    float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
    // Blending logarithms lets opposite ratios cancel: at m = 0.5, twice the reference width and
    // half its height give 2^0 = 1, where a plain average would give 1.25.
    return std::exp2(logW + (logH - logW) * m);
}

glm::vec2 Canvas::size() const {
    glm::vec4 r = pixelRect();
    float s = scaleFactor();
    return {r.z / s, r.w / s};
}

bool Canvas::landscape() const {
    const glm::vec4 r = pixelRect();
    return r.z > r.w;
}

bool Canvas::isRoot() const {
    // Starts at the parent, since the canvas's own object would always match.
    for (GameObject* o = gameObject().parent(); o; o = o->parent())
        if (o->getComponent<Canvas>()) return false;
    return true;
}

std::vector<Graphic*> Canvas::graphics() const {
    std::vector<Graphic*> out;
    for (Graphic* g : gameObject().getComponentsInChildren<Graphic>(false))
        if (g->enabled()) out.push_back(g);
    return out;
}

std::vector<Canvas*> Canvas::roots(World& w) {
    std::vector<Canvas*> out;
    for (Canvas* c : w.findObjectsOfType<Canvas>(false))
        if (c->enabled() && c->isRoot()) out.push_back(c);
    // Stability keeps equal sortingOrder values in the order found; BackAction::top() walks this
    // list backwards, so the last of equals is asked first.
    std::stable_sort(out.begin(), out.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

void Canvas::onCreate() {
    world().service<UiSystem>();
}

void Canvas::inspect(Inspector& in) const {
    in.field("referenceWidth", FieldValue::of(referenceWidth));
    in.field("referenceHeight", FieldValue::of(referenceHeight));
    in.field("scaleMode", FieldValue::of(scaleMode == ScaleMode::Expand ? "Expand" : "MatchWidthOrHeight"));
    in.field("matchWidthOrHeight", FieldValue::of(matchWidthOrHeight));
    in.field("turnsWithScreen", FieldValue::of(turnsWithScreen));
    in.field("landscape", FieldValue::of(landscape()));
    in.field("sortingOrder", FieldValue::of(sortingOrder));
    in.field("worldCamera", FieldValue::object(worldCamera ? &worldCamera->gameObject() : nullptr));
    in.field("scaleFactor", FieldValue::of(scaleFactor()));
}

}  // namespace ct
