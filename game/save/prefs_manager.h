#pragma once
// PrefsManager, the accessor of the saved offline level. The keys it reads are in saved_keys.h.
#include "game/save/saved_keys.h"

namespace ct {

class World;

// The saved offline level. No state of its own and no cache: every read goes to the store, and no
// range check either way (callers decide what a level outside the shipped ones means).
class PrefsManager {
public:
    static int CurrentLevel(World& world);
    static void CurrentLevel(World& world, int level);

    // The level advance of a completion or a skip: CurrentLevel + 1, then "levelUnlocked" of the
    // new level set to 1. Returns the new level.
    static int AdvanceLevel(World& world);
};

}  // namespace ct
