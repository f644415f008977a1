/*
 * Settles on one data folder by returning the first candidate that applies. The two explicit
 * choices are returned without a look at the disk; only the upward search probes it.
 */
#include "engine/app/assets_dir.h"

#include <system_error>

namespace ct {

std::filesystem::path findAssetsDir(const std::string& chosen, const char* environment,
                                    const std::filesystem::path& exeDir,
                                    const std::filesystem::path& sourceData) {
    if (!chosen.empty()) return chosen;
    if (environment && *environment) return environment;
    std::error_code ec;
    for (std::filesystem::path dir = exeDir; !dir.empty(); dir = dir.parent_path()) {
        if (std::filesystem::is_directory(dir / "data" / "levels", ec)) return dir / "data";
        // The root is its own parent, so the loop condition alone would never end here.
        if (dir == dir.parent_path()) break;  // reached the root
    }
    return sourceData;
}

std::filesystem::path executableDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace ct
