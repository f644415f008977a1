// Presses that arrive while a candy's animation is still running, played through the real game's
// driver the way a bot or a fast player would: taps queued with no step between them land two frames
// apart. Each case once left the board wrong; each now leaves it consistent and playable.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver_session.h"
#include "tests/support/temp_dir.h"

namespace ct::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// "Level12/Tube1/Ball_c_22[2]" -> "Ball_c_22": the name without its place among equal siblings.
std::string objectName(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.find('['));
}

class QuickHands : public ::testing::Test {
protected:
    void open(int level) {
        game_.emplace(CANDYTUBES_EXE,
                      std::vector<std::string>{"--headless", "--driver", "--data-dir", store_.path().string(),
                                               "--assets", CT_SHIPPED_DATA, "--seed", "1", "--level",
                                               std::to_string(level)});
        ASSERT_TRUE(game_->process.started());
        root_ = "Level" + std::to_string(level);
        game_->ok({{"cmd", "step"}, {"frames", 2}});
    }
    void TearDown() override {
        if (!game_) return;
        game_->process.send(R"({"id":"bye","cmd":"quit"})");
        game_->process.readLine();
        EXPECT_EQ(game_->process.wait(), 0);
    }

    // Queues a tap on tube k (1-based) without stepping: the driver presses on the next free frame.
    void tap(int k) { game_->ok({{"cmd", "tap"}, {"path", tube(k)}}); }
    void step(int frames) { game_->ok({{"cmd", "step"}, {"frames", frames}}); }
    std::string tube(int k) const { return root_ + "/Tube" + std::to_string(k); }

    json fields(const std::string& path, const std::string& type) {
        const json r = game_->ok({{"cmd", "inspect"}, {"path", path}});
        for (const json& c : r.value("components", json::array()))
            if (c.value("type", "") == type) return c["fields"];
        ADD_FAILURE() << "no " << type << " on " << path;
        return json::object();
    }
    json level() { return fields(root_, "LevelController"); }
    std::vector<std::string> balls(int k) {
        return fields(tube(k), "CylinderHandeler")["BallsInCylinder"].get<std::vector<std::string>>();
    }
    bool lifted(const std::string& candy) { return fields(candy, "BallHandeler").value("isPicked", false); }
    int logged(const std::string& text) {
        int n = 0;
        const json log = game_->ok({{"cmd", "log"}});
        for (const json& line : log["lines"])
            n += line.get<std::string>().find(text) != std::string::npos;
        return n;
    }

    TempDir store_;
    std::optional<DriverSession> game_;
    std::string root_;
};

// Tap Tube1, Tube1, Tube6 on frames 2, 4, 6 of level 12: the second tap sends the candy home, so the
// third finds nothing held and only selects the empty Tube6. The candy once dropped into Tube6.
TEST_F(QuickHands, ACancelledLiftDoesNotDrop) {
    open(12);
    const auto tube1 = balls(1);
    ASSERT_EQ(tube1.size(), 4u);
    ASSERT_TRUE(balls(6).empty());
    tap(1);
    tap(1);
    tap(6);
    step(40);
    EXPECT_EQ(balls(1), tube1);
    EXPECT_TRUE(balls(6).empty());
    const json l = level();
    EXPECT_EQ(l.value("moves", -1), 0);
    EXPECT_TRUE(l["pickedBall"].is_null());
    EXPECT_FALSE(lifted(tube1.back()));
}

// Tap Tube4, Tube3 (full: refused), Tube1 of level 12 with no steps: the refusal's put-back belongs to
// Tube4's candy alone, so Tube1's candy stays lifted and held, and the next tap makes a move. The
// put-back once released Tube1's candy instead and the board took no more moves.
TEST_F(QuickHands, ARefusedDropReleasesOnlyItsOwnCandy) {
    open(12);
    const std::string fromTube4 = balls(4).back();
    const std::string fromTube1 = balls(1).back();
    tap(4);
    tap(3);
    tap(1);
    step(60);
    json l = level();
    EXPECT_EQ(l["pickedBall"], fromTube1);
    EXPECT_EQ(l["selectedCylinder"], tube(1));
    EXPECT_TRUE(lifted(fromTube1));
    EXPECT_FALSE(lifted(fromTube4));
    EXPECT_EQ(balls(4).back(), fromTube4);
    EXPECT_EQ(balls(3).size(), 4u);

    tap(6);
    step(30);
    const auto six = balls(6);
    ASSERT_EQ(six.size(), 1u);
    EXPECT_EQ(six[0], tube(6) + "/" + objectName(fromTube1));
    l = level();
    EXPECT_EQ(l.value("moves", -1), 1);
    EXPECT_TRUE(l["pickedBall"].is_null());
    EXPECT_FALSE(lifted(balls(6).back()));
}

// Level 1's three-move solution, then a double tap on the just-sorted tube and an empty one within a
// few frames: the completing placement closed the level, so neither press does anything. Once the
// fourth move was taken, the sorted tube broken and the completion logged twice.
TEST_F(QuickHands, TheCompletingMoveClosesTheLevelAtOnce) {
    open(1);
    const int solution[][2] = {{1, 3}, {2, 1}, {3, 2}};  // tubes 1-based
    for (const auto& move : solution) {
        tap(move[0]);
        step(20);
        tap(move[1]);
        step(20);
    }
    tap(2);
    tap(4);
    step(2);
    json l = level();
    EXPECT_EQ(l.value("levelCompleted", false), true);
    EXPECT_EQ(l.value("LevelStarted", true), false);
    step(60);
    l = level();
    EXPECT_EQ(l.value("moves", -1), 3);
    EXPECT_TRUE(l["pickedBall"].is_null());
    EXPECT_EQ(balls(2).size(), 4u);
    EXPECT_TRUE(fields(tube(2), "CylinderHandeler").value("cylinderSorted", false));
    EXPECT_TRUE(balls(4).empty());
    EXPECT_EQ(logged("level 1 completed in 3 moves"), 1);
    EXPECT_EQ(logged("completed in 4 moves"), 0);
    EXPECT_EQ(game_->ok({{"cmd", "prefs"}, {"key", "BestMoves1"}}).value("value", -1), 3);
}

}  // namespace
}  // namespace ct::test
