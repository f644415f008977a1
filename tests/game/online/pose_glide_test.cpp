// The opponent's candies glide: PoseGlide's interpolation between arrivals (delayed by one send
// interval, from rest, to rest exactly), and OpponentCandyGlide on a networked candy in a world.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "game/online/pose_glide.h"
#include "rooms/client/engine/network_view.h"

namespace ct {
namespace {

constexpr float kInterval = 0.1f;  // the room service's send interval at 10 a second

TEST(PoseGlide, ShowsThePathOneIntervalLateAndEndsExactlyOnTheLastArrival) {
    PoseGlide g(kInterval);
    g.arrived(0.f, {0.f, 0.f, 0.f});
    EXPECT_EQ(g.at(0.f), glm::vec3(0.f)) << "one arrival: shown as it is";
    // A lift then a flight, arrivals every interval.
    g.arrived(0.1f, {0.f, 1.f, 0.f});
    g.arrived(0.2f, {2.f, 1.f, 0.f});
    struct Row {
        float now;
        glm::vec3 shown;
    };
    for (const Row& r : {Row{0.1f, {0.f, 0.f, 0.f}}, Row{0.15f, {0.f, 0.5f, 0.f}}, Row{0.2f, {0.f, 1.f, 0.f}},
                         Row{0.25f, {1.f, 1.f, 0.f}}, Row{0.3f, {2.f, 1.f, 0.f}}, Row{5.f, {2.f, 1.f, 0.f}}}) {
        const glm::vec3 at = g.at(r.now);
        EXPECT_LT(glm::distance(at, r.shown), 1e-4f) << "at " << r.now << ": " << at.x << "," << at.y;
    }
    EXPECT_EQ(g.at(9.f), glm::vec3(2.f, 1.f, 0.f)) << "at rest exactly where the owner's candy is";
}

TEST(PoseGlide, AMoveAfterARestStartsFromWhereTheCandyStood) {
    PoseGlide g(kInterval);
    g.arrived(0.f, {1.f, 0.f, 0.f});
    g.arrived(10.f, {3.f, 0.f, 0.f});  // nothing came while it stood still
    EXPECT_LT(glm::distance(g.at(10.f), glm::vec3(1.f, 0.f, 0.f)), 1e-4f) << "no jump toward the new place";
    EXPECT_LT(glm::distance(g.at(10.05f), glm::vec3(2.f, 0.f, 0.f)), 1e-4f);
    EXPECT_LT(glm::distance(g.at(10.2f), glm::vec3(3.f, 0.f, 0.f)), 1e-4f);
}

TEST(OpponentCandyGlide, ACandyMovedByTheNetworkIsDrawnOnItsWayNotAtItsEnd) {
    World w;
    GameObject& candy = w.createObject("Candy");
    auto& view = candy.addComponent<rooms::NetworkView>();  // outside a room: nobody's here, so glided
    view.viewID = 7;
    w.service<OpponentCandyGlide>().track(view, kInterval);
    const float frame = 1.f / 60.f;
    for (int i = 0; i < 10; ++i) w.step(frame);  // at rest at the origin
    candy.transform().setPosition({0.f, 1.f, 0.f});  // what the room service does when a pose arrives
    w.step(frame);
    EXPECT_LT(candy.transform().position().y, 0.25f) << "drawn near where it stood, one interval late";
    float last = candy.transform().position().y;
    for (int i = 0; i < 9; ++i) {
        w.step(frame);
        EXPECT_GE(candy.transform().position().y, last) << "on its way up, frame " << i;
        last = candy.transform().position().y;
    }
    EXPECT_EQ(candy.transform().position(), glm::vec3(0.f, 1.f, 0.f)) << "and at rest exactly there";
}

}  // namespace
}  // namespace ct
