#pragma once
// A minimal PNG writer (RGBA8, uncompressed deflate blocks): enough for previews and tests
// without pulling an image library into the art code.
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/sdl/art/image.h"

namespace ct::art {

// The image as a PNG file in memory; empty for an empty image.
std::vector<std::uint8_t> encodePng(const Image& image);
// Writes the PNG to `path`; logs and returns false when the file cannot be written.
bool savePng(const Image& image, const std::string& path);

}  // namespace ct::art
