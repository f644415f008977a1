// Tube moves: lift, put-back, drop, refusal, the sorted flag and the bounce.
#include <gtest/gtest.h>

#include <cmath>

#include "board_fixture.h"

namespace ct::testing {
namespace {

TEST(Tube, StartStacksAuthoredTopFirstListBottomFirstAtItsSlotHeights) {
    Board b(levelOf({{1, 2, 3}}, 1));
    CylinderHandeler& t = b.tube(1);
    // The authored list {1, 2, 3} has colour 1 on top, so the tube's own list, bottom first, reads
    // 3, 2, 1.
    EXPECT_EQ(coloursOf(t), (std::vector<int>{3, 2, 1}));
    for (int i = 0; i < t.ballCount(); ++i) {
        BallHandeler& ball = *t.BallsInCylinder[std::size_t(i)];
        EXPECT_EQ(ball.BelongsToCylinder.get(), &t);
        EXPECT_EQ(ball.gameObject().parent(), &t.gameObject());
        // The stack runs along the tube's local +Z, which is world up.
        EXPECT_NEAR(ball.transform().position().y, kBaseY + t.BallPositions[std::size_t(i)], 1e-4f);
    }
}

TEST(Tube, LiftTakesFifteenHundredthsAndHoldsTheTopCandy) {
    Board b(levelOf({{1, 2}, {}}, 1));
    CylinderHandeler& t = b.tube(1);
    BallHandeler* top = b.top(1);
    int picked = 0;
    t.PickBallFromCylinder([&] { ++picked; });
    EXPECT_EQ(b.level->pickedBall.get(), top);
    EXPECT_TRUE(top->isPicked);
    EXPECT_EQ(t.ballCount(), 2);  // lifting does not take it out
    // A step is 1/60 s: eight make about 0.133 s, short of the 0.15 s lift, and the ninth reaches
    // it.
    b.step(8);
    EXPECT_EQ(picked, 0);
    b.step(1);
    EXPECT_EQ(picked, 1);
    EXPECT_NEAR(top->transform().localPosition.z, t.pickedBallHeight, 1e-4f);
}

// On an empty tube the callback is dropped rather than called at once, so a caller can't rely on
// it to learn that the pick has ended.
TEST(Tube, PickOnEmptyTubeDoesNothing) {
    Board b(levelOf({{}, {1}}, 1));
    bool called = false;
    b.tube(1).PickBallFromCylinder([&] { called = true; });
    b.stepSeconds(0.5f);
    EXPECT_FALSE(called);
    EXPECT_FALSE(b.level->pickedBall);
    EXPECT_EQ(b.dev().lightPulses(), 0);
}

TEST(Tube, PutBackCallsBackOverTheTubeAndSettlesIntoTheSlotItCameFrom) {
    Board b(levelOf({{1, 2, 3}}, 1));
    CylinderHandeler& t = b.tube(1);
    BallHandeler* top = b.top(1);
    t.PickBallFromCylinder({});
    // Lets the 0.15 s lift finish, so the put-back starts from the held height.
    b.stepSeconds(0.2f);
    int done = 0;
    t.PlaceBallBack([&] { ++done; });
    b.step(2);
    EXPECT_EQ(done, 0);
    b.step(1);  // 0.05 s: over the tube, the settle has begun
    EXPECT_EQ(done, 1);
    // The callback came before the settle ended; this wait covers the remaining 0.15 s before the
    // height is checked.
    b.stepSeconds(0.2f);
    EXPECT_NEAR(top->transform().localPosition.z, t.BallPositions[2], 1e-4f);
}

TEST(Tube, FullTubeRefusesCandyWithoutCountingAMove) {
    Board b(levelOf({{1}, {2, 2, 2, 2}}, 1));
    BallHandeler& ball = *b.top(1);
    b.tube(1).PickBallFromCylinder({});
    b.stepSeconds(0.2f);
    // Starts out pointing at a tube, so that finding it empty afterwards proves the refusal
    // cleared it.
    Ref<CylinderHandeler> prev(&b.tube(1));
    // Taken after the lift, so that a change could come only from the refused drop.
    const int pulses = b.dev().lightPulses();
    EXPECT_FALSE(b.tube(2).AddNewBallInCylinder(ball, prev));
    EXPECT_FALSE(prev);
    EXPECT_EQ(b.level->moves, 0);
    EXPECT_EQ(b.tube(2).ballCount(), 4);
    EXPECT_EQ(b.dev().lightPulses(), pulses);
}

TEST(Tube, AcceptedDropCountsTheMoveLandsAndReportsWhereTheCandyCameFrom) {
    Board b(levelOf({{1}, {2}}, 1));
    BallHandeler& ball = *b.top(1);
    Ref<CylinderHandeler> prev;
    ASSERT_TRUE(b.tube(2).AddNewBallInCylinder(ball, prev));
    EXPECT_EQ(prev.get(), &b.tube(1));
    EXPECT_EQ(ball.BelongsToCylinder.get(), &b.tube(2));
    EXPECT_EQ(b.level->moves, 1);
    // Longer than the 0.05 s flight and 0.15 s settle together, so the candy is at rest in the
    // second slot.
    b.stepSeconds(0.25f);
    EXPECT_EQ(ball.gameObject().parent(), &b.tube(2).gameObject());
    EXPECT_NEAR(ball.transform().localPosition.z, b.tube(2).BallPositions[1], 1e-4f);
}

// One drop onto a prepared tube, and whether the sorted flag should be set afterwards.
struct SortedCase {
    const char* name;
    std::vector<int> target;  // top first
    int incoming;
    bool sorted;
};

class SortedFlag : public ::testing::TestWithParam<SortedCase> {};

TEST_P(SortedFlag, IsSetOnlyByFourOfOneColour) {
    const SortedCase& c = GetParam();
    // Tube 1 holds just the incoming candy. A goal of 2 keeps the level from completing when tube
    // 2 becomes sorted.
    Board b(levelOf({{c.incoming}, c.target}, 2));
    Ref<CylinderHandeler> prev;
    ASSERT_TRUE(b.tube(2).AddNewBallInCylinder(*b.top(1), prev));
    EXPECT_EQ(b.tube(2).cylinderSorted, c.sorted);
}

// Both odd-one cases fill the tube to four, so a check of the count alone would fail them. In the
// last one the 4 lies at the bottom, under three 3s.
INSTANTIATE_TEST_SUITE_P(Tube, SortedFlag,
                         ::testing::Values(SortedCase{"FourthOfAColour", {3, 3, 3}, 3, true},
                                           SortedCase{"ThreeOfAColour", {3, 3}, 3, false},
                                           SortedCase{"OddOneOnTop", {3, 3, 3}, 4, false},
                                           SortedCase{"OddOneAtTheBottom", {3, 3, 4}, 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Tube, GivingAwayACandyUnsortsTheTube) {
    Board b(levelOf({{5}, {5, 5, 5}, {}}, 2));
    Ref<CylinderHandeler> prev;
    ASSERT_TRUE(b.tube(2).AddNewBallInCylinder(*b.top(1), prev));
    ASSERT_TRUE(b.tube(2).cylinderSorted);
    BallHandeler& top = *b.top(2);
    // This call overwrites prev with tube 2, the tube the candy is leaving, which the next line
    // depends on.
    ASSERT_TRUE(b.tube(3).AddNewBallInCylinder(top, prev));
    // Taking the candy out of its old tube is a separate step for the caller, and the flag is
    // checked after it.
    prev->RemoveBallFromCylinder(top);
    EXPECT_FALSE(b.tube(2).cylinderSorted);
    EXPECT_EQ(b.tube(2).ballCount(), 3);
}

TEST(Tube, SortedTubeHopsThreeTimesAfterTheCandyLandsAndEndsAtRest) {
    Board b(levelOf({{6}, {6, 6, 6}}, 2));  // a target of 2 keeps the level's own celebration out
    GameObject& tube = b.tube(2).gameObject();
    Ref<CylinderHandeler> prev;
    ASSERT_TRUE(b.tube(2).AddNewBallInCylinder(*b.top(1), prev));
    b.step(12);  // 0.05 s flight + 0.15 s settle
    EXPECT_NEAR(tube.transform().position().y, kBaseY, 1e-6f);
    std::vector<float> ys;
    // Samples the height on each of 24 steps, 0.4 s in total, long enough for the three hops to
    // end.
    for (int i = 0; i < 24; ++i) {
        b.step();
        ys.push_back(tube.transform().position().y);
    }
    int peaks = 0;
    float highest = kBaseY;
    for (std::size_t i = 1; i + 1 < ys.size(); ++i) {
        // Strict on the rising side only, so a crest that spans two equal samples counts once.
        if (ys[i] > ys[i - 1] && ys[i] >= ys[i + 1]) ++peaks;
        highest = std::max(highest, ys[i]);
    }
    EXPECT_EQ(peaks, 3);
    EXPECT_NEAR(highest, kBaseY + 0.02f, 1e-4f);
    EXPECT_NEAR(ys.back(), kBaseY, 1e-6f);
    // The three hops share a single heavy pulse.
    EXPECT_EQ(b.dev().heavyPulses(), 1);
}

TEST(Tube, OverlappingBouncesReturnToTheRestingHeight) {
    Board b(levelOf({{1}}, 1));
    GameObject& tube = b.tube(1).gameObject();
    b.tube(1).CelebrateCompletion();
    b.step(2);  // partway up
    // Starts a second bounce while the tube is off its resting height. If that raised height were
    // taken as the rest position, the tube would end too high.
    b.tube(1).CelebrateCompletion();
    b.stepSeconds(0.5f);
    EXPECT_NEAR(tube.transform().position().y, kBaseY, 1e-6f);
}

// An empty canVibrate means that the key is never written to the store.
struct VibrateCase {
    const char* name;
    std::optional<int> canVibrate;
    bool pulses;
};

class Haptics : public ::testing::TestWithParam<VibrateCase> {};

TEST_P(Haptics, FollowTheVibrationSwitchReadAtEachPulse) {
    const VibrateCase& c = GetParam();
    Board b(levelOf({{2}, {2, 2, 2}}, 1));
    // Written after the board is built, so a value read once during setup would miss it.
    if (c.canVibrate) b.store().setInt("canVibrate", *c.canVibrate);
    b.tube(1).PickBallFromCylinder({});
    b.stepSeconds(0.2f);
    Ref<CylinderHandeler> prev;
    ASSERT_TRUE(b.tube(2).AddNewBallInCylinder(*b.top(1), prev));  // completes the level: every tube bounces
    b.stepSeconds(1.f);
    EXPECT_EQ(b.dev().lightPulses() > 0, c.pulses);
    EXPECT_EQ(b.dev().heavyPulses() > 0, c.pulses);
}

// An absent key counts as on, but a stored value must be exactly 1: 2 silences the pulses just as
// 0 does.
INSTANTIATE_TEST_SUITE_P(Tube, Haptics,
                         ::testing::Values(VibrateCase{"KeyAbsent", std::nullopt, true},
                                           VibrateCase{"On", 1, true}, VibrateCase{"Off", 0, false},
                                           VibrateCase{"OtherValue", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ct::testing
