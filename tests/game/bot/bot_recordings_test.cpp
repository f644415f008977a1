// Recording mode: the tubes write every tap, with its pause, into the level's open recording; a
// recorded game replayed by the bot plays the same game.
#include <gtest/gtest.h>

#include "bot_fixture.h"

namespace ct::testing {
namespace {

using Kind = BotAction::TapAction;

// Top first: tube 1 = 0 over three 1s, tube 2 = 1 over three 0s, tube 3 empty. Solved in three moves:
// 1→3, 2→1, 3→2.
leveldata::LevelData threeMoves(int number = 1) {
    return levelOf({{0, 1, 1, 1}, {1, 0, 0, 0}, {}}, 2, number);
}

const std::vector<BotAction>& openRecording(BotBoard& b) {
    return b.store->data->Actions.back().Recordings.back().Actions;
}

// A second start of a recording level in the same scene (the level is built again).
void restartLevel(BotBoard& b, const leveldata::LevelData& data) {
    b.world.destroy(b.level->gameObject());
    b.step();
    b.level = &buildLevel(b.world, data);
    b.level->isRecording = true;
    b.step();
}

TEST(BotRecordings, TapsAreRecordedAtTheStartOfEachTubeOperation) {
    struct Case {
        const char* what;
        std::vector<int> taps;  // tubes, 1-based
        std::vector<Kind> kinds;
        std::vector<int> tubes;
        std::vector<int> balls;
    };
    // Tube 1's top candy has id 1; tube 2 is full.
    const Case cases[] = {
        {"tap A, tap A: back home", {1, 1}, {Kind::PICKED, Kind::PUTBACK}, {1, 1}, {0, 0}},
        {"tap A, tap B: a move", {1, 3}, {Kind::PICKED, Kind::PLACED}, {1, 3}, {0, 1}},
        {"tap A, tap full B: refused and home",
         {1, 2},
         {Kind::PICKED, Kind::PLACED, Kind::PUTBACK},
         {1, 2, 1},
         {0, 1, 0}},
        {"a pick on an empty tube", {3}, {Kind::PICKED}, {3}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BotBoard b(threeMoves(), Play::Recording);
        for (int t : c.taps) b.tapTube(t);
        const auto& actions = openRecording(b);
        ASSERT_EQ(actions.size(), c.kinds.size());
        for (std::size_t i = 0; i < actions.size(); ++i) {
            EXPECT_EQ(actions[i].tapAction, c.kinds[i]) << i;
            EXPECT_EQ(actions[i].CylinderIdTapped, c.tubes[i]) << i;
            EXPECT_EQ(actions[i].newBallID, c.balls[i]) << i;
        }
        if (c.kinds.size() == 3) {
            EXPECT_EQ(actions[2].TappedAfterSeconds, 0.f) << "the return is in the same frame";
        }
    }
}

TEST(BotRecordings, PausesAreGameSecondsBetweenTaps) {
    BotBoard b(threeMoves(), Play::Recording);
    b.stepSeconds(1.f);
    // A tap is pressed at the frame after the call, released the frame after, then 18 frames pass.
    b.tapTube(1);
    b.stepSeconds(0.5f);
    b.tapTube(3);
    const auto& actions = openRecording(b);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_NEAR(actions[1].TappedAfterSeconds, (19 + 30 + 1) * kDt, 1.5f * kDt);
    b.world.clock().setTimeScale(0.5f);  // game time, not real time
    b.stepSeconds(1.f);
    b.tapTube(2);
    EXPECT_NEAR(openRecording(b)[2].TappedAfterSeconds, 19 * kDt + 0.5f * (60 + 1) * kDt, 1.5f * kDt);
}

TEST(BotRecordings, TwoRecordedPlaysGiveOneEntryWithTwoRecordings) {
    BotBoard b(threeMoves(3), Play::Recording);
    b.tapTube(1);
    b.tapTube(3);
    restartLevel(b, threeMoves(3));
    b.tapTube(2);
    ASSERT_EQ(b.store->data->Actions.size(), 1u);
    const BotRecordingsData& entry = b.store->data->Actions[0];
    EXPECT_EQ(entry.name, "Level3");
    ASSERT_EQ(entry.Recordings.size(), 2u);
    EXPECT_EQ(entry.Recordings[0].Actions.size(), 2u);
    ASSERT_EQ(entry.Recordings[1].Actions.size(), 1u);
    EXPECT_EQ(entry.Recordings[1].Actions[0].CylinderIdTapped, 2);
    EXPECT_EQ(b.store->GetRandomBotRecording(3), &entry);
    EXPECT_EQ(b.store->GetRandomBotRecording(4), nullptr);
}

TEST(BotRecordings, FirstTapOfARecordingCarriesTheTimeSinceTheSceneLastRecorded) {
    BotBoard b(threeMoves(), Play::Recording);
    b.tapTube(1);
    b.tapTube(1);  // the last tap of the first play
    b.stepSeconds(2.f);
    restartLevel(b, threeMoves());  // two frames
    b.stepSeconds(0.5f);
    b.tapTube(1);
    // Since the first play's last tap: its 19-frame tail, 2 s, the restart's 2 frames, 0.5 s and the
    // press frame; not the 0.5 s since the level started.
    EXPECT_NEAR(openRecording(b)[0].TappedAfterSeconds, (19 + 120 + 2 + 30 + 1) * kDt, 1.5f * kDt);
}

TEST(BotRecordings, TapsOfALevelWithoutAnOpenRecordingAreDropped) {
    BotBoard b(threeMoves(), Play::Human);
    b.level->isRecording = true;  // recording switched on after the start: nothing was opened
    b.tapTube(1);
    b.tapTube(3);
    EXPECT_TRUE(b.store->data->Actions.empty());
    EXPECT_EQ(b.level->moves, 1);
}

TEST(BotRecordings, DragRecordsThePickAtThePressAndTheDropAtTheRelease) {
    BotBoard b(threeMoves(), Play::Recording);
    const glm::vec2 from = b.screenOf(1), to = b.screenOf(3);
    b.press(from);
    b.stepSeconds(0.2f);  // held past the lift: dragging
    for (int i = 1; i <= 12; ++i) b.moveTo(from + (to - from) * (float(i) / 12.f));
    b.release(to);
    b.stepSeconds(0.4f);
    ASSERT_EQ(b.level->moves, 1);
    const auto& actions = openRecording(b);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].tapAction, Kind::PICKED);
    EXPECT_EQ(actions[1].tapAction, Kind::PLACED);
    EXPECT_EQ(actions[1].CylinderIdTapped, 3);
    EXPECT_EQ(actions[1].newBallID, 1);
    EXPECT_NEAR(actions[1].TappedAfterSeconds, (12 + 12 + 1) * kDt, 1.5f * kDt);  // the press held, the drag

    BotBoard bot(threeMoves(), Play::Bot, *b.store->data);
    bot.stepSeconds(float(recordingSeconds(b.store->data->Actions[0].Recordings[0])) + 0.5f);
    EXPECT_EQ(bot.level->moves, 1);
    EXPECT_EQ(coloursOf(bot.tube(3)), coloursOf(b.tube(3)));
}

TEST(BotRecordings, RecordedGameWithMistakesReplaysToTheSameSolvedBoard) {
    BotBoard human(threeMoves(), Play::Recording);
    for (int t : {1, 2, 1, 1, 1, 3, 2, 1, 3, 2}) {  // a refused drop, a put-back, then the three moves
        human.tapTube(t);
        human.stepSeconds(0.4f);
    }
    ASSERT_EQ(human.level->moves, 3);
    const RecordingData recorded = *human.store->data;
    const Recording& game = recorded.Actions.at(0).Recordings.at(0);
    EXPECT_EQ(game.Actions.size(), 11u);  // ten taps and the refused drop's return

    BotBoard bot(threeMoves(), Play::Bot, recorded);
    int completions = 0;
    Connection watch = bot.level->OnLevelCompleted.connect([&] { ++completions; });
    bot.stepSeconds(float(recordingSeconds(game)) + 1.f);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(bot.level->moves, 3);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(coloursOf(bot.tube(k)), coloursOf(human.tube(k)));
        for (const auto& ball : bot.tube(k).BallsInCylinder) EXPECT_FALSE(ball->isPicked);
    }
}

}  // namespace
}  // namespace ct::testing
