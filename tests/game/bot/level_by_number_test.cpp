// Opening a level by its number alone, as recordings name levels: race levels too, side 1's copy of
// a race layout for both sides, and a clear error when no file or a bad file is in the way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "game/bot/level_by_number.h"
#include "tests/support/temp_dir.h"

namespace ct {
namespace {

namespace fs = std::filesystem;

fs::path shippedLevels() {
    const char* root = std::getenv("CT_SOURCE_DIR");
    return fs::path(root ? root : ".") / "data" / "levels";
}

TEST(LevelByNumber, FindsOfflineAndRaceLevelsAndPrefersSideOne) {
    const fs::path shipped = shippedLevels();
    if (!fs::exists(shipped / "race-a-01.json")) GTEST_SKIP() << "no shipped levels in " << shipped;
    test::TempDir dir;
    for (const char* name : {"level-001.json", "race-a-01.json", "race-b-01.json"})
        fs::copy_file(shipped / name, dir.path() / name);
    std::ofstream(dir.path() / "notes.json") << "not a level";  // not a list entry's name: skipped

    LevelByNumber offline = findLevelByNumber(dir.path(), 1);
    ASSERT_TRUE(offline.ok()) << offline.error;
    EXPECT_EQ(offline.file.filename(), "level-001.json");

    LevelByNumber race = findLevelByNumber(dir.path(), 1000001);
    ASSERT_TRUE(race.ok()) << race.error;
    EXPECT_EQ(race.file.filename(), "race-a-01.json")
        << "side 1's ids: the bot's recordings were made on them";
    EXPECT_EQ(race.level.kind, leveldata::LevelKind::Race);

    LevelByNumber none = findLevelByNumber(dir.path(), 1002);
    EXPECT_FALSE(none.ok());
    EXPECT_NE(none.error.find("no level file has Levelnumber 1002"), std::string::npos) << none.error;

    std::ofstream(dir.path() / "level-002.json") << "{";
    LevelByNumber broken = findLevelByNumber(dir.path(), 1);
    EXPECT_FALSE(broken.ok());
    EXPECT_NE(broken.error.find("level-002.json"), std::string::npos) << broken.error;
}

}  // namespace
}  // namespace ct
