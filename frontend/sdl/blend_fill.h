#pragma once
// A translucent fill over 32-bit pixels, with the very arithmetic of SDL's software renderer (so a
// frame looks the same whichever draws it), several times faster: SDL blends a fill one pixel at
// a time, about 3 ns a pixel, which made a popup's dimming of a 1080×1920 screen cost 4-6 ms.
#include <cstdint>

struct SDL_Color;

namespace ct::sdl {

// Blends `colour` (alpha-blended, SDL_BLENDMODE_BLEND) over the w × h pixels at `pixels` (`pitch`
// bytes a row) of `format`. False, and nothing done, when the format is not one it knows
// (ARGB8888 and RGB888, what the window and the frame cache's picture use).
bool blendFill(void* pixels, int pitch, std::uint32_t format, int w, int h, const SDL_Color& colour);

}  // namespace ct::sdl
