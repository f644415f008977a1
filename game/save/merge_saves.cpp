/*
 * Chooses which of two values survives for one key: the key's name picks the rule, and unless both
 * values are ints this game's value is kept.
 */
#include "game/save/merge_saves.h"

#include <algorithm>

#include "game/save/saved_keys.h"

namespace ct::prefs_keys {

namespace {
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
}  // namespace

SettingValue bestOfBoth(std::string_view key, const SettingValue* saved, const SettingValue& mine) {
    const int* a = saved ? std::get_if<int>(saved) : nullptr;
    const int* b = std::get_if<int>(&mine);
    if (!a || !b) return mine;
    if (key == kCurrentLevel.name || key == kCurrency.name || startsWith(key, kLevelUnlocked) ||
        startsWith(key, kCandyUnlocked))
        return std::max(*a, *b);
    // Zero must not win the minimum: 0 and 14 give 14, while 12 and 14 give 12.
    if (startsWith(key, kBestMoves)) return *a == 0 ? *b : *b == 0 ? *a : std::min(*a, *b);
    if (key == kFirstTime.name) return std::min(*a, *b);
    return mine;
}

}  // namespace ct::prefs_keys
