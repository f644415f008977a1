/*
 * Builds the assist buttons, the notice and the timer box on a level's screen and connects them to
 * the components that do the work. Those components sit together on one "Assists" object, take
 * their prices and limits from AssistValues, and share a single AssistPurchase between undo, hint
 * and extra tube. Clicks go straight to the matching component. AssistBarRoom works apart from
 * this, enlarging each newly current level's camera view so that a strip at the bottom is free for
 * the bar.
 */
#include "game/scenes/assist_bar.h"

#include "engine/app/launch_options.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/image.h"
#include "engine/ui/orientation_layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/assists/assist_purchase.h"
#include "game/assists/candy_skins.h"
#include "game/assists/extra_tube.h"
#include "game/assists/hint.h"
#include "game/assists/level_position.h"
#include "game/assists/level_timer.h"
#include "game/assists/undo.h"
#include "game/board/level_controller.h"
#include "game/content/game_json.h"
#include "game/scenes/ui_kit.h"

namespace ct {

using namespace ui_kit;

// The chain stops at the first read that fails, so on false the fields after it have not been
// read.
bool readAssistValues(const GameJson& json, AssistValues& v, std::string& error) {
    return json.read("Assists", "freeUndos", v.freeUndos, error) && json.read("Assists", "undoPrice", v.undoPrice, error) &&
           json.read("Assists", "undosPerAd", v.undosPerAd, error) && json.read("Assists", "hintPrice", v.hintPrice, error) &&
           json.read("Assists", "extraTubePrice", v.extraTubePrice, error) &&
           json.read("Assists", "timerLookSeconds", v.timerLookSeconds, error) &&
           json.read("Assists", "timerSecondsPerMove", v.timerSecondsPerMove, error);
}

void AssistBarRoom::update() {
    LevelController* level = currentLevel(world());
    // Each level is reframed once when it becomes current: a second pass would start from the
    // enlarged size and zoom out further every frame. A level that has no camera yet is not
    // recorded, so it is tried again on the next frame.
    if (!level || framed_.get() == level || !level->LevelCamera) return;
    framed_ = Ref<Component>(level);
    Camera& cam = *level->LevelCamera;
    // The old view becomes the top 1 - barShare of the new one. For example, size 5 with a share
    // of 0.2 gives 6.25, and the centre moves by 5 - 6.25 = -1.25: the top edge stays at 5 and the
    // bottom drops from -5 to -7.5, freeing 2.5 of 12.5 units.
    const float size = cam.orthographicSize / (1.f - barShare);
    Transform& t = cam.transform();
    t.localPosition.y += cam.orthographicSize - size;  // the top edge stays where it was
    assists::reframe(cam, size);
}

namespace {

// A button along the bottom; returns its label.
Text& barButton(World& w, GameObject& bar, const std::string& name, float x, const std::string& text, glm::vec4 colour) {
    GameObject& o = place(w, name, bar, kCentre, {x, 0.f}, {300.f, 120.f});
    picture(o, "", colour, true).preserveAspect = false;
    o.addComponent<Button>();
    GameObject& box = fill(w, "Label", o);
    box.getComponent<RectTransform>()->sizeDelta.x = -24.f;  // a margin inside the button's edges
    Text& t = label(box, text, 48.f, kPaper, true);
    t.wrap = false;
    t.fitWidth = true;  // "TUBE ADDED" and the prices are about as wide as the button
    return t;
}

GameObject& mark(World& w, GameObject& parent, const std::string& name, glm::vec4 colour, float size) {
    GameObject& o = w.createObject(name, &parent);
    auto& sr = o.addComponent<SpriteRenderer>();
    sr.sprite = "circle";
    sr.color = colour;
    sr.size = {size, size};
    sr.sortingOrder = 3;  // over the candies and the tube's front
    o.setActive(false);
    return o;
}

}  // namespace

void buildAssistBar(World& w, GameObject& screen, const AssistValues& v, const LevelLookup& levels) {
    GameObject& root = w.createObject("Assists");
    auto& purchase = root.addComponent<AssistPurchase>();
    auto& undo = root.addComponent<UndoAssist>();
    auto& hint = root.addComponent<HintAssist>();
    auto& tube = root.addComponent<ExtraTubeAssist>();
    auto& timer = root.addComponent<LevelTimer>();
    root.addComponent<CandySkinApplier>();
    root.addComponent<AssistBarRoom>();
    undo.freeUndos = v.freeUndos;
    undo.undoPrice = v.undoPrice;
    undo.undosPerAd = v.undosPerAd;
    undo.purchase = purchase;
    hint.hintPrice = v.hintPrice;
    hint.purchase = purchase;
    hint.undo = undo;
    hint.levelData = levels;
    hint.searchOffThread = launchOptions(w).realTime;
    hint.fromMark = mark(w, root, "HintFrom", {1.f, 0.9f, 0.2f, 0.4f}, 1.3f);
    hint.toMark = mark(w, root, "HintTo", {0.3f, 0.95f, 0.5f, 0.45f}, 1.1f);
    tube.tubePrice = v.extraTubePrice;
    tube.purchase = purchase;
    timer.lookSeconds = v.timerLookSeconds;
    timer.secondsPerMove = v.timerSecondsPerMove;
    timer.levelData = levels;

    GameObject& bar = place(w, "AssistBar", screen, kBottom, {0.f, 215.f}, {1000.f, 120.f});  // above a bottom banner (150)
    // Three buttons 300 wide at -330, 0 and 330 leave gaps of 30 and take 960 of the bar's 1000.
    undo.label = barButton(w, bar, "UndoButton", -330.f, "UNDO", kBlue);
    // The hint's price is written once here; unlike the undo and tube labels, this one is not
    // handed to its component.
    Text& hintLabel = barButton(w, bar, "HintButton", 0.f, "HINT " + std::to_string(v.hintPrice) + "G", kGreen);
    (void)hintLabel;
    tube.label = barButton(w, bar, "ExtraTubeButton", 330.f, "+TUBE " + std::to_string(v.extraTubePrice) + "G", kPink);
    // Buttons are found by the names given to barButton, so a rename must also be made here and in
    // the landscape layout below. The handlers hold Refs, so a click after the component is gone
    // does nothing.
    onClick(*bar.child("UndoButton")->getComponent<Button>(), [u = Ref<UndoAssist>(undo)] {
        if (u) u->Undo();
    });
    onClick(*bar.child("HintButton")->getComponent<Button>(), [h = Ref<HintAssist>(hint)] {
        if (h) h->ShowHint();
    });
    onClick(*bar.child("ExtraTubeButton")->getComponent<Button>(), [t = Ref<ExtraTubeAssist>(tube)] {
        if (t) t->AddTube();
    });
    // The notice and the timer share the row above the buttons: 780 wide around -110 runs from
    // -500 to 280, where the timer's 220 around 390 takes over and ends at 500. Widening either
    // one makes them overlap.
    GameObject& noticeBox = place(w, "Notice", bar, kCentre, {-110.f, 100.f}, {780.f, 60.f});
    Text& notice = label(noticeBox, "", 38.f, kInk, true);
    notice.wrap = false;
    notice.fitWidth = true;  // the longest reasons are wider than the box, the landscape column's most
    purchase.notice = notice;

    GameObject& clock = place(w, "Timer", bar, kCentre, {390.f, 100.f}, {220.f, 76.f});
    picture(clock, "panel", {kPaper.r, kPaper.g, kPaper.b, 0.9f}).preserveAspect = false;
    timer.label = label(fill(w, "Count", clock), "", 48.f, kInk, true);
    timer.display = clock;
    clock.setActive(false);  // the timed mode shows it

    // Landscape: a column on the right of the board, the timer and the notice over it.
    auto& turn = bar.addComponent<OrientationLayout>();
    turn.add(*bar.getComponent<RectTransform>(), RectPlacement::at(kBottomRight, {-190.f, 420.f}, {320.f, 460.f}));
    // Buttons 120 high at 150, 0 and -150 keep the gaps of 30 and fill 420 of the column's 460;
    // the timer and notice centres, at 290 and 370, lie above the column's top edge at 230.
    turn.add(*bar.child("UndoButton"), kCentre, {0.f, 150.f});
    turn.add(*bar.child("HintButton"), kCentre, {0.f, 0.f});
    turn.add(*bar.child("ExtraTubeButton"), kCentre, {0.f, -150.f});
    turn.add(clock, kCentre, {0.f, 290.f});
    turn.add(*noticeBox.getComponent<RectTransform>(), RectPlacement::at(kCentre, {-100.f, 370.f}, {500.f, 60.f}));
}

}  // namespace ct
