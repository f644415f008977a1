#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "game/board/leveldata/colors.h"
#include "game/board/leveldata/level_file.h"
#include "game/board/leveldata/level_list.h"

namespace ct::leveldata {
namespace {

using nlohmann::json;

// Two colours in two full tubes and one empty tube, ids authored.
json validLevel() {
    auto candy = [](const char* color, int id) { return json{{"BallColor", color}, {"ballID", id}}; };
    return json{
        {"format", 1},
        {"Levelnumber", 7},
        {"kind", "offline"},
        {"CylindersToSort", 2},
        {"assignIds", true},
        {"cylIdStartsAt", 1},
        {"ballIdStartsAt", 1},
        {"ballDraggingSpeed", 0.0185},
        {"camera", {{"position", {0.0, 3.2}}, {"orthographicSize", 8.9}}},
        {"BallPositions", {0.55, 1.5, 2.45, 3.4}},
        {"pickedBallHeight", 4.7},
        {"tubes",
         {{{"position", {-1.5, 0.0}},
           {"CylinderID", 1},
           {"BallsInCylinder", {candy("c_1", 1), candy("c_2", 2), candy("c_1", 3), candy("c_2", 4)}}},
          {{"position", {0.0, 0.0}},
           {"CylinderID", 2},
           {"BallsInCylinder", {candy("c_2", 5), candy("c_1", 6), candy("c_2", 7), candy("c_1", 8)}}},
          {{"position", {1.5, 0.0}}, {"CylinderID", 3}, {"BallsInCylinder", json::array()}}}},
        {"certified", {{"moves", 2}, {"optimal", false}, {"lowerBound", 1}, {"solution", {{0, 2}, {1, 2}}}}},
    };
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
    EXPECT_EQ(l.certified->solution[1], (std::array<int, 2>{1, 2}));
}

TEST(LevelFile, ANumberTooLargeForJsonIsABadFileNotACrash) {
    LoadResult r = parseLevelText(R"({"format": 1, "Levelnumber": 1E999999})", "level-009.json");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("level-009.json: not valid JSON"), std::string::npos) << r.error;
}

struct BadCase {
    const char* what;
    std::function<void(json&)> spoil;
    const char* expected;  // must appear in the error, after the file name
};

TEST(LevelFile, RejectsBadDataNamingFileAndField) {
    const BadCase cases[] = {
        {"not JSON", nullptr, "level-007.json: not valid JSON"},
        {"missing field", [](json& j) { j.erase("CylindersToSort"); }, "CylindersToSort: missing"},
        {"unknown field", [](json& j) { j["BallPosition"] = 1; }, "BallPosition: unknown field"},
        {"wrong type", [](json& j) { j["Levelnumber"] = "7"; },
         "Levelnumber: expected a whole number, found a string"},
        {"format", [](json& j) { j["format"] = 2; }, "format: version 2 is not supported"},
        {"kind", [](json& j) { j["kind"] = "online"; }, "kind: \"online\" is neither"},
        {"unknown colour", [](json& j) { j["tubes"][1]["BallsInCylinder"][0]["BallColor"] = "c_40"; },
         "tubes[1].BallsInCylinder[0].BallColor: unknown colour \"c_40\""},
        {"five candies",
         [](json& j) {
             j["tubes"][2]["BallsInCylinder"] = json::array({{{"BallColor", "c_1"}},
                                                             {{"BallColor", "c_1"}},
                                                             {{"BallColor", "c_1"}},
                                                             {{"BallColor", "c_1"}},
                                                             {{"BallColor", "c_1"}}});
         },
         "tubes[2].BallsInCylinder: holds 5 candies, a tube holds at most 4"},
        {"duplicate ballID", [](json& j) { j["tubes"][1]["BallsInCylinder"][2]["ballID"] = 3; },
         "tubes[1].BallsInCylinder[2].ballID: 3 is already used by tubes[0].BallsInCylinder[2]"},
        {"duplicate CylinderID", [](json& j) { j["tubes"][2]["CylinderID"] = 1; },
         "tubes[2].CylinderID: 1 is already used by tubes[0]"},
        {"ids required without assignIds",
         [](json& j) {
             j["assignIds"] = false;
             j["tubes"][0]["BallsInCylinder"][1].erase("ballID");
         },
         "tubes[0].BallsInCylinder[1].ballID: missing"},
        {"colour count", [](json& j) { j["tubes"][0]["BallsInCylinder"][0]["BallColor"] = "c_2"; },
         "tubes: colour c_1 has 3 candies; each colour needs a multiple of 4"},
        {"fractional target", [](json& j) { j["CylindersToSort"] = 1.5; },
         "CylindersToSort: 1.5 is not a whole number"},
        {"target above colours", [](json& j) { j["CylindersToSort"] = 3; },
         "CylindersToSort: 3 is outside 1 .. 2"},
        {"too few slots",
         [](json& j) {
             j["BallPositions"] = {0.5, 1.5, 2.5};
         },
         "BallPositions: holds 3 slot heights, needs at least 4"},
        {"slots not rising",
         [](json& j) {
             j["tubes"][0]["BallPositions"] = {0.5, 1.5, 1.5, 3.0};
         },
         "tubes[0].BallPositions[2]: 1.5 is not above the slot below it"},
        {"lift below top slot", [](json& j) { j["pickedBallHeight"] = 3.0; },
         "pickedBallHeight: 3 is not above the top slot (3.4)"},
        {"camera", [](json& j) { j["camera"]["position"] = {1.0}; }, "camera.position: expected [x, y]"},
        {"solution index", [](json& j) { j["certified"]["solution"][0][1] = 9; },
         "certified.solution[0][1]: tube index 9 is outside 0 .. 2"},
        {"solution length", [](json& j) { j["certified"]["moves"] = 3; },
         "certified.solution: holds 2 moves, but moves is 3"},
        {"optimal needs matching bound", [](json& j) { j["certified"]["optimal"] = true; },
         "certified.lowerBound: an optimal solution needs lowerBound equal to moves"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        json j = validLevel();
        std::string text = "{ \"format\": 1, ";
        if (c.spoil) {
            c.spoil(j);
            text = j.dump();
        }
        LoadResult r = parseLevelText(text, "level-007.json");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error.rfind("level-007.json: ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
    }
}

TEST(LevelFile, SavedLevelsLoadBackUnchangedAndByteStable) {
    LevelData level = parseLevelText(validLevel().dump(), "in").level;
    level.tubes[1].ballPositions = std::vector<double>{0.5, 1.4, 2.3, 3.2, 4.1};
    level.tubes[1].pickedBallHeight = 5.25;
    level.tubes[2].cylinderId.reset();
    const auto file = std::filesystem::temp_directory_path() / "ct-level-roundtrip.json";
    ASSERT_EQ(saveLevelFile(level, file), "");
    LoadResult back = loadLevelFile(file);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.level, level);
    EXPECT_EQ(formatLevelText(back.level), formatLevelText(level));
    std::filesystem::remove(file);
}

TEST(LevelFile, MissingFileIsReportedByName) {
    LoadResult r = loadLevelFile("/nonexistent/level-001.json");
    EXPECT_EQ(r.error, "/nonexistent/level-001.json: cannot be opened");
}

TEST(ColorNames, SpellEachColourOneWay) {
    EXPECT_EQ(colorName(0), "c_1");
    EXPECT_EQ(colorName(30), "c_31");
    for (int c = 0; c < kColorCount; ++c) EXPECT_EQ(parseColorName(colorName(c)), c);
    for (const char* bad : {"c_0", "c_32", "c_40", "c_05", "c_", "C_1", "c_1x", "red"})
        EXPECT_FALSE(parseColorName(bad)) << bad;
}

class LevelListTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir =
            std::filesystem::temp_directory_path() /
            ("ct-level-list-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write(const std::string& name, int number, const char* kind = "offline") {
        json j = validLevel();
        j["Levelnumber"] = number;
        j["kind"] = kind;
        std::ofstream(dir / name) << j.dump();
    }
    std::filesystem::path dir;
};

TEST_F(LevelListTest, LoadsEachListSortedByNumber) {
    write("level-002.json", 2);
    write("level-001.json", 1);
    write("race-a-01.json", 1, "race");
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

    write("level-002.json", 2, "race");
    r = loadLevelList(dir, LevelList::Offline);
    EXPECT_NE(r.error.find("level-002.json: kind: \"race\" in an offline file"), std::string::npos)
        << r.error;

    std::filesystem::remove(dir / "level-002.json");
    write("level-003.json", 3);
    r = loadLevelList(dir, LevelList::Offline);
    EXPECT_NE(r.error.find("level-003.json: numbering has a gap, expected level-002.json"), std::string::npos)
        << r.error;
}

}  // namespace
}  // namespace ct::leveldata
