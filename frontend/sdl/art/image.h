#pragma once
// Pixel buffers that the art generators return and the SDL front end uploads as textures.
#include <cstdint>
#include <vector>

namespace ct::art {

// A colour with straight (not premultiplied) alpha; every channel in 0..1.
struct Rgba {
    float r = 0.f, g = 0.f, b = 0.f, a = 1.f;
};

// An RGBA8 picture: straight alpha, 4 bytes per pixel, row 0 at the top.
// Generators return an empty image (0×0) when asked for a size they cannot draw.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    bool empty() const { return width <= 0 || height <= 0; }
    // The 4 bytes of pixel (x, y); the caller keeps x, y inside the image.
    const std::uint8_t* pixel(int x, int y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
    std::uint8_t alphaAt(int x, int y) const { return pixel(x, y)[3]; }
};

// 0xRRGGBB as a colour.
constexpr Rgba fromHex(std::uint32_t rrggbb, float alpha = 1.f) {
    return {float((rrggbb >> 16) & 0xff) / 255.f, float((rrggbb >> 8) & 0xff) / 255.f,
            float(rrggbb & 0xff) / 255.f, alpha};
}

// A transparent image of the given size.
Image blankImage(int width, int height);
// Composites `src` over `dst` with its top-left corner at (x, y); parts outside `dst` are clipped.
void drawOver(Image& dst, const Image& src, int x, int y);
// FNV-1a over the size and the pixels: equal images give equal hashes (determinism checks).
std::uint64_t imageHash(const Image& image);

}  // namespace ct::art
