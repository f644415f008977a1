#pragma once
// SDL events → the engine's Input: the left mouse button and the first touch are the primary
// pointer, typed text and the editing keys go to the focused field, Esc (or a phone's back key)
// is Key::Back. Positions are converted to screen pixels with the origin at the bottom left.
union SDL_Event;

namespace ct {
class Input;
}

namespace ct::sdl {

// How window coordinates map to the drawable's pixels.
struct PointerSpace {
    int width = 1, height = 1;         // drawable size, pixels
    float scaleX = 1.f, scaleY = 1.f;  // drawable pixels per window coordinate
};

// What an event meant to the frame loop.
enum class EventResult { Handled, Ignored, Quit, Resized };

// Feeds one event into `input`.
EventResult feedEvent(const SDL_Event& event, const PointerSpace& space, Input& input);

}  // namespace ct::sdl
