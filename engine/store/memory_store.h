#pragma once
// A settings store that lives only in memory: for tests, and the fallback when no file can be opened.
#include "engine/store/settings_store.h"
#include "engine/store/value_map.h"

namespace ct {

class MemoryStore final : public SettingsStore {
public:
    std::optional<int> findInt(std::string_view key) const override { return values_.findInt(key); }
    std::optional<std::string> findString(std::string_view key) const override;
    bool hasKey(std::string_view key) const override { return values_.has(key); }

    void setInt(std::string_view key, int value) override { values_.set(key, value); }
    void setString(std::string_view key, std::string_view value) override;
    void deleteKey(std::string_view key) override { values_.erase(key); }

    bool healthy() const override { return true; }
    std::string lastError() const override { return {}; }

private:
    ValueMap values_;
};

}  // namespace ct
