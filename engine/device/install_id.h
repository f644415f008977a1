#pragma once
// The install's random identifier, kept in "<data dir>/device-id" beside (never inside) the settings store.
#include <filesystem>
#include <string>

namespace ct {

struct InstallIdResult {
    std::string id;          // always a version 4 UUID in text form
    bool persisted = false;  // false: the file could not be read or written; the id lasts this run only
    std::string note;  // what went wrong or was repaired; empty when the file was simply read or created
};

// Reads the id, or creates the file with a new one from the OS entropy source. A file that holds no valid
// id is replaced. Safe when two processes start at once on one folder: both end up with the same id.
InstallIdResult loadOrCreateInstallId(const std::filesystem::path& dataDir);

}  // namespace ct
