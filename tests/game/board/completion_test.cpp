// Completion: the count of sorted tubes, best moves, the race score and the celebration.
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "game/board/hooks/race_score.h"

namespace ct::testing {
namespace {

// Moves the top candy of tube `from` onto tube `to` by two taps.
void move(Board& b, int from, int to) {
    b.tapTube(from);
    b.tapTube(to);
}

TEST(Completion, CompletesOnThePlacementThatSortsTheLastTubeWhateverTheEmptyTubes) {
    Board b(levelOf({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0}, {1}, {2}, {}}, 3));
    int completed = 0;
    Connection heard = b.level->OnLevelCompleted.connect([&] { ++completed; });
    move(b, 4, 1);
    move(b, 5, 2);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(b.store().getInt("BestMoves1"), 0);
    move(b, 6, 3);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(b.store().getInt("BestMoves1"), 3);
}

TEST(Completion, ATubeStoredSortedDoesNotCountUntilAPlacementSortsIt) {
    Board b(levelOf({{0, 0, 0, 0}, {1, 1, 1}, {1}, {}}, 2));
    int completed = 0;
    Connection heard = b.level->OnLevelCompleted.connect([&] { ++completed; });
    move(b, 3, 2);
    b.stepSeconds(0.5f);
    EXPECT_EQ(completed, 0);
    move(b, 1, 4);
    move(b, 4, 1);
    EXPECT_EQ(completed, 1);
}

TEST(Completion, LevelCompletedIsRaisedFifteenHundredthsAfterTheDrop) {
    Board b(levelOf({{2}, {2, 2, 2}}, 1));
    int completed = 0;
    Connection heard = b.level->OnLevelCompleted.connect([&] { ++completed; });
    Ref<CylinderHandeler> prev;
    ASSERT_TRUE(b.tube(2).AddNewBallInCylinder(*b.top(1), prev));
    EXPECT_EQ(b.store().getInt("BestMoves1"), 1);  // recorded at once, before the candy lands
    EXPECT_TRUE(b.level->Confetti->activeSelf());
    b.step(8);
    EXPECT_EQ(completed, 0);
    b.step(1);
    EXPECT_EQ(completed, 1);
}

// The completing placement closes the level: no press after it moves a candy, and a second
// completion-worthy count (here a tube sorted again) neither records nor raises anything.
TEST(Completion, HappensOncePerStartAndClosesInputAtOnce) {
    Board b(levelOf({{2}, {2, 2, 2}, {}}, 1));
    int completed = 0;
    Connection heard = b.level->OnLevelCompleted.connect([&] { ++completed; });
    b.tapTube(1);
    b.press(b.screenOf(2));  // the completing drop
    EXPECT_TRUE(b.level->levelCompleted);
    EXPECT_FALSE(b.level->LevelStarted);
    b.release(b.screenOf(2));
    b.tapTube(2);  // would lift the top candy of the sorted tube
    b.tapTube(3);
    b.stepSeconds(1.f);
    EXPECT_EQ(b.level->moves, 1);
    EXPECT_EQ(b.tube(2).ballCount(), 4);
    EXPECT_TRUE(b.tube(2).cylinderSorted);
    EXPECT_FALSE(b.level->pickedBall);
    EXPECT_EQ(completed, 1);

    b.level->moves = 7;
    b.level->CheckLevelCompletion();
    b.stepSeconds(1.f);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(b.store().getInt("BestMoves1"), 1);
}

// A tube that was sorted until it gave a candy away does not count towards the move that took it.
TEST(Completion, TheTubeACandyLeavesDoesNotCountForThatMove) {
    Board b(levelOf({{0, 0, 0}, {0}, {0, 0, 0}}, 2));
    int completed = 0;
    Connection heard = b.level->OnLevelCompleted.connect([&] { ++completed; });
    b.tapTube(2);
    b.tapTube(1);
    ASSERT_TRUE(b.tube(1).cylinderSorted);
    b.tapTube(1);
    b.tapTube(3);  // tube 3 sorted; tube 1 is not any more
    EXPECT_TRUE(b.tube(3).cylinderSorted);
    EXPECT_FALSE(b.tube(1).cylinderSorted);
    EXPECT_FALSE(b.level->levelCompleted);
    EXPECT_EQ(completed, 0);
}

TEST(Completion, BestMovesKeepsTheFewest) {
    Board b(levelOf({{1}}, 1, 5));
    b.tube(1).cylinderSorted = true;
    for (auto [moves, best] : {std::pair{14, 14}, {17, 14}, {11, 11}}) {
        b.level->levelCompleted = false;  // another game of the level
        b.level->moves = moves;
        b.level->CheckLevelCompletion();
        EXPECT_EQ(b.store().getInt("BestMoves5"), best) << "after " << moves << " moves";
        EXPECT_EQ(b.level->BestMoves(), best);
    }
}

TEST(Completion, ConfettiGoesOffSixSecondsAfterStart) {
    Board b(levelOf({{1}}, 1));
    GameObject& confetti = *b.level->Confetti;
    EXPECT_TRUE(confetti.activeSelf());
    b.stepSeconds(5.9f);
    EXPECT_TRUE(confetti.activeSelf());
    b.stepSeconds(0.2f);
    EXPECT_FALSE(confetti.activeSelf());
}

TEST(Completion, EveryTubeBouncesWithinHalfASecond) {
    Board b(levelOf({{2}, {2, 2, 2}, {}}, 1));
    Ref<CylinderHandeler> prev;
    ASSERT_TRUE(b.tube(2).AddNewBallInCylinder(*b.top(1), prev));
    std::vector<bool> moved(4, false);
    for (int f = 0; f < 50; ++f) {
        b.step();
        for (int k = 1; k <= 3; ++k)
            moved[std::size_t(k)] =
                moved[std::size_t(k)] || b.tube(k).transform().position().y > kBaseY + 1e-4f;
    }
    EXPECT_TRUE(moved[1] && moved[2] && moved[3]);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(b.tube(k).transform().position().y, kBaseY, 1e-6f);
}

// The online match's score as the board sees it.
class FakeRace : public Component, public RaceScore {
    CT_COMPONENT(FakeRace)
public:
    bool againstBot = false;
    std::optional<int> score;
    bool raceAgainstBot() const override { return againstBot; }
    std::optional<int> localScore() const override { return score; }
    void setLocalScore(int s) override { score = s; }
    void onEnable() override { provideWhileEnabled<RaceScore>(); }
};

struct ScoreCase {
    const char* name;
    bool againstBot;
    std::optional<int> before;
    std::optional<int> after;
};

class RaceScoring : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(RaceScoring, AddsOneUpToThirtyInHumanRaces) {
    const ScoreCase& c = GetParam();
    Board b(levelOf({{1}}, 1));
    FakeRace* race = nullptr;
    b.world.batch([&] { race = &b.world.createObject("Match").addComponent<FakeRace>(); });
    race->againstBot = c.againstBot;
    race->score = c.before;
    b.tube(1).cylinderSorted = true;
    b.level->CheckLevelCompletion();
    EXPECT_EQ(race->score, c.after);
}

INSTANTIATE_TEST_SUITE_P(Completion, RaceScoring,
                         ::testing::Values(ScoreCase{"First", false, 1, 2},
                                           ScoreCase{"Absent", false, std::nullopt, 1},
                                           ScoreCase{"Capped", false, 30, 30},
                                           ScoreCase{"AgainstBotUntouched", true, 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ct::testing
