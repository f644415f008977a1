/*
 * Plays one level by alternating planning with simulated taps. Before each move the live board is
 * turned into a puzzle for the solver, and the first move of its answer, or now and then a detour,
 * becomes two presses: one to lift, one to drop. Planned and random mistakes slip extra presses in
 * between. Time passes only through frame(), which also releases the held button, and the pauses
 * are game seconds counted from lastPress_. The completion event sets completed_; that flag or an
 * error text in summary_ ends the loop and turns later presses into no-ops.
 */
#include "apps/candytubes-record/scripted_player.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "game/board/ball_handeler.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_controller.h"
#include "game/board/solver/search.h"

namespace ct::record {
namespace {

// Counted by frame() after the frame that takes the press, so the button is down for six steps:
// 0.1 s at 60 frames per second.
constexpr int kHoldFrames = 5;  // a quick tap: released before the 0.15 s lift ends

// Good for one game only: the flags, the counts and the last press time are not reset. It keeps
// references, so the world and the level must outlive it.
class Player {
public:
    Player(World& world, LevelController& level, const PaceModel& model, const PlayerHabits& habits,
           std::uint64_t seed, float dt)
        : world_(world), level_(level), pace_(model, seed), habits_(habits), dt_(dt) {}

    TakeSummary play(double timeLimit) {
        Connection done = level_.OnLevelCompleted.connect([this] { completed_ = true; });
        const double start = world_.clock().time();
        lastPress_ = start;
        const int tubes = int(level_.levelCylinders.size());
        // When the planned mistakes come: early enough that the board still offers them.
        const int plannedMoves = int(plan().size());
        // With a plan of 20 moves, refused drops are drawn below 10 and wrong picks from 1 up to
        // 18. The max(1, ...) keeps the range usable when the plan is very short or empty.
        std::vector<int> refuseAt, wrongAt;
        for (int i = 0; i < habits_.refusedDrops; ++i)
            refuseAt.push_back(pace_.pick(std::max(1, plannedMoves / 2)));
        for (int i = 0; i < habits_.wrongPicks; ++i)
            wrongAt.push_back(1 + pace_.pick(std::max(1, plannedMoves - 2)));
        // No tube has index -1, so the first move is never chained and no detour is ruled out as a
        // step back.
        solver::Move last{-1, -1};
        for (int moveNo = 0; !completed_ && summary_.error.empty(); ++moveNo) {
            // Checked once per move, so a game can run past the limit by the presses of the move
            // under way.
            if (world_.clock().time() - start > timeLimit) {
                summary_.error = "not solved within " + std::to_string(int(timeLimit)) + " s";
                break;
            }
            std::vector<solver::Move> path = plan();
            // plan() is empty both when enough tubes are sorted and when it has no move to offer,
            // so the board must be asked before this counts as an error.
            if (path.empty() && solvedOnBoard()) break;  // the completion event follows 0.15 s later
            if (path.empty()) {
                summary_.error = "the solver found no way on from this board";
                break;
            }
            solver::Move move = path.front();
            // Detours stay out of the last two moves of a plan. They need no repair, because the
            // next turn of the loop plans again from whatever board they leave.
            if (path.size() >= 3 && summary_.detours < habits_.maxDetours &&
                pace_.chance() < habits_.detourChance)
                if (auto other = plausibleDetour(last)) {
                    move = *other;
                    ++summary_.detours;
                }
            // After a move 2 to 5, the moves 5 to 1, 2 to 3 and 4 to 5 all count as chained.
            const bool chained = move.from == last.to || move.from == last.from || move.to == last.to;
            double wait = moveNo == 0 ? pace_.firstLook(tubes) : pace_.think(tubes, chained);

            if (due(wrongAt, moveNo) || pace_.chance() < habits_.extraMistake) {
                if (auto wrong = wrongTube(move)) {
                    press(*wrong, wait);            // the wrong candy comes up...
                    press(*wrong, pace_.notice());  // ... and goes back
                    ++summary_.wrongPicks;
                    wait = pace_.think(tubes, true);
                }
            }
            press(move.from, wait);
            if (due(refuseAt, moveNo) || pace_.chance() < habits_.extraMistake) {
                if (auto full = fullTube(move)) {
                    press(*full, pace_.drop());        // refused: the candy flies home by itself
                    press(move.from, pace_.notice());  // lift it again
                    ++summary_.refusedDrops;
                } else {
                    // An entry for the next move keeps the mistake pending until a full tube
                    // exists or the game ends.
                    refuseAt.push_back(moveNo + 1);  // no full tube to hit now: later
                }
            }
            press(move.to, pace_.drop());
            last = move;
        }
        // The completion event comes 0.15 s after the last drop.
        for (int i = 0; i < 60 && !completed_; ++i) frame();
        while (holdLeft_ > 0) frame();
        summary_.solved = completed_;
        summary_.moves = level_.moves;
        // Measured to the last press, so the frames spent waiting for the completion event do not
        // count.
        summary_.seconds = lastPress_ - start;
        if (!completed_ && summary_.error.empty()) summary_.error = "the level did not complete";
        return summary_;
    }

private:
    // Uses up the entry it finds, so one planned mistake happens at one move.
    static bool due(std::vector<int>& at, int moveNo) {
        auto it = std::find(at.begin(), at.end(), moveNo);
        if (it == at.end()) return false;
        at.erase(it);
        return true;
    }

    CylinderHandeler& tube(int index) { return *level_.levelCylinders[std::size_t(index)]; }
    int tubeCount() const { return int(level_.levelCylinders.size()); }
    bool sorted(int index) { return tube(index).cylinderSorted; }

    bool solvedOnBoard() {
        int n = 0;
        for (int i = 0; i < tubeCount(); ++i) n += sorted(i) ? 1 : 0;
        // The target is a float; adding a half before the cut rounds it, so 2.9999 gives 3 and not
        // 2.
        return n >= int(level_.CylindersToSort + 0.5f);
    }

    // A shortest way on from the live board (sorted tubes are done and left alone), in real tube indices.
    std::vector<solver::Move> plan() {
        solver::Puzzle puzzle;
        // Maps the puzzle's indices back to the board's. With tube 1 of four sorted, real is {0,
        // 2, 3}, and the solver's move 1 to 2 comes out as 2 to 3.
        std::vector<int> real;
        int sortedCount = 0;
        for (int i = 0; i < tubeCount(); ++i) {
            if (sorted(i)) {
                ++sortedCount;
                continue;
            }
            std::vector<int> colours;
            for (const auto& b : tube(i).BallsInCylinder) colours.push_back(int(b->BallColor));
            puzzle.tubes.push_back(std::move(colours));
            real.push_back(i);
        }
        // Sorted tubes are left out of the puzzle, so they must come off its goal too: 6 to sort
        // with 2 done leaves 4.
        puzzle.cylindersToSort = int(level_.CylindersToSort + 0.5f) - sortedCount;
        if (puzzle.cylindersToSort <= 0) return {};
        solver::SolveBudget budget;
        budget.maxNodes = 400'000;
        // The node budget bounds the work per move; a board not solved within it goes to the
        // weighted search instead.
        solver::SolveResult r = solver::solveExact(puzzle, budget);
        if (!r.solved) r = solver::solveWeighted(puzzle);
        std::vector<solver::Move> out;
        for (const solver::Move& m : r.moves)
            out.push_back({real[std::size_t(m.from)], real[std::size_t(m.to)]});
        return out;
    }

    // A legal move a person might try: not from or onto a sorted tube, not straight back.
    std::optional<solver::Move> plausibleDetour(solver::Move last) {
        std::vector<solver::Move> options;
        for (int f = 0; f < tubeCount(); ++f)
            for (int t = 0; t < tubeCount(); ++t) {
                if (f == t || sorted(f) || sorted(t) || tube(f).ballCount() == 0 ||
                    tube(t).ballCount() >= CylinderHandeler::kCapacity)
                    continue;
                if (f == last.to && t == last.from) continue;
                // Colours are not compared: any unsorted tube with room will do as a target.
                options.push_back({f, t});
            }
        if (options.empty()) return std::nullopt;
        return options[std::size_t(pace_.pick(int(options.size())))];
    }

    // A tube with candies the player did not mean to pick.
    std::optional<int> wrongTube(solver::Move move) {
        std::vector<int> options;
        for (int i = 0; i < tubeCount(); ++i)
            if (i != move.from && i != move.to && !sorted(i) && tube(i).ballCount() > 0) options.push_back(i);
        if (options.empty()) return std::nullopt;
        return options[std::size_t(pace_.pick(int(options.size())))];
    }

    // A full tube to drop on by mistake (it refuses).
    std::optional<int> fullTube(solver::Move move) {
        // Sorted tubes are not filtered out here, unlike in wrongTube(): being full is all that
        // counts.
        std::vector<int> options;
        for (int i = 0; i < tubeCount(); ++i)
            if (i != move.from && tube(i).ballCount() >= CylinderHandeler::kCapacity) options.push_back(i);
        if (options.empty()) return std::nullopt;
        return options[std::size_t(pace_.pick(int(options.size())))];
    }

    // The release is queued after the step, so the world sees it in the next one.
    void frame() {
        world_.step(dt_);
        if (holdLeft_ > 0 && --holdLeft_ == 0) input(world_).mouseButton(false, held_.x, held_.y);
    }

    // Presses on a tube `pause` game seconds after the previous press (the press lands in the frame
    // whose clock first reaches that time).
    void press(int index, double pause) {
        if (!summary_.error.empty() || completed_) return;
        // With dt 0.1, a last press at 10.0 and a pause of 0.55, waiting stops at 10.5 and the
        // press frame ends at 10.6. The 1e-6 absorbs rounding, and a button still held delays the
        // press further.
        const double due = lastPress_ + pause;
        while (world_.clock().time() + dt_ < due - 1e-6 || holdLeft_ > 0) frame();
        const glm::vec3 top = tube(index).transform().position() + glm::vec3(0.f, 2.f, 0.f);
        const glm::vec3 s = level_.LevelCamera->worldToScreenPoint(top);
        if (s.x < 0 || s.y < 0 || s.x >= float(world_.screenWidth) || s.y >= float(world_.screenHeight)) {
            summary_.error = "tube " + std::to_string(index + 1) + " is off the screen";
            return;
        }
        held_ = {s.x, s.y};
        input(world_).mouseButton(true, s.x, s.y);
        frame();
        lastPress_ = world_.clock().time();
        // Set after the press's own frame, or that frame would already use up one of the hold.
        holdLeft_ = kHoldFrames;
        ++summary_.presses;
    }

    World& world_;
    LevelController& level_;
    Pace pace_;
    PlayerHabits habits_;
    float dt_;
    double lastPress_ = 0;
    int holdLeft_ = 0;
    glm::vec2 held_{0.f};
    bool completed_ = false;
    TakeSummary summary_;
};

}  // namespace

TakeSummary playLevel(World& world, LevelController& level, const PaceModel& pace, const PlayerHabits& habits,
                      std::uint64_t seed, float dt, double timeLimit) {
    Player player(world, level, pace, habits, seed, dt);
    return player.play(timeLimit);
}

}  // namespace ct::record
