/*
 * Makes blank RGBA8 buffers, composites one over another and hashes them. Buffers start as zero
 * bytes, so whatever is left undrawn stays transparent. Compositing reads and writes straight
 * alpha, so its result can be composited again.
 */
#include "frontend/sdl/art/image.h"

#include <algorithm>

namespace ct::art {

Image blankImage(int width, int height) {
    Image img;
    if (width <= 0 || height <= 0) return img;
    img.width = width;
    img.height = height;
    img.rgba.assign(std::size_t(width) * height * 4, 0);
    return img;
}

void drawOver(Image& dst, const Image& src, int x, int y) {
    // Clipping first keeps both lookups in range: a 10-wide source at x = -3 covers px 0 to 6 and
    // reads its own columns 3 to 9.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(dst.width, x + src.width), y1 = std::min(dst.height, y + src.height);
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            const std::uint8_t* s = src.pixel(px - x, py - y);
            std::uint8_t* d = &dst.rgba[(std::size_t(py) * dst.width + px) * 4];
            const float sa = s[3] / 255.f, da = d[3] / 255.f;
            const float oa = sa + da * (1.f - sa);
            // Two transparent pixels give oa = 0, which the division below could not take.
            if (oa <= 0.f) continue;
            for (int c = 0; c < 3; ++c) {
                const float v = (s[c] * sa + d[c] * da * (1.f - sa)) / oa;
                d[c] = std::uint8_t(std::clamp(v + 0.5f, 0.f, 255.f));
            }
            d[3] = std::uint8_t(std::clamp(oa * 255.f + 0.5f, 0.f, 255.f));
        }
    }
}

std::uint64_t imageHash(const Image& image) {
    std::uint64_t h = 1469598103934665603ull;
    auto feed = [&h](std::uint8_t byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    // Hashing the size tells blank 2x8 and 4x4 images apart, though their pixel bytes are the
    // same.
    for (int shift = 0; shift < 32; shift += 8) {
        feed(std::uint8_t(std::uint32_t(image.width) >> shift));
        feed(std::uint8_t(std::uint32_t(image.height) >> shift));
    }
    for (std::uint8_t byte : image.rgba) feed(byte);
    return h;
}

}  // namespace ct::art
