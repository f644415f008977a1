// The primary pointer as the game reads it each frame: presses, holds, releases, touches, UI capture.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "tests/engine/core/test_components.h"

namespace ct {
namespace {

using test::kDt;

// What the game saw in one frame: "down", "held", "up" and the position.
struct Seen {
    bool down = false, held = false, up = false;
    glm::vec2 pos{0.f};
    // Compares the floats exactly, which works because positions are expected to come through just
    // as they were fed in.
    bool operator==(const Seen&) const = default;
};
// gtest prints a failed comparison through this operator, which it finds because it is in the same
// namespace as Seen.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << (s.down ? "down " : "") << (s.held ? "held " : "") << (s.up ? "up " : "") << "at ("
              << s.pos.x << ", " << s.pos.y << ")";
}

class Pointer : public ::testing::Test {
protected:
    // Events fed to in wait until a step takes them up, so each call advances one frame and then
    // reads the state the game would see in it.
    Seen frame() {
        world.step(kDt);
        return {in.pointerDown(), in.pointerHeld(), in.pointerUp(), in.pointerPosition()};
    }

    World world;
    // Must stay below world: members are initialised in the order they are declared, and this
    // reference is fetched from the world.
    Input& in = input(world);
};

TEST_F(Pointer, PressHoldMoveAndRelease) {
    in.mouseButton(true, 100, 200);
    // The frame of the press reports down and held together; from the next frame only held
    // remains.
    EXPECT_EQ(frame(), (Seen{true, true, false, {100, 200}}));
    EXPECT_EQ(in.pointerDelta(), glm::vec2(100, 200));  // from where the pointer was before
    EXPECT_EQ(frame(), (Seen{false, true, false, {100, 200}}));
    EXPECT_EQ(in.pointerDelta(), glm::vec2(0));
    in.mouseMove(105, 195);
    in.mouseMove(110, 190);  // several moves in one frame add up
    EXPECT_EQ(frame(), (Seen{false, true, false, {110, 190}}));
    // The delta spans the whole frame: from (100, 200) to (110, 190), and not just from the last
    // move.
    EXPECT_EQ(in.pointerDelta(), glm::vec2(10, -10));
    in.mouseButton(false, 120, 180);
    // On the release frame held is already false, and the position is where the button was let go.
    EXPECT_EQ(frame(), (Seen{false, false, true, {120, 180}}));
    EXPECT_EQ(frame(), (Seen{false, false, false, {120, 180}}));
}

TEST_F(Pointer, PressesAndReleasesQueuedTogetherGetAFrameEach) {
    // All three arrive before one step. Each press or release takes a frame of its own, so a quick
    // tap is not lost, and the position of a later event does not show early.
    in.mouseButton(true, 10, 10);
    in.mouseButton(false, 50, 60);
    in.mouseButton(true, 70, 80);
    EXPECT_EQ(frame(), (Seen{true, true, false, {10, 10}}));  // the press is seen where it happened
    EXPECT_EQ(frame(), (Seen{false, false, true, {50, 60}}));
    EXPECT_EQ(frame(), (Seen{true, true, false, {70, 80}}));
    // No release followed the second press, so it stays held.
    EXPECT_EQ(frame(), (Seen{false, true, false, {70, 80}}));
}

TEST_F(Pointer, ADoubledPressOrReleaseCountsOnce) {
    in.mouseButton(true, 1, 1);
    in.mouseButton(true, 1, 1);
    EXPECT_TRUE(frame().down);
    // The repeated press is dropped. Had it been queued like a real one, this frame would report
    // down again.
    EXPECT_EQ(frame(), (Seen{false, true, false, {1, 1}}));
    in.mouseButton(false, 1, 1);
    in.mouseButton(false, 1, 1);
    EXPECT_TRUE(frame().up);
    EXPECT_EQ(frame(), (Seen{false, false, false, {1, 1}}));
}

TEST_F(Pointer, TheFirstFingerIsThePointerAndOthersAreIgnored) {
    in.touch(0, TouchPhase::Began, 100, 100);
    EXPECT_EQ(frame(), (Seen{true, true, false, {100, 100}}));
    in.touch(1, TouchPhase::Began, 400, 400);
    in.touch(1, TouchPhase::Moved, 410, 410);
    EXPECT_EQ(frame(), (Seen{false, true, false, {100, 100}}));
    in.touch(0, TouchPhase::Moved, 120, 100);
    // The end of an ignored finger must not release the pointer, which still belongs to finger 0.
    in.touch(1, TouchPhase::Ended, 410, 410);
    EXPECT_EQ(frame(), (Seen{false, true, false, {120, 100}}));
    in.touch(0, TouchPhase::Ended, 130, 100);
    EXPECT_EQ(frame(), (Seen{false, false, true, {130, 100}}));
    // Once the first finger is up, the next one to touch becomes the pointer whatever its number.
    in.touch(2, TouchPhase::Began, 50, 60);  // a new first finger
    EXPECT_EQ(frame(), (Seen{true, true, false, {50, 60}}));
}

// Stands in for the user interface's hit test: takes every press that starts in the top half.
class FakeUi : public Service {
public:
    // Fetches the input of the same world, so a capture made here affects the object the test
    // reads.
    explicit FakeUi(World& w) : input_(input(w)) {}
    void onPhase(FramePhase p) override {
        // The phase comes after the frame's events are taken in and before the test reads the
        // result, so a captured press is never seen as down. The raw state is used because it
        // shows a press whoever it belongs to.
        if (p == FramePhase::AfterInput && input_.rawDown() && input_.pointerPosition().y > 480)
            input_.captureForUi();
    }

private:
    Input& input_;
};

TEST_F(Pointer, APressTakenByTheUiStaysHiddenFromTheGameUntilItEnds) {
    // Creates the service before the first frame, so that it takes part in that frame's phases.
    world.service<FakeUi>();
    in.mouseButton(true, 100, 900);  // on a button
    // The press is hidden but the position is not: the pointer can still be followed while the UI
    // has it.
    EXPECT_EQ(frame(), (Seen{false, false, false, {100, 900}}));
    EXPECT_TRUE(in.capturedByUi());
    EXPECT_TRUE(in.rawHeld());
    in.mouseMove(100, 100);  // dragged down onto the board: still the button's
    // Below 480 now, yet still hidden: the capture is decided where the press starts, not where it
    // moves.
    EXPECT_EQ(frame(), (Seen{false, false, false, {100, 100}}));
    in.mouseButton(false, 100, 100);
    // The release belongs to the captured press and is hidden as well; otherwise the game would
    // get an up without a down.
    EXPECT_EQ(frame(), (Seen{false, false, false, {100, 100}}));
    EXPECT_TRUE(in.rawUp());
    in.mouseButton(true, 100, 100);  // on the board
    EXPECT_EQ(frame(), (Seen{true, true, false, {100, 100}}));
    EXPECT_FALSE(in.capturedByUi());
}

TEST_F(Pointer, AUiPressReleasedAndAGamePressQueuedTogether) {
    world.service<FakeUi>();
    in.mouseButton(true, 100, 900);
    in.mouseButton(false, 100, 900);
    in.mouseButton(true, 100, 100);
    EXPECT_EQ(frame(), (Seen{false, false, false, {100, 900}}));
    // The capture has to last through the release frame and be over by the next one, where the
    // queued press on the board must reach the game.
    EXPECT_EQ(frame(), (Seen{false, false, false, {100, 900}}));
    EXPECT_EQ(frame(), (Seen{true, true, false, {100, 100}}));
}

TEST_F(Pointer, KeysAndTextLastOneFrame) {
    in.key(Key::Back);
    in.text("ab");
    // Pieces of text that arrive in the same frame are joined in order; the next step clears them.
    in.text("c");
    world.step(kDt);
    EXPECT_TRUE(in.backPressed());
    EXPECT_EQ(in.textInput(), "abc");
    world.step(kDt);
    EXPECT_FALSE(in.backPressed());
    EXPECT_EQ(in.textInput(), "");
}

TEST_F(Pointer, IdleTimeCountsRealSecondsWithoutInput) {
    // Stops game time, so the second counted below can only come from real time.
    world.clock().setTimeScale(0.f);
    test::stepFrames(world, 60);
    EXPECT_NEAR(in.idleSeconds(), 1.f, 1e-4f);
    in.mouseButton(true, 1, 1);
    test::stepFrames(world, 30);
    EXPECT_EQ(in.idleSeconds(), 0.f);  // holding counts as activity
    in.mouseButton(false, 1, 1);
    // The first of the 31 frames takes in the release, which is activity itself. The other 30 are
    // idle, half a second at 60 frames a second.
    test::stepFrames(world, 31);
    EXPECT_NEAR(in.idleSeconds(), 0.5f, 1e-4f);
}

}  // namespace
}  // namespace ct
