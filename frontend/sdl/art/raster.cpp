/*
 * Sets up the canvas window, composites images into it and converts the result to bytes. Pixels
 * are kept as premultiplied floats while drawing and return to straight alpha in toImage.
 */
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

Canvas::Canvas(int width, int height) : Canvas(width, height, {0, 0, width, height}) {}

Canvas::Canvas(int width, int height, Box window) : w_(std::max(width, 0)), h_(std::max(height, 0)) {
    win_.x0 = std::clamp(window.x0, 0, w_);
    win_.y0 = std::clamp(window.y0, 0, h_);
    // Using win_.x0 as the lower bound turns an inverted window into an empty one: 40 to 20
    // becomes 40 to 40. Without it the size below could go negative and wrap to a huge number.
    win_.x1 = std::clamp(window.x1, win_.x0, w_);
    win_.y1 = std::clamp(window.y1, win_.y0, h_);
    px_.resize(std::size_t(win_.x1 - win_.x0) * std::size_t(win_.y1 - win_.y0));
}

void Canvas::blend(int x, int y, Rgba c, float weight) {
    // blendUnchecked indexes px_ relative to the window, so a point outside would reach a wrong
    // pixel or leave the buffer.
    if (x < win_.x0 || y < win_.y0 || x >= win_.x1 || y >= win_.y1) return;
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
    Image img = blankImage(win_.x1 - win_.x0, win_.y1 - win_.y0);
    auto byte = [](float v) { return std::uint8_t(std::clamp(v * 255.f + 0.5f, 0.f, 255.f)); };
    for (std::size_t i = 0; i < px_.size(); ++i) {
        const Premul& p = px_[i];
        // Skipping empty pixels avoids dividing by zero and leaves them as the zero bytes of
        // blankImage.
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
