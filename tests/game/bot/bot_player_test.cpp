// The bot replays a recorded game through the tube operations, with the recorded pauses.
#include <gtest/gtest.h>

#include <set>

#include "bot_fixture.h"
#include "game/board/hooks/board_sounds.h"

namespace ct::testing {
namespace {

// Counts the board's sounds, as the game's audio manager would play them.
class CountingSounds : public Component, public BoardSounds {
    CT_COMPONENT(CountingSounds)
public:
    int ticks = 0;
    void playBallTick() override { ++ticks; }
    void playLevelCompleteSound() override {}
    // The board can find this counter only while the component is enabled, so it has to exist
    // before the lift whose tick is counted.
    void onEnable() override { provideWhileEnabled<BoardSounds>(); }
};

// Five tubes; tube 3's top candy is candy 17 and tube 5 is empty. Never completes (four to sort).
leveldata::LevelData fiveTubes() {
    // Each of the four colours has only two candies, so no tube can ever hold four alike and the
    // level stays open however the bot plays.
    leveldata::LevelData d = levelOf({{0, 1}, {1, 0}, {2, 3}, {3, 2}, {}}, 4);
    // levelOf numbers candies from 1, tube by tube and top first, which would make this one 5. The
    // distinct 17 shows that a drop goes by the recorded id.
    d.tubes[2].candies[0].ballId = 17;  // top first in the data
    return d;
}

// Pauses add up: the lift comes at 0.5 s and the drop 0.4 s later, at 0.9 s. The checks sit on
// either side of both moments.
TEST(BotPlayer, PickedThenPlacedMovesTheNamedCandyAfterThePausesAndCountsAMove) {
    BotBoard b(fiveTubes(), Play::Bot, storeOf(1, {Recording{{picked(3, 0.5f), placed(5, 0.4f, 17)}}}));
    CountingSounds* sounds = nullptr;
    // Added before time is stepped any further, so the counter is in place well ahead of the lift
    // at 0.5 s.
    b.world.batch([&] { sounds = &b.world.createObject("Audio").addComponent<CountingSounds>(); });
    ASSERT_EQ(b.candyIn(3), 17);
    b.stepSeconds(0.45f);
    EXPECT_FALSE(b.level->pickedBall) << "the first pause has not passed";
    b.stepSeconds(0.1f);
    ASSERT_TRUE(b.level->pickedBall);
    EXPECT_EQ(b.level->pickedBall->ballID, 17);
    EXPECT_EQ(b.level->selectedCylinder.get(), &b.tube(3));
    EXPECT_EQ(b.candyIn(3), 17) << "lifted, still in its tube";
    b.stepSeconds(0.3f);  // 0.85 s: the drop is due at 0.9 s
    EXPECT_EQ(b.level->moves, 0);
    b.stepSeconds(0.1f);
    EXPECT_EQ(b.level->moves, 1);
    EXPECT_EQ(b.candyIn(5), 17);
    EXPECT_NE(b.candyIn(3), 17);
    // The replay also takes the candy out of its old tube; otherwise tube 3 would still count two.
    EXPECT_EQ(b.tube(3).ballCount(), 1);
    EXPECT_FALSE(b.level->pickedBall);
    // Covers the 0.2 s of flight and settle, after which the candy must be released and resting in
    // the lowest slot.
    b.stepSeconds(0.3f);
    BallHandeler* candy = b.top(5);
    EXPECT_FALSE(candy->isPicked);
    EXPECT_EQ(candy->BelongsToCylinder.get(), &b.tube(5));
    EXPECT_NEAR(candy->transform().position().y, kBaseY + b.tube(5).BallPositions[0], 1e-4f);
    EXPECT_GE(b.dev().lightPulses(), 2) << "the bot's pick and drop vibrate like a human's";
    EXPECT_EQ(sounds->ticks, 1) << "the bot's pick ticks like a human's";
}

TEST(BotPlayer, RecordedRefusedDropLeavesTheCandyHomeWithNoMove) {
    // Tube 2 is full; the recorded game tried to drop tube 1's top candy (id 1) on it.
    BotBoard b(levelOf({{0, 1}, {1, 0, 1, 0}, {}}, 2), Play::Bot,
               storeOf(1, {Recording{{picked(1, 0.3f), placed(2, 0.5f, 1), putBack(1, 0.f)}}}));
    // The refused drop comes at 0.8 s and the put-back follows with no pause, which leaves ample
    // time to settle.
    b.stepSeconds(1.5f);
    EXPECT_EQ(b.level->moves, 0);
    EXPECT_EQ(b.candyIn(1), 1);
    EXPECT_EQ(b.tube(1).ballCount(), 2);
    EXPECT_EQ(b.tube(2).ballCount(), 4);
    BallHandeler* candy = b.top(1);
    EXPECT_FALSE(candy->isPicked);
    EXPECT_FALSE(b.level->pickedBall);
    // Index 1 is the upper of the two slots in use, the one the candy was lifted from.
    EXPECT_NEAR(candy->transform().position().y, kBaseY + b.tube(1).BallPositions[1], 1e-4f);
}

TEST(BotPlayer, PutBackReleasesTheCandyItReturned) {
    BotBoard b(levelOf({{0, 1}, {}}, 2), Play::Bot,
               storeOf(1, {Recording{{picked(1, 0.2f), putBack(1, 0.5f)}}}));
    // The put-back starts at 0.7 s, so the candy has long settled when it is checked.
    b.stepSeconds(1.5f);
    EXPECT_EQ(b.tube(1).ballCount(), 2);
    EXPECT_FALSE(b.top(1)->isPicked);
    EXPECT_FALSE(b.level->pickedBall);
    EXPECT_NEAR(b.top(1)->transform().position().y, kBaseY + b.tube(1).BallPositions[1], 1e-4f);
}

TEST(BotPlayer, PausesAreGameTime) {
    BotBoard b(fiveTubes(), Play::Bot, storeOf(1, {Recording{{picked(3, 1.f), placed(5, 1.f, 17)}}}));
    b.world.clock().setTimeScale(0.f);  // paused: nothing moves however long
    b.stepSeconds(10.f);
    EXPECT_FALSE(b.level->pickedBall);
    b.world.clock().setTimeScale(0.5f);  // half speed: 2 s of game time take 4 s
    // 3.9 s at half speed is 1.95 s of game time, just short of the drop at 2 s; the next 0.2 s
    // adds 0.1 s and passes it.
    b.stepSeconds(3.9f);
    EXPECT_EQ(b.level->moves, 0);
    b.stepSeconds(0.2f);
    EXPECT_EQ(b.level->moves, 1);
}

TEST(BotPlayer, FirstPauseIsWaitedHoweverLong) {
    BotBoard b(fiveTubes(), Play::Bot, storeOf(1, {Recording{{picked(3, 240.f), placed(5, 0.f, 17)}}}));
    b.stepSeconds(239.9f);
    EXPECT_FALSE(b.level->pickedBall);
    EXPECT_EQ(b.level->moves, 0);
    // Lift and drop both fall within this wait. The drop has no pause of its own and doesn't wait
    // for the 0.15 s lift to finish.
    b.stepSeconds(0.2f);
    EXPECT_EQ(b.level->moves, 1);
    EXPECT_EQ(b.candyIn(5), 17);
}

TEST(BotPlayer, LevelWithoutRecordingsNeverMoves) {
    struct Case {
        const char* what;
        RecordingData store;
    };
    // The last case names a tube 9 on a five-tube board and a candy 99 that doesn't exist, though
    // its drop targets the real tube 5. Such steps must be passed over without moving anything.
    const Case cases[] = {
        {"empty store", {}},
        {"another level's entry", storeOf(2, {Recording{{picked(3, 0.1f), placed(5, 0.1f, 17)}}})},
        {"entry without recordings", storeOf(1, {})},
        {"empty recording", storeOf(1, {Recording{}})},
        {"ids that match nothing",
         storeOf(1, {Recording{{picked(9, 0.1f), placed(5, 0.1f, 99), putBack(9, 0.f)}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BotBoard b(fiveTubes(), Play::Bot, c.store);
        int completions = 0;
        Connection watch = b.level->OnLevelCompleted.connect([&] { ++completions; });
        // Records the top candy of each tube, with -1 for the empty tube 5, to compare once the
        // time has run out.
        const std::vector<int> before = {b.candyIn(1), b.candyIn(2), b.candyIn(3), b.candyIn(4),
                                         b.candyIn(5)};
        b.stepSeconds(10.f);
        EXPECT_EQ(b.level->moves, 0);
        EXPECT_FALSE(b.level->pickedBall);
        EXPECT_FALSE(b.level->LevelStarted) << "a bot level never opens touch input";
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(before,
                  (std::vector<int>{b.candyIn(1), b.candyIn(2), b.candyIn(3), b.candyIn(4), b.candyIn(5)}));
    }
}

TEST(BotPlayer, ReplaysAtOnePaceMayChooseDifferentTakes) {
    // Six takes, two of each length. The average pair (a new player's bot): one moves tube 1's top
    // to tube 5, the other tube 2's; the quick and the slow pair never play at this pace.
    const RecordingData store = storeOf(1, {Recording{{picked(4, 0.05f), placed(5, 0.05f, 2)}},
                                            Recording{{picked(1, 0.1f), placed(5, 0.1f, 1)}},
                                            Recording{{picked(4, 0.3f), placed(5, 0.3f, 2)}},
                                            Recording{{picked(2, 0.1f), placed(5, 0.1f, 3)}},
                                            Recording{{picked(4, 0.05f), placed(5, 0.05f, 2)}},
                                            Recording{{picked(4, 0.3f), placed(5, 0.3f, 2)}}});
    std::set<int> moved;
    for (int run = 0; run < 24 && moved.size() < 2; ++run) {
        BotBoard b(fiveTubes(), Play::Bot, store);
        b.stepSeconds(0.5f);
        ASSERT_EQ(b.level->moves, 1);
        moved.insert(b.candyIn(5));
    }
    EXPECT_EQ(moved, (std::set<int>{1, 3}));
}

TEST(BotPlayer, ReplayFromASeedRepeatsItsChoice) {
    const RecordingData store = storeOf(1, {Recording{{picked(1, 0.1f), placed(5, 0.1f, 1)}},
                                            Recording{{picked(2, 0.1f), placed(5, 0.1f, 3)}}});
    auto choiceFor = [&](std::uint64_t seed) {
        // Play::Human keeps the bot's own replay from starting, so the routine launched below with
        // the given seed is the only one moving candies.
        BotBoard b(fiveTubes(), Play::Human, store);
        // Matches a bot level, where touch input never opens.
        b.level->LevelStarted = false;
        b.level->startRoutine(replayRandomRecording(Ref<LevelController>(b.level), seed));
        b.stepSeconds(0.5f);
        return b.candyIn(5);
    };
    // Each seed plays on two fresh boards. Only repeatability is checked; different seeds may well
    // make the same choice.
    for (std::uint64_t seed : {1u, 2u, 3u, 4u}) EXPECT_EQ(choiceFor(seed), choiceFor(seed)) << seed;
}

TEST(BotPlayer, SolvedLevelIsLeftAsItIs) {
    // Top first: tube 1 = candy 1 over three 1s, tube 2 = candy 5 over three 0s; solved by 1→3, 2→1, 3→2.
    // The recording then goes on: a quick extra tap on the sorted tube 1 and a drop on tube 3.
    const Recording game{{picked(1, 0.3f), placed(3, 0.3f, 1), picked(2, 0.3f), placed(1, 0.3f, 5),
                          picked(3, 0.3f), placed(2, 0.3f, 1), picked(1, 0.1f), placed(3, 0.1f, 5)}};
    BotBoard b(levelOf({{0, 1, 1, 1}, {1, 0, 0, 0}, {}}, 2), Play::Bot, storeOf(1, {game}));
    int completions = 0;
    Connection watch = b.level->OnLevelCompleted.connect([&] { ++completions; });
    // The third drop is due at 1.8 s and the extra steps by 2 s, so they have had their chance to
    // run well before the checks.
    b.stepSeconds(5.f);
    EXPECT_EQ(completions, 1);
    // A fourth move would mean that the extra drop was carried out after the level was solved.
    EXPECT_EQ(b.level->moves, 3);
    EXPECT_TRUE(b.tube(1).cylinderSorted);
    EXPECT_TRUE(b.tube(2).cylinderSorted);
    // Candy 5 would be lying here if the recording had gone on.
    EXPECT_EQ(b.tube(3).ballCount(), 0);
    EXPECT_FALSE(b.level->pickedBall);
}

TEST(BotPlayer, SwitchingTheLevelOffStopsTheReplay) {
    BotBoard b(fiveTubes(), Play::Bot, storeOf(1, {Recording{{picked(3, 0.5f), placed(5, 1.f, 17)}}}));
    // The candy is lifted at 0.5 s and its drop is due at 1.5 s, so the level is switched off
    // between the two.
    b.stepSeconds(0.6f);
    b.level->gameObject().setActive(false);
    b.stepSeconds(2.f);
    b.level->gameObject().setActive(true);
    // Switching the level back on must not resume the replay: the drop would show up as a move
    // within this wait.
    b.stepSeconds(2.f);
    EXPECT_EQ(b.level->moves, 0);
}

}  // namespace
}  // namespace ct::testing
