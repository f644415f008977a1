#pragma once
// How a game that played on while another held the data folder puts its progress into the saved
// store when it takes the folder over: the best of both for progress, its own choice for the rest.
#include <string_view>

#include "engine/store/value_map.h"

namespace ct::prefs_keys {

// `saved`: the value on the disk at the take-over (null when absent); `mine`: this game's.
//   CurrentLevel, levelUnlocked<n>, CandyUnlocked_<n>, Currency: the larger
//   BestMoves<n>: the smaller record (0 is no record)       firstTime: the smaller (0 = done)
//   anything else (switches, name, skin): this game's
SettingValue bestOfBoth(std::string_view key, const SettingValue* saved, const SettingValue& mine);

}  // namespace ct::prefs_keys
