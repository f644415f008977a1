/*
 * Maps a colour index to a shape given as a signed distance, negative inside, built from the
 * circles, boxes, polygons and strokes of sdf.h. The switch in symbolDistance is where the shapes
 * are defined; symbolImage samples it once a pixel has been converted to symbol units. Names live
 * in a separate table that is tied to the switch only by position. Nothing here keeps state, so a
 * result depends on the arguments alone.
 */
#include "frontend/sdl/art/symbols.h"

#include <array>

#include "frontend/sdl/art/raster.h"

namespace ct::art {
namespace {

// The position is the colour index, so the order must match the cases of symbolDistance: entry 12,
// "fish", belongs to the case with a body and a tail. Too few names would still compile and leave
// empty ones at the end.
constexpr std::array<std::string_view, kSymbolCount> kNames{
    "circle",   "star",  "heart",  "triangle",  "square", "diamond", "plus",   "moon",
    "drop",     "bolt",  "ring",   "cross",     "fish",   "sparkle", "clover", "flower",
    "arrow",    "check", "target", "hourglass", "sun",    "leaf",    "pill",   "chevrons",
    "asterisk", "dome",  "crown",  "dots",      "frame",  "spade",   "cloud"};

// The radii are reduced by `round` first because subtracting it from the distance grows the
// outline again. With outer 1 and round 0.06 the points lie at 0.94 and the rounded tips reach 1.
float star(V2 p, float outer, float inner, int n, float round) {
    const auto pts = starPoints({0.f, 0.f}, outer - round, inner - round, n, -kPi / 2.f);
    return sdPolygon(p, pts) - round;
}

// The nearest of n capsules is the distance to them all. Their round ends reach `halfWidth` past
// r1: 0.88 + 0.09 = 0.97 for the sun's rays.
float spokes(V2 p, int n, float r0, float r1, float halfWidth, float rotation) {
    float d = 1e9f;
    for (int i = 0; i < n; ++i) {
        const float a = rotation + float(i) * 2.f * kPi / float(n);
        d = std::min(d, sdCapsule(p, polar(r0, a), polar(r1, a), halfWidth));
    }
    return d;
}

}  // namespace

std::string_view symbolName(int colorIndex) {
    // The range test must come before the cast, which would turn -1 into a huge index.
    return colorIndex >= 0 && colorIndex < kSymbolCount ? kNames[std::size_t(colorIndex)]
                                                        : std::string_view{};
}

float symbolDistance(int colorIndex, V2 p) {
    const V2 o{0.f, 0.f};
    switch (colorIndex) {
        case 0:
            return sdCircle(p, o, 0.6f);
        case 1:
            return star(p, 1.f, 0.45f, 5, 0.06f);
        case 2:
            // Dividing the point enlarges the heart 1.5 times; multiplying the result brings the
            // distance back to symbol units.
            return sdHeart(p / 1.5f) * 1.5f;
        case 3:
            // Subtracting a constant moves the edge outwards and rounds the corners: the base goes
            // from y = 0.68 to 0.74.
            return sdPolygon(p, {{0.f, -0.86f}, {0.88f, 0.68f}, {-0.88f, 0.68f}}) - 0.06f;
        case 4:
            return sdRoundBox(p, o, {0.74f, 0.74f}, 0.06f);
        case 5:
            // Adding does the opposite: the edge moves 0.02 inwards and the corners stay sharp.
            return sdPolygon(p, {{0.f, -0.98f}, {0.7f, 0.f}, {0.f, 0.98f}, {-0.7f, 0.f}}) + 0.02f;
        case 6:
            return unite(sdRoundBox(p, o, {0.86f, 0.27f}, 0.1f), sdRoundBox(p, o, {0.27f, 0.86f}, 0.1f));
        case 7:
            // The bite is centred up and to the right, so the crescent is thickest at the lower
            // left.
            return subtract(sdCircle(p, o, 0.85f), sdCircle(p, {0.42f, -0.28f}, 0.72f));
        case 8:
            return smoothUnite(sdCircle(p, {0.f, 0.3f}, 0.6f),
                               sdPolygon(p, {{0.f, -0.98f}, {0.5f, 0.05f}, {-0.5f, 0.05f}}), 0.12f);
        case 9:
            return sdPolygon(p, {{0.2f, -0.98f},
                                 {-0.58f, 0.12f},
                                 {-0.06f, 0.12f},
                                 {-0.24f, 0.98f},
                                 {0.58f, -0.16f},
                                 {0.06f, -0.16f}}) -
                   0.02f;
        case 10:
            return outline(sdCircle(p, o, 0.64f), 0.18f);
        case 11:
            return unite(sdCapsule(p, {-0.62f, -0.62f}, {0.62f, 0.62f}, 0.2f),
                         sdCapsule(p, {-0.62f, 0.62f}, {0.62f, -0.62f}, 0.2f));
        case 12: {
            const float body = sdEllipse(p, {-0.2f, 0.f}, 0.64f, 0.46f);
            const float tail = sdPolygon(p, {{0.26f, 0.f}, {0.92f, -0.52f}, {0.92f, 0.52f}}) - 0.04f;
            // The eye is cut out last, after body and tail are blended.
            return subtract(smoothUnite(body, tail, 0.08f), sdCircle(p, {-0.5f, -0.08f}, 0.1f));
        }
        case 13:
            return star(p, 1.f, 0.3f, 4, 0.03f);
        case 14: {
            // The lobes stop 0.46 - 0.4 = 0.06 short of the centre; this circle closes that gap.
            float d = sdCircle(p, o, 0.3f);
            for (int i = 0; i < 3; ++i)
                d = unite(d, sdCircle(p, polar(0.46f, -kPi / 2.f + float(i) * 2.f * kPi / 3.f), 0.4f));
            return d;
        }
        case 15: {
            float d = 1e9f;
            for (int i = 0; i < 5; ++i)
                d = unite(d, sdCircle(p, polar(0.55f, -kPi / 2.f + float(i) * 2.f * kPi / 5.f), 0.34f));
            // The hole has to be cut after the middle disc is added, or the disc would fill it.
            return subtract(unite(d, sdCircle(p, o, 0.5f)), sdCircle(p, o, 0.2f));
        }
        case 16:
            return sdPolygon(p, {{0.f, -0.96f},
                                 {0.74f, -0.1f},
                                 {0.28f, -0.1f},
                                 {0.28f, 0.88f},
                                 {-0.28f, 0.88f},
                                 {-0.28f, -0.1f},
                                 {-0.74f, -0.1f}}) -
                   0.03f;
        case 17:
            return sdPolyline(p, {{-0.68f, 0.02f}, {-0.2f, 0.52f}, {0.72f, -0.52f}}, 0.2f);
        case 18:
            return unite(outline(sdCircle(p, o, 0.76f), 0.13f), sdCircle(p, o, 0.3f));
        case 19:
            return sdPolygon(p, {{-0.66f, -0.88f},
                                 {0.66f, -0.88f},
                                 {0.13f, 0.f},
                                 {0.66f, 0.88f},
                                 {-0.66f, 0.88f},
                                 {-0.13f, 0.f}}) -
                   0.04f;
        case 20:
            return unite(sdCircle(p, o, 0.4f), spokes(p, 8, 0.62f, 0.88f, 0.09f, 0.f));
        case 21: {
            // Turning the sample point by -45° turns the shape by +45°, so the upright lens leans
            // to the upper right.
            const V2 q = rotate(p, o, -kPi / 4.f);
            const float lens = intersect(sdCircle(q, {-0.52f, 0.f}, 1.f), sdCircle(q, {0.52f, 0.f}, 1.f));
            return subtract(lens, sdCapsule(q, {0.f, -0.55f}, {0.f, 0.55f}, 0.06f));
        }
        case 22:
            return sdCapsule(p, {-0.52f, 0.52f}, {0.52f, -0.52f}, 0.36f);
        case 23:
            return unite(sdPolyline(p, {{-0.66f, -0.02f}, {0.f, -0.62f}, {0.66f, -0.02f}}, 0.17f),
                         sdPolyline(p, {{-0.66f, 0.6f}, {0.f, 0.f}, {0.66f, 0.6f}}, 0.17f));
        case 24:
            return spokes(p, 6, 0.f, 0.86f, 0.15f, -kPi / 2.f);
        case 25:
            // Keeps the part of the circle above y = 0.36, then rounds the rim by 0.02.
            return intersect(sdCircle(p, {0.f, 0.36f}, 0.88f), p.y - 0.36f) - 0.02f;
        case 26:
            return sdPolygon(p, {{-0.84f, 0.62f},
                                 {-0.84f, -0.44f},
                                 {-0.42f, 0.02f},
                                 {0.f, -0.7f},
                                 {0.42f, 0.02f},
                                 {0.84f, -0.44f},
                                 {0.84f, 0.62f}}) -
                   0.04f;
        case 27: {
            float d = 1e9f;
            for (int i = 0; i < 3; ++i)
                d = unite(d, sdCircle(p, polar(0.52f, -kPi / 2.f + float(i) * 2.f * kPi / 3.f), 0.33f));
            return d;
        }
        case 28:
            return outline(sdRoundBox(p, o, {0.62f, 0.62f}, 0.12f), 0.15f);
        case 29: {
            // Negating y turns the heart upside down, and the 0.1 lifts it to make room for the
            // stem.
            const float blade = sdHeart(V2{p.x, -p.y - 0.1f} / 1.3f) * 1.3f;
            return unite(blade, sdPolygon(p, {{0.f, 0.3f}, {0.34f, 0.94f}, {-0.34f, 0.94f}}) - 0.02f);
        }
        case 30: {
            // The radius equals the half height, so the ends are half circles. The puffs end above
            // y = 0.6, which leaves the underside flat.
            float d = sdRoundBox(p, {0.f, 0.3f}, {0.86f, 0.3f}, 0.3f);
            d = unite(d, sdCircle(p, {-0.4f, 0.08f}, 0.38f));
            d = unite(d, sdCircle(p, {0.12f, -0.12f}, 0.5f));
            return unite(d, sdCircle(p, {0.56f, 0.14f}, 0.3f));
        }
        default:
            // An unknown index is far outside everywhere, so nothing gets painted.
            return 1e9f;
    }
}

Image symbolImage(int colorIndex, int sizePx, Rgba colour) {
    if (!checkSize("symbolImage", sizePx, sizePx)) return {};
    Canvas cv(sizePx, sizePx);
    const float half = float(sizePx) * 0.5f, scale = half * 0.9f;  // a thin margin for the soft edge
    // For sizePx 100, half is 50 and scale 45, so x = 95 maps to 1 in symbol units. The distance
    // is multiplied by the scale again to give the canvas pixels.
    const V2 c{half, half};
    cv.fillSolid(
        cv.full(), [&](V2 p) { return symbolDistance(colorIndex, (p - c) / scale) * scale; }, colour);
    return cv.toImage();
}

}  // namespace ct::art
