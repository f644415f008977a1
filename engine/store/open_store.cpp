/*
 * Picks the store by whether the folder's lock is held: the SQLite store, or a MemoryStore filled
 * from a read-only snapshot. Only the first path can return a null store with an error.
 */
#include "engine/store/open_store.h"

#include "engine/store/memory_store.h"
#include "engine/store/sqlite_store.h"

namespace ct {

OpenedStore openSettingsStore(const DataDirResult& dir) {
    OpenedStore r;
    const std::filesystem::path file = settingsFile(dir.path);
    // Also true when locking failed for a reason other than another holder, since prepareDataDir()
    // keeps the descriptor then.
    if (dir.lock.held()) {
        SqliteStore::OpenResult opened = SqliteStore::open(file);
        r.store = std::move(opened.store);
        r.error = std::move(opened.error);
        return r;
    }
    // Two games writing one store would overwrite each other's progress: the second plays on without saving.
    const std::string holder =
        dir.heldBy > 0 ? "another game (process " + std::to_string(dir.heldBy) + ")" : "another game";
    r.notice = "data directory " + dir.path.string() + " is in use by " + holder +
               ": this one starts without saving; use another --data-dir to keep its progress";
    std::string why;
    std::optional<ValueMap> saved = SqliteStore::readSnapshot(file, why);
    // Not fatal: play goes on with an empty map. A missing or empty file yields an empty snapshot,
    // so it adds no such note.
    if (!saved) r.notice += " (and starts from default settings: " + why + ")";
    r.store = std::make_unique<MemoryStore>(
        saved ? std::move(*saved) : ValueMap(),
        "settings are not saved: " + dir.path.string() + " is in use by " + holder);
    return r;
}

}  // namespace ct
