// Id numbering at creation and the layout shuffle.
#include <gtest/gtest.h>

#include <set>

#include "board_fixture.h"

namespace ct::testing {
namespace {

// The true argument includes switched-off objects, so the result also shows candies that the
// numbering passed over.
std::vector<int> idsInHierarchyOrder(const LevelController& level) {
    std::vector<int> ids;
    for (BallHandeler* b : level.gameObject().getComponentsInChildren<BallHandeler>(true))
        ids.push_back(b->ballID);
    return ids;
}

TEST(LevelIds, AssignedInHierarchyOrderWhenSwitchedOn) {
    // Candy ids run on across tubes, giving 100 and 101 in the first and 102 in the second, while
    // tubes count separately from 7.
    auto data = levelOf({{1, 2}, {3}}, 1);
    data.assignIds = true;
    data.ballIdStartsAt = 100;
    data.cylIdStartsAt = 7;
    Board b(data);
    EXPECT_EQ(idsInHierarchyOrder(*b.level), (std::vector<int>{100, 101, 102}));
    EXPECT_EQ(b.tube(1).CylinderID, 7);
    EXPECT_EQ(b.tube(2).CylinderID, 8);
}

TEST(LevelIds, AuthoredIdsStayWhenNumberingIsOff) {
    Board b(levelOf({{1, 2}, {3}}, 1));  // the fixture authors ids 1, 2, 3 and tubes 1, 2
    EXPECT_EQ(idsInHierarchyOrder(*b.level), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(b.tube(2).CylinderID, 2);
}

TEST(LevelIds, SwitchedOffCandiesAndTubesAreNeitherCollectedNorNumbered) {
    auto data = levelOf({{1, 2}, {3}, {4}}, 1);
    data.assignIds = true;
    data.ballIdStartsAt = 100;
    data.cylIdStartsAt = 1;
    World world;
    LevelController* level = nullptr;
    // Build and switching off share one batch. The ids expected below hold only if numbering
    // happens after both objects are off.
    world.batch([&] {
        level = &buildLevel(world, data);
        level->gameObject().child("Tube1")->children().back()->setActive(false);  // its second candy
        level->gameObject().child("Tube2")->setActive(false);
    });
    EXPECT_EQ(level->allBalls.size(), 2u);
    // The authored ids are 1 to 4. The second candy is off itself and the third sits in a
    // switched-off tube, so they keep 2 and 3, while the other two get 100 and 101.
    EXPECT_EQ(idsInHierarchyOrder(*level), (std::vector<int>{100, 2, 3, 101}));
    // Tube2 is skipped without using up a number, so Tube3 becomes 2.
    EXPECT_EQ(level->gameObject().child("Tube3")->getComponent<CylinderHandeler>()->CylinderID, 2);
}

TEST(LevelShuffle, DealsFourPerTubeInTubeOrder) {
    Board b(levelOf({{0, 0, 1, 1}, {1, 1, 2, 2}, {2, 2, 0, 0}, {}}, 3));
    std::vector<std::vector<int>> deals;
    // The second round gathers from the tubes that the first round filled, so a deal must leave a
    // state that can be shuffled again.
    for (int round = 0; round < 2; ++round) {
        b.level->GatherBallsAndRandomize();
        EXPECT_EQ(b.level->allBalls.size(), 12u);
        b.level->AssignToCylinders();
        EXPECT_TRUE(b.level->allBalls.empty());
        std::vector<int> deal;
        // Shared by all the tubes of a round: twelve successful inserts mean that no candy was
        // dealt twice or lost.
        std::set<BallHandeler*> seen;
        for (int k = 1; k <= 4; ++k) {
            CylinderHandeler& t = b.tube(k);
            EXPECT_EQ(t.ballCount(), k < 4 ? 4 : 0) << "tube " << k;
            for (int i = 0; i < t.ballCount(); ++i) {
                BallHandeler& ball = *t.BallsInCylinder[std::size_t(i)];
                EXPECT_TRUE(seen.insert(&ball).second);
                EXPECT_EQ(ball.BelongsToCylinder.get(), &t);
                EXPECT_EQ(ball.gameObject().parent(), &t.gameObject());
                // First candy taken sits highest: the list is top first, as authored.
                EXPECT_NEAR(ball.transform().localPosition.z, t.BallPositions[std::size_t(3 - i)], 1e-4f);
                // Records ids and not colours, because four candies share each colour and two
                // different deals could look alike.
                deal.push_back(ball.ballID);
            }
        }
        deals.push_back(deal);
    }
    EXPECT_NE(deals[0], deals[1]);  // 12! orders: a repeat would be a broken shuffle
}

TEST(LevelShuffle, DealtCandyIsReadyToPlay) {
    // Four candies fill exactly one tube, so tube 1 has a front candy whatever the order dealt.
    Board b(levelOf({{0, 1, 2, 3}, {}}, 1));
    b.level->GatherBallsAndRandomize();
    b.level->AssignToCylinders();
    BallHandeler& ball = *b.tube(1).BallsInCylinder.front();
    EXPECT_EQ(ball.LC.get(), b.level);
    EXPECT_EQ(ball.gameObject().name, "Ball_" + colorName(ball.BallColor));
}

}  // namespace
}  // namespace ct::testing
