#include "game/save/prefs_manager.h"

#include <limits>

#include "engine/store/prefs_service.h"

namespace ct {

int PrefsManager::CurrentLevel(World& world) {
    return prefs(world).getInt(prefs_keys::kCurrentLevel.name, prefs_keys::kCurrentLevel.fallback);
}

void PrefsManager::CurrentLevel(World& world, int level) {
    prefs(world).setInt(prefs_keys::kCurrentLevel.name, level);
}

int PrefsManager::AdvanceLevel(World& world) {
    const int current = CurrentLevel(world);
    // A foreign write of the largest int must not wrap round to a negative level.
    const int next = current == std::numeric_limits<int>::max() ? current : current + 1;
    CurrentLevel(world, next);
    prefs(world).setInt(prefs_keys::levelUnlockedKey(next), 1);
    return next;
}

}  // namespace ct
