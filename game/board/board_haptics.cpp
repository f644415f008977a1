/*
 * Turns a pulse request into a light or heavy call on the device, provided the player's setting
 * allows it.
 */
#include "game/board/board_haptics.h"

#include "engine/device/device_service.h"
#include "engine/store/prefs_service.h"

namespace ct {

void boardHaptic(World& world, HapticPulse pulse) {
    if (prefs(world).getInt("canVibrate", 1) != 1) return;
    Device& d = device(world);
    if (pulse == HapticPulse::Light)
        d.hapticLight();
    else
        d.hapticHeavy();
}

}  // namespace ct
