/*
 * Tests reading, checking and writing of level files, from a single text up to a whole folder.
 * Failures come back as a message in the result, so the tests look at ok() and at the wording,
 * which has to begin with the name the caller gave. That name matters beyond the message: if it
 * looks like a list entry, the number inside the level must match it. The list tests build on this
 * and add the rules between files, such as numbering without gaps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "game/board/leveldata/colors.h"
#include "game/board/leveldata/level_file.h"
#include "game/board/leveldata/level_list.h"
#include "game/board/leveldata/level_rules.h"
#include "tests/game/board/leveldata/bad_level_files.h"
#include "tests/support/temp_dir.h"

namespace ct::leveldata {
namespace {

using nlohmann::json;

// Number 7 instead of the default 1, so that a test can tell the number was read and not just
// assumed; it fits the name level-007.json.
json validLevel() {
    return test::goodLevelJson(7);
}

TEST(LevelFile, ReadsAValidLevel) {
    LoadResult r = parseLevelText(validLevel().dump(), "level-007.json");
    ASSERT_TRUE(r.ok()) << r.error;
    const LevelData& l = r.level;
    EXPECT_EQ(l.levelNumber, 7);
    EXPECT_EQ(l.kind, LevelKind::Offline);
    EXPECT_EQ(l.cylindersToSort, 2);
    ASSERT_EQ(l.tubes.size(), 3u);
    EXPECT_EQ(l.tubes[0].position, (Vec2{-1.5, 0.0}));
    ASSERT_EQ(l.tubes[1].candies.size(), 4u);
    EXPECT_EQ(l.tubes[1].candies[0], (CandyData{1, 5}));  // top first, c_2 is colour 1
    EXPECT_TRUE(l.tubes[2].candies.empty());
    ASSERT_TRUE(l.certified);
    EXPECT_EQ(l.certified->solution[1], (std::array<int, 2>{1, 0}));
}

TEST(LevelFile, ANumberTooLargeForJsonIsABadFileNotACrash) {
    // The text is well-formed JSON, but the number does not fit a double. The JSON library reports
    // that with another exception type than a syntax error, so a loader that catches only parse
    // errors would let it through.
    LoadResult r = parseLevelText(R"({"format": 1, "Levelnumber": 1E999999})", "level-009.json");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("level-009.json: not valid JSON"), std::string::npos) << r.error;
}

// Every row of the shared table: the loader refuses the Load tier naming the file and the field, and
// takes the Verify tier (those need verify's replay or search).
TEST(LevelFile, RefusesEachBadFileNamingFileAndField) {
    for (const test::BadLevelFile& row : test::badLevelFiles()) {
        SCOPED_TRACE(row.what);
        // A new folder for each row, because the rows reuse the name level-001.json, and a pipe or
        // link left by one would be in the way of the next.
        test::TempDir dir;
        const std::filesystem::path file = dir.path() / row.file;
        row.write(file);
        LoadResult r = loadLevelFile(file);
        if (row.tier == test::BadTier::Verify) {
            EXPECT_TRUE(r.ok()) << r.error;
            continue;
        }
        ASSERT_FALSE(r.ok());
        // rfind with position 0 can match only at the very start, so this checks that the message
        // begins with the full path.
        EXPECT_EQ(r.error.rfind(file.string() + ": ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(row.expected), std::string::npos) << r.error << "\n  expected: " << row.expected;
    }
}

// Guards the shared table: if the unspoilt level were refused, its rows could fail for a reason
// other than their own.
TEST(LevelFile, TheSharedGoodLevelLoads) {
    test::TempDir dir;
    std::ofstream(dir.path() / "level-001.json") << test::goodLevelJson().dump();
    LoadResult r = loadLevelFile(dir.path() / "level-001.json");
    EXPECT_TRUE(r.ok()) << r.error;
}

// Text without a file behind it follows the same rules, and a name like a list entry binds the text to
// that entry.
TEST(LevelFile, TextIsCheckedLikeAFileOfThatName) {
    // The text says level 7. "scratch.json" is no list entry, so its number is free, whereas
    // "levels/level-008.json" is matched by its last part and refused, with the folder kept in the
    // message.
    const std::string text = validLevel().dump();
    EXPECT_TRUE(parseLevelText(text, "level-007.json").ok());
    EXPECT_TRUE(parseLevelText(text, "scratch.json").ok());
    EXPECT_EQ(parseLevelText(text, "levels/level-008.json").error,
              "levels/level-008.json: Levelnumber: 7 does not match the file name, level-008.json holds level 8");
    // One byte over the limit and not JSON either: the size has to be reported first.
    EXPECT_NE(parseLevelText(std::string(kMaxLevelFileBytes + 1, ' '), "x").error.find("larger than"),
              std::string::npos);
}

TEST(LevelRules, FileNamesAndSlots) {
    struct Row {
        const char* name;
        std::optional<LevelSlot> slot;
    };
    // Offline names take exactly three digits and race names exactly two, counted from 1. The
    // accepted names must also come out of levelFileName unchanged, so each slot has one spelling.
    const Row rows[] = {
        {"level-007.json", LevelSlot{LevelList::Offline, 7}},
        {"level-999.json", LevelSlot{LevelList::Offline, 999}},
        {"race-a-03.json", LevelSlot{LevelList::RaceA, 3}},
        {"race-b-99.json", LevelSlot{LevelList::RaceB, 99}},
        {"level-7.json", std::nullopt},
        {"level-0007.json", std::nullopt},
        {"level-000.json", std::nullopt},
        {"race-a-3.json", std::nullopt},
        {"race-a-100.json", std::nullopt},
        {"level-00x.json", std::nullopt},
        {"level-007.json.bak", std::nullopt},
        {"notes.txt", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(slotOfFileName(row.name), row.slot);
        if (row.slot) {
            EXPECT_EQ(levelFileName(row.slot->list, row.slot->position), row.name);
        }
    }
    EXPECT_EQ(levelNumberOf({LevelList::Offline, 7}), 7);
    EXPECT_EQ(levelNumberOf({LevelList::RaceA, 3}), 1000003);
    EXPECT_EQ(levelNumberOf({LevelList::RaceB, 3}), 1000003);  // the same level on the other side
}

TEST(LevelRules, MessagesEchoAnyNumberSafely) {
    EXPECT_EQ(formatNumber(3), "3");
    EXPECT_EQ(formatNumber(-2.5), "-2.5");
    EXPECT_EQ(formatNumber(1e300), "1e+300");
    EXPECT_EQ(formatNumber(-1e300), "-1e+300");
    EXPECT_EQ(formatNumber(1e-300), "1e-300");
}

TEST(LevelFile, SavedLevelsLoadBackUnchangedAndByteStable) {
    LevelData level = parseLevelText(validLevel().dump(), "in").level;
    // Gives one tube its own heights and lift, and takes the id from another, so that the optional
    // fields are saved both when set and when absent. The values keep the loader's rules: the
    // slots rise and 5.25 is above the top one at 4.1.
    level.tubes[1].ballPositions = std::vector<double>{0.5, 1.4, 2.3, 3.2, 4.1};
    level.tubes[1].pickedBallHeight = 5.25;
    level.tubes[2].cylinderId.reset();
    test::TempDir dir;
    const auto file = dir.path() / "level.json";
    ASSERT_EQ(saveLevelFile(level, file), "");
    LoadResult back = loadLevelFile(file);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.level, level);
    EXPECT_EQ(formatLevelText(back.level), formatLevelText(level));
}

TEST(LevelFile, MissingFileIsReportedByName) {
    LoadResult r = loadLevelFile("/nonexistent/level-001.json");
    EXPECT_EQ(r.error, "/nonexistent/level-001.json: cannot be opened (No such file or directory)");
}

TEST(ColorNames, SpellEachColourOneWay) {
    EXPECT_EQ(colorName(0), "c_1");
    EXPECT_EQ(colorName(30), "c_31");
    for (int c = 0; c < kColorCount; ++c) EXPECT_EQ(parseColorName(colorName(c)), c);
    // Includes both neighbours of the range, c_0 and c_32, and c_05, which would be a second
    // spelling of c_5.
    for (const char* bad : {"c_0", "c_32", "c_40", "c_05", "c_", "C_1", "c_1x", "red"})
        EXPECT_FALSE(parseColorName(bad)) << bad;
}

class LevelListTest : public ::testing::Test {
protected:
    void write(const std::string& name, int number, const char* kind = "offline") {  // number as in the file
        json j = validLevel();
        j["Levelnumber"] = number;
        j["kind"] = kind;
        std::ofstream(dir / name) << j.dump();
    }
    test::TempDir temp;
    // Initialised from temp, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    const std::filesystem::path dir = temp.path();
};

TEST_F(LevelListTest, LoadsEachListSortedByNumber) {
    // Written in reverse, so that the order of creation cannot pass for sorting.
    write("level-002.json", 2);
    write("level-001.json", 1);
    write("race-a-01.json", 1000001, "race");
    write("notes.txt", 9);
    auto offline = loadLevelList(dir, LevelList::Offline);
    ASSERT_TRUE(offline.ok()) << offline.error;
    ASSERT_EQ(offline.levels.size(), 2u);
    EXPECT_EQ(offline.levels[0].levelNumber, 1);
    EXPECT_EQ(loadLevelList(dir, LevelList::RaceA).levels.size(), 1u);
    EXPECT_TRUE(loadLevelList(dir, LevelList::RaceB).levels.empty());
    EXPECT_EQ(levelFileName(LevelList::Offline, 7), "level-007.json");
    EXPECT_EQ(levelFileName(LevelList::RaceB, 3), "race-b-03.json");
}

TEST_F(LevelListTest, NamesTheFirstBadFile) {
    write("level-001.json", 1);
    write("level-002.json", 3);
    auto r = loadLevelList(dir, LevelList::Offline);
    EXPECT_NE(r.error.find("level-002.json: Levelnumber: 3 does not match the file name"), std::string::npos)
        << r.error;

    write("level-002.json", 1000002, "race");
    r = loadLevelList(dir, LevelList::Offline);
    EXPECT_NE(r.error.find("level-002.json: kind: \"race\" in an offline file"), std::string::npos)
        << r.error;

    std::filesystem::remove(dir / "level-002.json");
    // Levels 1 and 3 are left in the folder. The message names the file that is there and also the
    // one expected in its place.
    write("level-003.json", 3);
    r = loadLevelList(dir, LevelList::Offline);
    EXPECT_NE(r.error.find("level-003.json: numbering has a gap, expected level-002.json"), std::string::npos)
        << r.error;

    // A name that looks like an entry but is not one would otherwise be skipped without a word.
    std::filesystem::remove(dir / "level-003.json");
    write("level-2.json", 2);
    r = loadLevelList(dir, LevelList::Offline);
    EXPECT_NE(r.error.find("level-2.json: not a level file name"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace ct::leveldata
