#pragma once
// The board's haptic rule: a pulse fires only while the settings key "canVibrate" reads 1 (absent
// reads as 1). The key is read at every pulse, so a change of the switch applies at once.
namespace ct {

class World;

enum class HapticPulse { Light, Heavy };

void boardHaptic(World& world, HapticPulse pulse);

}  // namespace ct
