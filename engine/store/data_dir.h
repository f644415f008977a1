#pragma once
// Where the game keeps its files between runs: the settings store, the install id, logs.
#include <filesystem>
#include <string>

namespace ct {

// `$XDG_DATA_HOME/candytubes`, or `~/.local/share/candytubes` when that is unset or relative.
std::filesystem::path defaultDataDir();

struct DataDirResult {
    std::filesystem::path path;
    bool ok = false;
    std::string error;  // one line naming the folder and the cause, when !ok
};

// Creates the folder (and its parents) and proves it writable by creating a file in it. Never throws.
DataDirResult prepareDataDir(const std::filesystem::path& dir);

// The settings store's file inside a data directory.
inline std::filesystem::path settingsFile(const std::filesystem::path& dataDir) {
    return dataDir / "settings.sqlite3";
}

}  // namespace ct
