/*
 * Draws the game items as layers of distance-function shapes. Each picture function checks the
 * size, makes a square Canvas and a Frame, and paints from back to front, so the order of the
 * fills decides what covers what. The gem, star, lock and hand start with a soft shadow and a dark
 * silhouette, then add inset fills that leave the dark colour showing as an outline. Shapes are
 * written in unit coordinates, so the same numbers serve at different sizes, and Frame converts
 * them to and from pixels.
 */
#include "frontend/sdl/art/items.h"

#include <array>

#include "frontend/sdl/art/raster.h"

namespace ct::art {
namespace {

const Rgba kWhite{1.f, 1.f, 1.f, 1.f};

// Maps the unit square [-1, 1]² (y down) onto a sizePx canvas.
struct Frame {
    float half;
    V2 toUnit(V2 p) const { return (p - V2{half, half}) / half; }
    V2 toPx(V2 u) const { return u * half + V2{half, half}; }
};

// Fills a shape given in unit coordinates.
template <class Dist, class Shade>
void fillUnit(Canvas& cv, const Frame& f, Dist&& dist, Shade&& shade) {
    // Shapes measure in units but Canvas expects pixels, so the distance is multiplied by half. On
    // a 200-pixel canvas 0.01 units is 1 pixel; unscaled, the anti-aliased edge would smear across
    // the picture.
    cv.fill(
        cv.full(), [&](V2 p) { return dist(f.toUnit(p)) * f.half; },
        [&](V2 p) { return shade(f.toUnit(p)); });
}
template <class Dist>
void softUnit(Canvas& cv, const Frame& f, Dist&& dist, float blurUnits, Rgba colour) {
    // The blur is scaled like the distance, so a shadow keeps its proportions: 0.08 units is 4
    // pixels on a 100-pixel canvas.
    cv.fillSoft(
        cv.full(), [&](V2 p) { return dist(f.toUnit(p)) * f.half; }, blurUnits * f.half, colour);
}

// A four-pointed twinkle used as sparkle on shiny things.
void twinkle(Canvas& cv, const Frame& f, V2 at, float size, float alpha) {
    // With y down, -π/2 points the first arm straight up. Inner points at 22% of the outer radius
    // keep the arms thin.
    const auto pts = starPoints(at, size, size * 0.22f, 4, -kPi / 2.f);
    fillUnit(
        cv, f, [&](V2 u) { return sdPolygon(u, pts); }, [&](V2) { return withAlpha(kWhite, alpha); });
}

}  // namespace

Image gem(int sizePx) {
    // A refused size gives an empty image before the canvas allocates anything.
    if (!checkSize("gem", sizePx, sizePx)) return {};
    Canvas cv(sizePx, sizePx);
    const Frame f{float(sizePx) * 0.5f};
    // The outline and the facets share these corners, so moving one moves both. The outline skips
    // tm, which therefore has to stay on the line from t0 to t1.
    const V2 g0{-0.9f, -0.22f}, g1{-0.32f, -0.22f}, g2{0.32f, -0.22f}, g3{0.9f, -0.22f};
    const V2 t0{-0.5f, -0.68f}, tm{0.f, -0.68f}, t1{0.5f, -0.68f}, tip{0.f, 0.88f};
    const std::array<V2, 5> outlinePts{g0, t0, t1, g3, tip};
    auto body = [&](V2 u) { return sdPolygon(u, outlinePts); };

    // Subtracting 0.08 from y before measuring moves the shadow down by that much.
    softUnit(cv, f, [&](V2 u) { return body(u - V2{0.f, 0.08f}); }, 0.08f, {0.1f, 0.f, 0.3f, 0.35f});
    // The facet lines are the dark body showing between slightly inset facets.
    fillUnit(
        cv, f, [&](V2 u) { return body(u) - 0.03f; }, [&](V2) { return fromHex(0x2A1B6E); });
    struct Facet {
        std::array<V2, 3> v;
        std::uint32_t top, bottom;
    };
    const std::array<Facet, 8> facets{{
        {{g0, t0, g1}, 0x9FE8FF, 0x58A8FF},
        {{t0, tm, g1}, 0xE6FBFF, 0x8FD0FF},
        {{tm, g2, g1}, 0x7FC4FF, 0x4D86F5},
        {{tm, t1, g2}, 0xB5E2FF, 0x6FA2FF},
        {{t1, g3, g2}, 0x6C8CF5, 0x5A5FE0},
        {{g0, g1, tip}, 0x5B8DFF, 0x6A3FD8},
        {{g1, g2, tip}, 0x8AB6FF, 0x7B4DE6},
        {{g2, g3, tip}, 0x4A56D8, 0x4B1FA8},
    }};
    // Insets the facets by at least 0.6 pixels so the dark lines survive in small images. At 24
    // pixels half is 12 and the inset is 0.05 units; from about 67 pixels up, 0.018 is the larger
    // value.
    const float line = std::max(0.6f / f.half, 0.018f);
    for (const Facet& fa : facets) {
        // The gradient spans the facet's own height. Each facet has corners at two different
        // heights, so y1 - y0 is not zero, and a new facet must keep to that.
        const float y0 = std::min({fa.v[0].y, fa.v[1].y, fa.v[2].y}),
                    y1 = std::max({fa.v[0].y, fa.v[1].y, fa.v[2].y});
        fillUnit(
            cv, f, [&](V2 u) { return sdPolygon(u, fa.v) + line; },
            [&](V2 u) {
                return mix(fromHex(fa.top), fromHex(fa.bottom), std::clamp((u.y - y0) / (y1 - y0), 0.f, 1.f));
            });
    }
    // A bright bevel along the table and a sparkle.
    fillUnit(
        cv, f,
        [&](V2 u) {
            return sdCapsule(u, {-0.42f, -0.6f}, {0.1f, -0.6f}, 0.035f);
        },
        [&](V2) { return withAlpha(kWhite, 0.8f); });
    fillUnit(
        cv, f,
        [&](V2 u) {
            return sdCapsule(u, {-0.62f, -0.12f}, {-0.3f, 0.32f}, 0.03f);
        },
        [&](V2) { return withAlpha(kWhite, 0.45f); });
    twinkle(cv, f, {-0.48f, -0.5f}, 0.26f, 0.95f);
    return cv.toImage();
}

Image star(int sizePx) {
    if (!checkSize("star", sizePx, sizePx)) return {};
    Canvas cv(sizePx, sizePx);
    const Frame f{float(sizePx) * 0.5f};
    const float round = 0.1f;
    // The radii are cut by round and shape then grows the outline by the same amount, which rounds
    // the tips: 0.82 + 0.1 brings them back to 0.92 from the centre.
    const auto outer = starPoints({0.f, 0.06f}, 0.92f - round, 0.44f - round, 5, -kPi / 2.f);
    auto shape = [&](V2 u) { return sdPolygon(u, outer) - round; };
    softUnit(cv, f, [&](V2 u) { return shape(u - V2{0.f, 0.07f}); }, 0.07f, {0.4f, 0.15f, 0.f, 0.35f});
    fillUnit(cv, f, shape, [&](V2) { return fromHex(0xC2620A); });
    fillUnit(
        cv, f, [&](V2 u) { return shape(u) + 0.07f; },
        [&](V2 u) {
            return mix(fromHex(0xFFF07A), fromHex(0xFFA708), std::clamp((u.y + 0.8f) / 1.6f, 0.f, 1.f));
        });
    // The upper-left half of each arm catches the light: a lighter inner star clipped to that side.
    fillUnit(
        cv, f, [&](V2 u) { return intersect(shape(u) + 0.16f, (u.x + u.y) * 0.7071f + 0.05f); },
        [&](V2) { return withAlpha(fromHex(0xFFFBD0), 0.55f); });
    twinkle(cv, f, {-0.28f, -0.3f}, 0.2f, 0.9f);
    return cv.toImage();
}

Image lock(int sizePx) {
    if (!checkSize("lock", sizePx, sizePx)) return {};
    Canvas cv(sizePx, sizePx);
    const Frame f{float(sizePx) * 0.5f};
    auto shackle = [&](V2 u) {
        // With y down, the angles π to 2π cover the upper half circle. Its ends fall at x = ±0.4,
        // y = -0.3, where the two straight legs begin.
        return unite(sdArc(u, {0.f, -0.3f}, 0.4f, kPi, 2.f * kPi, 0.12f),
                     unite(sdCapsule(u, {-0.4f, -0.3f}, {-0.4f, 0.1f}, 0.12f),
                           sdCapsule(u, {0.4f, -0.3f}, {0.4f, 0.1f}, 0.12f)));
    };
    auto body = [&](V2 u) { return sdRoundBox(u, {0.f, 0.36f}, {0.66f, 0.5f}, 0.16f); };
    softUnit(cv, f, [&](V2 u) { return body(u - V2{0.f, 0.07f}); }, 0.07f, {0.3f, 0.1f, 0.f, 0.35f});
    fillUnit(cv, f, shackle, [&](V2) { return fromHex(0x4A4F63); });
    fillUnit(
        cv, f, [&](V2 u) { return shackle(u) + 0.05f; },
        [&](V2 u) {
            return mix(fromHex(0xE8EDF5), fromHex(0x9AA3B5), std::clamp(u.x * 0.5f + 0.5f, 0.f, 1.f));
        });
    // Painted after the shackle so that the body hides the lower ends of its legs.
    fillUnit(cv, f, body, [&](V2) { return fromHex(0xA8520A); });
    fillUnit(
        cv, f, [&](V2 u) { return body(u) + 0.06f; },
        [&](V2 u) {
            return mix(fromHex(0xFFE066), fromHex(0xF29A0C), std::clamp((u.y + 0.1f) / 0.9f, 0.f, 1.f));
        });
    fillUnit(
        cv, f,
        [&](V2 u) {
            return sdRoundBox(u, {0.f, 0.08f}, {0.54f, 0.14f}, 0.12f);
        },
        [&](V2) { return withAlpha(kWhite, 0.35f); });
    auto keyhole = [&](V2 u) {
        // The slot starts at y = 0.32, inside the circle, which reaches down to 0.43, so the two
        // parts join without a gap.
        return unite(sdCircle(u, {0.f, 0.3f}, 0.13f),
                     sdPolygon(u, {{-0.06f, 0.32f}, {0.06f, 0.32f}, {0.1f, 0.6f}, {-0.1f, 0.6f}}));
    };
    fillUnit(cv, f, keyhole, [&](V2) { return fromHex(0x5A2A05); });
    return cv.toImage();
}

Image confetti(int variant, int sizePx) {
    return confetti(variant, sizePx, 0.f);
}

Image confetti(int variant, int sizePx, float degrees) {
    if (!checkSize("confetti", sizePx, sizePx)) return {};
    // Rows run down the image, so the plain rotation matrix turns clockwise on screen; each pixel
    // samples the upright piece at the point that turns onto it.
    const float a = degrees * kPi / 180.f, cs = std::cos(a), sn = std::sin(a);
    // Applies the inverse turn to the sample point. At 90 degrees it maps (x, y) to (y, -x), so
    // the canvas point (1, 0) reads the upright piece at (0, -1): the top of the piece shows on
    // the right.
    auto upright = [cs, sn](V2 u) { return V2{u.x * cs + u.y * sn, -u.x * sn + u.y * cs}; };
    static constexpr std::array<std::uint32_t, 6> kColours{0xFF4F9A, 0xFFD23F, 0x3FA7FF,
                                                           0x4CD97B, 0xA66CFF, 0xFF8A3D};
    // The second modulo brings negative variants into range: -1 becomes 29, which is shape 4 in
    // colour 5.
    const int v = ((variant % kConfettiVariants) + kConfettiVariants) % kConfettiVariants;
    const Rgba c = fromHex(kColours[std::size_t(v / 5)]);
    Canvas cv(sizePx, sizePx);
    const Frame f{float(sizePx) * 0.5f};
    auto shape = [&](V2 u) -> float {
        switch (v % 5) {
            case 0:
                return sdRoundBox(u, {0.f, 0.f}, {0.36f, 0.82f}, 0.08f);
            case 1:
                return sdRoundBox(u, {0.f, 0.f}, {0.62f, 0.62f}, 0.1f);
            case 2:
                return sdCircle(u, {0.f, 0.f}, 0.66f);
            case 3: {
                std::array<V2, 9> pts{};
                for (std::size_t i = 0; i < pts.size(); ++i) {
                    // Runs from 0 to 1 over the nine points, giving one full sine wave from y =
                    // -0.84 to 0.84. At i = 2, t is 0.25 and the point is (0.42, -0.42).
                    const float t = float(i) / float(pts.size() - 1);
                    pts[i] = {0.42f * std::sin(t * 2.f * kPi), -0.84f + 1.68f * t};
                }
                return sdPolyline(u, pts, 0.16f);
            }
            default:
                return sdPolygon(u, starPoints({0.f, 0.05f}, 0.92f, 0.42f, 5, -kPi / 2.f));
        }
    };
    // Foil: lighter towards the piece's upper left, deeper towards its lower right.
    auto turned = [&](V2 u) { return shape(upright(u)); };
    fillUnit(cv, f, turned, [&](V2 t0) {
        // Shading in the upright frame makes the gradient turn with the piece.
        const V2 u = upright(t0);
        const float t = std::clamp((u.x + u.y) * 0.35f + 0.5f, 0.f, 1.f);
        return mix(lighten(c, 0.35f), saturate(darken(c, 0.18f), 1.2f), t);
    });
    return cv.toImage();
}

namespace {
// The hand is built upright (finger straight up) and turned this far to point up-left.
constexpr float kHandTurn = -0.55f;
const V2 kHandShift{0.f, 0.08f};
// The finger capsule in hand() ends at y = -0.72 and has radius 0.17, hence -0.89. If that capsule
// changes, this point has to follow.
const V2 kFingerTip{-0.14f, -0.89f};  // top of the index finger in the upright frame
}  // namespace

FingertipPoint handFingertip() {
    // Undoes hand()'s local in reverse order, first the shift and then the turn. The result is in
    // -1..1, which the return line maps to 0..1.
    const V2 u = rotate(kFingerTip - kHandShift, {0.f, 0.f}, kHandTurn);
    return {u.x * 0.5f + 0.5f, u.y * 0.5f + 0.5f};
}

Image hand(int sizePx) {
    if (!checkSize("hand", sizePx, sizePx)) return {};
    Canvas cv(sizePx, sizePx);
    const Frame f{float(sizePx) * 0.5f};
    // Takes a canvas point back to the upright frame in which the parts are defined. handFingertip
    // applies the inverse, so the two must change together.
    auto local = [&](V2 u) { return rotate(u, {0.f, 0.f}, -kHandTurn) + kHandShift; };
    auto finger = [&](V2 q) { return sdCapsule(q, {-0.14f, -0.72f}, {-0.14f, -0.02f}, 0.17f); };
    auto palm = [&](V2 q) { return sdRoundBox(q, {0.06f, 0.3f}, {0.34f, 0.32f}, 0.18f); };
    auto curled = [&](V2 q, int i) {
        // The three fingers lie at y = 0, 0.2 and 0.4. With radius 0.13 neighbours overlap, so no
        // gap opens between them.
        const float y = 0.0f + 0.2f * float(i);
        return sdCapsule(q, {0.08f, y}, {0.34f, y}, 0.13f);
    };
    auto thumb = [&](V2 q) { return sdCapsule(q, {-0.36f, 0.42f}, {-0.34f, 0.12f}, 0.13f); };
    auto cuff = [&](V2 q) { return sdRoundBox(q, {0.06f, 0.76f}, {0.38f, 0.14f}, 0.07f); };
    auto handShape = [&](V2 q) {
        float d = unite(finger(q), palm(q));
        for (int i = 0; i < 3; ++i) d = unite(d, curled(q, i));
        return unite(d, thumb(q));
    };
    const Rgba ink = fromHex(0x5B3526), skin = fromHex(0xFFDDC2), skinShade = fromHex(0xF0AE87);
    const float line = 0.055f;

    softUnit(cv, f,
             [&](V2 u) {
                 // The offset is taken off before local turns the point, so the shadow falls down
                 // and to the right on screen, not along the tilted hand.
                 return unite(handShape(local(u - V2{0.04f, 0.07f})), cuff(local(u - V2{0.04f, 0.07f})));
             },
             0.06f, {0.1f, 0.f, 0.15f, 0.3f});
    // Outline first, then the fills inset by the line width.
    fillUnit(
        cv, f, [&](V2 u) { return unite(handShape(local(u)), cuff(local(u))); }, [&](V2) { return ink; });
    // The hand and the cuff are inset separately, so ink also shows along the join between them.
    fillUnit(
        cv, f, [&](V2 u) { return handShape(local(u)) + line; },
        [&](V2 u) {
            const V2 q = local(u);
            // Shade the side away from the light and the underside of the palm.
            const float t = std::clamp(q.x * 0.9f + q.y * 0.5f + 0.1f, 0.f, 1.f);
            return mix(skin, skinShade, t * 0.8f);
        });
    // Creases between the curled fingers and along the thumb.
    for (int i = 0; i < 2; ++i) {
        fillUnit(
            cv, f,
            [&](V2 u) {
                const V2 q = local(u);
                // Puts the creases at y = 0.1 and 0.3, midway between neighbouring curled fingers.
                const float y = 0.1f + 0.2f * float(i);
                return sdCapsule(q, {0.16f, y}, {0.4f, y}, line * 0.35f);
            },
            [&](V2) { return withAlpha(ink, 0.85f); });
    }
    fillUnit(
        cv, f,
        [&](V2 u) {
            return sdCapsule(local(u), {-0.22f, 0.36f}, {-0.22f, 0.14f}, line * 0.35f);
        },
        [&](V2) { return withAlpha(ink, 0.6f); });
    // Fingernail and a highlight down the finger.
    fillUnit(
        cv, f,
        [&](V2 u) {
            return sdRoundBox(local(u), {-0.14f, -0.7f}, {0.08f, 0.09f}, 0.07f);
        },
        [&](V2) { return withAlpha(kWhite, 0.6f); });
    fillUnit(
        cv, f,
        [&](V2 u) {
            return sdCapsule(local(u), {-0.23f, -0.5f}, {-0.23f, -0.1f}, 0.03f);
        },
        [&](V2) { return withAlpha(kWhite, 0.5f); });
    // A white cuff.
    fillUnit(
        cv, f, [&](V2 u) { return cuff(local(u)) + line; },
        [&](V2 u) {
            return mix(fromHex(0xFFFFFF), fromHex(0xC9D4F0),
                       std::clamp((local(u).y - 0.66f) / 0.25f, 0.f, 1.f));
        });
    return cv.toImage();
}

}  // namespace ct::art
