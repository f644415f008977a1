// Quick hands on the board: random taps and drags with random gaps of 0 to 10 frames, on several
// levels and seeds. After every frame the board must be consistent, and at the end it must still play.
//
// Consistent means: every candy in exactly one tube's list (and a child of that tube, which its
// BelongsToCylinder names), at most four to a tube; at most one candy lifted, and that one is the
// level's held candy, the top of the selected tube; every other candy resting in the slot of its list
// index or on its way there; moves equal to the placements seen; after the completing placement no
// candy changes tube and OnLevelCompleted is raised once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "board_fixture.h"
#include "engine/tween/tweens.h"
#include "game/board/leveldata/level_file.h"
#include "tests/support/shipped_data.h"

namespace ct::testing {
namespace {

struct Case {
    std::string name;
    leveldata::LevelData level;
    glm::ivec2 screen{540, 960};
};

leveldata::LevelData shipped(const std::string& file) {
    const auto path = test::shippedData() / "levels" / file;
    leveldata::LoadResult r = leveldata::loadLevelFile(path);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.level;
}

std::vector<Case> cases() {
    return {
        // A move or two from done: random play completes them often, so completion meets quick hands.
        {"one to sort", levelOf({{0, 0, 0}, {0}, {1, 1}, {1, 1}, {}}, 1)},
        {"nearly solved", levelOf({{0, 0, 0}, {0}, {1, 1, 1}, {1}, {}}, 2)},
        {"four tubes", levelOf({{1, 2}, {3}, {4, 4, 5, 5}, {}}, 4)},
        {"level 1", shipped("level-001.json")},
        {"level 12", shipped("level-012.json")},
        {"level 50", shipped("level-050.json")},
        {"race level 3", shipped("race-a-03.json"), {1080, 960}},
    };
}

class Checker {
public:
    explicit Checker(Board& b) : b_(b) {
        for (const auto& ball : b_.level->allBalls) home_[ball.get()] = ball->BelongsToCylinder.get();
        connection_ = b_.level->OnLevelCompleted.connect([this] { ++completions_; });
    }

    // The consistency rule; the first breach is returned as text, empty when it holds.
    std::string check() {
        std::ostringstream why;
        LevelController& lc = *b_.level;
        std::map<const BallHandeler*, int> seen;
        int sorted = 0;
        for (const auto& tubeRef : lc.levelCylinders) {
            const CylinderHandeler& tube = *tubeRef;
            sorted += tube.cylinderSorted;
            if (tube.ballCount() > 4) why << tube.gameObject().name << " holds " << tube.ballCount() << "; ";
            for (int i = 0; i < tube.ballCount(); ++i) {
                const BallHandeler* ball = tube.BallsInCylinder[std::size_t(i)].get();
                if (!ball) {
                    why << tube.gameObject().name << " lists a dead candy; ";
                    continue;
                }
                ++seen[ball];
                const std::string at = ball->gameObject().path();
                if (ball->BelongsToCylinder.get() != &tube) why << at << " belongs elsewhere; ";
                if (ball->gameObject().parent() != &tube.gameObject()) why << at << " is not a child of its tube; ";
                const bool held = lc.pickedBall.get() == ball;
                if (ball->isPicked && !held) why << at << " is lifted but not held; ";
                if (held) {
                    if (i != tube.ballCount() - 1) why << at << " is held but not the top; ";
                    if (lc.selectedCylinder.get() != &tube) why << at << " is held but its tube is not selected; ";
                } else if (!tweens(b_.world).isTweening(ball->gameObject())) {
                    const glm::vec3 p = ball->transform().localPosition;
                    const float slot = tube.slotHeight(i);
                    if (std::abs(p.x) > 1e-3f || std::abs(p.y) > 1e-3f || std::abs(p.z - slot) > 1e-3f)
                        why << at << " rests at z " << p.z << ", not in its slot " << i << " (z " << slot << "); ";
                }
            }
        }
        for (const auto& ball : lc.allBalls) {
            const int n = seen.count(ball.get()) ? seen[ball.get()] : 0;
            if (n != 1) why << ball->gameObject().path() << " is in " << n << " lists; ";
        }
        if (lc.pickedBall && !lc.pickedBall->isPicked) why << "the held candy is not lifted; ";
        if (lc.selectedCylinder && lc.selectedCylinder->ballCount() > 0 && !lc.pickedBall)
            why << lc.selectedCylinder->gameObject().name << " is selected, holds candies, and none is held; ";

        // Placements: a candy whose tube changed since the last frame.
        for (auto& [ball, tube] : home_) {
            if (ball->BelongsToCylinder.get() == tube) continue;
            tube = ball->BelongsToCylinder.get();
            ++placements_;
            if (completedAt_ >= 0) why << "a candy moved after the level was complete; ";
        }
        if (lc.moves != placements_) why << "moves " << lc.moves << " but " << placements_ << " placements; ";
        if (completedAt_ < 0 && float(sorted) == lc.CylindersToSort) completedAt_ = placements_;
        if (completions_ > 1) why << "OnLevelCompleted raised " << completions_ << " times; ";
        return why.str();
    }

    bool completed() const { return completedAt_ >= 0; }
    int completions() const { return completions_; }

private:
    Board& b_;
    std::map<BallHandeler*, CylinderHandeler*> home_;
    int placements_ = 0;
    int completedAt_ = -1;
    int completions_ = 0;
    Connection connection_;
};

// Plays one random session; returns the first breach with the actions that led to it.
class Session {
public:
    Session(Board& b, std::uint64_t seed) : b_(b), checker_(b), rng_(seed) {}

    std::string play(int actions) {
        for (int a = 0; a < actions && failure_.empty(); ++a) {
            const int kind = pick(0, 99);
            if (kind < 55)
                tap(tubePoint(randomTube()));
            else if (kind < 65)
                tap(emptyPoint());
            else
                drag();
            frames(pick(0, 10));
        }
        frames(90);  // every animation ends
        return failure_;
    }

    // After the storm: the next legal move works, or, on a completed level, no press moves anything.
    std::string nextMoveWorks() {
        LevelController& lc = *b_.level;
        const int before = lc.moves;
        CylinderHandeler* from = lc.pickedBall ? lc.pickedBall->BelongsToCylinder.get() : nullptr;
        if (!from)
            for (auto& t : lc.levelCylinders)
                if (t->ballCount() > 0) from = t.get();
        CylinderHandeler* to = nullptr;
        for (auto& t : lc.levelCylinders)
            if (t.get() != from && t->ballCount() < 4) to = t.get();
        if (!from || !to) return "no legal move left on an unfinished board";
        BallHandeler* candy = from->BallsInCylinder.back().get();
        // Quick taps: a press held past the lift would arm a drag, and its release over the same
        // tube would put the candy back.
        if (!lc.pickedBall) tap(tubePoint(*from), 0), frames(20);
        tap(tubePoint(*to), 0);
        frames(30);
        if (!failure_.empty()) return failure_;
        if (checker_.completed() && before != lc.moves) return "a press moved a candy on a completed level";
        if (checker_.completed()) return {};
        if (lc.moves != before + 1 || to->BallsInCylinder.back().get() != candy)
            return "the next legal move did not happen (moves " + std::to_string(before) + " -> " +
                   std::to_string(lc.moves) + ", input open " + std::to_string(lc.LevelStarted) + ", from " +
                   from->gameObject().name + " to " +
                   to->gameObject().name + ", selected " +
                   (lc.selectedCylinder ? lc.selectedCylinder->gameObject().name : std::string("none")) + ", held " +
                   (lc.pickedBall ? lc.pickedBall->gameObject().path() : std::string("none")) + ")\n" + log_.str();
        return {};
    }

    const Checker& checker() const { return checker_; }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    CylinderHandeler& randomTube() {
        auto& tubes = b_.level->levelCylinders;
        return *tubes[std::size_t(pick(0, int(tubes.size()) - 1))];
    }
    glm::vec2 tubePoint(const CylinderHandeler& t) {
        log_ << t.gameObject().name << ' ';
        return b_.screenAt(t.transform().position() + glm::vec3(0.f, 2.f, 0.f));
    }
    glm::vec2 emptyPoint() {  // above every tube: hits nothing
        log_ << "air ";
        return {float(b_.world.screenWidth) * 0.5f, float(b_.world.screenHeight) - 4.f};
    }

    void frames(int n) {
        log_ << '+' << n << ' ';
        for (int i = 0; i < n && failure_.empty(); ++i) frame();
    }
    void frame() {
        b_.world.step(kDt);
        ++frame_;
        if (std::string why = checker_.check(); !why.empty() && failure_.empty())
            failure_ = "frame " + std::to_string(frame_) + ": " + why + "\n  after: " + log_.str();
    }

    void tap(glm::vec2 p, int hold = -1) {
        input(b_.world).mouseButton(true, p.x, p.y);
        frame();
        frames(hold >= 0 ? hold : pick(0, 10));
        input(b_.world).mouseButton(false, p.x, p.y);
        frame();
    }
    void drag() {
        log_ << "drag ";
        glm::vec2 p = tubePoint(randomTube());
        input(b_.world).mouseButton(true, p.x, p.y);
        frame();
        frames(pick(0, 15));  // sometimes released before the lift ends
        const glm::vec2 to = pick(0, 4) == 0 ? emptyPoint() : tubePoint(randomTube());
        const int steps = pick(1, 8);
        for (int s = 1; s <= steps; ++s) {
            const glm::vec2 q = p + (to - p) * (float(s) / float(steps));
            input(b_.world).mouseMove(q.x, q.y);
            frame();
        }
        frames(pick(0, 10));
        input(b_.world).mouseButton(false, to.x, to.y);
        frame();
    }

    Board& b_;
    Checker checker_;
    std::mt19937_64 rng_;
    std::ostringstream log_;
    std::string failure_;
    int frame_ = 0;
};

TEST(BoardProperty, QuickHandsLeaveAConsistentBoardThatStillPlays) {
    int completedSessions = 0;
    for (const Case& c : cases()) {
        for (std::uint64_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(c.name + ", seed " + std::to_string(seed));
            Board b(c.level, true, c.screen);
            b.step(2);  // input opens
            Session s(b, seed * 7919 + c.level.tubes.size());
            const std::string breach = s.play(60);
            ASSERT_EQ(breach, "");
            ASSERT_EQ(s.nextMoveWorks(), "");
            EXPECT_LE(s.checker().completions(), 1);
            if (s.checker().completed()) {
                ++completedSessions;
                EXPECT_EQ(s.checker().completions(), 1) << "a completed level raises OnLevelCompleted once";
            }
        }
    }
    EXPECT_GT(completedSessions, 0) << "no session reached completion: the test no longer covers it";
}

}  // namespace
}  // namespace ct::testing
