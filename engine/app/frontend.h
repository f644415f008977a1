#pragma once
// What a front end (the SDL window, or nothing when headless) does for the frame loop.
#include <string>

namespace ct {

class World;

class Frontend {
public:
    virtual ~Frontend() = default;
    // Feeds window, mouse, touch and keyboard events into the world's Input; sets the world's
    // screen size. Returns false when the player closed the window.
    virtual bool pollEvents(World& world) = 0;
    // Draws the current frame (cameras, sprites, particles, then the UI canvas) and presents it.
    virtual void render(World& world) = 0;
    // Writes a PNG of the last rendered frame. On failure returns false and says why in `error`.
    virtual bool screenshot(const std::string& file, std::string& error) = 0;
    // Resizes the window to `width`×`height` pixels, as a player dragging its edge would; the next
    // pollEvents() gives the world the new size. False, with the reason, when it cannot.
    virtual bool resize(int width, int height, std::string& error) {
        (void)width, (void)height;
        error = "no window to resize";
        return false;
    }
};

}  // namespace ct
