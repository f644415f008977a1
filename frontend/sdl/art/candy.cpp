#include "frontend/sdl/art/candy.h"

#include <array>
#include <cmath>
#include <string>

#include "engine/log/log.h"
#include "frontend/sdl/art/palette.h"
#include "frontend/sdl/art/raster.h"
#include "frontend/sdl/art/symbols.h"

namespace ct::art {
namespace {

static_assert(int(CandySkin::Dotted) + 1 == kCandySkinCount, "kCandySkinCount must follow CandySkin");

constexpr std::array<std::string_view, kCandySkinCount> kSkinNames{"Classic",   "Striped", "Swirl", "Jelly",
                                                                   "Sprinkles", "Wrapped", "Dotted"};

struct V3 {
    float x, y, z;
};
float dot3(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 norm3(V3 a) {
    const float l = std::sqrt(dot3(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// Light from the upper left, slightly in front; the viewer looks along -z.
const V3 kLight = norm3({-0.45f, -0.68f, 0.6f});
const V3 kHalf = norm3({kLight.x, kLight.y, kLight.z + 1.f});

float fract(float v) {
    return v - std::floor(v);
}

// Anti-aliased bands: coverage of the part of a repeating pattern where fract(value) < duty.
// `value` is sampled at p and one pixel right and down to find how fast it changes on screen.
template <class F>
float bands(F&& value, V2 p, float duty) {
    const float v = value(p);
    auto wrapped = [](float d) { return d - std::round(d); };
    const float gx = wrapped(value(p + V2{1.f, 0.f}) - v), gy = wrapped(value(p + V2{0.f, 1.f}) - v);
    const float perPx = std::max(std::sqrt(gx * gx + gy * gy), 1e-4f);
    const float f = fract(v);
    // Distance to the nearest band edge in pixels, negative inside the band.
    const float inside = std::min(f, duty - f), outside = std::min(f - duty, 1.f - f);
    const float d = (f < duty ? -inside : outside) / perPx;
    return coverage(d);
}

struct Ball {
    V2 c;
    float R;
};

// Surface point (normal) under pixel p; q is the offset in radii, clamped onto the disc.
struct Surface {
    V2 q;
    float r;     // distance from the centre in radii
    V3 n;        // unit normal
    float edge;  // signed distance to the silhouette, pixels
};

Surface surfaceAt(const Ball& b, V2 p) {
    Surface s;
    s.q = (p - b.c) / b.R;
    s.r = length(s.q);
    s.edge = (s.r - 1.f) * b.R;
    V2 qc = s.r > 0.995f ? s.q * (0.995f / s.r) : s.q;
    const float nz = std::sqrt(std::max(0.f, 1.f - dot(qc, qc)));
    s.n = {qc.x, qc.y, nz};
    return s;
}

struct Sprinkle {
    V2 a, b;
    Rgba colour;
};

std::vector<Sprinkle> makeSprinkles(const Ball& ball, int colorIndex) {
    static constexpr std::array<std::uint32_t, 6> kColours{0xFFFFFF, 0xFF6FB5, 0xFFE14D,
                                                           0x5EC8FF, 0x7CF0A0, 0xFF9A3D};
    Rng rng(std::uint32_t(colorIndex) * 7919u + 17u);
    std::vector<Sprinkle> out;
    for (int tries = 0; tries < 400 && out.size() < 22; ++tries) {
        const V2 q{rng.range(-0.86f, 0.86f), rng.range(-0.86f, 0.86f)};
        const float r = length(q);
        if (r > 0.86f || r < 0.5f) continue;  // keep the symbol's middle clear
        bool crowded = false;
        for (const Sprinkle& s : out)
            if (length((s.a + s.b) * 0.5f - (ball.c + q * ball.R)) < ball.R * 0.2f) crowded = true;
        if (crowded) continue;
        const float angle = rng.range(0.f, kPi);
        const float half = ball.R * 0.085f * (1.f - 0.4f * r * r);  // foreshortened towards the rim
        const V2 mid = ball.c + q * ball.R, dir = polar(half, angle);
        Rgba col = fromHex(kColours[rng.next() % kColours.size()]);
        // A sprinkle the same colour as the candy would vanish; take the next one.
        if (std::abs(luma(col) - luma(candyDisplayColor(colorIndex))) < 0.08f)
            col = fromHex(kColours[(rng.next() % 5 + 1) % kColours.size()]);
        out.push_back({mid - dir, mid + dir, col});
    }
    return out;
}

class CandyPainter {
public:
    CandyPainter(int colorIndex, int size, CandySkin skin) : color_(colorIndex), size_(size), skin_(skin) {
        const CandyLayout l = candyLayout(size, int(skin));
        ball_ = {{l.centreX, l.centreY}, l.radius};
        base_ = candyDisplayColor(colorIndex);
        light_ = luma(base_) > 0.72f;
        dark_ = luma(base_) < 0.22f;
        symbol_ = candySymbolColor(colorIndex);
        // A contrasting tint for patterns: lighter on most candies, darker on pale ones.
        tint_ = light_ ? saturate(darken(base_, 0.22f), 1.4f) : lighten(base_, 0.62f);
        if (skin_ == CandySkin::Sprinkles) sprinkles_ = makeSprinkles(ball_, colorIndex);
    }

    Image paint() {
        Canvas cv(size_, size_);
        contactShadow(cv);
        if (skin_ == CandySkin::Wrapped) wrappers(cv);
        cv.paint(around(ball_.c, ball_.R), [this](V2 p) { return ballPixel(p); });
        return cv.toImage();
    }

private:
    void contactShadow(Canvas& cv) const {
        const V2 c = ball_.c + V2{0.f, ball_.R * 0.9f};
        const float rx = ball_.R * 0.78f, ry = ball_.R * 0.16f;
        cv.fillSoft(around(c, rx + ball_.R * 0.2f), [&](V2 p) { return sdEllipse(p, c, rx, ry); },
                    ball_.R * 0.14f, {0.05f, 0.02f, 0.1f, 0.24f});
    }

    // The twisted cellophane ends of the wrapped skin, drawn behind the ball.
    void wrappers(Canvas& cv) const {
        const float R = ball_.R;
        const Rgba film = withAlpha(lighten(base_, light_ ? 0.05f : 0.25f), 0.96f);
        const Rgba pleat = withAlpha(darken(saturate(base_, 1.2f), light_ ? 0.3f : 0.35f), 0.8f);
        for (float side : {-1.f, 1.f}) {
            const V2 neck = ball_.c + V2{side * R * 0.96f, 0.f};
            // A flared fan with a scalloped outer edge.
            std::vector<V2> fan{neck + V2{0.f, -R * 0.15f}};
            constexpr int kEdgePoints = 24;
            for (int i = 0; i <= kEdgePoints; ++i) {
                const float t = float(i) / float(kEdgePoints);
                const float y = (t - 0.5f) * 1.44f * R;
                const float x = R * (1.5f - 0.25f * (2.f * t - 1.f) * (2.f * t - 1.f) +
                                     0.035f * std::cos(t * 5.f * 2.f * kPi));
                fan.push_back(ball_.c + V2{side * x, y});
            }
            fan.push_back(neck + V2{0.f, R * 0.15f});
            const Box box = around(ball_.c + V2{side * R * 1.2f, 0.f}, R * 0.85f);
            cv.fillSoft(box,
                        [&](V2 p) {
                            return sdPolygon(p - V2{0.f, R * 0.06f}, fan);
                        },
                        R * 0.06f, {0.f, 0.f, 0.05f, 0.18f});
            // Crinkled film: fold shading across the fan, lighter towards its open end.
            cv.fill(
                box, [&](V2 p) { return sdPolygon(p, fan); },
                [&](V2 p) {
                    const V2 d = p - neck;
                    const float spread = std::atan2(d.y, std::abs(d.x));
                    const float fold = 0.5f + 0.5f * std::cos(spread * 11.f);
                    const float out = std::clamp(std::abs(d.x) / (R * 0.5f), 0.f, 1.f);
                    Rgba c = mix(darken(film, 0.22f), film, out);
                    c = mix(c, darken(saturate(base_, 1.2f), 0.1f), 0.35f * (1.f - fold));
                    c = mix(c, lighten(film, 0.6f), 0.3f * fold * out);
                    return c;
                });
            cv.fill(
                box, [&](V2 p) { return outline(sdPolygon(p, fan), std::max(0.5f, R * 0.012f)); },
                [&](V2) { return withAlpha(pleat, 0.5f); });
            // The twist where the film meets the ball.
            const V2 knot = ball_.c + V2{side * R * 1.0f, 0.f};
            cv.fill(
                box,
                [&](V2 p) {
                    return sdRoundBox(p, knot, {R * 0.1f, R * 0.22f}, R * 0.08f);
                },
                [&](V2 p) {
                    return mix(darken(film, 0.35f), film,
                               smoothstep(knot.y + R * 0.2f, knot.y - R * 0.2f, p.y));
                });
        }
    }

    // The colour printed on the ball at surface point s before lighting: base, skin pattern, symbol.
    Rgba albedo(V2 p, const Surface& s) const {
        Rgba a = base_;
        switch (skin_) {
            case CandySkin::Striped: {
                const V3 axis = norm3({0.75f, -0.62f, 0.25f});
                auto v = [&](V2 pp) { return dot3(surfaceAt(ball_, pp).n, axis) * 2.6f + 0.25f; };
                a = mix(a, tint_, 0.9f * bands(v, p, 0.42f));
                break;
            }
            case CandySkin::Swirl: {
                auto v = [&](V2 pp) {
                    const Surface ss = surfaceAt(ball_, pp);
                    const float depth = std::asin(std::min(ss.r, 1.f)) / (kPi / 2.f);
                    return std::atan2(ss.q.y, ss.q.x) / (2.f * kPi) * 3.f + depth * 1.4f;
                };
                a = mix(a, tint_, 0.85f * bands(v, p, 0.45f));
                break;
            }
            case CandySkin::Dotted: {
                static const std::array<V3, 9> kDots{
                    norm3({0.f, 0.f, 1.f}),        norm3({0.62f, -0.3f, 0.72f}),
                    norm3({-0.62f, -0.3f, 0.72f}), norm3({0.f, 0.72f, 0.7f}),
                    norm3({0.f, -0.8f, 0.6f}),     norm3({0.75f, 0.45f, 0.48f}),
                    norm3({-0.75f, 0.45f, 0.48f}), norm3({0.95f, -0.1f, 0.2f}),
                    norm3({-0.95f, -0.1f, 0.2f})};
                float d = 1e9f;
                for (std::size_t i = 1; i < kDots.size(); ++i) {  // the front dot would sit under the symbol
                    const V3 k = kDots[i];
                    const V3 diff{s.n.x - k.x, s.n.y - k.y, s.n.z - k.z};
                    d = std::min(d, std::sqrt(dot3(diff, diff)) - 0.2f);
                }
                a = mix(a, tint_, 0.92f * coverage(d * ball_.R * std::max(s.n.z, 0.35f)));
                break;
            }
            case CandySkin::Sprinkles:
                for (const Sprinkle& sp : sprinkles_) {
                    const float cov = coverage(sdCapsule(p, sp.a, sp.b, ball_.R * 0.042f));
                    if (cov > 0.f) a = mix(a, sp.colour, cov);
                }
                break;
            default:
                break;
        }
        // The symbol, with a thin darker keyline so it reads on any pattern.
        const float ds = symbolPx(p);
        const float key = coverage(ds - std::max(1.f, ball_.R * 0.05f)) - coverage(ds);
        if (key > 0.f) a = mix(a, light_ ? lighten(symbol_, 0.1f) : darken(base_, 0.35f), 0.55f * key);
        const float cov = coverage(ds);
        if (cov > 0.f) a = mix(a, symbol_, cov);
        return a;
    }

    // Signed distance to the symbol in pixels.
    float symbolPx(V2 p) const {
        const float rs = ball_.R * (skin_ == CandySkin::Wrapped ? 0.46f : 0.42f);
        return symbolDistance(color_, (p - ball_.c) / rs) * rs;
    }
    float symbolCoverage(V2 p) const { return coverage(symbolPx(p)); }

    Rgba ballPixel(V2 p) const {
        const Surface s = surfaceAt(ball_, p);
        const float alpha = coverage(s.edge);
        if (alpha <= 0.f) return {0, 0, 0, 0};
        const V3 n = s.n;
        const bool jelly = skin_ == CandySkin::Jelly;

        // Diffuse: wrap lighting between a deep, more saturated shadow tone and a lifted light tone.
        const Rgba a = albedo(p, s);
        const float diff = dot3(n, kLight);
        const float wrap = smoothstep(-0.55f, 1.f, diff);
        const Rgba shadowTone = saturate(darken(a, light_ ? 0.32f : (dark_ ? 0.5f : 0.55f)), 1.4f);
        const Rgba lightTone = lighten(a, dark_ ? 0.1f : 0.12f);
        Rgba c = mix(shadowTone, lightTone, wrap);
        if (jelly) {
            // Light passes through a gummy: a glowing core below the middle, a deep saturated rim,
            // and a few trapped air bubbles.
            const float core = softCoverage(sdCircle(p, ball_.c + V2{0.12f, 0.2f} * ball_.R, ball_.R * 0.35f),
                                            ball_.R * 0.4f);
            c = mix(c, lighten(saturate(a, 1.4f), 0.5f), 0.6f * core);
            c = mix(c, darken(saturate(base_, 1.5f), 0.25f), 0.5f * smoothstep(0.6f, 1.f, s.r));
            static constexpr std::array<V2, 4> kBubbles{
                {{-0.5f, 0.3f}, {0.55f, -0.2f}, {0.3f, 0.62f}, {-0.22f, 0.68f}}};
            static constexpr std::array<float, 4> kSizes{0.07f, 0.05f, 0.04f, 0.03f};
            for (std::size_t i = 0; i < kBubbles.size(); ++i) {
                const float bd = sdCircle(p, ball_.c + kBubbles[i] * ball_.R, kSizes[i] * ball_.R);
                c = mix(c, lighten(c, 0.55f), 0.8f * coverage(outline(bd, std::max(0.6f, ball_.R * 0.012f))));
            }
        }

        // Bounce light along the lower rim: the juicy "lit from inside" edge.
        const float rim =
            smoothstep(0.55f, 1.f, s.r) * std::pow(std::max(0.f, s.q.y * 0.8f + s.q.x * 0.25f), 1.2f);
        c = mix(c, lighten(saturate(a, 1.3f), dark_ ? 0.32f : 0.45f), std::clamp(rim * 0.7f, 0.f, 1.f));
        // Darker keyline at the silhouette.
        c = mix(c, darken(saturate(base_, 1.3f), light_ ? 0.42f : 0.6f), smoothstep(0.9f, 1.0f, s.r) * 0.75f);

        // Speculars: a broad soft lobe, a sharp glint, and the cartoon window highlight.
        const float nh = std::max(0.f, dot3(n, kHalf));
        float gloss = 0.35f * std::pow(nh, 12.f) + 0.7f * std::pow(nh, 90.f);
        const V2 hc = ball_.c + V2{-0.3f, -0.5f} * ball_.R;
        const V2 hq = rotate(p, hc, 0.62f);
        const float hd = sdEllipse(hq, hc, ball_.R * 0.4f, ball_.R * 0.19f);
        const float window = softCoverage(hd, ball_.R * 0.05f) *
                             (0.9f - 0.5f * smoothstep(hc.y - ball_.R * 0.2f, hc.y + ball_.R * 0.2f, p.y));
        gloss = std::max(gloss, window);
        const float dotGlint =
            softCoverage(sdCircle(p, ball_.c + V2{-0.64f, -0.06f} * ball_.R, ball_.R * 0.07f), 0.8f);
        gloss = std::max(gloss, dotGlint * 0.85f);
        if (skin_ == CandySkin::Wrapped) {
            // Cellophane: a couple of thin diagonal glints across the whole ball.
            const float u = (s.q.x + s.q.y) * 0.7071f;
            gloss =
                std::max(gloss, 0.28f * softCoverage(std::abs(u - 0.32f) * ball_.R - ball_.R * 0.03f, 1.f));
            gloss =
                std::max(gloss, 0.18f * softCoverage(std::abs(u - 0.48f) * ball_.R - ball_.R * 0.015f, 1.f));
        }
        // The lower-right reflected window, fainter.
        const V2 lc = ball_.c + V2{0.42f, 0.5f} * ball_.R;
        const float low = softCoverage(sdEllipse(rotate(p, lc, 0.7f), lc, ball_.R * 0.22f, ball_.R * 0.07f),
                                       ball_.R * 0.06f);
        gloss = std::max(gloss, low * (jelly ? 0.45f : 0.25f));
        c = mix(c, {1.f, 1.f, 1.f, 1.f}, std::clamp(gloss * (jelly ? 1.f : 0.92f), 0.f, 1.f));

        float body = 1.f;
        if (jelly)
            body = std::max(0.74f + 0.26f * std::pow(s.r, 4.f),
                            std::max(gloss, symbolCoverage(p) * 0.95f));  // see-through middle
        return withAlpha(c, alpha * body);
    }

    int color_, size_;
    CandySkin skin_;
    Ball ball_{};
    Rgba base_{}, symbol_{}, tint_{};
    bool light_ = false, dark_ = false;
    std::vector<Sprinkle> sprinkles_;
};

}  // namespace

std::string_view candySkinName(int skin) {
    return skin >= 0 && skin < kCandySkinCount ? kSkinNames[std::size_t(skin)] : std::string_view{};
}

CandyLayout candyLayout(int sizePx, int skin) {
    const float s = float(sizePx);
    const float r = skin == int(CandySkin::Wrapped) ? s * 0.29f : s * 0.44f;
    return {s * 0.5f, s * 0.47f, r};
}

Image candy(int colorIndex, int sizePx, int skin) {
    if (colorIndex < 0 || colorIndex >= kCandyColorCount) {
        log::error("candy: colour index " + std::to_string(colorIndex) + " is outside 0.." +
                   std::to_string(kCandyColorCount - 1));
        return {};
    }
    if (skin < 0 || skin >= kCandySkinCount) {
        log::error("candy: skin " + std::to_string(skin) + " is outside 0.." +
                   std::to_string(kCandySkinCount - 1));
        return {};
    }
    if (!checkSize("candy", sizePx, sizePx)) return {};
    return CandyPainter(colorIndex, sizePx, CandySkin(skin)).paint();
}

}  // namespace ct::art
