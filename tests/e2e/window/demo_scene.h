#pragma once
// A small screen that exercises the window's drawing: two cameras (the second with a viewport
// half below the screen, like the split screen), sprites on both, a culled layer, particles, and
// a canvas with a banner, a button, a toggle, an input field and text. The probes say what colour
// known pixels must have in a 540×960 screenshot (x, y from the top-left corner).
#include <array>
#include <cstdint>

namespace ct {
class World;
}

namespace ct::demo {

inline constexpr int kWidth = 540, kHeight = 960;

struct Probe {
    const char* what;
    int x, y;              // pixels, origin top left
    std::uint8_t r, g, b;  // expected colour
    int tolerance;         // per channel
};

// Solid colours (plain rectangles are drawn exactly, so these match to the unit).
inline constexpr std::array<Probe, 14> kProbes{{
    {"red square seen by the top camera", 126, 240, 255, 0, 0, 2},
    {"top camera background", 20, 470, 26, 31, 77, 2},
    {"square on a layer the top camera culls is not drawn", 126, 384, 26, 31, 77, 2},
    {"half-off-screen camera background", 20, 490, 77, 26, 51, 2},
    {"green square in the visible half of the lower camera", 270, 720, 0, 255, 0, 2},
    {"straddling square: its visible half, at the screen's bottom edge", 414, 950, 255, 0, 255, 2},
    {"straddling square: nothing above its visible half", 414, 905, 77, 26, 51, 2},
    {"the lower camera draws nothing outside its viewport", 126, 460, 26, 31, 77, 2},
    {"yellow UI banner", 70, 45, 255, 255, 0, 2},
    {"UI draws over the cameras", 100, 60, 255, 255, 0, 2},
    {"radial timer: filled clockwise from the top, past 3 o'clock", 512, 326, 255, 217, 51, 3},
    {"radial timer: its last 30% (top left) is empty", 494, 318, 26, 31, 77, 3},
    {"loading bar: the filled left half", 220, 461, 77, 230, 255, 2},
    {"loading bar: nothing of the right half", 320, 461, 26, 31, 77, 2},
}};

// Where the button and its label lie (pixels, origin top left): x0, y0, x1, y1.
inline constexpr std::array<int, 4> kButtonBox{331, 176, 511, 246};
// The square in the lower camera's hidden half is blue: no blue pixel may appear anywhere.
inline constexpr std::uint8_t kHiddenBlue[3] = {0, 0, 255};

// Builds the screen in `world` (whose active scene is empty).
void build(World& world);

}  // namespace ct::demo
