#pragma once
// The SDL2 window: draws the world's cameras, sprites, particles and UI canvases, plays its sound,
// and turns mouse, touch and keyboard events into the engine's Input. Created once per process,
// used on the main thread only. No SDL header is included from here.
#include <memory>
#include <string>

#include "engine/app/frontend.h"

namespace ct {

class Device;

struct SdlOptions {
    int width = 540, height = 960;  // window size, pixels (portrait; the player may resize it)
    bool vsync = false;             // present in step with the display
    std::string fontPath;           // regular-weight TTF; empty: $CT_FONT, else DejaVu Sans from the system
    bool audio = true;              // false: never open a sound device (silent)
    bool softwareRenderer =
        false;  // SDL's software renderer (same pixels everywhere); also $CT_SOFTWARE_RENDERER=1
    std::string title = "Candy Tubes";
    Device* device =
        nullptr;  // when set, its haptic pulses rumble the first gamepad; must outlive the window
};

// Opens the window, the renderer, the fonts and (when asked) the sound device, and attaches the
// sound backend to each world it renders. screenshot() draws the world it rendered last again
// (until the pictures still being painted are all in): call it while that world lives. Returns nullptr and says why in `error` when there is no
// display or the window cannot be made.
std::unique_ptr<Frontend> createSdlFrontend(const SdlOptions& options, std::string& error);

// Why a window cannot be opened with these environment values (DISPLAY, WAYLAND_DISPLAY,
// SDL_VIDEODRIVER; nullptr = unset), or "" when one can be tried.
std::string displayProblem(const char* display, const char* waylandDisplay, const char* videoDriver);

}  // namespace ct
