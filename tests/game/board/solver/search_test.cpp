/*
 * Tests solveExact and solveWeighted by comparing their answers with known optima, a breadth-first
 * reference and a replay through the rules. Puzzles are written by hand, built by
 * randomSmallPuzzle or dealt by dealPuzzle. The random ones draw from a generator seeded inside
 * the test, so the seed or case named in a failure message reproduces the puzzle. Returned
 * solutions pass through expectCompletesAtLastMove, while length checks against the reference, the
 * exact result or a lower bound stay in the tests.
 */
#include <gtest/gtest.h>

#include <random>

#include "game/board/solver/deal.h"
#include "game/board/solver/random_draw.h"
#include "game/board/solver/rules.h"
#include "game/board/solver/search.h"
#include "tests/game/board/solver/bfs_reference.h"

namespace ct::solver {
namespace {

// The solution is legal and completes the level exactly at its last move.
void expectCompletesAtLastMove(const Puzzle& p, const SolveResult& r) {
    // ASSERT_TRUE leaves only this helper, so the calling test goes on with its next statement or
    // seed.
    ASSERT_TRUE(r.solved) << r.error;
    ReplayResult replayed = replay(p, r.moves);
    ASSERT_TRUE(replayed.legal) << replayed.error;
    // completedAt is the first completion, so equality also rejects a solution that finishes early
    // and then carries surplus moves.
    EXPECT_EQ(replayed.completedAt, static_cast<int>(r.moves.size()));
}

// A random puzzle of up to three tubes' worth of candies: colours with 4 or 8 candies spread over tubes of
// random fill, some tubes possibly dealt four of a kind, and a random number of tubes to sort.
Puzzle randomSmallPuzzle(std::mt19937_64& rng) {
    std::vector<int> pool;
    const int units = 1 + static_cast<int>(drawBelow(rng, 3));
    // A colour gets 8 candies only if that still fits the total, so the pool ends at exactly 4 *
    // units. With three units the sizes may run 8, 12, and the colours are then 0 and 7.
    for (int c = 0; static_cast<int>(pool.size()) < 4 * units; ++c)
        pool.insert(pool.end(),
                    drawBelow(rng, 3) == 0 && static_cast<int>(pool.size()) + 8 <= 4 * units ? 8 : 4,
                    c * 7 % 31);
    shuffleInPlace(pool, rng);
    // At least one tube more than the candies fill, which leaves four or more free slots.
    const int tubes = units + 1 + static_cast<int>(units < 3 && drawBelow(rng, 2) == 0);
    Puzzle p;
    p.tubes.resize(tubes);
    for (int c : pool) {
        int t;
        // Redraws until the tube has room; the spare slots guarantee that such a tube exists.
        do t = static_cast<int>(drawBelow(rng, tubes));
        while (p.tubes[t].size() == 4);
        p.tubes[t].push_back(c);
    }
    // Ranges from 1 to units, so there are always four candies for each tube that has to be
    // sorted.
    p.cylindersToSort = 1 + static_cast<int>(drawBelow(rng, units));
    return p;
}

struct KnownCase {
    const char* what;
    Puzzle puzzle;
    int optimal;
};

TEST(ExactSearch, FindsTheKnownShortestSolutionOfHandMadePuzzles) {
    // Tubes are listed bottom first. The swap takes 0 to 2, 1 to 0 and 2 to 1; after the second
    // move tube 0 is already sorted, hence 2 when one tube is enough.
    const KnownCase cases[] = {
        {"one candy home", {{{0, 0, 0}, {0}}, 1}, 1},
        {"swap tops through the empty tube", {{{0, 0, 0, 1}, {1, 1, 1, 0}, {}}, 2}, 3},
        {"one of two tubes is enough", {{{0, 0, 0, 1}, {1, 1, 1, 0}, {}}, 1}, 2},
        {"a dealt four of a kind must be touched", {{{2, 2, 2, 2}, {}}, 1}, 2},
        {"alternating colours, two empties", {{{0, 1, 0, 1}, {1, 0, 1, 0}, {}, {}}, 2}, 8},
    };
    for (const KnownCase& c : cases) {
        SCOPED_TRACE(c.what);
        SolveResult r = solveExact(c.puzzle);
        EXPECT_TRUE(r.optimal);
        EXPECT_EQ(static_cast<int>(r.moves.size()), c.optimal);
        EXPECT_EQ(r.lowerBound, c.optimal);
        // The starting bound may fall short of the optimum but must never exceed it.
        EXPECT_LE(initialLowerBound(c.puzzle), c.optimal);
        expectCompletesAtLastMove(c.puzzle, r);
    }
}

TEST(ExactSearch, AgreesWithBreadthFirstSearchOnRandomSmallPuzzles) {
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        std::mt19937_64 rng(seed);
        const Puzzle p = randomSmallPuzzle(rng);
        SCOPED_TRACE("seed " + std::to_string(seed));
        const int shortest = testing::bfsShortest(p);
        // Zero would be wrong even for a dealt four of a kind, because a tube counts only once it
        // has been touched.
        ASSERT_GT(shortest, 0);
        SolveResult r = solveExact(p);
        EXPECT_TRUE(r.optimal);
        EXPECT_EQ(static_cast<int>(r.moves.size()), shortest);
        EXPECT_LE(initialLowerBound(p), shortest);
        expectCompletesAtLastMove(p, r);
    }
}

TEST(ExactSearch, AgreesWithBreadthFirstSearchOnDealtLevels) {
    // The shape of shipped levels: full tubes of mixed colours plus one or two empty ones.
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        std::mt19937_64 rng(seed);
        const bool three = seed % 2 == 0;  // three colours with one empty tube, or two with two
        const Puzzle p = dealPuzzle(drawColors(three ? 3 : 2, {}, rng), three ? 1 : 2, rng);
        SCOPED_TRACE("seed " + std::to_string(seed));
        const int shortest = testing::bfsShortest(p);
        ASSERT_GT(shortest, 0);
        SolveResult r = solveExact(p);
        EXPECT_EQ(static_cast<int>(r.moves.size()), shortest);
        expectCompletesAtLastMove(p, r);
    }
}

TEST(ExactSearch, OutOfBudgetGivesAnUpperAndAProvenLowerBound) {
    std::mt19937_64 rng(7);
    const Puzzle p = dealPuzzle(drawColors(9, {}, rng), 2, rng);
    // With only 200 nodes a complete solution is still expected, and the true optimum is bracketed
    // between lowerBound and its length.
    SolveResult r = solveExact(p, {.maxNodes = 200});
    EXPECT_GE(r.lowerBound, initialLowerBound(p));
    EXPECT_LE(r.lowerBound, static_cast<int>(r.moves.size()));
    expectCompletesAtLastMove(p, r);
}

TEST(ExactSearch, RejectsMalformedPuzzles) {
    EXPECT_NE(solveExact({{{0, 0, 0}}, 1}).error, "");            // 3 candies of a colour
    EXPECT_NE(solveExact({{{0, 0, 0, 0, 0}}, 1}).error, "");      // 5 in a tube
    EXPECT_NE(solveExact({{{0, 0, 0, 0}, {}}, 2}).error, "");     // 2 tubes to sort, 4 candies
    EXPECT_FALSE(solveWeighted({{{0, 1, 0, 0}, {}}, 1}).solved);  // colour 1 has one candy
}

TEST(WeightedSearch, ReturnsValidSolutionsNoShorterThanTheOptimum) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        std::mt19937_64 rng(seed);
        // Gives 6 to 8 colours; seed 1 gives 7, seed 3 gives 6.
        const Puzzle p = dealPuzzle(drawColors(6 + static_cast<int>(seed % 3), {}, rng), 2, rng);
        SCOPED_TRACE("seed " + std::to_string(seed));
        const SolveResult exact = solveExact(p);
        // Without a proven optimum the exact length would be no floor, and a shorter weighted
        // solution could fail the comparison wrongly.
        ASSERT_TRUE(exact.optimal);
        for (float weight : {1.5f, 4.0f}) {
            SolveResult r = solveWeighted(p, weight);
            expectCompletesAtLastMove(p, r);
            EXPECT_GE(r.moves.size(), exact.moves.size());
        }
    }
}

TEST(WeightedSearch, SolvesLargeLevelsAndDealsWithOneEmptyTube) {
    for (const auto& [colors, empties] : {std::pair{14, 2}, std::pair{10, 1}}) {
        std::mt19937_64 rng(static_cast<std::uint64_t>(colors));
        const Puzzle p = dealPuzzle(drawColors(colors, {}, rng), empties, rng);
        SolveResult r = solveWeighted(p, 2.0f);
        expectCompletesAtLastMove(p, r);
        // No exact solve runs at this size, so the starting bound is the only length check.
        EXPECT_GE(static_cast<int>(r.moves.size()), initialLowerBound(p));
    }
}

}  // namespace
}  // namespace ct::solver
