/*
 * Finds a next move for the board in play, has it paid for and marks the two tubes it concerns. A
 * press is answered from a held plan, by a search within the same frame, or by a search on another
 * thread whose result update collects and offers later. The board can change between finding,
 * paying and showing, so the level's move count is noted and compared again before a late result
 * is used. The planner itself moves into the search thread and comes back in collectSearch, so a
 * running search must be collected before the planner is used again.
 */
#include "game/assists/hint.h"

#include <chrono>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "game/assists/assist_purchase.h"
#include "game/assists/level_position.h"
#include "game/assists/undo.h"
#include "game/board/ball_handeler.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_controller.h"
#include "game/board/solver/level_puzzle.h"
#include "game/flow/service_calls.h"

namespace ct {

namespace {
// update compares the current notice with this same text, so that it clears this message and
// leaves a different one standing.
constexpr const char* kLooking = "LOOKING FOR A HINT...";
}  // namespace

// Returns the planner for this level and keeps its plans from press to press while the level and
// its tube count stay the same.
assists::HintPlanner& HintAssist::planner(LevelController& level) {
    // A new level, or a new tube on it: the plans held are for another board.
    if (plannedFor_.get() != &level || plannedTubes_ != level.levelCylinders.size()) {
        const leveldata::LevelData* data = levelData ? levelData(level.Levelnumber) : nullptr;
        // The level's data serves only when the level is new here and the tube counts agree. With
        // data for 8 tubes and a board of 9, the certified moves start from a different position,
        // so an empty planner is used.
        if (data && plannedFor_.get() != &level && data->tubes.size() == level.levelCylinders.size())
            planner_ = assists::HintPlanner(solver::puzzleOf(*data), solver::certifiedMoves(*data),
                                            data->certified && data->certified->optimal);
        else
            planner_ = assists::HintPlanner();
        plannedFor_ = &level;
        plannedTubes_ = level.levelCylinders.size();
    }
    return planner_;
}

assists::Hint HintAssist::computeHint() {
    if (searching()) collectSearch();  // the planner is the search's until it ends
    LevelController* level = currentLevel(world());
    if (!level) return {};
    const auto t0 = std::chrono::steady_clock::now();
    // Without an undo component the history is empty, and the planner has no way back to retrace.
    std::vector<solver::Move> history = undo ? undo->historyMoves() : std::vector<solver::Move>{};
    assists::Hint hint = planner(*level).next(assists::positionOf(*level), history, budget);
    lastSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return hint;
}

bool HintAssist::refuse(const std::string& why) {
    if (purchase) purchase->say("NO HINT: " + why);
    log::info("assists: hint refused: " + why);
    return false;
}

bool HintAssist::ShowHint() {
    LevelController* level = currentLevel(world());
    if (!level) return refuse("NO LEVEL IS ON");
    if (std::string busy = assists::boardBusy(*level); !busy.empty()) return refuse(busy);
    if (searching() && stillAsked(level)) return true;  // a second press while it looks
    // A search for a board that has since changed is still waited for, because it holds the
    // planner; its hint is dropped by the reset below.
    if (searching()) collectSearch();
    found_.reset();
    if (!searchOffThread) return offer(*level, computeHint());
    // A plan held for this position answers at once; anything else is searched off the frame.
    if (const assists::Hint held = planner(*level).held(assists::positionOf(*level)); held.found) {
        lastSeconds_ = 0.0;
        return offer(*level, held);
    }
    startSearch(*level);
    if (purchase) purchase->say(kLooking);
    return true;
}

bool HintAssist::offer(LevelController& level, const assists::Hint& hint) {
    if (!hint.found) return refuse("NONE FOUND IN TIME");
    // Tubes count from 0 in a move and from 1 in the log: a move from 0 to 3 is logged as 1 -> 4.
    log::info(std::string("assists: hint ") + std::to_string(hint.move.from + 1) + " -> " +
              std::to_string(hint.move.to + 1) + " (" + assists::hintSourceName(hint.source) +
              (hint.shortest ? ", shortest" : "") + ", " + std::to_string(hint.movesLeft) + " moves left)");
    if (!purchase) {
        show(hint);
        return true;
    }
    Ref<HintAssist> self(this);
    Ref<LevelController> on(&level);
    // Captured by value, so the callback can compare the count at the offer with the count when
    // payment comes through.
    const int movesNow = level.moves;
    purchase->buy("A HINT", hintPrice, [self, on, movesNow, hint] {
        // An ad's reward arrives later: the hint holds only for the board it was found on.
        if (!self || !on) return;
        logAssist(self->world(), std::string("Hint:") + assists::hintSourceName(hint.source));
        if (on->moves == movesNow && assists::boardBusy(*on).empty())
            self->show(hint);
        else
            self->ShowHint();
    });
    return true;
}

// Calling planner(level) for the capture also brings plannedFor_ and plannedTubes_ up to date, so
// the planner that returns from the search still matches them.
void HintAssist::startSearch(LevelController& level) {
    std::vector<solver::Move> history = undo ? undo->historyMoves() : std::vector<solver::Move>{};
    // Read here on the calling thread, so the search thread does not touch the level.
    solver::Puzzle now = assists::positionOf(level);
    // The search works on copies only: the position, the moves and the planner, which comes back
    // with the plans it proved.
    search_ = std::async(std::launch::async, [planner = std::move(planner(level)), now = std::move(now),
                                              history = std::move(history), budget = budget]() mutable {
        const auto t0 = std::chrono::steady_clock::now();
        Search s;
        s.hint = planner.next(now, history, budget);
        // Moved only after next has returned, so the plans remembered during the search travel
        // back with it.
        s.planner = std::move(planner);
        s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return s;
    });
    // Level, move count and tube count together identify the board that was asked about;
    // stillAsked compares them all.
    askedOn_ = &level;
    askedAtMoves_ = level.moves;
    askedAtTubes_ = level.levelCylinders.size();
}

void HintAssist::collectSearch() {
    // get blocks until the search ends and leaves the future invalid, which is what turns
    // searching() false again.
    Search s = search_.get();
    planner_ = std::move(s.planner);
    lastSeconds_ = s.seconds;
    // A hint that found nothing is stored as well, so that offer can tell the player.
    found_ = s.hint;
}

bool HintAssist::stillAsked(const LevelController* level) const {
    // The null test comes first: with no level on and askedOn_ empty, the pointers would compare
    // equal and the next test would read through null.
    return level && level == askedOn_.get() && level->moves == askedAtMoves_ &&
           level->levelCylinders.size() == askedAtTubes_ && !level->levelCompleted;
}

void HintAssist::show(const assists::Hint& hint) {
    LevelController* level = currentLevel(world());
    if (!level) return;
    const auto& tubes = level->levelCylinders;
    // A move names tubes by index, so both indexes are checked against the tubes of the level now
    // in play before anything is marked.
    if (hint.move.from < 0 || hint.move.to < 0 || std::size_t(hint.move.from) >= tubes.size() ||
        std::size_t(hint.move.to) >= tubes.size())
        return;
    last_ = hint;
    from_ = tubes[std::size_t(hint.move.from)];
    to_ = tubes[std::size_t(hint.move.to)];
    // These counts are what update compares to decide when the marks have to go.
    shownAtMoves_ = level->moves;
    shownAtTubes_ = tubes.size();
    placeMarks();
}

void HintAssist::placeMarks() {
    if (!from_ || !to_) return;
    const glm::vec3 lift{0.f, 0.f, -0.2f};  // just in front of the candies
    if (fromMark) {
        glm::vec3 at = from_->transform().position();
        // The mark goes over the last candy in the tube's list; an empty tube keeps the tube's own
        // position.
        if (!from_->BallsInCylinder.empty() && from_->BallsInCylinder.back())
            at = from_->BallsInCylinder.back()->transform().position();
        fromMark->transform().setPosition(at + lift);
        fromMark->setActive(true);
    }
    if (toMark) {
        const glm::vec3 base = to_->transform().position();
        toMark->transform().setPosition(glm::vec3{base.x, base.y + to_->pickedBallHeight, base.z} + lift);
        toMark->setActive(true);
    }
}

void HintAssist::clearMarks() {
    // update takes an empty from_ to mean that no marks are up, so this also stops it from placing
    // them again.
    from_.reset();
    to_.reset();
    if (fromMark) fromMark->setActive(false);
    if (toMark) toMark->setActive(false);
}

void HintAssist::update() {
    // A wait of zero seconds only asks whether the search has ended, so the frame is not held up
    // and collectSearch is called only when get can return at once.
    if (searching() && search_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) collectSearch();
    if (found_) {
        LevelController* level = currentLevel(world());
        if (!stillAsked(level)) {
            found_.reset();  // the player moved on: the hint was for another board
            // The notice is emptied only while it still shows the search message; a later notice
            // stays.
            if (purchase && purchase->lastNotice() == kLooking) purchase->say("");
        } else if (assists::boardBusy(*level).empty()) {
            // Copied before the reset, which would destroy the hint inside found_. Emptying it
            // before offer means each result is offered once, while on a busy board it stays for a
            // later update.
            const assists::Hint hint = *found_;
            found_.reset();
            offer(*level, hint);
        }
    }
    if (!from_) return;
    LevelController* level = currentLevel(world());
    // The marks hold for the board they were found on: a move, an undo or a new tube ends them.
    if (!level || level->moves != shownAtMoves_ || level->levelCylinders.size() != shownAtTubes_ ||
        level->levelCompleted)
        clearMarks();
    else if (!level->pickedBall)
        placeMarks();  // follows the candy should the tubes have moved
}

void HintAssist::onDestroy() {
    if (search_.valid()) search_.wait();  // it holds no reference to the scene: only its end is awaited
}

void HintAssist::inspect(Inspector& in) const {
    in.field("hintPrice", FieldValue::of(hintPrice));
    in.field("hintFrom", FieldValue::object(from_ ? &from_->gameObject() : nullptr));
    in.field("hintTo", FieldValue::object(to_ ? &to_->gameObject() : nullptr));
    in.field("source", FieldValue::of(assists::hintSourceName(last_.source)));
    in.field("shortest", FieldValue::of(last_.shortest));
    in.field("movesLeft", FieldValue::of(last_.movesLeft));
    in.field("lastSeconds", FieldValue::of(lastSeconds_));
    // A result waiting for the board to fall idle still counts as searching.
    in.field("searching", FieldValue::of(searching() || found_.has_value()));
}

}  // namespace ct
