#pragma once
// Pieces of the user interface: button and popup panels, screen backgrounds, the loading spinner.
#include "frontend/sdl/art/image.h"

namespace ct::art {

// A rounded panel with a vertical gradient (top to bottom colour), a glossy upper half, a darker
// "thickness" edge at the bottom and a soft drop shadow. The shadow needs a margin, so the panel's
// body is smaller than the image: see panelBody.
Image panel(int widthPx, int heightPx, int radiusPx, Rgba top, Rgba bottom);
// The body of a panel image, in pixels (where text and icons go).
struct PixelRect {
    float x = 0.f, y = 0.f, width = 0.f, height = 0.f;
};
PixelRect panelBody(int widthPx, int heightPx);

// An opaque screen background: a soft vertical gradient with faint bubbles and candy dots.
Image background(int widthPx, int heightPx, Rgba top, Rgba bottom);
// Only the part [x0, x1) × [y0, y1) of the same picture: bands of a big background drawn side by
// side, or the part of it that a screen shows.
Image background(int widthPx, int heightPx, Rgba top, Rgba bottom, int x0, int y0, int x1, int y1);
// A ring of white dots fading round the circle; the front end spins it while something loads.
Image loadingSpinner(int sizePx);

}  // namespace ct::art
