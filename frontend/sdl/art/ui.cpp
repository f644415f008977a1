/*
 * Paints panels, backgrounds and the loading spinner layer by layer, back to front, by filling
 * signed-distance shapes on a Canvas that becomes an Image at the end. The painters first test the
 * wanted size and return an empty Image when it is refused. Panel layout rests on one margin,
 * which the painter and the body query both derive from the image size, so text placed by the
 * query lands on the painted body. Backgrounds are worked out in whole-picture coordinates even
 * when just a window of them is kept.
 */
#include "frontend/sdl/art/ui.h"

#include "frontend/sdl/art/raster.h"

namespace ct::art {
namespace {

float panelMargin(int w, int h) {
    return std::clamp(std::round(float(std::min(w, h)) * 0.07f), 2.f, 24.f);
}

}  // namespace

// Half a margin stays free above the body and one and a half below, since the shadow falls
// downwards. A 200 × 60 image has a margin of 4 (4.2 rounded), so its body starts at (4, 2) and is
// 192 × 52.
PixelRect panelBody(int widthPx, int heightPx) {
    const float m = panelMargin(widthPx, heightPx);
    return {m, m * 0.5f, float(widthPx) - 2.f * m, float(heightPx) - 2.f * m};
}

Image panel(int widthPx, int heightPx, int radiusPx, Rgba top, Rgba bottom) {
    if (!checkSize("panel", widthPx, heightPx)) return {};
    Canvas cv(widthPx, heightPx);
    const PixelRect b = panelBody(widthPx, heightPx);
    const float m = panelMargin(widthPx, heightPx);
    const float depth = std::max(1.5f, m * 0.45f);  // the darker edge under the face
    // The face is shorter than the body by the depth, so that the base, the same shape moved down
    // by that depth, ends exactly at the body's lower edge.
    const V2 half{b.width * 0.5f, (b.height - depth) * 0.5f};
    const V2 c{b.x + half.x, b.y + half.y};
    // A radius beyond half the shorter side is cut to it, which gives a pill shape.
    const float r = std::clamp(float(radiusPx), 0.f, std::min(half.x, half.y));
    auto face = [&](V2 p) { return sdRoundBox(p, c, half, r); };
    auto base = [&](V2 p) { return sdRoundBox(p, c + V2{0.f, depth}, half, r); };
    const Box all = cv.full();
    // The less opaque of the two colours sets the strength of the layers, shadow and gloss
    // included, so a translucent panel fades as a whole.
    const float alpha = std::min(top.a, bottom.a);

    cv.fillSoft(all,
                [&](V2 p) {
                    return base(p - V2{0.f, m * 0.35f});
                },
                m * 0.6f, {0.1f, 0.03f, 0.2f, 0.35f * alpha});
    cv.fillSolid(all, base, withAlpha(saturate(darken(bottom, 0.3f), 1.2f), alpha));
    cv.fill(all, face, [&](V2 p) {
        const float t = std::clamp((p.y - (c.y - half.y)) / (2.f * half.y), 0.f, 1.f);
        return withAlpha(mix(top, bottom, t), alpha);
    });
    // Gloss over the upper half of the face, fading downwards.
    const float inset = std::max(1.5f, m * 0.3f);
    // The gloss starts one inset below the face's top, and this height makes its lower edge fall
    // on the face's middle, c.y.
    const V2 gHalf{half.x - inset, half.y * 0.5f - inset * 0.5f};
    const V2 gc{c.x, c.y - half.y + inset + gHalf.y};
    cv.fill(
        all, [&](V2 p) { return sdRoundBox(p, gc, gHalf, std::max(0.f, r - inset)); },
        [&](V2 p) {
            const float t = std::clamp((p.y - (gc.y - gHalf.y)) / (2.f * gHalf.y), 0.f, 1.f);
            return withAlpha({1.f, 1.f, 1.f, 1.f}, (0.32f - 0.26f * t) * alpha);
        });
    // Bright inner edge along the top, dark keyline around everything.
    cv.fill(
        all, [&](V2 p) { return outline(face(p) + 1.2f, 0.6f); },
        [&](V2 p) {
            const float t = std::clamp((p.y - (c.y - half.y)) / (2.f * half.y), 0.f, 1.f);
            return withAlpha({1.f, 1.f, 1.f, 1.f}, 0.55f * (1.f - t) * alpha);
        });
    cv.fillSolid(
        all, [&](V2 p) { return outline(unite(face(p), base(p)) + 0.4f, 0.5f); },
        withAlpha(darken(bottom, 0.5f), 0.55f * alpha));
    return cv.toImage();
}

Image background(int widthPx, int heightPx, Rgba top, Rgba bottom) {
    return background(widthPx, heightPx, top, bottom, 0, 0, widthPx, heightPx);
}

Image background(int widthPx, int heightPx, Rgba top, Rgba bottom, int x0, int y0, int x1, int y1) {
    // Only the window is kept: the whole may be bigger than a picture can be (a race side's
    // background is several windows wide), within reason.
    if (!checkSize("background", std::min(x1, widthPx) - std::max(x0, 0), std::min(y1, heightPx) - std::max(y0, 0)) ||
        !checkSize("background", (widthPx + 3) / 4, (heightPx + 3) / 4))
        return {};
    Canvas cv(widthPx, heightPx, {x0, y0, x1, y1});
    const float w = float(widthPx), h = float(heightPx), unit = std::min(w, h);
    cv.paint(cv.full(), [&](V2 p) {
        const float t = p.y / h;
        Rgba c = mix(top, bottom, t * t * (3.f - 2.f * t));
        // A soft glow high in the middle, like light from above.
        const float glow =
            softCoverage(sdEllipse(p, {w * 0.5f, h * 0.12f}, w * 0.55f, h * 0.22f), unit * 0.35f);
        return withAlpha(lighten(c, 0.18f * glow), 1.f);
    });
    // A faint lattice of candy dots, every other row shifted.
    const float step = unit * 0.16f;
    const Rgba dot{1.f, 1.f, 1.f, 0.07f};
    // Both loops go one step past the far edges, so dots that an edge cuts through are still
    // drawn.
    for (int row = 0; float(row) * step < h + step; ++row)
        for (int col = 0; float(col) * step < w + step; ++col) {
            const V2 c{(float(col) + (row % 2 ? 0.5f : 0.f)) * step, float(row) * step};
            const float r = step * 0.16f;
            cv.fillSolid(
                around(c, r), [&](V2 p) { return sdCircle(p, c, r); }, dot);
            cv.fillSolid(around(c, r),
                         [&](V2 p) {
                             return sdCircle(p, c - V2{r, r} * 0.35f, r * 0.3f);
                         },
                         {1.f, 1.f, 1.f, 0.08f});
        }
    // Bubbles of a few sizes, with a rim and a glint.
    Rng rng(std::uint32_t(widthPx) * 31u + std::uint32_t(heightPx));
    // 14 bubbles per square of the shorter side: 1080 × 1920 gives 24. The generator is seeded
    // from the whole size and runs for bubbles outside the window too, so bands of one background
    // agree on where the bubbles are.
    const int count = std::clamp(int(w * h / (unit * unit) * 14.f), 8, 200);
    for (int i = 0; i < count; ++i) {
        const V2 c{rng.range(0.f, w), rng.range(0.f, h)};
        const float r = unit * rng.range(0.012f, 0.07f) * (rng.uniform() < 0.15f ? 1.8f : 1.f);
        const float a = rng.range(0.04f, 0.1f);
        cv.fillSolid(around(c, r), [&](V2 p) { return sdCircle(p, c, r); }, {1.f, 1.f, 1.f, a * 0.6f});
        cv.fillSolid(around(c, r),
                     [&](V2 p) { return outline(sdCircle(p, c, r - 1.f), std::max(0.6f, r * 0.05f)); },
                     {1.f, 1.f, 1.f, a * 1.6f});
        cv.fillSolid(around(c, r),
                     [&](V2 p) {
                         return sdCircle(p, c + V2{-0.4f, -0.4f} * r, r * 0.18f);
                     },
                     {1.f, 1.f, 1.f, a * 2.2f});
    }
    return cv.toImage();
}

Image loadingSpinner(int sizePx) {
    if (!checkSize("loadingSpinner", sizePx, sizePx)) return {};
    Canvas cv(sizePx, sizePx);
    const float s = float(sizePx);
    const V2 c{s * 0.5f, s * 0.5f};
    constexpr int kDots = 12;
    for (int i = 0; i < kDots; ++i) {
        // Dot i is brightest at the leading end (12 o'clock) and fades behind it, clockwise.
        const float a = -kPi / 2.f - float(i) * 2.f * kPi / float(kDots);
        // With y growing downwards a falling angle steps anticlockwise: dot 1 sits at 11 o'clock,
        // so the tail trails a clockwise spin.
        const V2 d = c + polar(s * 0.36f, a);
        const float r = s * (0.085f - 0.003f * float(i));
        // Alpha goes from 1 for dot 0 to 0.2 for dot 11, while the radius shrinks from 8.5% to
        // 5.2% of the size.
        const float alpha = 1.f - 0.8f * float(i) / float(kDots - 1);
        cv.fillSoft(around(d, r * 1.5f),
                    [&](V2 p) {
                        return sdCircle(p, d + V2{0.f, s * 0.015f}, r);
                    },
                    s * 0.02f, {0.1f, 0.f, 0.2f, 0.25f * alpha});
        cv.fillSolid(around(d, r), [&](V2 p) { return sdCircle(p, d, r); }, {1.f, 1.f, 1.f, alpha});
    }
    return cv.toImage();
}

}  // namespace ct::art
