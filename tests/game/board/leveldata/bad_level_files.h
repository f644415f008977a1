/*
 * Produces a table of broken level files, nearly all of them made from one valid JSON level. A row
 * carries a function that creates the file, and the message expected for it; nothing touches the
 * disk until a test calls that function with a path in its own folder. The helpers spoilt and text
 * build such functions, the first by editing a fresh copy of the valid level, the second from raw
 * text. Changing the valid level therefore affects most rows, since their expected messages quote
 * its ids, heights and tube indexes.
 */
#pragma once
// Bad level files, one row each, shared by the loader's tests, verify's tests and the game's start-up
// test: each row writes one file into a folder that otherwise holds a good level 1, and names the file
// and the field the refusal must name. Rows of the Verify tier break a rule that costs a search or a
// replay: the game's loader takes them, `candytubes-levels verify` refuses them.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ct::test {

// A small level that keeps every rule: two colours, three tubes, an optimal certified solution.
// Top first: tube 0 = c_1 over three c_2, tube 1 = c_2 over three c_1, tube 2 empty.
inline nlohmann::json goodLevelJson(int number = 1) {
    using nlohmann::json;
    // Builds a full tube, top candy first, with four consecutive ids: firstBall 1 gives 1 to 4 and
    // firstBall 5 gives 5 to 8, so the two filled tubes share no ballID. The loop starts at 1
    // because the top candy already took firstBall itself.
    auto tube = [](double x, int id, const char* top, const char* rest, int firstBall) {
        json balls = json::array({{{"BallColor", top}, {"ballID", firstBall}}});
        for (int k = 1; k < 4; ++k) balls.push_back({{"BallColor", rest}, {"ballID", firstBall + k}});
        return json{{"position", {x, 0.0}}, {"CylinderID", id}, {"BallsInCylinder", balls}};
    };
    // The certificate can be replayed by hand: 0 to 2 parks the c_1, 1 to 0 puts the c_2 on its
    // three fellows, and 2 to 1 does the same for the c_1. That sorts two tubes, which is what
    // CylindersToSort asks for. lowerBound equals moves because the solution claims to be optimal.
    // If you change the tubes, redo the solution with them.
    return json{
        {"format", 1},
        {"Levelnumber", number},
        {"kind", "offline"},
        {"CylindersToSort", 2},
        {"assignIds", true},
        {"cylIdStartsAt", 1},
        {"ballIdStartsAt", 1},
        {"ballDraggingSpeed", 0.0124},
        {"camera", {{"position", {0.0, 2.825}}, {"orthographicSize", 5.9556}}},
        {"BallPositions", {0.55, 1.5, 2.45, 3.4}},
        {"pickedBallHeight", 4.7},
        {"tubes",
         {tube(-1.5, 1, "c_1", "c_2", 1), tube(0.0, 2, "c_2", "c_1", 5),
          {{"position", {1.5, 0.0}}, {"CylinderID", 3}, {"BallsInCylinder", json::array()}}}},
        {"certified", {{"moves", 3}, {"optimal", true}, {"lowerBound", 3}, {"solution", {{0, 2}, {1, 0}, {2, 1}}}}},
    };
}

// The loader test demands that a Verify row loads without an error, so moving a rule from verify
// into the loader means changing the tier of its row as well.
enum class BadTier {
    Load,    // the loader refuses it: the game does not start on it, verify fails on it
    Verify,  // only verify refuses it
};

struct BadLevelFile {
    const char* what;
    const char* file;  // its name in the folder
    // Gets the full path and creates the entry itself, instead of returning text, so that a row
    // can also make a pipe, a link or a folder.
    std::function<void(const std::filesystem::path& file)> write;
    // The loader test accepts this text anywhere after the path, so a row may give just a
    // fragment: "bytes, larger than ..." leaves out the size that stands in front of it.
    const char* expected;  // the error is "<folder>/<file>: " followed by this
    BadTier tier = BadTier::Load;
};

namespace bad_level_detail {

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// loaded right away. Binary mode keeps the bytes as given, which matters for rows about size or
// raw text.
inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}
// The good level with one change.
inline std::function<void(const std::filesystem::path&)> spoilt(std::function<void(nlohmann::json&)> change,
                                                                int number = 1) {
    // Captures by value because the returned function outlives this call. The level is built anew
    // on each write, so a row can be written several times and no change leaks into another row.
    return [change, number](const std::filesystem::path& file) {
        nlohmann::json j = goodLevelJson(number);
        // Runs after the number is set, so a change may still replace Levelnumber, as the rows
        // about number ranges do.
        change(j);
        writeText(file, j.dump(1));
    };
}
inline std::function<void(const std::filesystem::path&)> text(std::string content) {
    return [content](const std::filesystem::path& file) { writeText(file, content); };
}
// One colour, with ids counting up from firstId. The rows pass 20 because the valid level uses 1
// to 8; a clash would break the rule about duplicate ids as well as the one the row is about.
inline nlohmann::json candies(const char* color, int n, int firstId) {
    nlohmann::json out = nlohmann::json::array();
    for (int k = 0; k < n; ++k) out.push_back({{"BallColor", color}, {"ballID", firstId + k}});
    return out;
}

}  // namespace bad_level_detail

inline std::vector<BadLevelFile> badLevelFiles() {
    using namespace bad_level_detail;
    using nlohmann::json;
    namespace fs = std::filesystem;
    // Dumped without indentation, so there is no space after a colon. The row with the repeated
    // CylinderID searches for exactly that spelling.
    const std::string good = goodLevelJson().dump();
    std::vector<BadLevelFile> rows = {
        // The file itself.
        {"a FIFO", "level-001.json", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); },
         "is a pipe, not a regular file"},
        {"a link to a device", "level-001.json",
         [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, "is a device, not a regular file"},
        {"a folder", "level-001.json", [](const fs::path& f) { fs::create_directory(f); },
         "is a folder, not a level file"},
        {"too large", "level-001.json", text(good + std::string(300 * 1024, ' ')),
         "bytes, larger than the 262144 a level file may be"},
        {"not JSON", "level-001.json", text("{ \"format\": 1, "), "not valid JSON"},
        {"a repeated key", "level-001.json",
         text("{\"format\": 1, \"Levelnumber\": 1, \"Levelnumber\": 2," + good.substr(1)),
         "Levelnumber: appears twice in one object"},
        {"a repeated key deep inside", "level-001.json",
         [good](const fs::path& f) {
             std::string t = good;
             // A json object cannot hold a key twice, so the repetition is made in the text. The
             // search string is 14 characters long, 12 for the quoted key plus the colon and the
             // 2, and its only match is in tubes[1], the tube the message must name.
             t.replace(t.find("\"CylinderID\":2"), 14, "\"CylinderID\":2,\"CylinderID\":2");
             writeText(f, t);
         },
         "tubes[1].CylinderID: appears twice in one object"},
        {"deep nesting", "level-001.json", text(std::string(100000, '[') + std::string(100000, ']')),
         "nests deeper than 16 levels"},
        // Names, kinds and numbers.
        {"Levelnumber not the file's", "level-002.json", spoilt([](json&) {}, 1),
         "Levelnumber: 1 does not match the file name, level-002.json holds level 2"},
        {"a race level in the offline list", "level-001.json",
         spoilt([](json& j) { j["kind"] = "race"; j["Levelnumber"] = 1000001; }),
         "kind: \"race\" in an offline file, expected \"offline\""},
        {"a race level numbered like an offline one", "race-a-01.json",
         spoilt([](json& j) { j["kind"] = "race"; }),
         "Levelnumber: 1 is outside 1000001 .. 1000099 (race levels are numbered from 1000001"},
        {"an offline level past the offline range", "level-001.json",
         spoilt([](json& j) { j["Levelnumber"] = 1000001; }), "Levelnumber: 1000001 is outside 1 .. 999999 (offline levels)"},
        {"unknown kind", "level-001.json", spoilt([](json& j) { j["kind"] = "online"; }),
         "kind: \"online\" is neither \"offline\" nor \"race\""},
        // Shape.
        {"missing field", "level-001.json", spoilt([](json& j) { j.erase("CylindersToSort"); }),
         "CylindersToSort: missing"},
        {"unknown field", "level-001.json", spoilt([](json& j) { j["BallPosition"] = 1; }),
         "BallPosition: unknown field"},
        {"wrong type", "level-001.json", spoilt([](json& j) { j["Levelnumber"] = "1"; }),
         "Levelnumber: expected a whole number, found a string"},
        {"format", "level-001.json", spoilt([](json& j) { j["format"] = 2; }),
         "format: version 2 is not supported (expected 1)"},
        // Numbers no board can use, and numbers no int holds.
        {"a huge position", "level-001.json", spoilt([](json& j) { j["tubes"][0]["position"][0] = 1e308; }),
         "tubes[0].position[0]: 1e+308 is outside -1000 .. 1000"},
        {"a tiny camera", "level-001.json", spoilt([](json& j) { j["camera"]["orthographicSize"] = 1e-300; }),
         "camera.orthographicSize: 1e-300 is outside 0.5 .. 1000"},
        {"a huge camera", "level-001.json", spoilt([](json& j) { j["camera"]["orthographicSize"] = 1e308; }),
         "camera.orthographicSize: 1e+308 is outside 0.5 .. 1000"},
        {"a huge completion count", "level-001.json", spoilt([](json& j) { j["CylindersToSort"] = 1e300; }),
         "CylindersToSort: 1e+300 is outside 1 .. 64"},
        {"a fractional completion count", "level-001.json", spoilt([](json& j) { j["CylindersToSort"] = 1.5; }),
         "CylindersToSort: 1.5 is not a whole number, so the level could never complete"},
        {"a completion count above the colours", "level-001.json",
         spoilt([](json& j) { j["CylindersToSort"] = 3; }), "CylindersToSort: 3 is outside 1 .. 2"},
        {"a level number as a huge float", "level-001.json", spoilt([](json& j) { j["Levelnumber"] = 1e300; }),
         "Levelnumber: expected a whole number, found the number 1e+300"},
        {"a level number past 32 bits", "level-001.json",
         spoilt([](json& j) { j["Levelnumber"] = 99999999999LL; }), "Levelnumber: 99999999999 is too large"},
        {"ids that would overflow", "level-001.json",
         spoilt([](json& j) { j["ballIdStartsAt"] = 2147483647; }),
         "ballIdStartsAt: 2147483647 is outside 0 .. 999999"},
        {"a drag speed of nothing", "level-001.json", spoilt([](json& j) { j["ballDraggingSpeed"] = 0; }),
         "ballDraggingSpeed: 0 is outside"},
        {"too many tubes", "level-001.json",
         spoilt([](json& j) {
             // The valid level has 3 tubes, so 62 more make 65, one over the limit. Their ids run
             // from 10 to 71 and miss the existing 1 to 3. They do all stand on one point, so the
             // count has to be reported before any overlap.
             for (int k = 0; k < 62; ++k)
                 j["tubes"].push_back({{"position", {0.0, 0.0}}, {"CylinderID", 10 + k},
                                       {"BallsInCylinder", json::array()}});
         }),
         "tubes: holds 65 tubes, at most 64 are allowed"},
        {"too many slots", "level-001.json",
         spoilt([](json& j) {
             // Seventeen slots is one too many, but the heights still rise, from 0 to 1.6, and
             // stay below the lift of 4.7, so the count is the only slot rule broken.
             j["BallPositions"] = json::array();
             for (int k = 0; k < 17; ++k) j["BallPositions"].push_back(0.1 * k);
             j["pickedBallHeight"] = 4.7;
         }),
         "BallPositions: holds 17 slot heights, at most 16 are allowed"},
        // Tubes and candies.
        {"five candies", "level-001.json",
         spoilt([](json& j) { j["tubes"][2]["BallsInCylinder"] = candies("c_3", 5, 20); }),
         "tubes[2].BallsInCylinder: holds 5 candies, a tube holds at most 4"},
        {"unknown colour", "level-001.json",
         spoilt([](json& j) { j["tubes"][1]["BallsInCylinder"][0]["BallColor"] = "c_40"; }),
         "tubes[1].BallsInCylinder[0].BallColor: unknown colour \"c_40\""},
        {"a colour count off four", "level-001.json",
         spoilt([](json& j) { j["tubes"][2]["BallsInCylinder"] = candies("c_3", 1, 20); }),
         "tubes: colour c_3 has 1 candies; each colour needs a multiple of 4"},
        {"no candies", "level-001.json",
         spoilt([](json& j) {
             j["tubes"][0]["BallsInCylinder"] = json::array();
             j["tubes"][1]["BallsInCylinder"] = json::array();
         }),
         "tubes: the level holds no candies"},
        {"no move possible", "level-001.json", spoilt([](json& j) { j["tubes"].erase(2); }),
         "tubes: every tube is full, so no move is possible"},
        {"a tube that starts sorted", "level-001.json",
         spoilt([](json& j) {
             // Fills the only empty tube with four c_3, which makes it sorted from the start; four
             // is also a legal count for a colour.
             j["tubes"][2]["BallsInCylinder"] = candies("c_3", 4, 20);
             // Without this extra empty tube every tube would be full, and the level would break
             // the rule that a move must be possible.
             j["tubes"].push_back({{"position", {3.0, 0.0}}, {"CylinderID", 4}, {"BallsInCylinder", json::array()}});
             // Three colours are on the board now, so 3 is the highest count still in range.
             j["CylindersToSort"] = 3;
         }),
         "tubes[2]: starts with four of one colour"},
        {"a tube outside the view", "level-001.json",
         spoilt([](json& j) { j["tubes"][2]["position"] = {40.0, 0.0}; }),
         "tubes[2].position: [40, 0] with its lift of 4.7 is outside the camera's view"},
        {"every tube at one point", "level-001.json",
         spoilt([](json& j) {
             // The first clash is between tubes 0 and 1, which is why the message names tubes[1]
             // although tube 2 stands there too.
             for (auto& t : j["tubes"]) t["position"] = {0.0, 0.0};
         }),
         "tubes[1].position: [0, 0] overlaps tube 0 at [0, 0]"},
        {"two tubes half over each other", "level-001.json",
         spoilt([](json& j) { j["tubes"][2]["position"] = {0.5, 2.0}; }),
         "tubes[2].position: [0.5, 2] overlaps tube 1 at [0, 0]"},
        {"duplicate ballID", "level-001.json",
         spoilt([](json& j) { j["tubes"][1]["BallsInCylinder"][2]["ballID"] = 3; }),
         "tubes[1].BallsInCylinder[2].ballID: 3 is already used by tubes[0].BallsInCylinder[2]"},
        {"duplicate CylinderID", "level-001.json", spoilt([](json& j) { j["tubes"][2]["CylinderID"] = 1; }),
         "tubes[2].CylinderID: 1 is already used by tubes[0]"},
        {"ids required without assignIds", "level-001.json",
         spoilt([](json& j) {
             // Turning assignIds off is what makes a ballID compulsory, so the candy that loses
             // its id below is an error.
             j["assignIds"] = false;
             j["tubes"][0]["BallsInCylinder"][1].erase("ballID");
         }),
         "tubes[0].BallsInCylinder[1].ballID: missing"},
        {"too few slots", "level-001.json", spoilt([](json& j) { j["BallPositions"] = {0.5, 1.5, 2.5}; }),
         "BallPositions: holds 3 slot heights, needs at least 4"},
        {"slots not rising", "level-001.json",
         spoilt([](json& j) { j["tubes"][0]["BallPositions"] = {0.5, 1.5, 1.5, 3.0}; }),
         "tubes[0].BallPositions[2]: 1.5 is not above the slot below it (1.5)"},
        {"lift below the top slot", "level-001.json", spoilt([](json& j) { j["pickedBallHeight"] = 3.0; }),
         "pickedBallHeight: 3 is not above the top slot (3.4)"},
        {"camera position shape", "level-001.json", spoilt([](json& j) { j["camera"]["position"] = {1.0}; }),
         "camera.position: expected [x, y]"},
        // The certificate's shape.
        {"solution tube index", "level-001.json", spoilt([](json& j) { j["certified"]["solution"][0][1] = 9; }),
         "certified.solution[0][1]: tube index 9 is outside 0 .. 2"},
        {"solution onto its own tube", "level-001.json",
         spoilt([](json& j) { j["certified"]["solution"][0] = {1, 1}; }),
         "certified.solution[0]: moves a candy onto its own tube"},
        {"solution length", "level-001.json", spoilt([](json& j) { j["certified"]["moves"] = 4; j["certified"]["lowerBound"] = 4; }),
         "certified.solution: holds 3 moves, but moves is 4"},
        {"optimal needs a matching bound", "level-001.json",
         spoilt([](json& j) { j["certified"]["lowerBound"] = 2; }),
         "certified.lowerBound: an optimal solution needs lowerBound equal to moves"},
        // What only a replay or a search shows.
        {"no certificate", "level-001.json", spoilt([](json& j) { j.erase("certified"); }), "certified: missing",
         BadTier::Verify},
        {"an illegal certified move", "level-001.json",
         spoilt([](json& j) { j["certified"]["solution"][0] = {2, 0}; }), "certified.solution: move 1 (2 -> 0) is not legal",
         BadTier::Verify},
        {"a solution that stops short", "level-001.json",
         spoilt([](json& j) {
             // After these two moves tube 0 holds four c_2, but the fourth c_1 still lies alone in
             // tube 2, so one tube is sorted where two are needed. The counts agree with each
             // other and optimal is false, so the loader finds nothing wrong and only the replay
             // shows it.
             j["certified"] = {{"moves", 2}, {"optimal", false}, {"lowerBound", 2}, {"solution", {{0, 2}, {1, 0}}}};
         }),
         "certified.solution: does not complete the level", BadTier::Verify},
        {"a false claim of optimum", "level-001.json",
         spoilt([](json& j) {
             // The first two moves lift a candy over and bring it back, then the usual three
             // follow. The solution is legal and completes the level, and lowerBound matches moves
             // as the loader demands, so only a search that finds the 3 move solution can refute
             // the claim.
             j["certified"] = {{"moves", 5},
                               {"optimal", true},
                               {"lowerBound", 5},
                               {"solution", {{0, 2}, {2, 0}, {0, 2}, {1, 0}, {2, 1}}}};
         }),
         "certified.moves: 5 is claimed optimal, but 3 moves suffice", BadTier::Verify},
    };
    return rows;
}

}  // namespace ct::test
