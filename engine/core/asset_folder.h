#pragma once
// The shipped data folder (levels, animations, game.json) of this world, as the launcher found it,
// so that nothing depends on the working directory. Empty until the launcher (or a test) sets it;
// loaders then fall back to the relative "data/".
#include <filesystem>

#include "engine/core/world.h"

namespace ct {

class AssetFolder : public Service {
public:
    explicit AssetFolder(World&) {}
    std::filesystem::path root;  // the data/ folder itself

    // `relative` inside the data folder ("animations", "levels", "game.json").
    std::filesystem::path file(const std::filesystem::path& relative) const {
        return (root.empty() ? std::filesystem::path("data") : root) / relative;
    }
};

inline std::filesystem::path assetFile(World& w, const std::filesystem::path& relative) {
    return w.service<AssetFolder>().file(relative);
}

}  // namespace ct
