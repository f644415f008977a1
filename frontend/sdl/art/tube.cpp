#include "frontend/sdl/art/tube.h"

#include "frontend/sdl/art/raster.h"

namespace ct::art {
namespace {

const Rgba kGlass = fromHex(0xDDEEFF);
const Rgba kWhite{1.f, 1.f, 1.f, 1.f};
const Rgba kEdge = fromHex(0x3A3F6B);

struct Shape {
    float w, h, cx;
    float lipH;    // rim height
    float top;     // where the body meets the lip
    float rb;      // body half width (also the bottom radius)
    float wall;    // wall thickness
    float bottom;  // centre of the rounded bottom

    explicit Shape(int wi, int hi) : w(float(wi)), h(float(hi)), cx(w * 0.5f) {
        lipH = std::max(4.f, w * 0.13f);
        rb = w * 0.42f;
        wall = std::max(1.5f, w * 0.04f);
        top = lipH * 0.6f;
        bottom = h - 1.f - rb;
    }
    // The outside of the glass body (without the lip).
    float body(V2 p) const { return intersect(sdCapsule(p, {cx, top - rb}, {cx, bottom}, rb), top - p.y); }
    float inside(V2 p) const { return body(p) + wall; }
    float lip(V2 p) const {
        return sdRoundBox(p, {cx, lipH * 0.5f + 0.5f}, {w * 0.5f - 1.f, lipH * 0.5f}, lipH * 0.5f);
    }
    // How far across the body p is, 0 at the axis and 1 at the outer wall.
    float across(V2 p) const { return std::min(std::abs(p.x - cx) / rb, 1.f); }
};

}  // namespace

TubeGeometry tubeGeometry(int widthPx, int heightPx) {
    const Shape s(widthPx, heightPx);
    return {s.cx - s.rb + s.wall, s.cx + s.rb - s.wall, s.lipH, s.h - 1.f - s.wall, s.lipH};
}

Image tube(int widthPx, int heightPx) {
    if (!checkSize("tube", widthPx, heightPx)) return {};
    const Shape s(widthPx, heightPx);
    Canvas cv(widthPx, heightPx);
    const Box all = cv.full();

    // Soft dark halo so the glass reads on light backgrounds.
    cv.fillSoft(
        all, [&](V2 p) { return s.body(p); }, std::max(1.5f, s.w * 0.03f), withAlpha(kEdge, 0.18f));
    // Glass body: clearer in the middle, denser towards the walls (seen at a grazing angle).
    cv.fill(
        all, [&](V2 p) { return s.body(p); },
        [&](V2 p) {
            const float t = s.across(p);
            const float depth = smoothstep(s.bottom - s.rb, s.h, p.y);
            return withAlpha(mix(kGlass, fromHex(0xB8C8F0), depth * 0.5f),
                             0.1f + 0.3f * std::pow(t, 4.f) + 0.08f * depth);
        });
    // The inner face of the wall and the outer edge line.
    cv.fill(
        all, [&](V2 p) { return outline(s.inside(p), 0.6f); }, [&](V2) { return withAlpha(kWhite, 0.45f); });
    cv.fill(
        all, [&](V2 p) { return outline(s.body(p) + 0.5f, 0.6f); },
        [&](V2) { return withAlpha(kEdge, 0.45f); });
    // A faint milky rim where liquid would meet the bottom: gives the bottom some volume.
    const V2 bc{s.cx, s.bottom};
    cv.fill(
        all, [&](V2 p) { return sdArc(p, bc, s.rb - s.wall * 2.f, kPi * 0.15f, kPi * 0.85f, s.wall * 0.6f); },
        [&](V2) { return withAlpha(kWhite, 0.22f); });
    // The far half of the opening, seen just above the lip.
    const float ry = s.lipH * 0.28f, rx = s.rb - s.wall * 0.5f;
    cv.fill(
        all,
        [&](V2 p) {
            return intersect(outline(sdEllipse(p, {s.cx, s.lipH * 0.55f}, rx, ry), 0.7f),
                             p.y - s.lipH * 0.55f);
        },
        [&](V2) { return withAlpha(kWhite, 0.5f); });
    // The lip: a thicker glass ring with a bright top edge.
    cv.fill(
        all, [&](V2 p) { return s.lip(p); },
        [&](V2 p) {
            const float t = (p.y) / s.lipH;
            return withAlpha(mix(fromHex(0xF4FAFF), fromHex(0xA9BDE8), t), 0.55f);
        });
    cv.fill(
        all, [&](V2 p) { return outline(s.lip(p) + 0.5f, 0.6f); },
        [&](V2) { return withAlpha(kEdge, 0.5f); });
    cv.fill(
        all,
        [&](V2 p) {
            return sdCapsule(p, {s.cx - s.w * 0.36f, s.lipH * 0.32f}, {s.cx + s.w * 0.2f, s.lipH * 0.32f},
                             std::max(0.8f, s.lipH * 0.1f));
        },
        [&](V2) { return withAlpha(kWhite, 0.85f); });
    return cv.toImage();
}

Image tubeFront(int widthPx, int heightPx) {
    if (!checkSize("tubeFront", widthPx, heightPx)) return {};
    const Shape s(widthPx, heightPx);
    Canvas cv(widthPx, heightPx);
    const Box all = cv.full();

    // The front pane: a whisper of tint and a fresnel sheen at the sides.
    cv.fill(
        all, [&](V2 p) { return s.inside(p); },
        [&](V2 p) { return withAlpha(kGlass, 0.05f + 0.18f * std::pow(s.across(p), 6.f)); });
    // Long reflection streaks: a broad one on the left, a thin one on the right.
    const float y0 = s.lipH + s.rb * 0.4f, y1 = s.bottom - s.rb * 0.1f;
    auto streak = [&](float x, float halfWidth, float strength) {
        cv.fill(
            all,
            [&](V2 p) {
                return sdCapsule(p, {x, y0}, {x, y1}, halfWidth);
            },
            [&](V2 p) {
                const float along = (p.y - y0) / (y1 - y0);
                const float fade =
                    smoothstep(0.f, 0.12f, along) * (1.f - 0.6f * smoothstep(0.5f, 1.f, along));
                const float across = 1.f - std::abs(p.x - x) / (halfWidth + 1.f);
                return withAlpha(kWhite, strength * fade * (0.5f + 0.5f * across));
            });
    };
    streak(s.cx - s.rb * 0.6f, std::max(1.f, s.rb * 0.11f), 0.7f);
    streak(s.cx - s.rb * 0.33f, std::max(0.6f, s.rb * 0.035f), 0.45f);
    streak(s.cx + s.rb * 0.66f, std::max(0.7f, s.rb * 0.05f), 0.35f);
    // A curved glint around the lower left of the rounded bottom.
    cv.fill(
        all,
        [&](V2 p) {
            return sdArc(p, {s.cx, s.bottom}, s.rb * 0.7f, kPi * 0.55f, kPi * 0.85f,
                         std::max(0.8f, s.rb * 0.06f));
        },
        [&](V2) { return withAlpha(kWhite, 0.5f); });
    // The near half of the opening's rim.
    const float ry = s.lipH * 0.28f, rx = s.rb - s.wall * 0.5f;
    cv.fill(
        all,
        [&](V2 p) {
            return intersect(outline(sdEllipse(p, {s.cx, s.lipH * 0.55f}, rx, ry), 0.7f),
                             s.lipH * 0.55f - p.y);
        },
        [&](V2) { return withAlpha(kWhite, 0.7f); });
    return cv.toImage();
}

}  // namespace ct::art
