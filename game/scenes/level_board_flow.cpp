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

namespace ct {
namespace {

constexpr glm::vec4 kInk{0.27f, 0.16f, 0.38f, 1.f};
constexpr glm::vec4 kPaper{1.f, 0.98f, 0.95f, 1.f};
constexpr glm::vec4 kDim{0.f, 0.f, 0.f, 0.55f};
constexpr glm::vec4 kPink{0.93f, 0.36f, 0.55f, 1.f};
constexpr glm::vec4 kGrape{0.47f, 0.33f, 0.72f, 1.f};

GameObject& box(World& w, const std::string& name, GameObject& parent, glm::vec2 at, glm::vec2 size) {
    GameObject& o = w.createObject(name, &parent);
    RectTransform& rt = rectTransformOf(o);
    rt.anchoredPosition = at;
    rt.sizeDelta = size;
    return o;
}

Text& label(GameObject& o, float size, glm::vec4 colour, bool bold) {
    auto& t = o.addComponent<Text>();
    t.fontSize = size;
    t.color = colour;
    t.bold = bold;
    t.raycastTarget = false;
    return t;
}

Button& button(World& w, const std::string& name, GameObject& parent, glm::vec2 at, glm::vec4 colour,
               Text*& text) {
    GameObject& o = box(w, name, parent, at, {620.f, 130.f});
    o.addComponent<Image>().color = colour;
    auto& b = o.addComponent<Button>();
    GameObject& l = w.createObject("Label", &o);
    rectTransformOf(l).stretch();
    text = &label(l, 52.f, kPaper, true);
    return b;
}

}  // namespace

void LevelBoardFlow::start() {
    if (!level) {
        log::warn("board screen: no level to follow");
        return;
    }
    completedConnection_ = level->OnLevelCompleted.connect([this] { completed(); });
}

void LevelBoardFlow::completed() {
    if (!level) return;
    solved_ = level->Levelnumber;
    level->LevelStarted = false;  // the level is over: no more moves on it
    log::info("level " + std::to_string(solved_) + " completed in " + std::to_string(level->moves) + " moves");
    invoke("NextLevel", nextLevelDelay, [this] { open(solved_ + 1); });
}

void LevelBoardFlow::open(int number) {
    std::string why = openLevel ? openLevel(number) : "this screen cannot open levels";
    if (why.empty()) return;  // the next scene is on its way
    log::error("board screen: level " + std::to_string(number) + " cannot be opened: " + why);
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
    World& w = world();
    GameObject& root = w.createObject("Notice", &gameObject());
    auto& canvas = root.addComponent<Canvas>();
    canvas.sortingOrder = 100;  // above the HUD
    rectTransformOf(root);
    GameObject& dim = w.createObject("Dim", &root);
    rectTransformOf(dim).stretch();
    dim.addComponent<Image>().color = kDim;

    GameObject& card = box(w, "Card", dim, {0.f, 0.f}, {900.f, 900.f});
    auto& cardImage = card.addComponent<Image>();
    cardImage.sprite = "panel";
    cardImage.color = kPaper;
    headline_ = &label(box(w, "Headline", card, {0.f, 330.f}, {820.f, 120.f}), 60.f, kInk, true);
    Text& detail = label(box(w, "Detail", card, {0.f, 90.f}, {800.f, 330.f}), 36.f, kInk, false);
    detail.wrap = true;
    detail_ = &detail;

    Text* tryText = nullptr;
    Text* playText = nullptr;
    Button& tryAgain = button(w, "TryAgain", card, {0.f, -170.f}, kGrape, tryText);
    tryText->text = "Try again";
    Button& playAgain = button(w, "PlayAgain", card, {0.f, -330.f}, kPink, playText);
    playAgainLabel_ = playText;
    tryAgainConnection_ = tryAgain.onClick.connect([this] { OnTryAgainPressed(); });
    playAgainConnection_ = playAgain.onClick.connect([this] { OnPlayAgainPressed(); });
    notice_ = &root;
}

void LevelBoardFlow::inspect(Inspector& in) const {
    in.field("level", FieldValue::object(level ? &level->gameObject() : nullptr));
    in.field("nextLevelDelay", FieldValue::of(nextLevelDelay));
    in.field("problem", FieldValue::of(problem_));
}

}  // namespace ct
