/*
 * Edits and typed lookups over one ordered map, in which a value of the other type reads as
 * absent.
 */
#include "engine/store/value_map.h"

namespace ct {

const SettingValue* ValueMap::get(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

std::optional<int> ValueMap::findInt(std::string_view key) const {
    const SettingValue* v = get(key);
    // No conversion: a key holding the string "5" gives nullopt here, though has() is true for it.
    if (const int* i = v ? std::get_if<int>(v) : nullptr) return *i;
    return std::nullopt;
}

std::optional<std::string> ValueMap::findString(std::string_view key) const {
    const SettingValue* v = get(key);
    if (const std::string* s = v ? std::get_if<std::string>(v) : nullptr) return *s;
    return std::nullopt;
}

void ValueMap::set(std::string_view key, SettingValue value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
    } else {
        // Overwrites in place, and may switch the key from int to string.
        it->second = std::move(value);
    }
}

void ValueMap::erase(std::string_view key) {
    auto it = values_.find(key);
    // An absent key is left as a no-op.
    if (it != values_.end()) values_.erase(it);
}

}  // namespace ct
