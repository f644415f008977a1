#pragma once
// The in-memory table behind every settings store: key -> one int or one string.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ct {

using SettingValue = std::variant<int, std::string>;

class ValueMap {
public:
    std::optional<int> findInt(std::string_view key) const;
    std::optional<std::string> findString(std::string_view key) const;
    const SettingValue* get(std::string_view key) const;  // null when absent; valid until the key changes
    bool has(std::string_view key) const { return get(key) != nullptr; }
    void set(std::string_view key, SettingValue value);
    void erase(std::string_view key);
    std::size_t size() const { return values_.size(); }
    const std::map<std::string, SettingValue, std::less<>>& all() const { return values_; }

private:
    std::map<std::string, SettingValue, std::less<>> values_;  // transparent: lookups by string_view
};

}  // namespace ct
