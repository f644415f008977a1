#pragma once
// Where the shipped data/ folder (levels, animations, game.json) is found at start.
#include <filesystem>
#include <string>

namespace ct {

// The first that applies: `chosen` (--assets), `environment` ($CANDYTUBES_ASSETS; may be null or
// empty), the data/ of the nearest folder at or above `exeDir` that holds data/levels, `sourceData`.
std::filesystem::path findAssetsDir(const std::string& chosen, const char* environment,
                                    const std::filesystem::path& exeDir,
                                    const std::filesystem::path& sourceData);

// The folder of the running executable (empty if the system will not say).
std::filesystem::path executableDir();

}  // namespace ct
