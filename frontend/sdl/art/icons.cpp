/*
 * Draws interface glyphs as signed distance functions, negative inside the shape, and rasterises
 * them in white over a blurred shadow. icon maps pixels to glyph units, in which the shapes span
 * roughly -1 to 1 with y pointing down; glyph picks the shape for the Icon and builds it from
 * boxes, polygons, circles and arcs with unite, subtract and intersect. Nothing is cached, so each
 * call to icon draws afresh.
 */
#include "frontend/sdl/art/icons.h"

#include <array>

#include "frontend/sdl/art/raster.h"

namespace ct::art {
namespace {

// iconName reads this by enum value, so the order must match Icon. Swapped names still compile,
// and a missing one leaves an empty name at the end.
constexpr std::array<std::string_view, kIconCount> kNames{
    "music-note", "music-off", "speaker-on", "speaker-muted", "vibration", "gear",   "back",
    "home",       "restart",   "skip",       "play",          "pause",     "trophy", "crown",
    "close",      "plus",      "shop",       "globe",         "friends"};

static_assert(int(Icon::Friends) + 1 == kIconCount, "kIconCount must follow the Icon list");

const V2 kO{0.f, 0.f};

float note(V2 p) {
    // Two beamed eighth notes.
    float d = unite(sdEllipse(rotate(p, {-0.42f, 0.5f}, 0.4f), {-0.42f, 0.5f}, 0.26f, 0.19f),
                    sdEllipse(rotate(p, {0.4f, 0.36f}, 0.4f), {0.4f, 0.36f}, 0.26f, 0.19f));
    d = unite(d, sdRoundBox(p, {-0.22f, -0.1f}, {0.065f, 0.6f}, 0.03f));
    d = unite(d, sdRoundBox(p, {0.6f, -0.24f}, {0.065f, 0.6f}, 0.03f));
    // The beam's outer corners sit on the stems' outer edges: -0.22 - 0.065 = -0.285 on the left
    // and 0.6 + 0.065 = 0.665 on the right. Moving a stem means moving these points too.
    return unite(d, sdPolygon(p, {{-0.285f, -0.7f}, {0.665f, -0.84f}, {0.665f, -0.6f}, {-0.285f, -0.46f}}));
}

float speaker(V2 p) {
    // Subtracting 0.04 from a distance grows the shape by that much and rounds its corners;
    // several glyphs below do the same.
    return unite(sdRoundBox(p, {-0.62f, 0.f}, {0.2f, 0.24f}, 0.06f),
                 sdPolygon(p, {{-0.5f, -0.24f}, {-0.02f, -0.66f}, {-0.02f, 0.66f}, {-0.5f, 0.24f}}) - 0.04f);
}

// r is measured along x and y, not along the stroke: r = 0.5 gives arms about 0.71 long before
// their round ends.
float cross(V2 p, V2 c, float r, float w) {
    return unite(sdCapsule(p, c + V2{-r, -r}, c + V2{r, r}, w),
                 sdCapsule(p, c + V2{-r, r}, c + V2{r, -r}, w));
}

float slash(V2 p) {
    return sdCapsule(p, {-0.78f, -0.78f}, {0.78f, 0.78f}, 0.1f);
}

float gear(V2 p) {
    const float a = std::atan2(p.y, p.x), r = length(p);
    // Eight teeth: a squared-off wave on the radius.
    const float wave = std::clamp(std::cos(a * 8.f) * 2.5f, -1.f, 1.f);
    // The radius swings between 0.56 in the gaps and 0.84 on the teeth. Because it varies with the
    // angle, this is no true distance and changes too fast across the tooth flanks; the factor 0.8
    // below tempers that without moving the edge, since zero stays zero.
    const float outer = r - (0.7f + 0.14f * wave);
    return subtract(outer * 0.8f, sdCircle(p, kO, 0.28f));
}

float person(V2 p, V2 at, float s) {
    const V2 q = (p - at) / s;
    const float head = sdCircle(q, {0.f, -0.42f}, 0.3f);
    // Keeping only y < 0.6 turns the circle into shoulders with a flat base. The result is
    // multiplied by s on return, so that distances are again in the caller's units.
    const float bodyShape = intersect(sdCircle(q, {0.f, 0.62f}, 0.56f), q.y - 0.6f);
    return unite(head, bodyShape) * s;
}

float glyph(Icon which, V2 p) {
    switch (which) {
        case Icon::MusicNote:
            return note(p);
        case Icon::MusicOff:
            // The cut is 0.2 wide to each side and the slash only 0.1, which leaves a clear gap of
            // 0.1 along both sides of the stroke.
            return unite(subtract(note(p), sdCapsule(p, {-0.78f, -0.78f}, {0.78f, 0.78f}, 0.2f)), slash(p));
        case Icon::SpeakerOn:
            return unite(speaker(p), unite(sdArc(p, {-0.05f, 0.f}, 0.36f, -0.9f, 0.9f, 0.075f),
                                           sdArc(p, {-0.05f, 0.f}, 0.66f, -0.9f, 0.9f, 0.075f)));
        case Icon::SpeakerMuted:
            return unite(speaker(p), cross(p, {0.5f, 0.f}, 0.24f, 0.08f));
        case Icon::Vibration: {
            float d = outline(sdRoundBox(p, kO, {0.3f, 0.6f}, 0.1f), 0.07f);
            d = unite(d, sdCapsule(p, {-0.06f, 0.46f}, {0.06f, 0.46f}, 0.04f));
            for (float side : {-1.f, 1.f}) {
                d = unite(d, sdPolyline(p,
                                        {{side * 0.52f, -0.36f},
                                         {side * 0.66f, -0.18f},
                                         {side * 0.52f, 0.f},
                                         {side * 0.66f, 0.18f},
                                         {side * 0.52f, 0.36f}},
                                        0.05f));
                d = unite(d, sdPolyline(p,
                                        {{side * 0.8f, -0.2f},
                                         {side * 0.92f, -0.05f},
                                         {side * 0.8f, 0.1f},
                                         {side * 0.92f, 0.25f}},
                                        0.045f));
            }
            return d;
        }
        case Icon::Gear:
            return gear(p);
        case Icon::Back:
            // The shaft starts at 0.25 - 0.52 = -0.27, inside the head, whose base is at -0.12, so
            // the two join without a seam.
            return unite(sdPolygon(p, {{-0.78f, 0.f}, {-0.12f, -0.6f}, {-0.12f, 0.6f}}) - 0.04f,
                         sdRoundBox(p, {0.25f, 0.f}, {0.52f, 0.19f}, 0.08f));
        case Icon::Home: {
            const float roof = sdPolygon(p, {{0.f, -0.8f}, {0.86f, -0.02f}, {-0.86f, -0.02f}}) - 0.05f;
            const float walls = sdRoundBox(p, {0.f, 0.32f}, {0.56f, 0.42f}, 0.06f);
            // The door reaches down to 0.76, past the walls' lower edge at 0.74, so no sliver of
            // wall is left beneath it.
            return subtract(unite(roof, walls), sdRoundBox(p, {0.f, 0.5f}, {0.16f, 0.26f}, 0.06f));
        }
        case Icon::Restart: {
            // With y down, angles grow clockwise on screen. The arc runs from the upper right
            // through the bottom to the upper left and leaves a gap of 0.3 pi (54 degrees) at the
            // top.
            const float arc = sdArc(p, kO, 0.56f, -kPi * 0.35f, kPi * 1.35f, 0.12f);
            // The arc's start, about (0.25, -0.5). The arrowhead's corners are offsets from it, so
            // a new start angle moves the head but does not turn it.
            const V2 end = polar(0.56f, -kPi * 0.35f);
            const float head =
                sdPolygon(p, {end + V2{-0.3f, -0.2f}, end + V2{0.3f, -0.12f}, end + V2{0.02f, 0.32f}});
            return unite(arc, head - 0.03f);
        }
        case Icon::Skip:
            return unite(unite(sdPolygon(p, {{-0.78f, -0.56f}, {-0.1f, 0.f}, {-0.78f, 0.56f}}),
                               sdPolygon(p, {{-0.16f, -0.56f}, {0.5f, 0.f}, {-0.16f, 0.56f}})) -
                             0.04f,
                         sdRoundBox(p, {0.64f, 0.f}, {0.1f, 0.58f}, 0.05f));
        case Icon::Play:
            return sdPolygon(p, {{-0.44f, -0.7f}, {0.72f, 0.f}, {-0.44f, 0.7f}}) - 0.08f;
        case Icon::Pause:
            return unite(sdRoundBox(p, {-0.3f, 0.f}, {0.17f, 0.66f}, 0.07f),
                         sdRoundBox(p, {0.3f, 0.f}, {0.17f, 0.66f}, 0.07f));
        case Icon::Trophy: {
            // Keeps the circle's lower half, y > -0.4. The box below has the same half-width,
            // 0.52, and reaches down to -0.38, so the sides run on into the curve.
            const float bowl = intersect(sdCircle(p, {0.f, -0.4f}, 0.52f), -0.4f - p.y);
            const float cup = unite(sdRoundBox(p, {0.f, -0.58f}, {0.52f, 0.2f}, 0.05f), bowl);
            const float handles = unite(sdArc(p, {-0.52f, -0.42f}, 0.22f, kPi * 0.5f, kPi * 1.5f, 0.07f),
                                        sdArc(p, {0.52f, -0.42f}, 0.22f, -kPi * 0.5f, kPi * 0.5f, 0.07f));
            const float stem = sdPolygon(p, {{-0.08f, 0.08f}, {0.08f, 0.08f}, {0.14f, 0.5f}, {-0.14f, 0.5f}});
            const float base = sdRoundBox(p, {0.f, 0.62f}, {0.42f, 0.14f}, 0.06f);
            return unite(unite(cup, handles), unite(stem, base));
        }
        case Icon::Crown: {
            float d = sdPolygon(p, {{-0.78f, 0.46f},
                                    {-0.84f, -0.36f},
                                    {-0.38f, 0.02f},
                                    {0.f, -0.56f},
                                    {0.38f, 0.02f},
                                    {0.84f, -0.36f},
                                    {0.78f, 0.46f}}) -
                      0.04f;
            d = unite(d, sdCircle(p, {-0.84f, -0.42f}, 0.11f));
            d = unite(d, sdCircle(p, {0.f, -0.64f}, 0.11f));
            d = unite(d, sdCircle(p, {0.84f, -0.42f}, 0.11f));
            // The band starts at 0.54 while the crown above ends at 0.46 + 0.04 = 0.5, which
            // leaves a thin gap between them.
            return unite(d, sdRoundBox(p, {0.f, 0.64f}, {0.78f, 0.1f}, 0.05f));
        }
        case Icon::Close:
            return cross(p, kO, 0.5f, 0.15f);
        case Icon::Plus:
            return unite(sdRoundBox(p, kO, {0.66f, 0.15f}, 0.12f), sdRoundBox(p, kO, {0.15f, 0.66f}, 0.12f));
        case Icon::Shop: {
            const float bag =
                sdPolygon(p, {{-0.62f, -0.26f}, {0.62f, -0.26f}, {0.7f, 0.74f}, {-0.7f, 0.74f}}) - 0.05f;
            const float handle = sdArc(p, {0.f, -0.3f}, 0.3f, kPi, 2.f * kPi, 0.07f);
            return unite(bag, handle);
        }
        case Icon::Globe: {
            float d = outline(sdCircle(p, kO, 0.74f), 0.08f);
            d = unite(d, outline(sdEllipse(p, kO, 0.32f, 0.74f), 0.06f));
            d = unite(d, sdRoundBox(p, kO, {0.74f, 0.055f}, 0.03f));
            // A line of latitude: the big circle crosses the middle at 1.1 - 0.95 = 0.15, and the
            // intersection drops whatever lies outside the globe.
            d = unite(d, intersect(outline(sdCircle(p, {0.f, 1.1f}, 0.95f), 0.055f), sdCircle(p, kO, 0.74f)));
            d = unite(d,
                      intersect(outline(sdCircle(p, {0.f, -1.1f}, 0.95f), 0.055f), sdCircle(p, kO, 0.74f)));
            return unite(d, sdRoundBox(p, kO, {0.055f, 0.74f}, 0.03f));
        }
        case Icon::Friends: {
            const float back = person(p, {0.38f, -0.1f}, 0.74f);
            const float front = person(p, {-0.22f, 0.08f}, 0.92f);
            // A gap around the front figure keeps the two apart.
            return unite(subtract(back, front - 0.08f), front);
        }
    }
    // Reached only by a value outside the enum; a huge positive distance counts as outside
    // everywhere, so nothing is drawn.
    return 1e9f;
}

}  // namespace

std::string_view iconName(Icon which) {
    const int i = int(which);
    return i >= 0 && i < kIconCount ? kNames[std::size_t(i)] : std::string_view{};
}

Image icon(Icon which, int sizePx) {
    if (!checkSize("icon", sizePx, sizePx)) return {};
    Canvas cv(sizePx, sizePx);
    const float half = float(sizePx) * 0.5f;
    const float scale = half * 0.86f;  // leave room for the shadow
    const V2 c{half, half * 0.96f};
    // Dividing by scale gives glyph units, and multiplying the result turns it back into pixels.
    // At 100 px, scale is 43 and the centre (50, 48), so -1 to 1 covers x from 7 to 93 and y from
    // 5 to 91.
    auto dist = [&](V2 p) { return glyph(which, (p - c) / scale) * scale; };
    // The shadow goes first so that the white glyph covers it. Its blur never drops below one
    // pixel, a floor that applies to icons under about 47 px.
    cv.fillSoft(cv.full(),
                [&](V2 p) {
                    // Sampling higher up moves the shadow down, by about 3 px at size 100.
                    return dist(p - V2{0.f, scale * 0.07f});
                },
                std::max(1.f, scale * 0.05f), {0.08f, 0.f, 0.18f, 0.35f});
    cv.fillSolid(cv.full(), dist, {1.f, 1.f, 1.f, 1.f});
    return cv.toImage();
}

}  // namespace ct::art
