#pragma once
// The settings store of a prepared data folder: the SQLite store when this process holds the folder,
// else (another game holds it) a HandoverStore: a snapshot of the saved values that does not save
// and says so, until the other game has gone and it takes the folder over (merging with `merge`).
#include "engine/store/data_dir.h"
#include "engine/store/handover_store.h"
#include "engine/store/settings_store.h"

#include <memory>
#include <string>

namespace ct {

struct OpenedStore {
    std::unique_ptr<SettingsStore> store;  // null when the game cannot start
    std::string error;                     // one line, when store is null
    std::string notice;                    // one line for the player when the store will not save
};

// `dir` must be ok (prepareDataDir). Never throws.
OpenedStore openSettingsStore(const DataDirResult& dir, HandoverStore::Merge merge = {});

}  // namespace ct
