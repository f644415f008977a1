/*
 * Checks the path from a dealt puzzle to a verified level folder: telling layouts apart, placing
 * tubes in the view, generating levels and their difficulty curve, and verifying the files. The
 * generator tests work in memory, while the verifying tests write a good folder, spoil it in one
 * way and look for the file and problem in the error. The index must be written after the levels,
 * because it lists their sizes and hashes. Tests that save a level later leave the index stale on
 * purpose or in passing, and the verifier must still name the expected problem.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <set>

#include "game/board/leveldata/level_file.h"
#include "game/board/leveldata/level_index.h"
#include "game/board/leveldata/level_list.h"
#include "game/board/solver/deal.h"
#include "game/board/solver/level_generator.h"
#include "game/board/solver/level_layout.h"
#include "game/board/solver/level_puzzle.h"
#include "game/board/solver/level_verify.h"
#include "game/board/solver/rules.h"
#include "game/board/solver/search.h"
#include "game/board/solver/symmetry.h"
#include "tests/game/board/leveldata/bad_level_files.h"
#include "tests/support/temp_dir.h"

namespace ct::solver {
namespace {

namespace fs = std::filesystem;
using leveldata::LevelData;
using leveldata::LevelList;

TEST(Symmetry, TubeOrderAndColourNamesDoNotMakeANewLayout) {
    const Puzzle p{{{0, 1, 2, 0}, {2, 2, 1, 0}, {1, 0, 1, 2}, {}}, 3};
    // Tubes reordered, colours renamed 0 -> 5, 1 -> 9, 2 -> 3.
    const Puzzle renamed{{{}, {9, 5, 9, 3}, {5, 9, 3, 5}, {3, 3, 9, 5}}, 3};
    // Equal keys are required for matching layouts. The differing layouts below are put only to
    // sameUpToSymmetry, so nothing is asserted about their keys.
    EXPECT_EQ(layoutKey(p), layoutKey(renamed));
    EXPECT_TRUE(sameUpToSymmetry(p, renamed));

    // The tubes repeat colours in three different patterns (abca, aabc, abac), so each can pair
    // only with its counterpart. The first tube then fixes 0 -> 0, 1 -> 1, 2 -> 2, and {2, 2, 1,
    // 0} cannot become {2, 2, 0, 1}.
    const Puzzle swapped{{{0, 1, 2, 0}, {2, 2, 0, 1}, {1, 0, 1, 2}, {}}, 3};  // two candies exchanged
    // Here the first tube asks for 1 -> 2 and 2 -> 1, which would turn the second into {1, 1, 2,
    // 0}.
    const Puzzle flipped{{{0, 2, 1, 0}, {2, 2, 1, 0}, {1, 0, 1, 2}, {}}, 3};  // colour names not consistent
    const Puzzle otherTarget{{{0, 1, 2, 0}, {2, 2, 1, 0}, {1, 0, 1, 2}, {}}, 2};  // fewer tubes to sort
    for (const Puzzle* q : {&swapped, &flipped, &otherTarget}) EXPECT_FALSE(sameUpToSymmetry(p, *q));
}

TEST(Symmetry, FindsTheMatchAmongSimilarTubes) {
    // Same tube patterns everywhere, so only the colour bijection separates these.
    const Puzzle a{{{0, 1, 0, 1}, {1, 2, 1, 2}, {2, 0, 2, 0}, {}}, 3};
    // The tubes of `a` moved round by one place with the colours unchanged, so pairing tubes by
    // position alone would miss the match.
    const Puzzle b{{{2, 0, 2, 0}, {0, 1, 0, 1}, {1, 2, 1, 2}, {}}, 3};
    // In `a` the colours 0, 1 and 2 each start one tube. Here colour 2 starts two tubes and colour
    // 1 none, so no renaming can pair them.
    const Puzzle c{{{0, 1, 0, 1}, {2, 1, 2, 1}, {2, 0, 2, 0}, {}}, 3};
    EXPECT_TRUE(sameUpToSymmetry(a, b));
    EXPECT_FALSE(sameUpToSymmetry(a, c));
}

TEST(Layout, EveryTubeAndLiftedCandyFitsTheViewWithMargins) {
    const LayoutSettings s;
    for (ScreenShare screen : {ScreenShare::Full, ScreenShare::Half}) {
        // Half has the same width and half the height, which doubles the ratio of width to height
        // from 9:16 to 9:8.
        const double aspect = screen == ScreenShare::Full ? 9.0 / 16.0 : 9.0 / 8.0;
        for (int tubes = 3; tubes <= (screen == ScreenShare::Full ? 18 : 8); ++tubes) {
            SCOPED_TRACE(std::to_string(tubes) +
                         (screen == ScreenShare::Full ? " tubes, full" : " tubes, half"));
            LevelData level;
            layOutLevel(level, tubes, screen);
            ASSERT_EQ(static_cast<int>(level.tubes.size()), tubes);
            // The camera's size is half the height of the view, so the view reaches from c.y -
            // halfH to c.y + halfH.
            const double halfH = level.camera.orthographicSize, halfW = halfH * aspect;
            const auto& c = level.camera.position;
            for (const auto& t : level.tubes) {
                // A tube's x is its centre and its y is its bottom, hence half a width at the
                // sides and none below. The 1e-9 allows for rounding where a tube sits exactly on
                // the margin.
                EXPECT_GE(t.position.x - s.tubeWidth / 2, c.x - halfW + 0.5 - 1e-9);
                EXPECT_LE(t.position.x + s.tubeWidth / 2, c.x + halfW - 0.5 + 1e-9);
                EXPECT_GE(t.position.y, c.y - halfH + s.bottomMargin - 1e-9);
                // The highest point is the top of a lifted candy: its centre is at
                // pickedBallHeight above the tube's position, plus its radius.
                EXPECT_LE(t.position.y + level.pickedBallHeight + s.candyDiameter / 2,
                          c.y + halfH - s.topMargin + 1e-9);
            }
            if (screen == ScreenShare::Half) {
                for (const auto& t : level.tubes) EXPECT_EQ(t.position.y, 0.0);  // one row
            }
            // Drag speed: one screen pixel moves the candy by one pixel's worth of world.
            EXPECT_NEAR(level.ballDraggingSpeed, 2 * halfH / (screen == ScreenShare::Full ? 960 : 480), 1e-6);
        }
    }
}

// Small counts and node limits keep the runs short. The size checks below rely on 4 offline and 2
// race levels.
GeneratorSettings quickSettings() {
    GeneratorSettings s;
    s.seed = 99;
    s.offlineCount = 4;
    s.raceCount = 2;
    s.candidatesPerLevel = 2;
    s.maxColors = 6;
    s.exactNodes = 200'000;
    s.proveNodes = 200'000;
    return s;
}

TEST(Generator, TheSameSeedGivesTheSameFilesWhateverTheThreads) {
    GeneratorSettings one = quickSettings(), two = quickSettings();
    one.jobs = 1;
    two.jobs = 3;
    const GeneratedLevels a = generateLevels(one), b = generateLevels(two);
    // The sizes are asserted first because the loops index both results by the size of `a`.
    ASSERT_EQ(a.offline.size(), 4u);
    ASSERT_EQ(a.raceA.size(), 2u);
    ASSERT_EQ(b.offline.size(), a.offline.size());
    // Comparing the written text covers whatever goes into the file.
    for (std::size_t i = 0; i < a.offline.size(); ++i)
        EXPECT_EQ(leveldata::formatLevelText(a.offline[i]), leveldata::formatLevelText(b.offline[i]));
    for (std::size_t i = 0; i < a.raceB.size(); ++i)
        EXPECT_EQ(leveldata::formatLevelText(a.raceB[i]), leveldata::formatLevelText(b.raceB[i]));

    GeneratorSettings other = quickSettings();
    other.seed = 100;
    // One differing level is enough to show that the seed reaches the output.
    EXPECT_NE(leveldata::formatLevelText(generateLevels(other).offline[1]),
              leveldata::formatLevelText(a.offline[1]));
}

TEST(Generator, LevelsStartGentleAndCarryTheirProof) {
    const GeneratedLevels g = generateLevels(quickSettings());
    const Puzzle first = puzzleOf(g.offline[0]);
    EXPECT_EQ(colorCount(first), 2);
    EXPECT_EQ(first.tubes.size(), 4u);
    for (const auto* list : {&g.offline, &g.raceA, &g.raceB}) {
        for (const LevelData& level : *list) {
            const Puzzle p = puzzleOf(level);
            // By the rules, a tube dealt four of a kind does not count as sorted until it is
            // touched, so a level must not start with one.
            for (const auto& tube : p.tubes)
                EXPECT_FALSE(tube.size() == 4 && std::count(tube.begin(), tube.end(), tube[0]) == 4);
            ASSERT_TRUE(level.certified);
            // completedAt is the first move at which the level is complete, so a solution that
            // runs on past its end fails here too.
            EXPECT_EQ(replay(p, certifiedMoves(level)).completedAt, level.certified->moves);
            // The result is empty when no rule is broken. The streamed message is evaluated only
            // on failure, when there is a value to read.
            const auto broken = leveldata::checkLevelRules(level);
            EXPECT_FALSE(broken) << broken->field << ": " << broken->problem;
        }
    }
    for (std::size_t i = 0; i < g.raceA.size(); ++i) {
        // Race levels have numbers of their own, one per race position, shared by both sides.
        EXPECT_EQ(g.raceA[i].levelNumber, leveldata::kRaceLevelBase + static_cast<int>(i) + 1);
        EXPECT_EQ(g.raceB[i].levelNumber, g.raceA[i].levelNumber);
        EXPECT_EQ(puzzleOf(g.raceA[i]).tubes, puzzleOf(g.raceB[i]).tubes);
        EXPECT_NE(g.raceA[i].ballIdStartsAt, g.raceB[i].ballIdStartsAt);
    }
}

TEST(Generator, ColourScheduleRisesFromTwoToTwelvePlus) {
    EXPECT_EQ(offlineColors(1, 100), 2);
    // Starts at 2 because each level is compared with the one before. Equal counts are allowed
    // here.
    for (int n = 2; n <= 100; ++n) EXPECT_GE(offlineColors(n, 100), offlineColors(n - 1, 100));
    for (int n = 91; n <= 100; ++n) EXPECT_GE(offlineColors(n, 100), 12);
    EXPECT_EQ(raceColors(1, 6), 2);
    EXPECT_EQ(raceColors(6, 6), 5);
}

// Past the first 100 the curve keeps climbing, hundred by hundred, with no stretch of one shape.
TEST(Generator, TheLongCurveKeepsGrowingWithoutAPlateau) {
    // Starting from 0 lets the first hundred pass; after that, each average must be strictly above
    // the last.
    double previous = 0, previousTarget = 0;
    for (int hundred = 1; hundred < 10; ++hundred) {
        double colours = 0, target = 0;
        // hundred = 1 covers levels 101 to 200, and the last round ends at level 1000.
        for (int n = hundred * 100 + 1; n <= hundred * 100 + 100; ++n) {
            const LaterLevelShape s = laterLevelShape(n, 1000);
            ASSERT_GE(s.colors, 10) << n;
            ASSERT_LE(s.colors, kMaxColorsInLongCurve) << n;
            // The third empty tube comes with the 16th colour: 15 colours get 2 empty tubes, 16
            // get 3.
            EXPECT_EQ(s.emptyTubes, s.colors >= 16 ? 3 : 2) << n;
            EXPECT_GE(s.target, 0.0);
            EXPECT_LE(s.target, 1.0);
            if (n % 10 == 6) {
                EXPECT_LT(s.target, 0.2) << "a breather";
            }
            // Neighbours differ: no ten levels in a row of one colour count.
            if (n % 10 == 0) {
                // At n = 110 this looks back over levels 101 to 110, so the windows are fixed tens
                // that stay within one hundred.
                std::set<int> seen;
                for (int k = n - 9; k <= n; ++k) seen.insert(laterLevelShape(k, 1000).colors);
                EXPECT_GT(seen.size(), 1u) << n;
            }
            colours += s.colors;
            target += s.target;
        }
        EXPECT_GT(colours / 100, previous) << "hundred " << hundred;
        EXPECT_GT(target / 100, previousTarget) << "harder picks, hundred " << hundred;
        previous = colours / 100;
        previousTarget = target / 100;
    }
    EXPECT_GE(laterLevelShape(1000, 1000).colors, 16);
}

// The catalogue of a folder as its files are now, as the generator writes it.
void writeIndex(const fs::path& folder) {
    leveldata::IndexResult index = leveldata::indexLevelFolder(folder);
    // ASSERT_ macros return from the function they stand in, which must be void. A failure here
    // ends only this helper, and the caller goes on.
    ASSERT_TRUE(index.ok()) << index.error;
    ASSERT_EQ(leveldata::saveLevelIndex(folder, index.index), "");
}

// A folder of small hand-checked levels, spoilt one way per test.
class VerifyTest : public ::testing::Test {
protected:
    // Also called by hand to restore the folder between rows, so it clears what is there first.
    // The fixed seed keeps the deals repeatable as long as the order of the draws stays the same.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("ct-verify-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::mt19937_64 rng(5);
        for (int number = 1; number <= 3; ++number)
            save(LevelList::Offline, make(dealPuzzle(drawColors(2 + number, {}, rng), 2, rng), number, 0));
        // One deal serves both race lists, because their layouts must agree. Only the ids differ,
        // starting at 1 and at 1001.
        const Puzzle race = dealPuzzle(drawColors(3, {}, rng), 2, rng);
        save(LevelList::RaceA, make(race, 1000001, 0, leveldata::LevelKind::Race));
        save(LevelList::RaceB, make(race, 1000001, 1000, leveldata::LevelKind::Race));
        writeIndex(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Turns a puzzle into a complete level with its own proof, so a test can change the layout and
    // still get a level that is sound in itself.
    static LevelData make(const Puzzle& p, int number, int idBase,
                          leveldata::LevelKind kind = leveldata::LevelKind::Offline) {
        LevelData level;
        level.levelNumber = number;
        level.kind = kind;
        level.cylindersToSort = p.cylindersToSort;
        level.assignIds = true;
        level.cylIdStartsAt = level.ballIdStartsAt = idBase + 1;
        // Creates the tubes, so it must run before candies are put into them.
        layOutLevel(level, static_cast<int>(p.tubes.size()), ScreenShare::Full);
        // A puzzle's tube ends with its top candy, while a level's tube begins with it: {0, 0, 0,
        // 1} is stored as 1, 0, 0, 0.
        for (std::size_t t = 0; t < p.tubes.size(); ++t)
            for (auto it = p.tubes[t].rbegin(); it != p.tubes[t].rend(); ++it)
                level.tubes[t].candies.push_back({*it, {}});
        const SolveResult r = solveExact(p);
        // The solution's length goes in both as the move count and as the lower bound, which
        // claims that no shorter solution exists.
        leveldata::CertifiedData proof{
            static_cast<int>(r.moves.size()), true, static_cast<int>(r.moves.size()), {}};
        for (const Move& m : r.moves) proof.solution.push_back({m.from, m.to});
        level.certified = proof;
        return level;
    }
    // The level's own number picks the file, so saving number 2 again overwrites level-002.json.
    // The index is left as it was.
    void save(LevelList list, const LevelData& level) {
        ASSERT_EQ(
            leveldata::saveLevelFile(level, dir / leveldata::levelFileName(list, leveldata::listPosition(level))),
            "");
    }
    LevelData load(LevelList list, int position) {
        return leveldata::loadLevelFile(dir / leveldata::levelFileName(list, position)).level;
    }
    fs::path dir;
};

TEST_F(VerifyTest, AcceptsAGoodFolder) {
    VerifyReport r = verifyLevels(dir);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.offline, 3);
    // Three offline levels and one in each race list.
    EXPECT_EQ(r.resolved, 5);
    EXPECT_NE(r.summary.find("verified 5 levels"), std::string::npos) << r.summary;
}

// The catalogue must describe the files as they are: a level changed, added or lost after it was
// written is named, and a folder without one is refused.
TEST_F(VerifyTest, NamesAnIndexThatNoLongerDescribesTheFolder) {
    const fs::path index = dir / leveldata::kLevelIndexFileName;
    struct Row {
        const char* what;
        std::function<void()> spoil;
        const char* expected;
    };
    // The rewritten level keeps its puzzle and gets a new proof, with ids from 51 instead of 1. It
    // stays a good level, so only the index can be at fault.
    const std::vector<Row> rows = {
        {"a level rewritten", [&] { save(LevelList::Offline, make(puzzleOf(load(LevelList::Offline, 2)), 2, 50)); },
         "index.json: level-002.json: the listed size or hash is not the file's"},
        {"a level added", [&] {
             std::mt19937_64 rng(9);
             save(LevelList::Offline, make(dealPuzzle(drawColors(6, {}, rng), 2, rng), 4, 0));
         },
         "index.json: offline: lists 3 levels, the folder holds 4"},
        {"no index", [&] { fs::remove(index); }, "index.json: cannot be opened"},
        {"an entry out of order", [&] {
             // The index is read and formatted before the stream below opens, since opening it
             // empties the file.
             std::string text = leveldata::formatLevelIndex(leveldata::loadLevelIndex(dir).index);
             text.replace(text.find("level-002.json"), 14, "level-003.json");
             std::ofstream(index) << text;
         },
         "index.json: offline[1].file: \"level-003.json\", expected \"level-002.json\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        // Shows that the folder was good, so the failure after spoil() comes from this row's
        // change.
        ASSERT_TRUE(verifyLevels(dir).ok);
        row.spoil();
        const VerifyReport r = verifyLevels(dir);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(row.expected), std::string::npos) << r.error;
    }
}

TEST_F(VerifyTest, NamesALevelWhoseSolutionStopsShort) {
    LevelData level = load(LevelList::Offline, 2);
    level.certified->solution.pop_back();
    // The counts follow the shortened list, so the missing last move is the only thing wrong.
    level.certified->moves = level.certified->lowerBound = static_cast<int>(level.certified->solution.size());
    save(LevelList::Offline, level);
    VerifyReport r = verifyLevels(dir);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("level-002.json: certified.solution: does not complete the level"),
              std::string::npos)
        << r.error;
}

TEST_F(VerifyTest, NamesALevelWithAFalseOptimalityClaim) {
    LevelData level = load(LevelList::Offline, 1);
    auto& s = level.certified->solution;
    // The candy returns to its place, so the solution still completes the level, two moves later.
    // Both counts are raised to match, which leaves the claim of a shortest solution as the false
    // part.
    s.insert(s.begin(), {{0, 4}, {4, 0}});  // a detour there and back
    level.certified->moves = level.certified->lowerBound = static_cast<int>(s.size());
    save(LevelList::Offline, level);
    VerifyReport r = verifyLevels(dir);
    EXPECT_NE(r.error.find("level-001.json: certified.moves"), std::string::npos) << r.error;
}

TEST_F(VerifyTest, NamesARepeatedLayout) {
    LevelData copy = load(LevelList::Offline, 3);
    std::reverse(copy.tubes.begin(), copy.tubes.end());  // the same up to tube order
    // Adding 7 modulo 31 keeps different colours in 0 .. 30 different: 23 becomes 30 and 24
    // becomes 0.
    for (auto& t : copy.tubes)
        for (auto& c : t.candies) c.color = (c.color + 7) % 31;  // and colour names
    copy.certified.reset();
    // Solved anew, because the old moves name tubes by their places before the reversal. Number 4
    // puts the copy beside level 3 instead of over it.
    copy = make(puzzleOf(copy), 4, 0);
    save(LevelList::Offline, copy);
    VerifyReport r = verifyLevels(dir);
    EXPECT_NE(r.error.find("level-004.json: the same layout as"), std::string::npos) << r.error;
}

TEST_F(VerifyTest, NamesARaceListThatDiffers) {
    LevelData b = load(LevelList::RaceB, 1);
    // Trading the top two candies between two tubes changes the layout but keeps the number of
    // candies of each colour.
    std::swap(b.tubes[0].candies[0].color, b.tubes[1].candies[0].color);
    std::swap(b.tubes[0].candies[1].color, b.tubes[1].candies[1].color);
    // With a fresh proof and the same number and ids as before, race-b is sound by itself and
    // differs only from race-a.
    b = make(puzzleOf(b), 1000001, 1000, leveldata::LevelKind::Race);
    save(LevelList::RaceB, b);
    VerifyReport r = verifyLevels(dir);
    EXPECT_NE(r.error.find("race-b-01.json: its layout differs"), std::string::npos) << r.error;
}

// The shared table of bad files: verify refuses every row, naming the same file and field as the
// game's loader does, and the Verify tier besides.
TEST(VerifyBadFiles, RefusesEveryRowNamingFileAndField) {
    for (const test::BadLevelFile& row : test::badLevelFiles()) {
        SCOPED_TRACE(row.what);
        test::TempDir dir;
        std::ofstream(dir.path() / "level-001.json") << test::goodLevelJson().dump();
        writeIndex(dir.path());
        ASSERT_TRUE(verifyLevels(dir.path()).ok) << "the folder is good before the row is written";
        // Clears the path first, so what is there afterwards comes from row.write alone.
        if (fs::exists(dir.path() / row.file)) fs::remove(dir.path() / row.file);
        row.write(dir.path() / row.file);
        const VerifyReport r = verifyLevels(dir.path());
        ASSERT_FALSE(r.ok);
        // The error must start with the row's own path, although the index still describes the
        // folder as it was before the row.
        EXPECT_EQ(r.error.rfind((dir.path() / row.file).string() + ": ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(row.expected), std::string::npos) << r.error << "\n  expected: " << row.expected;
    }
}

}  // namespace
}  // namespace ct::solver
