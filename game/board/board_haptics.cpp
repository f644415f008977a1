/*
 * The setting is tested before the device is fetched, so any value but 1 ends the call; every
 * pulse other than Light plays as heavy.
 */
#include "game/board/board_haptics.h"

#include "engine/device/device_service.h"
#include "engine/store/prefs_service.h"
#include "game/save/saved_keys.h"

namespace ct {

void boardHaptic(World& world, HapticPulse pulse) {
    if (prefs(world).getInt(prefs_keys::kCanVibrate.name, prefs_keys::kCanVibrate.fallback) != 1) return;
    Device& d = device(world);
    if (pulse == HapticPulse::Light)
        d.hapticLight();
    else
        d.hapticHeavy();
}

}  // namespace ct
