#pragma once
// The small rasteriser behind every generator: a float canvas with premultiplied alpha, filled
// through distance functions so every edge is anti-aliased. Internal to the art library.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frontend/sdl/art/image.h"
#include "frontend/sdl/art/sdf.h"

namespace ct::art {

// Largest side any generator draws; bigger requests are refused with a log line.
inline constexpr int kMaxImageSide = 4096;
// True when w×h is drawable; otherwise logs "<what>: ..." and returns false.
bool checkSize(const char* what, int width, int height);

// ---- colour maths (straight alpha) ----
inline Rgba mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
inline Rgba withAlpha(Rgba c, float a) {
    return {c.r, c.g, c.b, a};
}
inline Rgba scaleRgb(Rgba c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}
inline Rgba lighten(Rgba c, float t) {
    return mix(c, {1.f, 1.f, 1.f, c.a}, t);
}
inline Rgba darken(Rgba c, float t) {
    return mix(c, {0.f, 0.f, 0.f, c.a}, t);
}
// Relative luminance of the (sRGB-encoded) colour, 0..1, good enough to pick a contrasting tone.
inline float luma(Rgba c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}
// Pushes saturation up (k > 1) or down (k < 1) around the colour's own grey.
inline Rgba saturate(Rgba c, float k) {
    const float l = luma(c);
    return {std::clamp(l + (c.r - l) * k, 0.f, 1.f), std::clamp(l + (c.g - l) * k, 0.f, 1.f),
            std::clamp(l + (c.b - l) * k, 0.f, 1.f), c.a};
}

// ---- coverage from a signed distance in pixels (negative inside) ----
inline float coverage(float d) {
    return std::clamp(0.5f - d, 0.f, 1.f);
}
inline float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}
// A blurred edge: 1 well inside, 0 beyond `blur` pixels outside; for soft shadows and glows.
inline float softCoverage(float d, float blur) {
    return 1.f - smoothstep(-blur, blur, d);
}

// Pixel rectangle [x0, x1) × [y0, y1).
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Pixels that a shape around `c` with radius `r` (plus `pad`) can touch.
inline Box around(V2 c, float r, float pad = 2.f) {
    return {int(std::floor(c.x - r - pad)), int(std::floor(c.y - r - pad)), int(std::ceil(c.x + r + pad)),
            int(std::ceil(c.y + r + pad))};
}
inline Box aroundRect(V2 lo, V2 hi, float pad = 2.f) {
    return {int(std::floor(lo.x - pad)), int(std::floor(lo.y - pad)), int(std::ceil(hi.x + pad)),
            int(std::ceil(hi.y + pad))};
}

// Deterministic pseudo-random numbers (the same on every platform, unlike <random>'s distributions).
class Rng {
public:
    explicit Rng(std::uint32_t seed) : state_(seed * 2654435761u + 0x9e3779b9u) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    float uniform() { return float(next() >> 8) / float(1u << 24); }  // 0..1
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

private:
    std::uint32_t state_;
};

class Canvas {
public:
    Canvas(int width, int height);
    // Only the pixels in `window` of a width × height picture are kept and drawn: a generator that
    // only paints (never reads pixels back) draws the same pixels there as on the whole canvas, so
    // bands of one big picture can be drawn side by side, and a picture mostly off screen can be
    // drawn only where it shows.
    Canvas(int width, int height, Box window);
    int width() const { return w_; }
    int height() const { return h_; }
    Box full() const { return {0, 0, w_, h_}; }
    Box window() const { return win_; }

    // Composites colour `c` with its alpha times `weight` over pixel (x, y); outside pixels are ignored.
    void blend(int x, int y, Rgba c, float weight = 1.f);

    // Calls shade(p) for every pixel centre p in `box`; shade returns a straight-alpha colour whose
    // alpha already holds the coverage, and that colour is composited over the pixel.
    template <class Shade>
    void paint(Box box, Shade&& shade) {
        box = clip(box);
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x) {
                const Rgba c = shade(V2{float(x) + 0.5f, float(y) + 0.5f});
                if (c.a > 0.f) blendUnchecked(x, y, c);
            }
    }
    // Fills the shape whose signed distance (pixels) is dist(p), coloured by shade(p).
    template <class Dist, class Shade>
    void fill(Box box, Dist&& dist, Shade&& shade) {
        paint(box, [&](V2 p) {
            const float cov = coverage(dist(p));
            if (cov <= 0.f) return Rgba{0, 0, 0, 0};
            Rgba c = shade(p);
            c.a *= cov;
            return c;
        });
    }
    // Fills the shape in one colour.
    template <class Dist>
    void fillSolid(Box box, Dist&& dist, Rgba colour) {
        fill(box, dist, [colour](V2) { return colour; });
    }
    // A blurred copy of the shape (shadows, glows), `blur` pixels wide on each side of its edge.
    template <class Dist>
    void fillSoft(Box box, Dist&& dist, float blur, Rgba colour) {
        paint(box, [&](V2 p) { return withAlpha(colour, colour.a * softCoverage(dist(p), blur)); });
    }

    // Composites an image with its top-left corner at (x, y).
    void drawImage(const Image& img, int x, int y);
    // The canvas (its window only) as an RGBA8 image with straight alpha.
    Image toImage() const;

private:
    struct Premul {
        float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
    };
    Box clip(Box b) const {
        return {std::max(b.x0, win_.x0), std::max(b.y0, win_.y0), std::min(b.x1, win_.x1),
                std::min(b.y1, win_.y1)};
    }
    void blendUnchecked(int x, int y, Rgba c) {
        Premul& d = px_[std::size_t(y - win_.y0) * std::size_t(win_.x1 - win_.x0) + std::size_t(x - win_.x0)];
        const float a = std::clamp(c.a, 0.f, 1.f), k = 1.f - a;
        d.r = c.r * a + d.r * k;
        d.g = c.g * a + d.g * k;
        d.b = c.b * a + d.b * k;
        d.a = a + d.a * k;
    }

    int w_ = 0, h_ = 0;
    Box win_;  // the pixels kept
    std::vector<Premul> px_;
};

}  // namespace ct::art
