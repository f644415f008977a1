/*
 * Turns strength and duration requests from the Device into SDL controller vibration. The
 * constructor installs a hook that ends in pulse(), handle() takes in SDL's add and remove events,
 * and openFirst() looks for a pad whenever none is held. At most one pad is open at a time.
 */
#include "frontend/sdl/rumble.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/device/device.h"
#include "engine/log/log.h"

namespace ct::sdl {

Rumble::Rumble(Device& device) : device_(device) {
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!started_) log::warn(std::string("rumble: no gamepad support: ") + SDL_GetError());
    openFirst();
    device_.setRumbleHook([this](float strength, int ms) { pulse(strength, ms); });
}

Rumble::~Rumble() {
    // The hook captures this, so it is removed before the pad it would use is closed.
    device_.setRumbleHook({});
    if (pad_) SDL_GameControllerClose(pad_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Rumble::openFirst() {
    if (pad_ || !started_) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        if ((pad_ = SDL_GameControllerOpen(i))) {
            padId_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_));
            const char* name = SDL_GameControllerName(pad_);
            log::info(std::string("rumble: gamepad ") + (name ? name : "?"));
            return;
        }
    }
}

// For a removal, SDL puts the joystick instance id in `which`, so another pad leaving changes
// nothing here.
void Rumble::handle(const SDL_Event& e) {
    if (e.type == SDL_CONTROLLERDEVICEADDED) {
        openFirst();
    } else if (e.type == SDL_CONTROLLERDEVICEREMOVED && pad_ && e.cdevice.which == padId_) {
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
        padId_ = -1;
        openFirst();
    }
}

void Rumble::pulse(float strength, int ms) {
    if (!pad_ || ms <= 0) return;
    // Clamping first keeps the result within Uint16: 0.5 gives 32767.5, rounded to 32768.
    const auto level = Uint16(std::lround(std::clamp(strength, 0.f, 1.f) * 0xFFFF));
    SDL_GameControllerRumble(pad_, level, level, Uint32(ms));
}

}  // namespace ct::sdl
