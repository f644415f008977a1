#pragma once
// HandoverStore: the settings store of a game started on a data folder that another game holds.
//
// It plays from a snapshot of the saved values and keeps its own changes in memory (reported as not
// saved, with a line for the player). retry() tries the folder's lock again; once the other game has
// gone it opens the folder's SQLite store, writes this game's changes into it through the merge rule
// (the game's: the best of both for progress) and from then on is that store, saving as usual.
// Main thread only, like every store.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/store/data_dir.h"
#include "engine/store/settings_store.h"
#include "engine/store/value_map.h"

namespace ct {

class HandoverStore final : public SettingsStore {
public:
    // What a key this game changed becomes when it takes over: `saved` is the value on the disk then
    // (null when absent), `mine` this game's. The default keeps this game's.
    using Merge = std::function<SettingValue(std::string_view key, const SettingValue* saved, const SettingValue& mine)>;

    HandoverStore(std::filesystem::path dataDir, ValueMap snapshot, std::string holder, Merge merge = {});
    ~HandoverStore() override;

    std::optional<int> findInt(std::string_view key) const override;
    std::optional<std::string> findString(std::string_view key) const override;
    bool hasKey(std::string_view key) const override;
    void setInt(std::string_view key, int value) override;
    void setString(std::string_view key, std::string_view value) override;
    void deleteKey(std::string_view key) override;

    bool flush() override;
    bool healthy() const override;
    std::string lastError() const override;
    std::size_t unsavedKeys() const override;
    std::string playerNotice() const override;
    void retry() override;

    bool savingNow() const { return saving_ != nullptr; }  // took over the folder

private:
    std::filesystem::path dir_;
    ValueMap values_;                                  // while waiting
    std::set<std::string, std::less<>> changed_;       // keys this game set or deleted while waiting
    std::string holder_;
    Merge merge_;
    DataDirLock lock_;                                 // declared before the store: released after it
    std::unique_ptr<SettingsStore> saving_;            // the folder's store, once taken over
    std::string openError_;                            // the lock came, the store did not open
};

}  // namespace ct
