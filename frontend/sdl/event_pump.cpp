/*
 * Translates one SDL event at a time into calls on the engine's Input, and tells the caller
 * through the result whether to quit, react to a new size or carry on. Mouse positions are scaled
 * by the PointerSpace, finger positions go straight from fractions to drawable pixels, and both
 * have y turned over. Nothing is kept between calls, so the PointerSpace must match the window's
 * size at the time of the event.
 */
#include "frontend/sdl/event_pump.h"

#include <SDL.h>

#include "engine/input/input.h"

namespace ct::sdl {
namespace {

// Returns false and leaves `out` untouched for a key not listed. Keycodes are matched, not
// physical positions, so the user's keyboard layout counts.
bool mapKey(SDL_Keycode k, Key& out) {
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            out = Key::Back;
            return true;
        case SDLK_BACKSPACE:
            out = Key::Backspace;
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            out = Key::Enter;
            return true;
        case SDLK_LEFT:
            out = Key::Left;
            return true;
        case SDLK_RIGHT:
            out = Key::Right;
            return true;
        case SDLK_HOME:
            out = Key::Home;
            return true;
        case SDLK_END:
            out = Key::End;
            return true;
        case SDLK_DELETE:
            out = Key::Delete;
            return true;
        default:
            return false;
    }
}

// Window coordinates (origin top left) → screen pixels (origin bottom left).
float toX(const PointerSpace& s, float x) {
    return x * s.scaleX;
}
// Scaled before it is flipped, because the height is in drawable pixels: with height 600 and
// scaleY 2, window y 100 becomes 600 - 200 = 400.
float toY(const PointerSpace& s, float y) {
    return float(s.height) - y * s.scaleY;
}

}  // namespace

EventResult feedEvent(const SDL_Event& e, const PointerSpace& s, Input& input) {
    switch (e.type) {
        case SDL_QUIT:
            return EventResult::Quit;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return EventResult::Quit;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) return EventResult::Resized;
            return EventResult::Ignored;
        // Touches also arrive as made-up mouse events; those are skipped so a tap counts once.
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return EventResult::Ignored;
            input.mouseMove(toX(s, float(e.motion.x)), toY(s, float(e.motion.y)));
            return EventResult::Handled;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                return EventResult::Ignored;
            input.mouseButton(e.type == SDL_MOUSEBUTTONDOWN, toX(s, float(e.button.x)),
                              toY(s, float(e.button.y)));
            return EventResult::Handled;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Touch positions are fractions of the window, y from the top.
            const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                                     : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                              : TouchPhase::Moved;
            // Fractions times the drawable size are already pixels, so scaleX and scaleY play no
            // part: y 0.25 at height 800 becomes 0.75 * 800 = 600.
            input.touch(int(e.tfinger.fingerId), phase, e.tfinger.x * float(s.width),
                        (1.f - e.tfinger.y) * float(s.height));
            return EventResult::Handled;
        }
        case SDL_KEYDOWN: {
            Key k{};
            // Letters and digits end here as Ignored; what they type arrives separately as
            // SDL_TEXTINPUT.
            if (!mapKey(e.key.keysym.sym, k)) return EventResult::Ignored;
            input.key(k);
            return EventResult::Handled;
        }
        case SDL_TEXTINPUT:
            input.text(e.text.text);
            return EventResult::Handled;
        default:
            return EventResult::Ignored;
    }
}

}  // namespace ct::sdl
