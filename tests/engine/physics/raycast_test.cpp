// Ray casts against box and sphere colliders on moved, rotated and scaled objects.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/physics.h"
#include "tests/engine/core/test_components.h"

namespace ct {
namespace {

// The rays run along +Z, so an object at a larger z is further away.
constexpr glm::vec3 kForward{0, 0, 1};

class Raycast : public ::testing::Test {
protected:
    void SetUp() override { log::setConsoleLevel(log::Level::Error); }

    // With the default size of 2, the front face lies 1 before the centre: a box at z = 10 is hit
    // at distance 9.
    GameObject& box(const std::string& name, glm::vec3 at, glm::vec3 size = glm::vec3(2.f),
                    GameObject* parent = nullptr) {
        GameObject& o = world.createObject(name, parent);
        o.transform().localPosition = at;
        o.addComponent<BoxCollider>().size = size;
        return o;
    }
    GameObject& sphere(const std::string& name, glm::vec3 at, float radius = 1.f) {
        GameObject& o = world.createObject(name);
        o.transform().localPosition = at;
        o.addComponent<SphereCollider>().radius = radius;
        return o;
    }
    // Distance of the hit from `origin` along +Z, or -1.
    float distance(glm::vec3 origin, float maxDistance = 100.f, int mask = kAllLayers) {
        auto hit = physics(world).raycast(origin, kForward, maxDistance, mask);
        return hit ? hit->distance : -1.f;
    }
    std::string hitName(glm::vec3 origin, float maxDistance = 100.f, int mask = kAllLayers) {
        auto hit = physics(world).raycast(origin, kForward, maxDistance, mask);
        return hit ? hit->gameObject->name : "";
    }

    World world;
};

TEST_F(Raycast, BoxesFollowTheirObjectsTransform) {
    struct Case {
        const char* name;
        glm::vec3 scale;
        float yawDegrees;  // about Y, which turns the box's front towards the ray
        float rayX;
        float expected;  // -1 = miss
    };
    // Half the diagonal of the 2 by 2 outline, which is how far a corner reaches from the centre
    // after a turn of 45 degrees.
    const float diag = std::sqrt(2.f);
    // The box has half size 1 at z = 10. Scaled by 4 in depth, its front moves to 10 - 4 = 6.
    // Turned by 45 degrees, its corner points at the ray, at about 8.59; its sides recede one for
    // one, so at x = 1.2 the hit is at 10 - (1.414 - 1.2), about 9.79.
    const Case cases[] = {
        {"plain, centre", glm::vec3(1), 0, 0, 9},
        {"plain, edge", glm::vec3(1), 0, 0.99f, 9},
        {"plain, outside", glm::vec3(1), 0, 1.01f, -1},
        {"deep", {1, 1, 4}, 0, 0, 6},
        {"wide", {3, 1, 1}, 0, 2.9f, 9},
        {"wide, outside", {3, 1, 1}, 0, 3.1f, -1},
        {"turned 45, centre", glm::vec3(1), 45, 0, 10 - diag},
        {"turned 45, beyond the square", glm::vec3(1), 45, 1.2f, 10 - (diag - 1.2f)},
        {"turned 45, outside", glm::vec3(1), 45, 1.5f, -1},
    };
    for (const Case& c : cases) {
        // A fresh world for each case, so that no earlier box can be hit.
        World w;
        GameObject& o = w.createObject("Box");
        o.transform().localPosition = {0, 0, 10};
        o.transform().localScale = c.scale;
        o.transform().setLocalEulerDegrees({0, c.yawDegrees, 0});
        o.addComponent<BoxCollider>().size = glm::vec3(2.f);
        auto hit = physics(w).raycast(glm::vec3(c.rayX, 0, 0), kForward, 100.f);
        // A miss has no hit to look into, so the case ends before the checks that read it.
        if (c.expected < 0) {
            EXPECT_FALSE(hit) << c.name;
            continue;
        }
        ASSERT_TRUE(hit) << c.name;
        EXPECT_NEAR(hit->distance, c.expected, 1e-4f) << c.name;
        // The ray starts at z = 0 and runs straight along Z, so the z of the hit point equals the
        // distance.
        EXPECT_NEAR(hit->point.z, c.expected, 1e-4f) << c.name;
        EXPECT_NEAR(hit->point.x, c.rayX, 1e-4f) << c.name;
    }
}

TEST_F(Raycast, CollidersUnderAMovedAndScaledParent) {
    GameObject& board = world.createObject("Board");
    board.transform().localPosition = {5, 0, 0};
    board.transform().localScale = glm::vec3(2.f);
    GameObject& tube = box("Tube", {0, 0, 4}, glm::vec3(1.f), &board);  // world: centre (5,0,8), size 2
    // The offset is scaled by the parent too: 1 becomes 2, the centre moves to z = 10 and the
    // front to 9. Across, the box spans x from 4 to 6, so 5.9 hits and 6.1 misses.
    tube.getComponent<BoxCollider>()->center = {0, 0, 1};               // moved 2 further away
    EXPECT_NEAR(distance({5.9f, 0, 0}), 9.f, 1e-4f);
    EXPECT_FLOAT_EQ(distance({6.1f, 0, 0}), -1.f);
}

TEST_F(Raycast, SpheresScaleByTheirLargestAxis) {
    GameObject& ball = sphere("Ball", {0, 0, 10}, 0.5f);
    // The sphere stays a sphere, with the largest scale applied: radius 0.5 * 3 = 1.5. Its front
    // is at 8.5, and a ray at y = 1.6 passes it.
    ball.transform().localScale = {1, 3, 1};
    EXPECT_NEAR(distance({0, 0, 0}), 8.5f, 1e-4f);
    // Off the centre the hit lies sqrt(1.5² - 1.4²), about 0.54, before the centre, so near 9.46.
    // The tolerance is wider because rounding grows under the root close to the sphere's edge.
    EXPECT_NEAR(distance({0, 1.4f, 0}), 10.f - std::sqrt(1.5f * 1.5f - 1.4f * 1.4f), 1e-3f);
    EXPECT_FLOAT_EQ(distance({0, 1.6f, 0}), -1.f);
}

TEST_F(Raycast, TheNearestHitComesFirstAndTheLengthLimits) {
    // The far box is created first, so a result that went by creation order would be wrong.
    box("Far", {0, 0, 20});
    sphere("Near", {0, 0, 10});
    box("Behind", {0, 0, -10});
    EXPECT_EQ(hitName({0, 0, 0}), "Near");
    // The sphere's front is at 9: a ray of length 8.9 stops short of it and one of 9.1 reaches it.
    EXPECT_EQ(hitName({0, 0, 0}, 8.9f), "");
    EXPECT_EQ(hitName({0, 0, 0}, 9.1f), "Near");
    EXPECT_EQ(hitName({0, 0, 12}), "Far");
    // The direction need not be of unit length: distances stay in world units.
    auto hit = physics(world).raycast(glm::vec3(0), glm::vec3(0, 0, 5), 100.f);
    ASSERT_TRUE(hit);
    // If the vector's length of 5 were not divided out, this would come out as 9 / 5 = 1.8.
    EXPECT_NEAR(hit->distance, 9.f, 1e-5f);
    // A zero direction cannot be normalised, so it gives no hit.
    EXPECT_FALSE(physics(world).raycast(glm::vec3(0), glm::vec3(0), 100.f));
}

TEST_F(Raycast, ARayStartingInsideAColliderPassesThroughIt) {
    box("Tube", {0, 0, 0}, {2, 2, 6});
    sphere("Candy", {0, 0, 0}, 0.5f);
    box("Wall", {0, 0, 10});
    // The start is inside both the tube and the candy, so neither is hit. From z = -5 the ray
    // enters the tube from outside, at its front face at -3.
    EXPECT_EQ(hitName({0, 0, 0}), "Wall");
    EXPECT_EQ(hitName({0, 0, -5}), "Tube");
}

TEST_F(Raycast, OnlyEnabledCollidersOfActiveObjectsAreHit) {
    GameObject& near = box("Near", {0, 0, 5});
    GameObject& mid = box("Mid", {0, 0, 10});
    box("Far", {0, 0, 15});
    // Near loses only its collider while its object stays active, and Mid is switched off as a
    // whole; either is enough to let the ray through.
    near.getComponent<BoxCollider>()->setEnabled(false);
    mid.setActive(false);
    EXPECT_EQ(hitName({0, 0, 0}), "Far");
    mid.setActive(true);
    EXPECT_EQ(hitName({0, 0, 0}), "Mid");
    near.getComponent<BoxCollider>()->setEnabled(true);
    EXPECT_EQ(hitName({0, 0, 0}), "Near");
    world.destroy(near);
    // The destroyed object stops being hit at once, before the step that ends the frame.
    EXPECT_EQ(hitName({0, 0, 0}), "Mid");
    world.step(test::kDt);
    // Mid and Far are left, so the destroyed box's collider has been dropped from the count.
    EXPECT_EQ(physics(world).colliderCount(), 2u);
}

TEST_F(Raycast, LayerMasksSelectAndTagsComeWithTheHitObject) {
    GameObject& ui = box("Button", {0, 0, 5});
    ui.layer = 5;
    GameObject& tube = box("Tube3", {0, 0, 10});
    tube.layer = 8;
    tube.tag = "Cylinder";
    GameObject& top = box("Top", {0, 0, 15});
    // Layer 31 is the sign bit of a 32-bit int, so its mask is negative: a test for a match must
    // compare with zero by != and not by >.
    top.layer = 31;
    EXPECT_EQ(hitName({0, 0, 0}), "Button");
    EXPECT_EQ(hitName({0, 0, 0}, 100.f, layerBit(8)), "Tube3");
    // With several layers selected, the nearest hit among them still wins.
    EXPECT_EQ(hitName({0, 0, 0}, 100.f, layerBit(8) | layerBit(5)), "Button");
    EXPECT_EQ(hitName({0, 0, 0}, 100.f, kAllLayers & ~layerBit(5)), "Tube3");
    EXPECT_EQ(hitName({0, 0, 0}, 100.f, layerBit(31)), "Top");
    // An empty mask selects no layer, so nothing is hit.
    EXPECT_EQ(hitName({0, 0, 0}, 100.f, 0), "");
    auto hit = physics(world).raycast(glm::vec3(0), kForward, 100.f, layerBit(8));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject->tag, "Cylinder");
    // The hit also names the exact collider, which tells colliders apart when an object has more
    // than one.
    EXPECT_EQ(hit->collider, tube.getComponent<BoxCollider>());
}

}  // namespace
}  // namespace ct
