// Tweens: end values, frame timing, chains, callbacks, kills, and how they follow targets and owners.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/tween/tweens.h"
#include "tests/engine/core/test_components.h"

namespace ct {
namespace {

using test::kDt;
using test::Script;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks tweens by stepping a world at 60 frames a second and reading positions, callback counts
// and handles. No frame is stepped in SetUp, so a tween made in a test body takes its first step
// in frame 1 and one of 0.1 s ends in frame 6. Tweens advance after the updates, so what a script
// does in its update already counts for that frame's tween phase. Most tests move the ball, which
// starts at (1, 2, 3).
class Tweens : public ::testing::Test {
protected:
    void SetUp() override {
        log::setConsoleLevel(log::Level::Error);
        ball = &world.createObject("Ball");
        ball->transform().localPosition = {1, 2, 3};
    }
    long frame() const { return world.clock().frameCount(); }

    World world;
    // Must stay below world, because members are initialised in declaration order and this one
    // needs a constructed world.
    TweenManager& tw = tweens(world);
    GameObject* ball = nullptr;
};

// 0.15 s is 9 frames: still active and short of the target after 8, done after the 9th. The end is
// compared exactly, so the last step has to write the target itself and not a rounded
// interpolation, whatever the easing.
TEST_F(Tweens, MovesEndExactlyOnTheirTargetAfterTheirDuration) {
    struct Case {
        const char* name;
        std::function<TweenHandle(TweenManager&, GameObject&)> start;
        std::function<glm::vec3(GameObject&)> read;
        glm::vec3 expected;
    };
    auto position = [](GameObject& o) { return o.transform().position(); };
    const Case cases[] = {
        {"world",
         [](TweenManager& m, GameObject& o) {
             return m.move(o, {0.3f, -4.7f, 0.1f}, 0.15f);
         },
         position,
         {0.3f, -4.7f, 0.1f}},
        {"local",
         [](TweenManager& m, GameObject& o) {
             return m.moveLocal(o, {7.1f, 0.f, -2.2f}, 0.15f);
         },
         position,
         {7.1f, 0.f, -2.2f}},
        {"axis",
         [](TweenManager& m, GameObject& o) { return m.moveAxis(o, Axis::Y, 4.7f, 0.15f); },
         position,
         {1, 4.7f, 3}},
        {"local axis",
         [](TweenManager& m, GameObject& o) { return m.moveLocalAxis(o, Axis::X, -0.9f, 0.15f); },
         position,
         {-0.9f, 2, 3}},
        {"scale", [](TweenManager& m, GameObject& o) { return m.scale(o, glm::vec3(1.15f), 0.15f); },
         [](GameObject& o) { return o.transform().localScale; }, glm::vec3(1.15f)},
        {"eased",
         [](TweenManager& m, GameObject& o) {
             return m.move(o, {0.3f, 0.7f, 0}, 0.15f).ease(Ease::OutBounce);
         },
         position,
         {0.3f, 0.7f, 0}},
    };
    for (const Case& c : cases) {
        World w;
        GameObject& o = w.createObject("O");
        o.transform().localPosition = {1, 2, 3};
        TweenHandle h = c.start(tweens(w), o);
        test::stepFrames(w, 8);
        EXPECT_TRUE(h.active()) << c.name;
        EXPECT_NE(c.read(o), c.expected) << c.name;
        w.step(kDt);  // 9 frames of 1/60 s = 0.15 s
        EXPECT_FALSE(h.active()) << c.name;
        EXPECT_EQ(c.read(o), c.expected) << c.name;
    }
}

// The tube is shifted, scaled and rotated, so a world target has to be converted into its local
// space; the tolerance covers the rounding. The move's own z target is 0, so reaching z = 2 relies
// on the axis tween being applied after it.
TEST_F(Tweens, WorldMovesOfAChildReachTheWorldTarget) {
    GameObject& tube = world.createObject("Tube");
    tube.transform().localPosition = {5, 1, 0};
    tube.transform().localScale = {2, 2, 1};
    tube.transform().setLocalEulerDegrees({0, 0, 30});
    GameObject& candy = world.createObject("Candy", &tube);
    tw.move(candy, {-1, 3, 0}, 0.1f);
    tw.moveAxis(candy, Axis::Z, 2.f, 0.1f);  // one axis, while the other tween moves the rest
    test::stepFrames(world, 6);
    EXPECT_NEAR(glm::distance(candy.transform().position(), glm::vec3(-1, 3, 2)), 0.f, 1e-5f);
}

// X arrives at frame 3 while Y runs on to frame 6. If the Y tween wrote a whole position
// remembered from its start, X would go back to 1.
TEST_F(Tweens, AnAxisMoveLeavesTheOtherAxesToOthers) {
    tw.moveAxis(*ball, Axis::Y, 10.f, 0.1f);
    tw.moveAxis(*ball, Axis::X, -5.f, 0.05f);
    test::stepFrames(world, 6);
    EXPECT_EQ(ball->transform().position(), glm::vec3(-5, 10, 3));
}

// The first report comes after one step, not at the start value: 15, 20, 25, 30, 35, 40. The four
// frames stepped beyond the end must add no more.
TEST_F(Tweens, ValueTweensReportEachStepAndEndOnTheTarget) {
    std::vector<float> steps;
    tw.value(10.f, 40.f, 0.1f, [&](float v) { steps.push_back(v); });
    test::stepFrames(world, 10);
    ASSERT_EQ(steps.size(), 6u);
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_NEAR(steps[i], 10.f + 30.f * float(i + 1) / 6.f, 1e-3f) << i;
    EXPECT_EQ(steps.back(), 40.f);
}

TEST_F(Tweens, ATweenCreatedDuringUpdateAdvancesInThatFrame) {
    // The creation frame counts as the first step, so 0.15 s at 60 fps ends at the 9th tween phase:
    // a test that steps 0.15 s after the frame that made the tween sees it finished.
    long createdAt = -1, completedAt = -1;
    Script& s = world.createObject("Tapper").addComponent<Script>();
    s.updateFn = [&](Script& self) {
        createdAt = frame();
        tw.moveLocal(*ball, {0, 0, 4.7f}, 0.15f).onComplete([&] { completedAt = frame(); });
        self.updateFn = nullptr;
    };
    test::stepFrames(world, 12);
    EXPECT_EQ(createdAt, 1);
    EXPECT_EQ(completedAt, 9);
}

// Both fire at frame 6, the second because its creation frame counts as a step. This differs from
// invoke(), where 0.1 s asked in frame 2's update runs at frame 8.
TEST_F(Tweens, DelayedCallsFireOnceAfterTheirDelay) {
    std::vector<long> fired;
    tw.delayedCall(0.1f, [&] { fired.push_back(frame()); });
    Script& s = world.createObject("Caller").addComponent<Script>();
    s.updateFn = [&](Script& self) {  // from frame 1's update: that frame's time counts too
        tw.delayedCall(0.1f, [&] { fired.push_back(frame()); });
        self.updateFn = nullptr;
    };
    test::stepFrames(world, 20);
    EXPECT_THAT(fired, ElementsAre(6, 6));
}

// The start value is read when the delay ends, not on creation. At frame 3 the first tween has
// brought x to 0, so one frame later x is 9 / 3 = 3; starting from the original 1 would give about
// 3.67.
TEST_F(Tweens, ADelayHoldsTheStartValueUntilItEnds) {
    GameObject& other = world.createObject("Other");
    tw.moveAxis(*ball, Axis::X, 0.f, 0.05f);               // ends at frame 3
    tw.moveAxis(*ball, Axis::X, 9.f, 0.05f).delay(0.05f);  // starts from 0 at frame 3
    tw.moveAxis(other, Axis::X, 1.f, 0.05f).delay(0.05f).onComplete([&] { EXPECT_EQ(frame(), 6); });
    test::stepFrames(world, 4);
    EXPECT_NEAR(ball->transform().position().x, 3.f, 1e-4f);  // 1 of 3 frames from 0 towards 9
    test::stepFrames(world, 2);
    EXPECT_EQ(ball->transform().position().x, 9.f);
}

// 3 × (up 0.05 s, down 0.05 s): the lift shake of a refused move.
TweenHandle shake(TweenManager& tw, GameObject& o, float base, int times, int* ended) {
    // Each then() callback returns the handle of the next leg, which joins the chain. The lambdas
    // hold tw and o by reference and ended by pointer, so all three must outlive the whole chain.
    return tw.moveAxis(o, Axis::Y, base + 0.02f, 0.05f).then([&tw, &o, base, times, ended] {
        return tw.moveAxis(o, Axis::Y, base, 0.05f).then([&tw, &o, base, times, ended] {
            if (times > 1) return shake(tw, o, base, times - 1, ended);
            ++*ended;
            // An empty handle means there is no further leg, so the chain ends here.
            return TweenHandle();
        });
    });
}

// Three rounds of two 3-frame legs make 18 frames. The tops fall on frames 3, 9 and 15, which only
// works if each leg starts without losing a frame to the one before.
TEST_F(Tweens, ChainedLegsStartWhereThePreviousEndedAndTheirDurationsAdd) {
    int ended = 0;
    std::vector<float> tops;
    shake(tw, *ball, 2.f, 3, &ended);
    for (int f = 1; f <= 17; ++f) {
        world.step(kDt);
        if (f % 6 == 3) tops.push_back(ball->transform().position().y);
    }
    EXPECT_EQ(ended, 0);
    for (float top : tops) EXPECT_NEAR(top, 2.02f, 1e-5f);
    EXPECT_EQ(tops.size(), 3u);
    world.step(kDt);  // 18 frames = 0.3 s
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ball->transform().position().y, 2.f);
    EXPECT_EQ(tw.activeCount(), 0);
}

TEST_F(Tweens, CompletionCallbacksRunOnce) {
    int completions = 0;
    TweenHandle h = tw.moveAxis(*ball, Axis::X, 0.f, 0.05f).onComplete([&] { ++completions; });
    test::stepFrames(world, 10);
    // The tween is already done, so asking for completion through its old handle or its target
    // must not run the callback again.
    h.kill(true);
    tw.killTarget(*ball, true);
    test::stepFrames(world, 2);
    EXPECT_EQ(completions, 1);
}

// Kills take effect at once, between frames. After 3 of 6 frames x is halfway, 1 + 9 * 0.5 = 5.5,
// and must stay there.
TEST_F(Tweens, KillsStopWithoutCallbacksWhereTheTweenIs) {
    GameObject& other = world.createObject("Other");
    int completions = 0;
    auto count = [&] { ++completions; };
    TweenHandle byHandle = tw.moveAxis(*ball, Axis::X, 10.f, 0.1f).onComplete(count);
    tw.moveAxis(*ball, Axis::Y, 10.f, 0.1f).setId("lift").onComplete(count);
    tw.moveAxis(*ball, Axis::Z, 10.f, 0.1f).setId("lift").onComplete(count);
    tw.moveAxis(other, Axis::X, 10.f, 0.1f).onComplete(count);
    tw.moveAxis(other, Axis::Y, 10.f, 0.1f).onComplete(count);
    tw.moveAxis(*ball, Axis::X, 10.f, 0.1f).delay(1.f).onComplete(count);  // killed with the target

    test::stepFrames(world, 3);
    byHandle.kill();
    EXPECT_FALSE(byHandle.active());
    EXPECT_EQ(tw.killById("lift"), 2);
    EXPECT_EQ(tw.killById("lift"), 0);
    const glm::vec3 stoppedAt = ball->transform().position();
    EXPECT_NEAR(stoppedAt.x, 1.f + 9.f * 0.5f, 1e-4f);
    EXPECT_TRUE(tw.isTweening(other));
    // Only the delayed tween is left on the ball by now: one still waiting out its delay counts as
    // tweening its target and is killed with it.
    EXPECT_EQ(tw.killTarget(*ball), 1);
    EXPECT_FALSE(tw.isTweening(*ball));
    // Runs past frame 66, where the delayed tween would have ended had it survived.
    test::stepFrames(world, 80);
    EXPECT_EQ(ball->transform().position(), stoppedAt);
    EXPECT_EQ(completions, 2);  // only Other's
}

TEST_F(Tweens, KillingWithCompleteJumpsToTheEndAndRunsTheCallback) {
    int completions = 0;
    TweenHandle h = tw.moveAxis(*ball, Axis::X, 10.f, 1.f).onComplete([&] { ++completions; });
    tw.moveAxis(*ball, Axis::Y, -3.f, 1.f).setId("drop").onComplete([&] { ++completions; });
    world.step(kDt);
    h.kill(true);
    tw.killById("drop", true);
    // Checked without a further step: kill with completion writes the end values and runs the
    // callbacks before it returns. The 70 frames that follow go past the full second, so a tween
    // left running would complete twice.
    EXPECT_EQ(ball->transform().position(), glm::vec3(10, -3, 3));
    EXPECT_EQ(completions, 2);
    test::stepFrames(world, 70);
    EXPECT_EQ(completions, 2);
}

// Destroying the parent takes the child with it, so the child's tween has to end as well. Only the
// value tween, which has no target, completes.
TEST_F(Tweens, ADestroyedTargetEndsItsTweensSilently) {
    int completions = 0;
    GameObject& parent = world.createObject("Tube");
    GameObject& child = world.createObject("Candy", &parent);
    tw.moveAxis(*ball, Axis::X, 10.f, 0.1f).onComplete([&] { ++completions; });
    tw.moveAxis(child, Axis::X, 10.f, 0.1f).onComplete([&] { ++completions; });
    tw.value(0.f, 1.f, 0.1f, [](float) {}).onComplete([&] { ++completions; });  // no target: unaffected
    test::stepFrames(world, 2);
    world.destroy(*ball);
    world.destroy(parent);
    test::stepFrames(world, 10);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(tw.activeCount(), 0);
}

// At frame 3 the update requests the destroy before the tween phase that would finish the 3-frame
// tween, so the target's pending destruction must be noticed in that same frame.
TEST_F(Tweens, ATargetDestroyedInTheFrameItsTweenEndsGetsNoCallback) {
    int completions = 0;
    tw.moveAxis(*ball, Axis::X, 10.f, 0.05f).onComplete([&] { ++completions; });
    Script& s = world.createObject("Remover").addComponent<Script>();
    s.updateFn = [&](Script&) {
        if (frame() == 3) world.destroy(*ball);  // the tween's last frame
    };
    test::stepFrames(world, 5);
    EXPECT_EQ(completions, 0);
}

// The ball, the target of both tweens, survives. The X tween ends because the component named as
// its owner is gone, leaving x short of 10, while the unowned Y tween completes.
TEST_F(Tweens, OwnedTweensDieWithTheirComponent) {
    int completions = 0;
    Script& owner = world.createObject("Hint").addComponent<Script>();
    tw.moveAxis(*ball, Axis::X, 10.f, 0.1f).owner(owner).onComplete([&] { ++completions; });
    tw.moveAxis(*ball, Axis::Y, 10.f, 0.1f).onComplete([&] { ++completions; });
    world.step(kDt);
    world.destroy(owner);
    test::stepFrames(world, 10);
    EXPECT_EQ(completions, 1);
    EXPECT_LT(ball->transform().position().x, 10.f);
}

// Frozen tweens keep their full duration: after 30 stopped frames the X move still needs exactly
// the 6 frames stepped at the end, and the delayed call fires within them.
TEST_F(Tweens, TimeScaleZeroStopsAllButUnscaledTweens) {
    int scaledDone = 0, unscaledDone = 0;
    world.clock().setTimeScale(0.f);
    tw.moveAxis(*ball, Axis::X, 10.f, 0.1f).onComplete([&] { ++scaledDone; });
    tw.moveAxis(*ball, Axis::Y, 10.f, 0.1f).unscaled().onComplete([&] { ++unscaledDone; });
    tw.delayedCall(0.05f, [&] { ++scaledDone; });
    test::stepFrames(world, 30);
    EXPECT_EQ(scaledDone, 0);
    EXPECT_EQ(unscaledDone, 1);
    EXPECT_EQ(ball->transform().position().x, 1.f);
    world.clock().setTimeScale(1.f);
    test::stepFrames(world, 6);
    EXPECT_EQ(scaledDone, 2);
}

// The end points matter because tweens finish exactly on their target: a curve that did not reach
// 1 would make a visible jump in the last step.
TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
    for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::OutCubic,
                   Ease::InOutSine, Ease::OutBack, Ease::OutBounce}) {
        EXPECT_NEAR(applyEase(e, 0.f), 0.f, 1e-6f) << int(e);
        EXPECT_NEAR(applyEase(e, 1.f), 1.f, 1e-6f) << int(e);
    }
    EXPECT_FLOAT_EQ(applyEase(Ease::Linear, 0.25f), 0.25f);
    // The two quadratic curves mirror each other at the midpoint: 0.5 * 0.5 = 0.25 going in, and 1
    // - 0.25 = 0.75 going out.
    EXPECT_FLOAT_EQ(applyEase(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(applyEase(Ease::InQuad, 0.5f), 0.25f);
    EXPECT_GT(applyEase(Ease::OutBack, 0.7f), 1.f);  // overshoots before settling
}

}  // namespace
}  // namespace ct
