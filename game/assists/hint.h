#pragma once
// HintAssist: marks the candy of the next move on a shortest path from the board as it is, and the
// tube it should go to (HintPlanner: the level's certified solution, the exact search within one
// frame's budget, the weighted search, the way back). Priced in gems, or a rewarded ad; a hint that
// finds nothing costs nothing. The marks go at the next move, undo or extra tube.
//
// With `searchOffThread` (the game in a window, in real time) a position the planner holds no
// proven plan for is searched on a thread of its own, so the frame does not wait for it (up to the
// budget's 60 ms on the largest boards): the notice says so, and the hint is paid for and shown on
// the frame the search ends, if the board is still the one it was asked for (else it is dropped).
// Without it (headless, the driver, tests: time moves only on steps) the search runs within the
// frame of the press, so a run replays the same.
//
//   Assists/HintFrom, Assists/HintTo   world sprites over the candy and the target tube (inactive
//                                      while no hint shows); the level's camera shows them
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/assists/hint_planner.h"

namespace ct {

class AssistPurchase;
class BallHandeler;
class CylinderHandeler;
class GameObject;
class LevelController;
class Text;
class UndoAssist;

namespace leveldata {
struct LevelData;
}

class HintAssist : public Component {
    CT_COMPONENT(HintAssist)
public:
    int hintPrice = 10;  // gems
    assists::HintBudget budget = assists::kHintButtonBudget;
    Ref<AssistPurchase> purchase;
    Ref<UndoAssist> undo;          // the moves made so far (for the way back)
    Ref<GameObject> fromMark, toMark;
    // The shipped level of a number (its start and certified solution), or null.
    std::function<const leveldata::LevelData*(int)> levelData;
    bool searchOffThread = false;

    // The button: pays and shows the hint, or says why not. True when a hint shows, or (off the
    // thread) when its search has started or is still running.
    bool ShowHint();
    // The hint for the board now, without paying or showing it (waits for a search in flight).
    assists::Hint computeHint();
    bool searching() const { return search_.valid(); }

    const assists::Hint& lastHint() const { return last_; }
    Ref<CylinderHandeler> hintFrom() const { return from_; }
    Ref<CylinderHandeler> hintTo() const { return to_; }
    double lastSeconds() const { return lastSeconds_; }
    void clearMarks();

    void update() override;
    void onDestroy() override;
    void inspect(Inspector& in) const override;

private:
    struct Search {
        assists::Hint hint;
        assists::HintPlanner planner;  // handed to the search and back, with what it learnt
        double seconds = 0.0;
    };
    bool refuse(const std::string& why);  // says why on the notice line; false
    bool offer(LevelController& level, const assists::Hint& hint);  // pays for it and shows it
    void startSearch(LevelController& level);
    void collectSearch();  // waits for it; then what it found waits in found_
    bool stillAsked(const LevelController* level) const;
    void show(const assists::Hint& hint);
    void placeMarks();
    assists::HintPlanner& planner(LevelController& level);

    Ref<LevelController> plannedFor_;
    std::size_t plannedTubes_ = 0;
    assists::HintPlanner planner_;
    assists::Hint last_;
    Ref<CylinderHandeler> from_, to_;
    int shownAtMoves_ = -1;  // the level's move count when the marks went up
    std::size_t shownAtTubes_ = 0;
    double lastSeconds_ = 0.0;
    std::future<Search> search_;
    std::optional<assists::Hint> found_;  // a search's hint, offered once the board is idle
    Ref<LevelController> askedOn_;        // the board the search was asked for
    int askedAtMoves_ = -1;
    std::size_t askedAtTubes_ = 0;
};

}  // namespace ct
