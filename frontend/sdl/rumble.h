#pragma once
// Haptic pulses on a gamepad: while it lives, the Device's rumble hook shakes the first connected
// controller. Pads plugged in or out later are followed through their SDL events.
#include <cstdint>

union SDL_Event;
typedef struct _SDL_GameController SDL_GameController;

namespace ct {
class Device;
}

namespace ct::sdl {

class Rumble {
public:
    explicit Rumble(Device& device);  // `device` must outlive this
    ~Rumble();
    Rumble(const Rumble&) = delete;
    Rumble& operator=(const Rumble&) = delete;

    void handle(const SDL_Event& event);  // controller added / removed
    void pulse(float strength, int ms);   // 0..1, milliseconds; nothing without a pad

private:
    void openFirst();
    Device& device_;
    SDL_GameController* pad_ = nullptr;
    std::int32_t padId_ = -1;  // joystick instance id of pad_
    bool started_ = false;
};

}  // namespace ct::sdl
