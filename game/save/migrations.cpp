/*
 * Renames race records position by position, then stamps the layout number that makes later calls
 * return at once.
 */
#include "game/save/migrations.h"

namespace ct::prefs_keys {

bool migrateSavedKeys(SettingsStore& store, const RaceNumbering& race) {
    if (store.getInt(kSaveFormat.name, kSaveFormat.fallback) >= kCurrentSaveFormat) return false;
    bool moved = false;
    for (int p = 1; p <= race.positions; ++p) {
        const std::string oldKey = bestMovesKey(race.oldBase + p);
        const std::optional<int> best = store.findInt(oldKey);
        if (!best) continue;
        const std::string newKey = bestMovesKey(race.newBase + p);
        if (!store.hasKey(newKey)) store.setInt(newKey, *best);
        store.deleteKey(oldKey);
        moved = true;
    }
    // Stamped last, even when nothing moved, so a run interrupted earlier goes through the
    // positions again.
    store.setInt(kSaveFormat.name, kCurrentSaveFormat);
    return moved;
}

}  // namespace ct::prefs_keys
