#pragma once
// Where the game keeps its files between runs: the settings store, the install id, logs.
//
// One game process at a time saves into a folder: prepareDataDir() takes an advisory lock on
// "candytubes.lock" inside it (flock, released when the process ends, however it ends). The file stays
// between runs and holds the id of the process that last took it, to name it to a second process.
#include <filesystem>
#include <string>

namespace ct {

// `$XDG_DATA_HOME/candytubes`, or `~/.local/share/candytubes` when that is unset or relative.
std::filesystem::path defaultDataDir();

// The data folder's lock; released when destroyed (or when the process ends).
class DataDirLock {
public:
    DataDirLock() = default;
    explicit DataDirLock(int fd) : fd_(fd) {}
    ~DataDirLock();
    DataDirLock(DataDirLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    DataDirLock& operator=(DataDirLock&& o) noexcept;
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct DataDirResult {
    std::filesystem::path path;
    bool ok = false;
    std::string error;    // one line naming the folder and the cause, when !ok
    DataDirLock lock;     // held when ok, unless another process holds the folder
    long heldBy = 0;      // when ok and the lock is not held: the other process's id (0: unknown)
    std::string warning;  // when ok: a lock that could not be taken for another reason (e.g. no locks on NFS)
};

// Creates the folder (and its parents), proves it writable without leaving a file behind (an unnamed
// O_TMPFILE where the file system has them, else the lock file) and takes its lock. Never throws.
DataDirResult prepareDataDir(const std::filesystem::path& dir);

inline std::filesystem::path lockFile(const std::filesystem::path& dataDir) {
    return dataDir / "candytubes.lock";
}

// Tries the lock of a prepared data folder again, without waiting: held when the other game has
// gone. `heldBy` (optional) receives the holder's process id while it is still there (0: unknown).
DataDirLock tryLockDataDir(const std::filesystem::path& dir, long* heldBy = nullptr);

// The settings store's file inside a data directory.
inline std::filesystem::path settingsFile(const std::filesystem::path& dataDir) {
    return dataDir / "settings.sqlite3";
}

}  // namespace ct
