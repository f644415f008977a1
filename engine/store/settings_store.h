#pragma once
// The persistent settings store the game keeps its progress in: 32-bit ints and strings by key.
//
// A key holds one value with its type. Writing an int to a key that held a string replaces the
// string (and the other way round); reading an int from a key that holds a string returns the
// fallback, as if the key were absent. All calls are main-thread only.
#include <optional>
#include <string>
#include <string_view>

namespace ct {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // Reads: cheap (served from memory), never fail.
    int getInt(std::string_view key, int fallback = 0) const { return findInt(key).value_or(fallback); }
    std::string getString(std::string_view key, std::string_view fallback = "") const;
    virtual std::optional<int> findInt(std::string_view key) const = 0;  // empty: absent or a string
    virtual std::optional<std::string> findString(std::string_view key) const = 0;  // empty: absent or int
    virtual bool hasKey(std::string_view key) const = 0;  // holds a value of either type

    // Writes: each one is durable when it returns (a persistent store commits it at once).
    virtual void setInt(std::string_view key, int value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void deleteKey(std::string_view key) = 0;

    // Write health: false after a write could not be saved; the value still reads back this run.
    virtual bool healthy() const = 0;
    virtual std::string lastError() const = 0;  // why the last failed write failed; empty when healthy
};

inline std::string SettingsStore::getString(std::string_view key, std::string_view fallback) const {
    if (auto v = findString(key)) return std::move(*v);
    return std::string(fallback);
}

}  // namespace ct
