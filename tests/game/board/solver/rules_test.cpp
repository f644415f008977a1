#include <gtest/gtest.h>

#include "game/board/solver/rules.h"

namespace ct::solver {
namespace {

TEST(Rules, AnyColourGoesOntoAnyCandyButAFullTubeRefuses) {
    Board board({{{0, 1}, {2, 2, 2, 2}, {1}}, 1});
    EXPECT_TRUE(board.apply({0, 2}));   // colour 1 onto colour 1
    EXPECT_TRUE(board.apply({0, 2}));   // colour 0 onto colour 1: no matching needed
    EXPECT_FALSE(board.apply({2, 1}));  // full target
    EXPECT_FALSE(board.apply({0, 2}));  // empty source
    EXPECT_FALSE(board.apply({2, 2}));  // same tube
    EXPECT_EQ(board.moves(), 2);
    EXPECT_EQ(board.tubes()[2], (std::vector<int>{1, 1, 0}));
}

TEST(Rules, ATubeDealtFourOfAKindCountsOnlyAfterItHasBeenTouched) {
    Board board({{{3, 3, 3, 3}, {}}, 1});
    EXPECT_EQ(board.sortedCount(), 0);
    ASSERT_TRUE(board.apply({0, 1}));
    EXPECT_FALSE(board.complete());
    ASSERT_TRUE(board.apply({1, 0}));
    EXPECT_TRUE(board.complete());
}

TEST(Rules, ReplayReportsTheFirstCompletionAndTheFirstIllegalMove) {
    const Puzzle p{{{0, 0, 0, 1}, {1, 1, 1, 0}, {}}, 2};
    const std::vector<Move> solution{{0, 2}, {1, 0}, {2, 1}};
    EXPECT_EQ(replay(p, solution).completedAt, 3);

    // One tube sorted is enough when only one must be: completion comes at move 2, before the end.
    const std::vector<Move> longer{{0, 2}, {1, 0}, {2, 1}, {0, 2}};
    EXPECT_EQ(replay({p.tubes, 1}, longer).completedAt, 2);

    const std::vector<Move> illegal{{0, 2}, {2, 2}};
    ReplayResult r = replay(p, illegal);
    EXPECT_FALSE(r.legal);
    EXPECT_NE(r.error.find("move 2"), std::string::npos);
}

}  // namespace
}  // namespace ct::solver
