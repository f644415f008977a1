#include "game/scenes/board_hud.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/board/level_controller.h"
#include "game/scenes/ui_kit.h"

namespace ct {
namespace {

Text& topLabel(World& w, GameObject& canvas, const std::string& name, float y, float size, bool bold) {
    using namespace ui_kit;
    // Not a press target: the board below must keep getting its presses.
    Text& t = label(place(w, name, canvas, kTop, {0.f, y}, {1000.f, size * 1.4f}), "", size, kInk, bold);
    // The box is 1.4 times the text size high, room for one line, so the text must not wrap.
    t.wrap = false;
    return t;
}

}  // namespace

void BoardHud::update() {
    // Once the level is gone, the labels keep their last text.
    if (!level) return;
    if (title) title->text = "Level " + std::to_string(level->Levelnumber);
    if (score) {
        int best = level->BestMoves();
        // A best of zero or less counts as no record and is left out: "Moves 12" alone, against
        // "Moves 12   Best 9".
        score->text = "Moves " + std::to_string(level->moves) + (best > 0 ? "   Best " + std::to_string(best) : "");
    }
}

void BoardHud::inspect(Inspector& in) const {
    in.field("level", FieldValue::object(level ? &level->gameObject() : nullptr));
    in.field("title", FieldValue::of(title ? title->text : std::string()));
    in.field("score", FieldValue::of(score ? score->text : std::string()));
}

void addLevelBackground(World& w, LevelController& level) {
    // The background lives in the level camera's world, far behind the tubes, and is wide enough
    // for any window up to 3:1 (21:9 landscape less a notch); it keeps that share of the view when
    // the view is fitted around the UI (setViewSize).
    if (Camera* cam = level.LevelCamera.get()) {
        GameObject& bg = w.createObject("Background", &cam->gameObject());
        bg.transform().localPosition = {0.f, 0.f, 20.f};
        auto& sr = bg.addComponent<SpriteRenderer>();
        sr.sprite = "background";
        sr.size = {cam->orthographicSize * 6.f, cam->orthographicSize * 2.f};
        sr.sortingOrder = -1000;
    }
}

void buildBoardHud(World& w, LevelController& level) {
    addLevelBackground(w, level);
    GameObject& canvas = w.createObject("HUD");
    canvas.addComponent<Canvas>();
    rectTransformOf(canvas);
    auto& hud = canvas.addComponent<BoardHud>();
    hud.level = level;
    hud.title = topLabel(w, canvas, "Title", -90.f, 72.f, true);
    hud.score = topLabel(w, canvas, "Moves", -180.f, 48.f, false);
}

}  // namespace ct
