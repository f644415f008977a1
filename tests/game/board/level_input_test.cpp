// The level's touch input: tap-tap and press-drag-release moves, and every special case of a press.
#include <gtest/gtest.h>

#include "board_fixture.h"

namespace ct::testing {
namespace {

// Tube 1: two candies; tube 2: one; tube 3: full; tube 4: empty.
leveldata::LevelData fourTubes() {
    // Tube 3 is full but holds two colours, so it can refuse a drop without counting as sorted.
    return levelOf({{1, 2}, {3}, {4, 4, 5, 5}, {}}, 4);
}

// Tubes count from 1 and slots from 0, so the second candy in a tube rests in slot 1. Height in a
// tube is the local z. Call this once the animations have ended, as a candy in flight fails the
// height check.
void expectAtRest(Board& b, BallHandeler& ball, int tube, int slot) {
    EXPECT_EQ(ball.gameObject().parent(), &b.tube(tube).gameObject());
    EXPECT_NEAR(ball.transform().localPosition.z, b.tube(tube).BallPositions[std::size_t(slot)], 1e-4f);
    EXPECT_FALSE(ball.isPicked);
}

TEST(LevelInput, TapTapMovesTheTopCandy) {
    Board b(fourTubes());
    BallHandeler* candy = b.top(1);
    b.tapTube(1);
    EXPECT_EQ(b.level->pickedBall.get(), candy);
    EXPECT_EQ(b.level->selectedCylinder.get(), &b.tube(1));
    b.tapTube(2);
    EXPECT_EQ(b.top(2), candy);
    EXPECT_EQ(b.tube(1).ballCount(), 1);
    EXPECT_EQ(b.level->moves, 1);
    EXPECT_FALSE(b.level->pickedBall);
    EXPECT_FALSE(b.level->selectedCylinder);
    // Tube 2 held one candy, so the newcomer lands in slot 1.
    expectAtRest(b, *candy, 2, 1);
}

TEST(LevelInput, TapSameTubeTwicePutsTheCandyBack) {
    Board b(fourTubes());
    BallHandeler* candy = b.top(1);
    b.tapTube(1);
    b.tapTube(1);
    // Putting a candy back is not a move; only a change of tube counts.
    EXPECT_EQ(b.level->moves, 0);
    EXPECT_FALSE(b.level->pickedBall);
    EXPECT_FALSE(b.level->selectedCylinder);
    expectAtRest(b, *candy, 1, 1);
}

TEST(LevelInput, DropOnFullTubeFliesTheCandyHome) {
    Board b(fourTubes());
    BallHandeler* candy = b.top(1);
    b.tapTube(1);
    b.tapTube(3);
    EXPECT_EQ(b.level->moves, 0);
    EXPECT_EQ(b.tube(3).ballCount(), 4);
    EXPECT_EQ(b.top(1), candy);
    EXPECT_FALSE(b.level->pickedBall);
    EXPECT_FALSE(b.level->selectedCylinder);
    expectAtRest(b, *candy, 1, 1);
}

TEST(LevelInput, TapOnEmptySpaceKeepsTheCandyLiftedForTheNextTap) {
    Board b(fourTubes());
    BallHandeler* candy = b.top(1);
    b.tapTube(1);
    b.tap(b.screenAt({0.f, 7.f, 0.f}));  // above every tube
    EXPECT_EQ(b.level->pickedBall.get(), candy);
    EXPECT_EQ(b.level->selectedCylinder.get(), &b.tube(1));
    b.tapTube(4);
    EXPECT_EQ(b.top(4), candy);
    EXPECT_EQ(b.level->moves, 1);
}

// Uses the same screen point as the test above, but now the press hits something. A press that
// hits nothing keeps the candy lifted, while one that hits an object that is no tube sends it
// home.
TEST(LevelInput, TapOnAnUntaggedObjectInTheTubeLayerSendsTheCandyBack) {
    Board b(fourTubes());
    b.addBlocker({0.f, 7.f, 1.f}, {2.f, 1.f, 1.f});
    BallHandeler* candy = b.top(1);
    b.tapTube(1);
    b.tap(b.screenAt({0.f, 7.f, 0.f}));
    EXPECT_FALSE(b.level->selectedCylinder);
    EXPECT_FALSE(b.level->pickedBall);
    EXPECT_EQ(b.level->moves, 0);
    expectAtRest(b, *candy, 1, 1);
}

// Selecting an empty tube leaves no candy in hand, so the next tap counts as a fresh pick and not
// as a drop.
TEST(LevelInput, TapEmptyTubeThenAnotherLiftsFromTheSecond) {
    Board b(fourTubes());
    b.tapTube(4);
    EXPECT_EQ(b.level->selectedCylinder.get(), &b.tube(4));
    EXPECT_FALSE(b.level->pickedBall);
    b.tapTube(2);
    EXPECT_EQ(b.level->selectedCylinder.get(), &b.tube(2));
    EXPECT_EQ(b.level->pickedBall.get(), b.top(2));
}

TEST(LevelInput, SecondPressBeforeTheLiftEndsStillMovesTheCandy) {
    Board b(fourTubes());
    BallHandeler* candy = b.top(1);
    b.press(b.screenOf(1));
    b.release(b.screenOf(1));  // a quick tap: the lift is still rising
    EXPECT_FALSE(b.level->ballPicked);
    b.press(b.screenOf(2));
    b.release(b.screenOf(2));
    // The drop depends on `pickedBall`, not on `ballPicked`, which is still false during the lift.
    // The move counts before the candy has landed, hence the wait below before checking its slot.
    EXPECT_EQ(b.level->moves, 1);
    EXPECT_FALSE(b.level->pickedBall);
    b.stepSeconds(0.4f);
    expectAtRest(b, *candy, 2, 1);
}

TEST(LevelInput, PickingACandyAgainWhileItLandsLiftsIt) {
    Board b(fourTubes());
    BallHandeler* candy = b.top(1);
    b.tapTube(1);
    b.press(b.screenOf(2));  // drop: the candy flies over tube 2 for 0.05 s, then sinks
    b.release(b.screenOf(2));
    b.press(b.screenOf(2));  // and straight away lift it again, mid-flight
    b.release(b.screenOf(2));
    b.stepSeconds(0.5f);
    EXPECT_EQ(b.level->pickedBall.get(), candy);
    EXPECT_TRUE(candy->isPicked);
    // The new lift has to win over the unfinished landing. Were the old sinking motion to run on,
    // the candy would end in its slot instead of at `pickedBallHeight`.
    EXPECT_NEAR(candy->transform().localPosition.z, b.tube(2).pickedBallHeight, 1e-4f);
}

// Press on tube 1, hold past the lift, drag to `to` in small steps, let go there.
void dragFromFirstTube(Board& b, glm::vec2 to) {
    glm::vec2 from = b.screenOf(1);
    b.press(from);
    b.stepSeconds(0.2f);
    // A failed ASSERT leaves only this helper, and the calling test then carries on with its own
    // checks.
    ASSERT_TRUE(b.level->ballPicked);
    // Step 5 is halfway and step 10 is exactly `to`, so the release happens where the last move
    // ended.
    for (int i = 1; i <= 10; ++i) b.moveTo(from + (to - from) * (float(i) / 10.f));
    b.release(to);
    b.stepSeconds(0.4f);
}

TEST(LevelInput, DragAndReleaseOverAnotherTubeDropsThere) {
    Board b(fourTubes());
    BallHandeler* candy = b.top(1);
    dragFromFirstTube(b, b.screenOf(2));
    EXPECT_EQ(b.top(2), candy);
    EXPECT_EQ(b.level->moves, 1);
    EXPECT_FALSE(b.level->ballPicked);
    expectAtRest(b, *candy, 2, 1);
}

TEST(LevelInput, DraggedCandyFollowsThePointerWhateverTheWindowSize) {
    // The drag below is a tenth of the width: 54, 108 and 36 pixels. All three windows have the
    // same shape, so only the pixel scale changes.
    for (glm::ivec2 screen : {glm::ivec2{540, 960}, glm::ivec2{1080, 1920}, glm::ivec2{360, 640}}) {
        Board b(fourTubes(), true, screen);
        BallHandeler* candy = b.top(1);
        glm::vec2 from = b.screenOf(1);
        b.press(from);
        b.stepSeconds(0.3f);  // held past the lift: dragging is armed
        const glm::vec3 before = candy->transform().position();
        const glm::vec2 to = from + glm::vec2(0.1f * float(screen.x), 0.f);
        b.moveTo(to);
        // Shifts are compared rather than positions, because the pointer need not be at the
        // candy's centre when the drag begins.
        const float moved = candy->transform().position().x - before.x;
        const float pointerMoved = b.level->LevelCamera->screenToWorldPoint(to).x -
                                   b.level->LevelCamera->screenToWorldPoint(from).x;
        EXPECT_NEAR(moved, pointerMoved, 1e-3f) << screen.x << "x" << screen.y;
    }
}

TEST(LevelInput, DragReleasedOverNothingOrItsOwnTubeGoesHome) {
    for (bool overOwnTube : {false, true}) {
        SCOPED_TRACE(overOwnTube ? "own tube" : "nothing");
        Board b(fourTubes());
        BallHandeler* candy = b.top(1);
        // The offset of 5 pixels gives the drag some real movement while the pointer stays over
        // tube 1.
        glm::vec2 to = overOwnTube ? b.screenOf(1) + glm::vec2(0.f, 5.f) : b.screenAt({-4.6f, 7.f, 0.f});
        dragFromFirstTube(b, to);
        EXPECT_EQ(b.level->moves, 0);
        EXPECT_FALSE(b.level->pickedBall);
        EXPECT_FALSE(b.level->selectedCylinder);
        expectAtRest(b, *candy, 1, 1);
    }
}

TEST(LevelInput, DragReleasedOverAFullTubeGoesHome) {
    Board b(fourTubes());
    BallHandeler* candy = b.top(1);
    dragFromFirstTube(b, b.screenOf(3));
    EXPECT_EQ(b.level->moves, 0);
    // `ReachedCylinder` is the tube found under a lifted candy. It must be empty again after the
    // flight home, so that tube 3 does not linger as a drop target.
    EXPECT_FALSE(candy->ReachedCylinder);
    expectAtRest(b, *candy, 1, 1);
}

TEST(LevelInput, OnlineLevelWaitsForTheMatchAndKeepsItsMoves) {
    Board b(fourTubes(), false);
    // The board is created without its first frames, so the flag and the move count are in place
    // before the level starts. The 5 is there to tell a kept count from one reset to 0.
    b.level->markedForOnlineGame = true;
    b.level->moves = 5;
    b.step();
    EXPECT_FALSE(b.level->LevelStarted);
    EXPECT_EQ(b.level->moves, 5);
    b.tapTube(1);
    // With `LevelStarted` false a tap on a tube that holds candies lifts nothing.
    EXPECT_FALSE(b.level->pickedBall);
}

TEST(LevelInput, TouchLevelOpensInputAtStartAndResetsMoves) {
    Board b(fourTubes(), false);
    b.level->moves = 5;
    // The first frame runs the level's start, which opens input and clears the 5 set above; the
    // online level in the previous test does neither.
    b.step();
    EXPECT_TRUE(b.level->LevelStarted);
    EXPECT_EQ(b.level->moves, 0);
}

}  // namespace
}  // namespace ct::testing
