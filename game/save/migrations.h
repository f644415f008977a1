#pragma once
// One-off moves of saved keys from an older layout of the store to the current one. Each runs once
// per store: kSaveFormat records the layout a store is in, and a store at the current one is left
// alone, so a key that later means something else under its old name is never touched again.
#include "engine/store/settings_store.h"
#include "game/save/saved_keys.h"

namespace ct::prefs_keys {

// The layout the keys are in (kSaveFormat): 1 (or absent) race levels numbered 1001 .. 1099 beside
// the offline ones; 2 race levels in a number range of their own.
inline constexpr int kCurrentSaveFormat = 2;

struct RaceNumbering {
    int oldBase = 0;   // race position p was level oldBase + p
    int newBase = 0;   // it is now level newBase + p
    int positions = 0; // p runs 1 .. positions
};

// Brings the store to kCurrentSaveFormat. From 1: every "BestMoves" of an old race number moves to
// the race level's new number (a value already under the new name wins: it is the newer record).
// Returns whether anything was moved.
bool migrateSavedKeys(SettingsStore& store, const RaceNumbering& race);

}  // namespace ct::prefs_keys
