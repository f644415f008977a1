// The hint's search on the shipped levels: from random positions a player can reach, the hinted move is
// legal, keeps the level solvable, and lies on a shortest path wherever the exact search proves one.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "game/assists/hint_planner.h"
#include "game/board/leveldata/level_file.h"
#include "game/board/solver/level_puzzle.h"
#include "game/board/solver/rules.h"
#include "game/board/solver/search.h"
#include "tests/support/shipped_data.h"

namespace ct::assists {
namespace {

using solver::Board;
using solver::Move;
using solver::Puzzle;

// Carries each tube's sorted flag along with its candies. Without the flags, a tube sorted during
// play would look like one dealt in a single colour, and the searches would ask for extra moves on
// it.
Puzzle positionOf(const Board& b, int cylindersToSort) {
    Puzzle p{b.tubes(), cylindersToSort};
    for (std::size_t t = 0; t < p.tubes.size(); ++t) p.sortedTubes.push_back(b.sorted(int(t)));
    return p;
}

// The number is zero-padded to three digits, so 7 gives level-007.json. A failed load is only an
// EXPECT, so the caller still gets r.level and carries on.
leveldata::LevelData shippedLevel(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "level-%03d.json", n);
    leveldata::LoadResult r = leveldata::loadLevelFile(test::shippedData() / "levels" / name);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.level;
}

// The proven shortest length from p, or -1 when the verifying search cannot prove it.
int provenShortest(const Puzzle& p) {
    // A finished board is answered before any search, so a hint that completes the level from
    // distance 1 is compared as 0 against 0.
    if (Board(p).complete()) return 0;
    solver::SolveResult r = solver::solveExact(p, {2'000'000, 0.0, false});
    // A solution found without proof of optimality also gives -1, so its length is never taken for
    // the shortest.
    return r.solved && r.optimal ? int(r.moves.size()) : -1;
}

TEST(HintPlanner, FromAThousandReachablePositionsOnTwentyLevelsEveryHintIsSafeAndShortestWhereProven) {
    // The fixed seed replays the same walks on every run, so the level and position in a failure
    // message are enough to reproduce it.
    std::mt19937 rng(2027);
    int proven = 0, positions = 0;
    for (int n = 1; n <= 20; ++n) {
        const leveldata::LevelData level = shippedLevel(n);
        const Puzzle start = solver::puzzleOf(level);
        HintPlanner planner(start, solver::certifiedMoves(level), level.certified && level.certified->optimal);
        // A continue still runs both increments, so skipped positions count too: 20 levels of 50
        // make 1000.
        for (int k = 0; k < 50; ++k, ++positions) {
            // A random walk of legal moves from the start, as a wandering player makes them.
            Board board(start);
            std::vector<Move> history;
            // Counts attempts, 0 to 24, not moves: a draw that apply refuses uses up a turn and
            // stays out of the history.
            const int walk = int(rng() % 25);
            for (int i = 0; i < walk && !board.complete(); ++i) {
                const int tubes = int(start.tubes.size());
                Move m{int(rng() % tubes), int(rng() % tubes)};
                if (board.apply(m)) history.push_back(m);
            }
            if (board.complete()) continue;
            const Puzzle now = positionOf(board, start.cylindersToSort);
            const Hint hint = planner.next(now, history);
            ASSERT_TRUE(hint.found) << "level " << n << " position " << k;
            Board after(now);
            ASSERT_TRUE(after.apply(hint.move)) << "level " << n << ": the hint is not a legal move";
            const Puzzle next = positionOf(after, start.cylindersToSort);
            // Any solution will do here, so this search need not prove a shortest one. A completed
            // board passes without searching.
            EXPECT_TRUE(after.complete() || solver::solveWeighted(next).solved)
                << "level " << n << ": the hint leads to a dead end";
            const int d = provenShortest(now);
            // Unproven positions have already passed the legality and solvability checks; only the
            // shortest-path checks are skipped.
            if (d < 0) continue;
            ++proven;
            EXPECT_TRUE(hint.shortest) << "level " << n << ": provable, yet the hint did not prove it";
            // A move on a shortest path cuts the remaining length by exactly one, say 7 to 6. If
            // the position after the hint can't be proven, the -1 fails here too, since d is at
            // least 1.
            EXPECT_EQ(provenShortest(next), d - 1) << "level " << n << " position " << k << ": the hint ("
                                                   << hintSourceName(hint.source) << ") is off every shortest path";
        }
    }
    EXPECT_GE(positions, 1000);
    // Keeps the skip above from quietly emptying the test.
    EXPECT_GT(proven, 900) << "the verifier should settle nearly every position of these levels";
}

TEST(HintPlanner, FollowingTheHintsFromTheStartSolvesTheLevelInItsCertifiedMoves) {
    for (int n : {5, 12, 20}) {
        const leveldata::LevelData level = shippedLevel(n);
        // Must come first: the planner is told the moves are optimal, and the final comparison
        // dereferences certified.
        ASSERT_TRUE(level.certified && level.certified->optimal);
        const Puzzle start = solver::puzzleOf(level);
        HintPlanner planner(start, solver::certifiedMoves(level), true);
        Board board(start);
        std::vector<Move> history;
        // The cap keeps hints that go in circles from hanging the test.
        while (!board.complete() && board.moves() < 200) {
            const Hint h = planner.next(positionOf(board, start.cylindersToSort), history);
            ASSERT_TRUE(h.found);
            EXPECT_TRUE(h.shortest);
            ASSERT_TRUE(board.apply(h.move));
            history.push_back(h.move);
        }
        EXPECT_EQ(board.moves(), level.certified->moves) << "level " << n;
    }
}

TEST(HintPlanner, ASortedTubeOfMidGameCountsWhereADealtOneMustBeTouched) {
    // Tube 0 holds four of colour 0. Dealt that way it must be touched (out and back) before it counts.
    const Puzzle dealt{{{0, 0, 0, 0}, {1, 1, 1}, {1}}, 2};
    Puzzle sorted = dealt;
    sorted.sortedTubes = {true, false, false};
    EXPECT_EQ(provenShortest(sorted), 1);
    // One move, 2 to 1, finishes colour 1; the dealt tube adds two more, such as 0 to 2 and back.
    EXPECT_EQ(provenShortest(dealt), 3);
    HintPlanner planner;
    const Hint h = planner.next(sorted, {});
    ASSERT_TRUE(h.found);
    EXPECT_EQ(h.move, (Move{2, 1}));
    EXPECT_FALSE(planner.next({{{0, 0, 0, 0}, {1, 1, 1, 1}}, 2, {true, true}}, {}).found) << "complete: no hint";
}

TEST(HintPlanner, AnEmptyExtraTubeMakesAPositionWithNoMoveSolvable) {
    // Every tube full and nothing sorted: no move is possible.
    const Puzzle stuck{{{0, 1, 0, 1}, {1, 0, 1, 0}}, 2};
    EXPECT_FALSE(solver::solveExact(stuck).solved);
    EXPECT_FALSE(HintPlanner().next(stuck, {}).found);
    Puzzle extra = stuck;
    // The new tube gets index 2, which the hint's target is checked against below.
    extra.tubes.push_back({});
    EXPECT_TRUE(solver::solveExact(extra).solved);
    const Hint h = HintPlanner().next(extra, {});
    ASSERT_TRUE(h.found);
    EXPECT_TRUE(h.shortest);
    EXPECT_EQ(h.move.to, 2) << "the only place a candy can go is the new tube";
}

TEST(HintPlanner, OutOfBudgetItTakesTheWayBackToAPositionWithAPlan) {
    const leveldata::LevelData level = shippedLevel(12);
    const Puzzle start = solver::puzzleOf(level);
    // The certified moves give the start a plan, so the way back has somewhere to lead.
    HintPlanner planner(start, solver::certifiedMoves(level), true);
    Board board(start);
    std::vector<Move> history;
    for (Move m : {Move{0, 5}, Move{1, 6}}) {
        ASSERT_TRUE(board.apply(m));
        history.push_back(m);
    }
    // No search may store a state: only the way back is left.
    const Hint h = planner.next(positionOf(board, start.cylindersToSort), history, {1, 1, 0.0});
    ASSERT_TRUE(h.found);
    EXPECT_EQ(h.source, HintSource::Retrace);
    EXPECT_EQ(h.move, (Move{6, 1})) << "the last move taken back";
}

}  // namespace
}  // namespace ct::assists
