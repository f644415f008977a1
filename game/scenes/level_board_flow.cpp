/*
 * Carries the plain board screen from a solved level to the next one. start() listens for the
 * level's completion, completed() stops play and waits, and open() asks the openLevel callback to
 * switch scenes. An empty answer ends the work here; a reason is shown on a notice whose two
 * buttons lead back into open(), so a first try and a retry take the same path.
 */
#include "game/scenes/level_board_flow.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/board/level_controller.h"
#include "game/scenes/ui_kit.h"

namespace ct {

void LevelBoardFlow::start() {
    if (!level) {
        log::warn("board screen: no level to follow");
        return;
    }
    // level has to be set before start() runs: this is the one place that subscribes, so a level
    // set later would not be followed.
    completedConnection_ = level->OnLevelCompleted.connect([this] { completed(); });
}

void LevelBoardFlow::completed() {
    if (!level) return;
    solved_ = level->Levelnumber;
    level->LevelStarted = false;  // the level is over: no more moves on it
    log::info("level " + std::to_string(solved_) + " completed in " + std::to_string(level->moves) + " moves");
    // solved_ is read when the pause ends, not when it begins; with level 7 solved this opens 8.
    invoke("NextLevel", nextLevelDelay, [this] { open(solved_ + 1); });
}

void LevelBoardFlow::open(int number) {
    std::string why = openLevel ? openLevel(number) : "this screen cannot open levels";
    if (why.empty()) return;  // the next scene is on its way
    log::error("board screen: level " + std::to_string(number) + " cannot be opened: " + why);
    // When 7 is solved and 8 fails, wanted_ is 8 and solved_ stays 7, so the buttons offer 8 or 7.
    // If 7 then fails as well, wanted_ becomes 7 and both buttons ask for it.
    wanted_ = number;
    problem_ = std::move(why);
    if (!notice_) buildNotice();
    headline_->text = "Level " + std::to_string(number) + " cannot be opened";
    detail_->text = problem_;
    playAgainLabel_->text = "Play level " + std::to_string(solved_) + " again";
    notice_->setActive(true);
}

void LevelBoardFlow::OnTryAgainPressed() {
    if (wanted_ > 0) open(wanted_);
}

void LevelBoardFlow::OnPlayAgainPressed() {
    if (solved_ > 0) open(solved_);
}

// A dimmed full-screen card over the board, built the first time it is needed: it takes every press,
// so the finished board under it cannot be played on.
void LevelBoardFlow::buildNotice() {
    using namespace ui_kit;
    World& w = world();
    GameObject& root = w.createObject("Notice", &gameObject());
    root.addComponent<Canvas>().sortingOrder = 100;  // above the HUD
    rectTransformOf(root);
    GameObject& dim = fill(w, "Dim", root);
    picture(dim, "", kDim, true).preserveAspect = false;

    GameObject& card = place(w, "Card", dim, kCentre, {0.f, 0.f}, {900.f, 900.f});
    picture(card, "panel", kPaper).preserveAspect = false;
    headline_ = label(place(w, "Headline", card, kCentre, {0.f, 330.f}, {820.f, 120.f}), "", 60.f, kInk, true);
    detail_ = label(place(w, "Detail", card, kCentre, {0.f, 90.f}, {800.f, 330.f}), "", 36.f, kInk);

    Button& tryAgain = textButton(w, "TryAgain", card, {0.f, -170.f}, "Try again", kBlue, 620.f);
    Button& playAgain = textButton(w, "PlayAgain", card, {0.f, -330.f}, "", kPink, 620.f);
    // textButton returns the button, not its text, so the text is found by the child name "Label".
    // open() rewrites it on each failure with the solved level's number.
    playAgainLabel_ = playAgain.gameObject().child("Label")->getComponent<Text>();
    tryAgainConnection_ = tryAgain.onClick.connect([this] { OnTryAgainPressed(); });
    playAgainConnection_ = playAgain.onClick.connect([this] { OnPlayAgainPressed(); });
    notice_ = root;
}

void LevelBoardFlow::inspect(Inspector& in) const {
    in.field("level", FieldValue::object(level ? &level->gameObject() : nullptr));
    in.field("nextLevelDelay", FieldValue::of(nextLevelDelay));
    in.field("problem", FieldValue::of(problem_));
}

}  // namespace ct
