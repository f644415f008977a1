/*
 * Puts a column of widgets on a canvas and sums up on one status line what was done with them.
 * buildDemoUi adds the panel first, then creates the widgets and stores references to them in it.
 * The panel's onEnable subscribes to those widgets, and their events update its counters and end
 * in show(), which rewrites the line. The references have to be set before onEnable runs, because
 * a null one is skipped without a subscription.
 */
#include "engine/app/demo_ui.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_build.h"

namespace ct {
namespace {

using ui::fill;
using ui::label;

// Pinned to the bottom centre, `y` reference units up (the shapes and the tube of the world view
// leave a band free around y = 900..1150 of 1920).
GameObject& place(World& w, const std::string& name, GameObject& parent, glm::vec2 at, glm::vec2 size) {
    return ui::place(w, name, parent, ui::kBottom, at, size);
}

constexpr glm::vec4 kInk{0.15f, 0.1f, 0.2f, 1.f};
constexpr glm::vec4 kPaper{1.f, 0.97f, 0.92f, 1.f};

}  // namespace

void buildDemoUi(World& w) {
    GameObject& canvasObj = ui::rootCanvas(w, "Canvas");
    auto& panel = canvasObj.addComponent<DemoPanel>();

    GameObject& status = place(w, "Label", canvasObj, {0.f, 1580.f}, {1000.f, 80.f});
    panel.label = label(status, "", 44.f, kPaper);

    GameObject& button = place(w, "Button", canvasObj, {-250.f, 1100.f}, {400.f, 130.f});
    button.addComponent<Image>().color = {1.f, 0.45f, 0.55f, 1.f};
    panel.button = button.addComponent<Button>();
    label(fill(w, "Text", button), "Press me", 52.f, kPaper).bold = true;

    GameObject& toggle = place(w, "Toggle", canvasObj, {250.f, 1100.f}, {400.f, 130.f});
    toggle.addComponent<Image>().color = {0.35f, 0.8f, 1.f, 1.f};
    auto& tog = toggle.addComponent<Toggle>();
    // Placed relative to the toggle, not the canvas: 65 is half the toggle's height of 130, and
    // -130 lies left of its centre.
    GameObject& mark = place(w, "Checkmark", toggle, {-130.f, 65.f}, {80.f, 80.f});
    auto& markImage = mark.addComponent<Image>();
    markImage.sprite = "star";
    // Keeps the star out of pointer hits, so a tap there reaches the toggle's own image behind it.
    markImage.raycastTarget = false;
    tog.graphic = markImage;
    label(fill(w, "Text", toggle), "   Sparkle", 48.f, kInk);
    panel.toggle = tog;

    GameObject& field = place(w, "InputField", canvasObj, {0.f, 900.f}, {800.f, 120.f});
    field.addComponent<Image>().color = kPaper;
    auto& input = field.addComponent<InputField>();
    input.characterLimit = 24;
    input.textComponent = label(fill(w, "Text", field), "", 48.f, kInk);
    auto& hint = label(fill(w, "Placeholder", field), "Type your name", 48.f, {0.5f, 0.45f, 0.55f, 1.f});
    input.placeholder = hint;
    panel.field = input;
}

void DemoPanel::onEnable() {
    // The handlers capture `this`, so the connections go to own() instead of being dropped here.
    if (Button* b = button.get())
        own(b->onClick.connect([this] {
            ++clicks;
            show();
        }));
    if (Toggle* t = toggle.get()) own(t->onValueChanged.connect([this](bool) { show(); }));
    if (InputField* f = field.get())
        own(f->onEndEdit.connect([this](const std::string& s) {
            typed = s;
            show();
        }));
    show();
}

void DemoPanel::show() {
    Text* t = label.get();
    if (!t) return;
    // One click and "Ann" typed give "Pressed 1 time, hello Ann"; a name without clicks gives
    // "Pressed 0 times, hello Ann".
    if (clicks == 0 && typed.empty())
        t->text = "Tap a shape, press the button";
    else
        t->text = "Pressed " + std::to_string(clicks) + (clicks == 1 ? " time" : " times") +
                  (typed.empty() ? "" : ", hello " + typed);
}

void DemoPanel::inspect(Inspector& in) const {
    in.field("label", FieldValue::object(label ? &label->gameObject() : nullptr));
    in.field("clicks", FieldValue::of(clicks));
    // Read from the widget at the time of asking, since the panel keeps no copy of the toggle's
    // state.
    in.field("sparkle", FieldValue::of(toggle ? toggle->isOn : false));
    in.field("typed", FieldValue::of(typed));
}

}  // namespace ct
