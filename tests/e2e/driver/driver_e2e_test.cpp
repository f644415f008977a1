// The real game binary, played through the driver on its stdin/stdout, and its start-up failures.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "driver_session.h"
#include "tests/support/temp_dir.h"

namespace ct::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Starts the game binary as a child process and judges it from outside, by its replies, output
// streams, exit status and the files it leaves in a temporary folder. Driven tests send one JSON
// request per line and read one reply for each; runs that end by themselves go through runToEnd.
// Game time moves with the step and wait requests, so a test taps first, then steps or waits, and
// only then inspects the result. The temporary folder is declared before the session, so it is
// destroyed after it.
const std::string kExe = CANDYTUBES_EXE;

// The demo scene, headless, through the driver.
DriverSession drivenDemo(const fs::path& dataDir) {
    // The session is built directly in the caller's variable, so the child process has one owner
    // from the start.
    return DriverSession(kExe, {"--headless", "--driver", "--data-dir", dataDir.string(), "--seed", "1", "--demo"});
}

TEST(DriverE2E, PlaysTheDemoSceneTapsAnObjectAndQuitsWithStatusZero) {
    TempDir data;
    DriverSession game = drivenDemo(data.path());
    ASSERT_TRUE(game.process.started());
    EXPECT_EQ(game.ok({{"cmd", "scene"}})["scene"], "Demo");

    json tree = game.ok({{"cmd", "tree"}, {"path", "Shapes"}});
    ASSERT_EQ(tree["objects"].size(), 1u);
    // The index is part of the check: children are listed in a fixed order, with the gem third.
    EXPECT_EQ(tree["objects"][0]["children"][2]["path"], "Shapes/Gem");

    json tap = game.ok({{"cmd", "tap"}, {"path", "Shapes/Gem"}});
    // The tap runs no frame of its own. It is set for frame 1, and the three frames stepped next,
    // 1 to 3, carry it out.
    EXPECT_EQ(tap["pressFrame"], 1);
    json step = game.ok({{"cmd", "step"}, {"frames", 3}});
    EXPECT_EQ(step["frame"], 3);
    EXPECT_EQ(step["scene"], "Demo");

    json inspect = game.ok({{"cmd", "inspect"}, {"path", "Shapes/Gem"}});
    json reacted;
    for (const json& c : inspect["components"])
        if (c["type"] == "TapColour") reacted = c["fields"];
    // Still null if no TapColour component was found, so this stops the test before the fields are
    // read.
    ASSERT_TRUE(reacted.is_object()) << inspect.dump();
    EXPECT_EQ(reacted["taps"], 1);
    EXPECT_EQ(reacted["colourIndex"], 3);  // the gem starts on colour 2

    // A bad request is refused and the game carries on.
    json bad = game.ask({{"cmd", "inspect"}, {"path", "Shapes/Nothing"}});
    EXPECT_EQ(bad["ok"], false);
    // A step without a count is one frame. Going from 3 to 4 also shows that the refused request
    // used up none.
    EXPECT_EQ(game.ok({{"cmd", "step"}})["frame"], 4);
    // A key that was never stored is answered with null and not with an error.
    EXPECT_TRUE(game.ok({{"cmd", "prefs"}, {"key", "CurrentLevel"}})["value"].is_null());

    EXPECT_EQ(game.ask({{"cmd", "quit"}})["ok"], true);
    // Reads to the end of the stream, so it can only come after the quit request; before that it
    // would wait for a game that is still running.
    EXPECT_EQ(game.process.stdoutRest(), "") << "nothing follows the quit reply";
    EXPECT_EQ(game.process.wait(), 0);
}

TEST(DriverE2E, TheEndOfInputEndsTheRun) {
    TempDir data;
    DriverSession game = drivenDemo(data.path());
    game.ok({{"cmd", "step"}, {"frames", 2}});
    // No quit is sent: closing the pipe is the only thing that tells the game to end.
    game.process.closeInput();
    EXPECT_EQ(game.process.wait(), 0);
}

// A signal or the end of input ends the run at once, also in the middle of the longest wait.
TEST(DriverE2E, ASignalOrTheEndOfInputStopsALongWaitAndEndsTheRun) {
    enum class Stop { Term, Int, CloseInput };
    for (Stop stop : {Stop::Term, Stop::Int, Stop::CloseInput}) {
        SCOPED_TRACE(int(stop));
        TempDir data;
        DriverSession game(kExe, {"--headless", "--driver", "--data-dir", data.path().string(), "--level", "1"});
        // An answered request proves that the game is up, so the signal meets a running game and
        // not its start-up.
        game.ok({{"cmd", "step"}});
        // Sent without waiting for the reply, because the test has to act while the wait is still
        // going on. The frame count is far too large to run out by itself.
        game.process.send(R"({"id":99,"cmd":"wait","scene":"Nowhere","frames":10000000})");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the wait is under way
        if (stop == Stop::Term) game.process.sendSignal(SIGTERM);
        if (stop == Stop::Int) game.process.sendSignal(SIGINT);
        if (stop == Stop::CloseInput) game.process.closeInput();
        // The limit is 5000 ms of real time, so a game that ignores the stop fails the test and
        // does not hang it.
        std::optional<std::string> reply = game.process.readLine(5000);
        ASSERT_TRUE(reply) << game.process.stderrText();
        json r = json::parse(*reply);
        EXPECT_EQ(r["id"], 99);
        EXPECT_EQ(r["ok"], false);
        // Not "timed out": the wait stopped when the run had to end.
        EXPECT_NE(r["error"].get<std::string>().find("interrupted after"), std::string::npos) << *reply;
        EXPECT_EQ(game.process.wait(5000), 0);
    }
}

TEST(DriverE2E, AnOverlongLineAndALineWithANulAreRefusedAndTheNextLinesServed) {
    TempDir data;
    DriverSession game = drivenDemo(data.path());
    // 3 << 20 is 3145728 characters of padding, three times the limit of 1048576 bytes.
    game.process.send(R"({"id":1,"cmd":"scene","pad":")" + std::string(3 << 20, 'x') + "\"}");
    std::optional<std::string> reply = game.process.readLine();
    ASSERT_TRUE(reply);
    json r = json::parse(*reply);
    // The request carried id 1, but a line over the limit is refused unread, so the reply has no
    // id to repeat.
    EXPECT_TRUE(r["id"].is_null());
    EXPECT_NE(r["error"].get<std::string>().find("longer than the limit of 1048576 bytes"), std::string::npos) << *reply;

    // The NUL is added as a string of length one, since a literal would be cut off at it. Both
    // requests stand on one line, and the quit behind the NUL must not be obeyed; the scene
    // request below is answered only if the game is still running.
    game.process.send(R"({"id":2,"cmd":"scene"})" + std::string(1, '\0') + R"({"id":3,"cmd":"quit"})");
    reply = game.process.readLine();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find("NUL byte"), std::string::npos) << *reply;

    EXPECT_EQ(game.ok({{"cmd", "scene"}})["scene"], "Demo") << "the game goes on";
    EXPECT_EQ(game.ask({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.process.wait(), 0);
}

// With a window (SDL's offscreen video: no display needed), a screenshot is written whole or refused.
TEST(DriverE2E, AScreenshotThatCannotBeWrittenIsRefusedAndAGoodOneReplacesTheFile) {
    TempDir data;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("CT_SOFTWARE_RENDERER", "1", 1);  // no GL driver: nothing of it to leak under ASan
    // The two variables are set just around the start, when the child takes over its environment,
    // and removed again so that later tests in this process do not inherit them.
    DriverSession game(kExe, {"--driver", "--data-dir", data.path().string(), "--level", "1"});
    ::unsetenv("SDL_VIDEODRIVER");
    ::unsetenv("CT_SOFTWARE_RENDERER");
    game.ok({{"cmd", "step"}, {"frames", 2}});
    // /dev/full is a device and not a file, and the refusal expected here is about that.
    json r = game.ask({{"cmd", "screenshot"}, {"file", "/dev/full"}});
    EXPECT_EQ(r["ok"], false) << r.dump();
    EXPECT_NE(r.value("error", "").find("not a regular file"), std::string::npos) << r.dump();

    const fs::path shot = data.path() / "board.png";
    // Old content at the same path, so that the checks below prove a replacement.
    std::ofstream(shot) << "old";
    game.ok({{"cmd", "screenshot"}, {"file", shot.string()}});
    std::ifstream in(shot, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    // The eight bytes of the PNG signature. None of them is zero, so comparing with a C string
    // covers them all.
    EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
    EXPECT_GT(fs::file_size(shot), 1000u);
    // No temporary file may be left beside the finished picture.
    for (const auto& e : fs::directory_iterator(data.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    EXPECT_EQ(game.ask({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.process.wait(), 0) << game.process.stderrText();
}

// A headless screen has the size asked for: a wider one shows more of the level around the same centre.
TEST(DriverE2E, HeadlessRunsHonourWidthAndHeight) {
    // Starts a fresh game for each size and returns where the same tube lands on the screen, so
    // the three results differ only by the size.
    auto tubePoint = [](const std::vector<std::string>& size) {
        TempDir data;
        std::vector<std::string> args{"--headless", "--driver", "--data-dir", data.path().string(), "--level", "1"};
        args.insert(args.end(), size.begin(), size.end());
        DriverSession game(kExe, args);
        json p = game.ok({{"cmd", "point"}, {"path", "Level1/Tube2"}});
        game.ask({{"cmd", "quit"}});
        return p;
    };
    json normal = tubePoint({});
    json wide = tubePoint({"--width", "1080", "--height", "960"});
    json tall = tubePoint({"--width", "540", "--height", "1920"});
    // The default screen is 540 wide with its centre at 270; at 1080 the centre is at 540, so
    // every point moves right by 270. A tube at x 300 is then at 570.
    EXPECT_NEAR(wide["x"].get<double>() - normal["x"].get<double>(), 270.0, 0.01) << wide << normal;
    EXPECT_NEAR(wide["y"].get<double>(), normal["y"].get<double>(), 0.01);
    // The camera shows the same height of the level on more pixels: twice the scale around the centre.
    EXPECT_NEAR(tall["y"].get<double>(), 2 * normal["y"].get<double>(), 0.01);
    // The width is unchanged, so the centre stays at 270 and only the distance from it doubles: x
    // 300 becomes 270 + 2 * 30 = 330. In height the centre doubles as well, so y simply doubles.
    EXPECT_NEAR(tall["x"].get<double>() - 270.0, 2 * (normal["x"].get<double>() - 270.0), 0.01);
}

// The fields of one component in an inspect reply (null when the object has none of that type).
json fieldsOf(const json& inspect, const std::string& type) {
    // The reply must contain `components`: indexing a const json object does not add a missing
    // key.
    for (const json& c : inspect["components"])
        if (c["type"] == type) return c["fields"];
    return nullptr;
}

// Tubes as colour stacks, bottom first; the fewest moves (from, to) that sort `target` tubes.
using Stacks = std::vector<std::vector<std::string>>;
// A breadth-first search over whole boards, so the first sorted board taken from the queue is one
// reached in the fewest moves. Any top ball may go onto any other tube with room, whatever the
// colours. The result is empty both when the start is already sorted and when no solution exists.
std::vector<std::pair<int, int>> shortestSolution(const Stacks& start, int target) {
    auto sorted = [target](const Stacks& s) {
        // Counts full tubes of a single colour. A tube with three equal balls does not count, and
        // the total must match the target exactly.
        int n = 0;
        for (const auto& t : s)
            n += t.size() == 4 && std::all_of(t.begin(), t.end(), [&](const std::string& c) { return c == t[0]; });
        return n == target;
    };
    auto key = [](const Stacks& s) {
        std::string k;
        // The comma closes each colour and the bar each tube, so different boards cannot give the
        // same text: one red ball beside an empty tube is "red,||". Tube order matters, since
        // moves name tubes by index.
        for (const auto& t : s) {
            for (const auto& c : t) k += c + ",";
            k += "|";
        }
        return k;
    };
    // Maps each board reached to the board before it and the move between them, and doubles as the
    // set of boards already seen. The start has an empty predecessor, which no board with tubes
    // can have as its key, so it marks the end of the way back.
    std::map<std::string, std::pair<std::string, std::pair<int, int>>> cameFrom{{key(start), {"", {-1, -1}}}};
    std::deque<Stacks> queue{start};
    while (!queue.empty()) {
        Stacks s = queue.front();
        queue.pop_front();
        if (sorted(s)) {
            std::vector<std::pair<int, int>> moves;
            // Walks from the sorted board back to the start, putting each move in front so that
            // the list comes out in playing order.
            for (std::string k = key(s); !cameFrom[k].first.empty(); k = cameFrom[k].first)
                moves.insert(moves.begin(), cameFrom[k].second);
            return moves;
        }
        for (int from = 0; from < int(s.size()); ++from)
            for (int to = 0; to < int(s.size()); ++to) {
                // A tube holds four balls.
                if (from == to || s[from].empty() || s[to].size() >= 4) continue;
                Stacks next = s;
                next[to].push_back(next[from].back());
                next[from].pop_back();
                // emplace succeeds only for a board not seen before. This keeps the shortest way
                // to it, queues each board once and lets the search end.
                if (cameFrom.emplace(key(next), std::make_pair(key(s), std::make_pair(from, to))).second)
                    queue.push_back(next);
            }
    }
    return {};
}

// An outside program with nothing but the protocol README: it reads the board, solves it with its own
// search and plays the solution by taps, waiting for the board to be still after each move.
TEST(DriverE2E, AProgramSolvesLevelOneFromTheDocumentedFieldsAlone) {
    TempDir data;
    DriverSession game(kExe, {"--headless", "--driver", "--data-dir", data.path().string(), "--level", "1"});
    game.ok({{"cmd", "step"}});  // the tubes start: BallsInCylinder is bottom first from here on
    json level = fieldsOf(game.ok({{"cmd", "inspect"}, {"path", "Level1"}}), "LevelController");
    ASSERT_TRUE(level.is_object());
    // Read as a double because the reply may write a whole number as a floating-point one.
    const int target = int(level["CylindersToSort"].get<double>());
    // The order of this list links the search to the game: index i in a move is the path tubes[i].
    std::vector<std::string> tubes = level["levelCylinders"];
    Stacks stacks;
    for (const std::string& tube : tubes) {
        json t = fieldsOf(game.ok({{"cmd", "inspect"}, {"path", tube}}), "CylinderHandeler");
        stacks.emplace_back();
        for (const json& ball : t["BallsInCylinder"])
            stacks.back().push_back(fieldsOf(game.ok({{"cmd", "inspect"}, {"path", ball}}), "BallHandeler")["BallColor"]);
    }
    std::vector<std::pair<int, int>> solution = shortestSolution(stacks, target);
    // Covers a board that cannot be solved as well as one that is already solved, which would
    // leave nothing to play.
    ASSERT_FALSE(solution.empty());
    EXPECT_EQ(level["levelCompleted"], false);

    for (auto [from, to] : solution) {
        game.ok({{"cmd", "tap"}, {"path", tubes[std::size_t(from)]}});
        game.ok({{"cmd", "tap"}, {"path", tubes[std::size_t(to)]}});
        game.ok({{"cmd", "wait"}, {"idle", "Level1"}});
        // The board after each move is the one the program predicted.
        std::vector<std::string>& src = stacks[std::size_t(from)];
        // The colour is copied before the ball is removed; the other way round back() would name
        // the wrong ball.
        stacks[std::size_t(to)].push_back(src.back());
        src.pop_back();
        json t = fieldsOf(game.ok({{"cmd", "inspect"}, {"path", tubes[std::size_t(to)]}}), "CylinderHandeler");
        // The predicted tube has just gained a ball, so equal sizes also guarantee that back()
        // below has an element.
        ASSERT_EQ(t["BallsInCylinder"].size(), stacks[std::size_t(to)].size());
        json top = fieldsOf(game.ok({{"cmd", "inspect"}, {"path", t["BallsInCylinder"].back()}}), "BallHandeler");
        EXPECT_EQ(top["BallColor"], stacks[std::size_t(to)].back());
        EXPECT_EQ(top["isPicked"], false);
    }

    level = fieldsOf(game.ok({{"cmd", "inspect"}, {"path", "Level1"}}), "LevelController");
    // A move is one ball carried over, so n moves are counted for 2n taps.
    EXPECT_EQ(level["moves"], int(solution.size()));
    EXPECT_EQ(level["levelCompleted"], true);
    EXPECT_EQ(level["LevelStarted"], false);
    int sortedTubes = 0;
    for (const std::string& tube : tubes)
        sortedTubes += fieldsOf(game.ok({{"cmd", "inspect"}, {"path", tube}}), "CylinderHandeler")["cylinderSorted"] == true;
    EXPECT_EQ(sortedTubes, target);
    // The store began empty, so this first result is also the best.
    EXPECT_EQ(game.ok({{"cmd", "prefs"}, {"key", "BestMoves1"}})["value"], int(solution.size()));
    json log = game.ok({{"cmd", "log"}});
    EXPECT_NE(log["lines"].dump().find("level 1 completed in " + std::to_string(solution.size()) + " moves"),
              std::string::npos)
        << log.dump();
    EXPECT_EQ(game.ask({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.process.wait(), 0);
}

TEST(DriverE2E, HeadlessWithoutTheDriverRunsItsFramesAndPrintsNothingOnStdout) {
    TempDir data;
    RunResult r =
        runToEnd(kExe, {"--headless", "--frames", "30", "--data-dir", data.path().string(), "--seed", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Standard output carries the driver's replies, so a run without the driver must leave it
    // empty.
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::exists(data.path() / "settings.sqlite3"));
}

TEST(DriverE2E, AnUnusableDataDirIsReportedOnOneLineWithStatusTwo) {
    TempDir data;
    fs::path file = data.path() / "a-file";
    std::ofstream(file) << "not a folder";
    // The folder would have to lie inside a regular file, which fails for every user; a folder
    // closed by permissions would still open for root.
    RunResult r = runToEnd(kExe, {"--headless", "--frames", "1", "--data-dir", (file / "inside").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("candytubes: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("a-file"), std::string::npos) << "names the folder: " << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(DriverE2E, ADamagedSettingsStoreIsMovedAsideAndTheGameStarts) {
    TempDir data;
    // These 4096 bytes do not begin with the SQLite header, so the file cannot be opened as a
    // database.
    std::ofstream(data.path() / "settings.sqlite3") << std::string(4096, 'x');
    RunResult r = runToEnd(kExe, {"--headless", "--frames", "2", "--data-dir", data.path().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    int movedAside = 0;
    // rfind with position 0 tests for a prefix; the rest of the name is left open.
    for (const auto& e : fs::directory_iterator(data.path()))
        if (e.path().filename().string().rfind("settings.sqlite3.corrupt-", 0) == 0) ++movedAside;
    EXPECT_EQ(movedAside, 1);
}

TEST(DriverE2E, WindowModeWithNoDisplayExitsTwoWithAHint) {
    TempDir data;
    // The listed variables are where SDL finds a display or is told which video driver to use, so
    // the window must be tried without them.
    RunResult r = runToEnd(kExe, {"--frames", "1", "--data-dir", data.path().string()},
                           {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

TEST(DriverE2E, BadCommandLinesAreRefused) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--fps", "0"},
                                          {"--ads", "maybe"},
                                          {"--server", "nohostport"},
                                          {"--reachability", "wifi"}}) {
        // Without this, a machine with no display would also give status 2, and the test could
        // pass for the wrong reason.
        args.push_back("--headless");
        RunResult r = runToEnd(kExe, args);
        EXPECT_EQ(r.status, 2) << args[0];
    }
    RunResult v = runToEnd(kExe, {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("candytubes ", 0), 0u) << v.out;
}

}  // namespace
}  // namespace ct::test
