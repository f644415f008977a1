#include "frontend/sdl/art/raster.h"

#include <string>

#include "engine/log/log.h"

namespace ct::art {

bool checkSize(const char* what, int width, int height) {
    if (width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide) return true;
    log::error(std::string(what) + ": cannot draw " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels (each side must be 1.." + std::to_string(kMaxImageSide) + ")");
    return false;
}

Canvas::Canvas(int width, int height) : Canvas(width, height, 0, height) {}

Canvas::Canvas(int width, int height, int rowBegin, int rowEnd)
    : w_(std::max(width, 0)),
      h_(std::max(height, 0)),
      r0_(std::clamp(rowBegin, 0, h_)),
      r1_(std::clamp(rowEnd, r0_, h_)),
      px_(std::size_t(w_) * std::size_t(r1_ - r0_)) {}

void Canvas::blend(int x, int y, Rgba c, float weight) {
    if (x < 0 || y < r0_ || x >= w_ || y >= r1_) return;
    c.a *= weight;
    if (c.a > 0.f) blendUnchecked(x, y, c);
}

void Canvas::drawImage(const Image& img, int x, int y) {
    for (int py = 0; py < img.height; ++py)
        for (int px = 0; px < img.width; ++px) {
            const std::uint8_t* s = img.pixel(px, py);
            if (s[3] == 0) continue;
            blend(x + px, y + py, {s[0] / 255.f, s[1] / 255.f, s[2] / 255.f, s[3] / 255.f});
        }
}

Image Canvas::toImage() const {
    Image img = blankImage(w_, r1_ - r0_);
    auto byte = [](float v) { return std::uint8_t(std::clamp(v * 255.f + 0.5f, 0.f, 255.f)); };
    for (std::size_t i = 0; i < px_.size(); ++i) {
        const Premul& p = px_[i];
        if (p.a <= 0.f) continue;
        const float inv = 1.f / p.a;
        img.rgba[i * 4 + 0] = byte(p.r * inv);
        img.rgba[i * 4 + 1] = byte(p.g * inv);
        img.rgba[i * 4 + 2] = byte(p.b * inv);
        img.rgba[i * 4 + 3] = byte(p.a);
    }
    return img;
}

}  // namespace ct::art
