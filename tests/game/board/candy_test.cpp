// Candy: sprite and name from the colour, the drop probe, the palette; and the hooks that record taps
// and play sounds.
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "engine/render/sprite_renderer.h"
#include "game/board/hooks/board_sounds.h"
#include "game/board/hooks/tap_recorder.h"

namespace ct::testing {
namespace {

TEST(Candy, ShowsTheSpriteAndNameOfItsColour) {
    Board b(levelOf({{11}}, 1));  // c_12
    BallHandeler& ball = *b.top(1);
    EXPECT_EQ(ball.ballSpriteRenderer->sprite, "candy/11/0");
    EXPECT_EQ(ball.gameObject().name, "Ball_c_12");
    ball.BallColor = ColorPicker::Colors::c_3;
    b.step();
    EXPECT_EQ(ball.gameObject().name, "Ball_c_3");
}

TEST(Candy, LiftedCandyProbesItsOwnTubeAndFollowsADrag) {
    Board b(levelOf({{1}, {2}}, 1));
    BallHandeler& ball = *b.top(1);
    EXPECT_FALSE(ball.ReachedCylinder);
    b.tube(1).PickBallFromCylinder({});
    b.stepSeconds(0.2f);
    EXPECT_EQ(ball.ReachedCylinder.get(), &b.tube(1));
    ball.transform().setPosition(b.tube(2).transform().position() + glm::vec3(0.f, 4.7f, 0.f));
    b.step();
    EXPECT_EQ(ball.ReachedCylinder.get(), &b.tube(2));
    ball.transform().setPosition({-4.9f, 8.f, 0.f});
    b.step();
    EXPECT_FALSE(ball.ReachedCylinder);
}

TEST(Candy, FirstRayToHitAnythingDecidesEvenWithoutATube) {
    Board b(levelOf({{1}}, 1));
    BallHandeler& ball = *b.top(1);
    b.tube(1).PickBallFromCylinder({});
    b.stepSeconds(0.2f);
    ASSERT_EQ(ball.ReachedCylinder.get(), &b.tube(1));
    // Just below the lifted candy in its own plane: the first ray (straight down) meets it, while
    // the second (along the view) would have found the tube.
    glm::vec3 p = ball.transform().position();
    b.addBlocker(p - glm::vec3(0.f, 0.8f, 0.f), glm::vec3(0.2f));
    b.step();
    EXPECT_FALSE(ball.ReachedCylinder);
}

TEST(Palette, TenOpaqueColoursThenTransparentBlack) {
    EXPECT_EQ(ColorPicker::GetColor(ColorPicker::Colors::c_9), glm::vec4(1, 1, 1, 1));
    EXPECT_EQ(ColorPicker::GetColor(ColorPicker::Colors::c_3),
              glm::vec4(0.8018868f, 0.6550971f, 0.2836864f, 1));
    EXPECT_EQ(ColorPicker::GetColor(ColorPicker::Colors::c_11), glm::vec4(0, 0, 0, 0));
    EXPECT_EQ(ColorPicker::GetColor(ColorPicker::Colors::c_31), glm::vec4(0, 0, 0, 0));
}

// A recordings store and an audio manager, as the later subsystems provide them.
class FakeServices : public Component, public TapRecorder, public BoardSounds {
    CT_COMPONENT(FakeServices)
public:
    std::vector<BotAction> taps;
    std::vector<int> openedFor;
    int ticks = 0, fanfares = 0;
    float currentTimeForAction() const override { return 0.25f; }
    void AddActionToLevel(const BotAction& a, int) override { taps.push_back(a); }
    void GenerateNewRecording(int level) override { openedFor.push_back(level); }
    void playBallTick() override { ++ticks; }
    void playLevelCompleteSound() override { ++fanfares; }
    void onEnable() override {
        provideWhileEnabled<TapRecorder>();
        provideWhileEnabled<BoardSounds>();
    }
};

TEST(BoardHooks, RecordingWritesEveryTapBeforeItsChecks) {
    auto data = levelOf({{1}, {2, 2, 2, 2}, {}}, 1, 3);
    World* w = nullptr;
    FakeServices* services = nullptr;
    Board b(data, false);
    w = &b.world;
    w->batch([&] { services = &w->createObject("Services").addComponent<FakeServices>(); });
    b.level->isRecording = true;
    b.step();
    EXPECT_EQ(services->openedFor, std::vector<int>{3});
    b.tapTube(3);  // empty: still recorded as a pick
    b.tapTube(1);
    b.tapTube(2);  // full: refused, then put back home
    using A = BotAction::TapAction;
    ASSERT_EQ(services->taps.size(), 4u);
    const std::pair<int, A> want[] = {{3, A::PICKED}, {1, A::PICKED}, {2, A::PLACED}, {1, A::PUTBACK}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(services->taps[i].CylinderIdTapped, want[i].first) << i;
        EXPECT_EQ(services->taps[i].tapAction, want[i].second) << i;
        EXPECT_FLOAT_EQ(services->taps[i].TappedAfterSeconds, 0.25f);
    }
    EXPECT_EQ(services->taps[2].newBallID, b.top(1)->ballID);
    EXPECT_EQ(services->taps[3].newBallID, 0);
    EXPECT_EQ(services->ticks, 1);  // the pick on the empty tube made no sound
}

TEST(BoardHooks, CompletionPlaysTheLevelCompleteSound) {
    Board b(levelOf({{2}, {2, 2, 2}}, 1));
    FakeServices* services = nullptr;
    b.world.batch([&] { services = &b.world.createObject("Services").addComponent<FakeServices>(); });
    Ref<CylinderHandeler> prev;
    ASSERT_TRUE(b.tube(2).AddNewBallInCylinder(*b.top(1), prev));
    EXPECT_EQ(services->fanfares, 1);
}

}  // namespace
}  // namespace ct::testing
