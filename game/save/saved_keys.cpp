#include "game/save/saved_keys.h"

namespace ct::prefs_keys {

// The number is not range-checked: -1 gives "levelUnlocked-1".
std::string familyKey(std::string_view prefix, int number) {
    std::string key(prefix);
    key += std::to_string(number);
    return key;
}

}  // namespace ct::prefs_keys
