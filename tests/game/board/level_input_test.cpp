// The level's touch input: tap-tap and press-drag-release moves, and every special case of a press.
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "engine/render/sprite_renderer.h"
#include "engine/tween/tweens.h"

namespace ct::testing {
namespace {

// Tube 1: two candies; tube 2: one; tube 3: full; tube 4: empty.
leveldata::LevelData fourTubes() {
    // No colour here occurs more than twice, so no tube can end up with four of one colour:
    // whatever a test moves, the level stays open for the next press.
    return levelOf({{1, 2}, {3}, {4, 4, 5, 5}, {}}, 4);
}

// Checks that a candy has really settled. Slots count from 0 at the bottom, so a candy dropped on
// the single candy of tube 2 belongs in slot 1. Call it only once the flight has had time to end,
// since the height does not match before that.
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
    expectAtRest(b, *candy, 2, 1);
}

TEST(LevelInput, TapSameTubeTwicePutsTheCandyBack) {
    Board b(fourTubes());
    BallHandeler* candy = b.top(1);
    b.tapTube(1);
    b.tapTube(1);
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

TEST(LevelInput, TapOnAnUntaggedObjectInTheTubeLayerSendsTheCandyBack) {
    Board b(fourTubes());
    // The blocker covers the point that the empty-space test taps, so the only difference is that
    // the press now hits something. A hit that is not a tube cancels the selection, while a miss
    // leaves it.
    b.addBlocker({0.f, 7.f, 1.f}, {2.f, 1.f, 1.f});
    BallHandeler* candy = b.top(1);
    b.tapTube(1);
    b.tap(b.screenAt({0.f, 7.f, 0.f}));
    EXPECT_FALSE(b.level->selectedCylinder);
    EXPECT_FALSE(b.level->pickedBall);
    EXPECT_EQ(b.level->moves, 0);
    expectAtRest(b, *candy, 1, 1);
}

TEST(LevelInput, TapEmptyTubeThenAnotherLiftsFromTheSecond) {
    Board b(fourTubes());
    // An empty tube can be selected though there is nothing to lift. The next tap must then not be
    // taken for a drop: it moves the selection to tube 2 and lifts from there.
    b.tapTube(4);
    EXPECT_EQ(b.level->selectedCylinder.get(), &b.tube(4));
    EXPECT_FALSE(b.level->pickedBall);
    b.tapTube(2);
    EXPECT_EQ(b.level->selectedCylinder.get(), &b.tube(2));
    // The lifted candy is still what top returns: lifting alone does not take it out of its tube.
    EXPECT_EQ(b.level->pickedBall.get(), b.top(2));
}

TEST(LevelInput, SecondPressBeforeTheLiftEndsStillMovesTheCandy) {
    Board b(fourTubes());
    BallHandeler* candy = b.top(1);
    b.press(b.screenOf(1));
    b.release(b.screenOf(1));  // a quick tap: the lift is still rising
    // ballPicked turns true when the lift has ended, as dragFromFirstTube sees after 0.2 s of
    // holding. A drop must not wait for it, or quick taps would be lost.
    EXPECT_FALSE(b.level->ballPicked);
    b.press(b.screenOf(2));
    b.release(b.screenOf(2));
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
    // The landing must not win over the new lift: half a second later the candy has to stand at
    // the lift height, not in slot 1.
    EXPECT_NEAR(candy->transform().localPosition.z, b.tube(2).pickedBallHeight, 1e-4f);
}

// Press on tube 1, hold past the lift, drag to `to` in small steps, let go there.
void dragFromFirstTube(Board& b, glm::vec2 to) {
    glm::vec2 from = b.screenOf(1);
    b.press(from);
    b.stepSeconds(0.2f);
    // A fatal assertion leaves only this helper; the calling test still runs on. The flag has to
    // be true here because dragging starts only once the lift is over.
    ASSERT_TRUE(b.level->ballPicked);
    // The last step has the fraction 10/10, so the finger is exactly at the target before it lets
    // go.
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

TEST(LevelInput, DraggedCandySitsUnderTheFingerWhateverTheWindowSize) {
    // All three sizes have the same 9:16 shape, so only the number of pixels per world unit
    // changes. A drag with a fixed pixel factor could fit one of them but not the others.
    for (glm::ivec2 screen : {glm::ivec2{540, 960}, glm::ivec2{1080, 1920}, glm::ivec2{360, 640}}) {
        Board b(fourTubes(), true, screen);
        BallHandeler* candy = b.top(1);
        glm::vec2 from = b.screenOf(1);
        b.press(from);
        b.stepSeconds(0.3f);  // held past the lift: dragging is armed
        const glm::vec3 lifted = candy->transform().position();
        b.moveTo(from + glm::vec2(2.f, 0.f));  // a tremble is not a drag: the candy stays up
        EXPECT_EQ(candy->transform().position(), lifted);
        const glm::vec2 to = from + glm::vec2(0.1f * float(screen.x), 0.f);
        b.moveTo(to);
        const glm::vec2 onScreen = b.screenAt(candy->transform().position());
        EXPECT_NEAR(onScreen.x, to.x, 0.5f) << screen.x << "x" << screen.y;
        EXPECT_NEAR(onScreen.y, to.y, 0.5f) << "under the finger, not a lift's height above it";
    }
}

TEST(LevelInput, ADragLandsOnTheTubeUnderTheFinger) {
    struct Case {
        const char* where;
        float up;  // world units above the target tube's base where the finger lets go
        bool lands;
    };
    // The tube takes the drop from 0.3 above its base up to 4, not just near its middle; 1.6 below
    // the base is a miss and must count no move.
    for (Case c : {Case{"middle of the tube", 2.f, true}, Case{"near its base", 0.3f, true},
                   Case{"its top", 4.f, true}, Case{"well below it", -1.6f, false}}) {
        SCOPED_TRACE(c.where);
        Board b(fourTubes());
        BallHandeler* candy = b.top(1);
        dragFromFirstTube(b, b.screenAt(b.tube(2).transform().position() + glm::vec3(0.f, c.up, 0.f)));
        EXPECT_EQ(b.level->moves, c.lands ? 1 : 0);
        EXPECT_EQ(b.top(2) == candy, c.lands);
    }
}

TEST(LevelInput, AHeldCandyDrawsAboveEveryOtherSpriteOfTheBoardUntilItHasLanded) {
    for (bool overFullTube : {true, false}) {
        SCOPED_TRACE(overFullTube ? "let go over the full tube: flies home across it" : "let go over nothing");
        Board b(fourTubes());
        BallHandeler* candy = b.top(1);
        b.press(b.screenOf(1));
        b.stepSeconds(0.3f);
        b.moveTo(b.screenOf(3));  // over the full tube's candies and its glass front
        auto* own = candy->gameObject().getComponent<SpriteRenderer>();
        // Returns the path of the first sprite found that is not strictly below the held candy, or
        // an empty string if there is none. An equal order counts as a failure too, because it
        // would not settle which of the two is drawn on top.
        auto onTop = [&] {
            for (SpriteRenderer* r : b.world.findObjectsOfType<SpriteRenderer>())
                if (r != own && own->sortingOrder <= r->sortingOrder) return r->gameObject().path();
            return std::string();
        };
        EXPECT_EQ(onTop(), "") << "held";
        b.release(overFullTube ? b.screenOf(3) : b.screenAt({-4.6f, 7.f, 0.f}));
        int flying = 0;
        // The limit of 120 frames ends the loop even if the tween never does. The order is checked
        // before each step, so the moment right after letting go is covered too.
        while (tweens(b.world).isTweening(candy->gameObject()) && flying < 120) {
            EXPECT_EQ(onTop(), "") << "frame " << flying << " of the flight home";
            b.step();
            ++flying;
        }
        EXPECT_GT(flying, 3) << "a flight, not a jump";
        b.step();
        EXPECT_EQ(b.level->moves, 0);
        EXPECT_EQ(own->sortingOrder, 1) << "back among the candies once it is down";
    }
}

TEST(LevelInput, DragReleasedOverNothingOrItsOwnTubeGoesHome) {
    for (bool overOwnTube : {false, true}) {
        SCOPED_TRACE(overOwnTube ? "own tube" : "nothing");
        Board b(fourTubes());
        BallHandeler* candy = b.top(1);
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
    EXPECT_FALSE(candy->ReachedCylinder);
    expectAtRest(b, *candy, 1, 1);
}

TEST(LevelInput, OnlineLevelWaitsForTheMatchAndKeepsItsMoves) {
    Board b(fourTubes(), false);
    // The flag has to be set before the first step, because the level starts in that step.
    b.level->markedForOnlineGame = true;
    b.level->moves = 5;
    b.step();
    EXPECT_FALSE(b.level->LevelStarted);
    EXPECT_EQ(b.level->moves, 5);
    b.tapTube(1);
    EXPECT_FALSE(b.level->pickedBall);
}

TEST(LevelInput, TouchLevelOpensInputAtStartAndResetsMoves) {
    Board b(fourTubes(), false);
    // The counterpart of the online test: the same 5 moves beforehand, but without the online flag
    // the first step opens input and sets the counter to 0.
    b.level->moves = 5;
    b.step();
    EXPECT_TRUE(b.level->LevelStarted);
    EXPECT_EQ(b.level->moves, 0);
}

}  // namespace
}  // namespace ct::testing
