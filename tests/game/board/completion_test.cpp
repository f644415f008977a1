// Completion: the count of sorted tubes, best moves, the race score and the celebration.
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "game/board/board_hooks.h"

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

TEST(Completion, BestMovesKeepsTheFewest) {
    Board b(levelOf({{1}}, 1, 5));
    b.tube(1).cylinderSorted = true;
    for (auto [moves, best] : {std::pair{14, 14}, {17, 14}, {11, 11}}) {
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
