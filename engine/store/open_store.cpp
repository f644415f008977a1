#include "engine/store/open_store.h"

#include "engine/store/sqlite_store.h"

namespace ct {

OpenedStore openSettingsStore(const DataDirResult& dir, HandoverStore::Merge merge) {
    OpenedStore r;
    const std::filesystem::path file = settingsFile(dir.path);
    if (dir.lock.held()) {
        SqliteStore::OpenResult opened = SqliteStore::open(file);
        r.store = std::move(opened.store);
        r.error = std::move(opened.error);
        return r;
    }
    // Two games writing one store would overwrite each other's progress: the second plays on without
    // saving, and takes the folder over once the first has gone.
    const std::string holder =
        dir.heldBy > 0 ? "another game (process " + std::to_string(dir.heldBy) + ")" : "another game";
    r.notice = "data directory " + dir.path.string() + " is in use by " + holder +
               ": this one starts without saving, and saves its progress once that one quits";
    std::string why;
    std::optional<ValueMap> saved = SqliteStore::readSnapshot(file, why);
    if (!saved) r.notice += " (and starts from default settings: " + why + ")";
    r.store = std::make_unique<HandoverStore>(dir.path, saved ? std::move(*saved) : ValueMap(), holder, std::move(merge));
    return r;
}

}  // namespace ct
