// The game clock: scaled and unscaled time, and no drift over a long session.
#include <gtest/gtest.h>

#include "engine/time/clock.h"

namespace ct {
namespace {

TEST(Clock, ScaledTimeFollowsTheTimeScale) {
    GameClock c;
    c.advance(0.5f);
    c.setTimeScale(0.5f);
    c.advance(0.5f);
    c.setTimeScale(-1.f);  // clamped: time never runs backwards
    c.advance(0.5f);
    EXPECT_FLOAT_EQ(c.time(), 0.75f);
    EXPECT_FLOAT_EQ(c.unscaledTime(), 1.5f);
    EXPECT_FLOAT_EQ(c.deltaTime(), 0.f);
    EXPECT_FLOAT_EQ(c.unscaledDeltaTime(), 0.5f);
    EXPECT_EQ(c.timeScale(), 0.f);
    EXPECT_EQ(c.frameCount(), 3);
}

TEST(Clock, AnHourOfFramesAddsUpToAnHour) {
    GameClock c;
    for (int i = 0; i < 60 * 60 * 60; ++i) c.advance(1.f / 60.f);
    EXPECT_NEAR(c.time(), 3600.f, 0.01f);
    EXPECT_NEAR(c.unscaledTime(), 3600.f, 0.01f);
}

}  // namespace
}  // namespace ct
