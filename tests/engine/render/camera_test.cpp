// Orthographic cameras: viewport rectangles (off-screen ones too), screen rays and their round trip.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"

namespace ct {
namespace {

// Places orthographic cameras in a 540 by 960 world and compares viewport rectangles, screen rays,
// world points and camera order with numbers worked out by hand. Tests get their cameras from
// camera(), which adds one to the fixture's world, and compare vectors through expectNear(), which
// accepts a distance up to 1e-3. The round-trip test builds worlds of its own instead and checks
// that a point sent to the screen comes back along the ray.
class Cameras : public ::testing::Test {
protected:
    void SetUp() override {
        log::setConsoleLevel(log::Level::Error);
        world.screenWidth = 540;
        world.screenHeight = 960;
    }
    Camera& camera(const std::string& name, ViewRect rect, glm::vec3 at = {0, 0, -10}, float size = 5.f) {
        GameObject& o = world.createObject(name);
        o.transform().localPosition = at;
        Camera& c = o.addComponent<Camera>();
        c.rect = rect;
        c.orthographicSize = size;
        return c;
    }
    static void expectNear(glm::vec3 actual, glm::vec3 expected, const std::string& what) {
        EXPECT_NEAR(glm::distance(actual, expected), 0.f, 1e-3f)
            << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
    }

    World world;
};

TEST_F(Cameras, FullScreenCameraMapsCornersAndCentre) {
    Camera& cam = camera("Main", {}, {1, 2, -10});
    // orthographicSize is half the view's height, and the width follows the aspect: 5 * 540 / 960
    // = 2.8125. With the camera at x = 1 the view runs from -1.8125 to 3.8125.
    const float halfWidth = 5.f * 540.f / 960.f;
    struct Case {
        glm::vec2 screen;
        glm::vec3 world;
    };
    const Case cases[] = {
        {{270, 480}, {1, 2, -10}},
        {{0, 0}, {1 - halfWidth, -3, -10}},  // bottom left: screen y grows upwards
        {{540, 960}, {1 + halfWidth, 7, -10}},
        {{540, 0}, {1 + halfWidth, -3, -10}},
    };
    for (const Case& c : cases) {
        Ray ray = cam.screenPointToRay(c.screen);
        expectNear(ray.origin, c.world, "ray origin");
        expectNear(ray.direction, {0, 0, 1}, "ray direction");
        // The ray starts at the camera's own z of -10, while the world point is the same x and y
        // on the plane z = 0.
        glm::vec3 onPlane = cam.screenToWorldPoint(c.screen);
        expectNear(onPlane, {c.world.x, c.world.y, 0}, "world point");
    }
}

TEST_F(Cameras, WorldToScreenAndBackIsTheSamePointForAnyViewport) {
    const ViewRect rects[] = {
        {0, 0, 1, 1},      // full screen
        {0, -0.5f, 1, 1},  // the bottom half of a split screen shows the top of this view
        {0, 0.5f, 1, 1},   // the top half
        {0.5f, 0.25f, 0.5f, 0.5f},
    };
    const glm::vec3 points[] = {{0, 0, 0}, {1.5f, -2.f, 3.f}, {-2.5f, 4.5f, 0.5f}, {20, 30, 1}};
    for (const ViewRect& r : rects) {
        // This world keeps its default screen size, so the round trip does not lean on the size
        // that SetUp() chose.
        World w;
        GameObject& o = w.createObject("Cam");
        o.transform().localPosition = {0.5f, -1, -10};
        Camera& cam = o.addComponent<Camera>();
        cam.rect = r;
        for (glm::vec3 p : points) {
            glm::vec3 s = cam.worldToScreenPoint(p);
            // s.z is the distance in front of the camera, which stands at z = -10: a point at z =
            // 3 gives 13. The same number is the ray length that leads back to the point below.
            EXPECT_NEAR(s.z, p.z + 10.f, 1e-4f);
            Ray ray = cam.screenPointToRay({s.x, s.y});
            expectNear(ray.origin + ray.direction * s.z, p, "round trip");
        }
    }
}

TEST_F(Cameras, SplitScreenViewportsSeeOnlyTheirVisibleHalf) {
    Camera& bottom = camera("Bottom", {0, -0.5f, 1, 1}, {0, 0, -10});
    Camera& top = camera("Top", {0, 0.5f, 1, 1}, {100, 0, -10});
    // The rectangle is x, y, width, height in pixels and is not clipped to the screen: -0.5 * 960
    // = -480. The aspect therefore stays that of the whole view.
    EXPECT_EQ(bottom.pixelRect(), glm::vec4(0, -480, 540, 960));
    EXPECT_FLOAT_EQ(bottom.aspect(), 540.f / 960.f);
    struct Case {
        glm::vec2 screen;
        bool bottomSees, topSees;
    };
    // The lower and left edges belong to a view, the upper and right ones do not: y = 479 is the
    // bottom camera's, 480 the top one's, and y = 960 or x = 540 nobody's.
    const Case cases[] = {
        {{270, 0}, true, false},   {{270, 479}, true, false},  {{270, 480}, false, true},
        {{270, 959}, false, true}, {{270, 960}, false, false}, {{270, -1}, false, false},
        {{-1, 100}, false, false}, {{540, 100}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bottom.seesScreenPoint(c.screen), c.bottomSees) << c.screen.y;
        EXPECT_EQ(top.seesScreenPoint(c.screen), c.topSees) << c.screen.y;
    }
    // The screen's bottom edge shows the middle of the bottom camera's view; the top edge its top.
    expectNear(bottom.screenPointToRay({270, 0}).origin, {0, 0, -10}, "bottom camera, screen bottom");
    // The bottom view spans y from -480 to 480, so 480 is its upper edge, 5 units above its
    // centre.
    expectNear(bottom.screenPointToRay({270, 480}).origin, {0, 5, -10}, "bottom camera, screen middle");
    expectNear(top.screenPointToRay({270, 960}).origin, {100, 0, -10}, "top camera, screen top");
    expectNear(top.screenPointToRay({270, 480}).origin, {100, -5, -10}, "top camera, screen middle");
}

TEST_F(Cameras, AScreenRayHitsWhatIsDrawnThere) {
    Camera& cam = camera("Main", {0, -0.5f, 1, 1});
    GameObject& tube = world.createObject("Tube");
    tube.transform().localPosition = {1.2f, 3.f, 0};
    tube.addComponent<BoxCollider>().size = {0.5f, 2.f, 0.5f};
    glm::vec3 s = cam.worldToScreenPoint(tube.transform().position());
    auto hit = physics(world).raycast(cam.screenPointToRay({s.x, s.y}), 100.f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject, &tube);
    // The box is 0.5 deep, so its near face is at z = -0.25, and a ray from z = -10 travels 9.75.
    EXPECT_NEAR(hit->distance, 10.f - 0.25f, 1e-4f);
}

TEST_F(Cameras, EnabledCamerasComeByDepthAndTheTaggedOneIsMain) {
    Camera& a = camera("A", {});
    Camera& b = camera("B", {});
    Camera& c = camera("C", {});
    a.depth = 2;
    b.depth = -1;
    c.depth = 0;
    // Without a tagged camera the lowest depth comes first: -1 beats 0 and 2.
    EXPECT_EQ(Camera::main(world), &b);
    c.gameObject().tag = "MainCamera";
    EXPECT_EQ(Camera::main(world), &c);
    // Switching a camera off takes it out of all() and out of main(), in spite of its tag.
    c.setEnabled(false);
    std::vector<Camera*> expected{&b, &a};
    EXPECT_EQ(Camera::all(world), expected);
    EXPECT_EQ(Camera::main(world), &b);
}

}  // namespace
}  // namespace ct
