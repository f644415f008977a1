// Finding the shipped data folder: explicit choice, environment, next to the executable, source tree.
#include "engine/app/assets_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ct {
namespace {

namespace fs = std::filesystem;

TEST(AssetsDir, ChoosesFlagThenEnvironmentThenNearestDataAboveTheExecutableThenTheSourceTree) {
    fs::path root = fs::temp_directory_path() /
                    ("ct-assets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Clears what an earlier run may have left under the same name, since leftover folders could
    // change which data folder is nearest.
    fs::remove_all(root);
    fs::create_directories(root / "install" / "data" / "levels");
    fs::create_directories(root / "install" / "build" / "apps" / "candytubes");
    fs::create_directories(root / "bare" / "bin");
    const fs::path exe = root / "install" / "build" / "apps" / "candytubes";

    // Each later call drops one source, so the next in rank answers. The flag and environment
    // paths come back as given.
    EXPECT_EQ(findAssetsDir("/chosen", "/env", exe, "/src/data"), fs::path("/chosen"));
    EXPECT_EQ(findAssetsDir("", "/env", exe, "/src/data"), fs::path("/env"));
    // The search climbs from candytubes through apps and build to install, which has a data
    // folder. An empty environment value counts as unset, like the null below.
    EXPECT_EQ(findAssetsDir("", "", exe, "/src/data"), root / "install" / "data");
    EXPECT_EQ(findAssetsDir("", nullptr, exe, "/src/data"), root / "install" / "data");
    EXPECT_EQ(findAssetsDir("", nullptr, root / "bare" / "bin", "/src/data"), fs::path("/src/data"));
    EXPECT_EQ(findAssetsDir("", nullptr, "", "/src/data"), fs::path("/src/data"));
    fs::remove_all(root);
}

}  // namespace
}  // namespace ct
