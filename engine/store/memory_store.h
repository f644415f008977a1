#pragma once
// A settings store that lives only in memory: for tests, and for a game that must not save (another
// game holds the data folder). In that second role it starts from a snapshot of the saved values and
// reports every change as unsaved, so the player and the driver are told.
#include "engine/store/settings_store.h"
#include "engine/store/value_map.h"

#include <set>

namespace ct {

class MemoryStore final : public SettingsStore {
public:
    MemoryStore() = default;
    // Changes are never saved: healthy() turns false at the first one and lastError() says `why`.
    MemoryStore(ValueMap snapshot, std::string whyNotSaved)
        : values_(std::move(snapshot)), whyNotSaved_(std::move(whyNotSaved)) {}

    std::optional<int> findInt(std::string_view key) const override { return values_.findInt(key); }
    std::optional<std::string> findString(std::string_view key) const override;
    bool hasKey(std::string_view key) const override { return values_.has(key); }

    void setInt(std::string_view key, int value) override;
    void setString(std::string_view key, std::string_view value) override;
    void deleteKey(std::string_view key) override;

    bool flush() override { return healthy(); }
    bool healthy() const override { return unsaved_.empty(); }
    std::string lastError() const override { return unsaved_.empty() ? std::string() : whyNotSaved_; }
    std::size_t unsavedKeys() const override { return unsaved_.size(); }

private:
    void changed(std::string_view key);

    ValueMap values_;
    std::string whyNotSaved_;  // empty: a plain in-memory store, nothing is expected to be saved
    std::set<std::string, std::less<>> unsaved_;
};

}  // namespace ct
