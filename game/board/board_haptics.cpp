#include "game/board/board_haptics.h"

#include "engine/app/platform_services.h"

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
