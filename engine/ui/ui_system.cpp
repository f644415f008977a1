/*
 * Turns each frame's input into presses, clicks, drags and text edits on UI objects. onPhase
 * applies the tracked layouts first, then handles pointer, back and keyboard in that order. A
 * press is hit-tested when it starts; the control and scroll view found then stay in pressed_ and
 * scroll_ until release, unless a drag takes the press from the control first. Text and editing
 * keys go to the field in focused_, and every change of focus passes through focus().
 */
#include "engine/ui/ui_system.h"

#include <cmath>

#include "engine/input/input.h"
#include "engine/ui/back_action.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/orientation_layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/selectable.h"

namespace ct {

namespace {

// Does `c` take presses inside its object's rect?
bool isTarget(Component* c) {
    // A Graphic is judged by raycastTarget alone. A Selectable counts even when interactable is
    // false, which is how an inactive button still blocks what lies behind it.
    if (!c->enabled()) return false;
    if (auto* g = dynamic_cast<Graphic*>(c)) return g->raycastTarget;
    return dynamic_cast<Selectable*>(c) != nullptr;
}

bool insideMasks(const GameObject& o, glm::vec2 p) {
    const std::optional<glm::vec4> r = visibleRectOf(o);
    return !r || (p.x >= r->x && p.x <= r->x + r->z && p.y >= r->y && p.y <= r->y + r->w);
}

bool contains(GameObject& o, glm::vec2 p) {
    if (!insideMasks(o, p)) return false;  // clipped away by a scroll view's mask
    if (RectTransform* rt = o.getComponent<RectTransform>()) return rt->containsScreenPoint(p);
    // The nearest rect above decides; with none in the whole chain, the object covers every point.
    for (GameObject* up = o.parent(); up; up = up->parent())  // a plain object fills its parent
        if (RectTransform* rt = up->getComponent<RectTransform>()) return rt->containsScreenPoint(p);
    return true;
}

// Objects of `root` that hold a press target, in drawing order.
void collectTargets(GameObject& root, std::vector<GameObject*>& out) {
    // An inactive object hides its whole subtree from presses.
    if (!root.activeInHierarchy()) return;
    for (const auto& c : root.components())
        if (isTarget(c.get())) {
            out.push_back(&root);
            // An object with both an image and a button is listed once. Parents go in before their
            // children, so hitTest, reading backwards, meets the frontmost first.
            break;
        }
    for (const auto& ch : root.children()) collectTargets(*ch, out);
}

// Disabled controls are passed over and the search goes on upwards, but one that is merely not
// interactable is returned, so it stops the press from reaching a control further up.
Selectable* controlOf(GameObject* o) {
    for (; o; o = o->parent())
        for (Selectable* s : o->getComponents<Selectable>())
            if (s->enabled()) return s;
    return nullptr;
}

}  // namespace

UiSystem::UiSystem(World& w) : world_(w) {
    w.service<Input>();
}

GameObject* UiSystem::hitTest(glm::vec2 p) const {
    std::vector<Canvas*> canvases = Canvas::roots(world_);
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        Canvas* c = *it;
        // Skipping a canvas whose camera does not see the point lets a canvas below it take the
        // press.
        if (Camera* cam = c->worldCamera.get(); cam && !cam->seesScreenPoint(p)) continue;
        std::vector<GameObject*> targets;
        collectTargets(c->gameObject(), targets);
        for (auto t = targets.rbegin(); t != targets.rend(); ++t)
            if (contains(**t, p)) return *t;
    }
    return nullptr;
}

Selectable* UiSystem::controlAt(glm::vec2 p) const {
    return controlOf(hitTest(p));
}

Selectable* UiSystem::pressed() const {
    return pressed_.get();
}

InputField* UiSystem::focused() const {
    return focused_.get();
}

void UiSystem::focus(InputField* field) {
    InputField* old = focused_.get();
    // Focusing the field already being edited changes nothing: no onEndEdit and no caret jump.
    if (old == field) return;
    // Cleared before onEndEdit runs, so a listener that asks for focused() no longer gets the old
    // field.
    focused_.reset();
    if (old && old->focused_) {
        old->focused_ = false;
        old->onEndEdit.invoke(old->text);
    }
    if (field && field->isInteractable()) {
        field->focused_ = true;
        field->caretEnd();
        focused_ = field;
    }
}

void UiSystem::track(OrientationLayout& layout) {
    layouts_.emplace_back(&layout);
}

void UiSystem::untrack(OrientationLayout& layout) {
    // Entries whose layout is gone are dropped on the same pass.
    std::erase_if(layouts_, [&](const Ref<OrientationLayout>& l) { return !l || l.get() == &layout; });
}

void UiSystem::onPhase(FramePhase p) {
    if (p != FramePhase::AfterInput) return;
    // A resize this frame moves the screens first, so the press lands on what is drawn.
    for (std::size_t i = 0; i < layouts_.size(); ++i)
        if (OrientationLayout* l = layouts_[i].get()) l->apply();
    handlePointer();
    handleBack();
    handleKeyboard();
}

void UiSystem::handleBack() {
    Input& in = world_.service<Input>();
    if (!in.backPressed()) return;
    if (focused_) {  // the keyboard goes first
        focus(nullptr);
        return;
    }
    if (BackAction* b = BackAction::top(world_)) b->back();
}

void UiSystem::handlePointer() {
    Input& in = world_.service<Input>();
    if (in.rawDown()) {
        GameObject* hit = hitTest(in.pointerPosition());
        Selectable* control = controlOf(hit);
        if (InputField* f = focused_.get(); f && f != control)
            focus(nullptr);  // a press elsewhere ends editing
        scroll_ = scrollViewAbove(hit);
        pressAt_ = in.pointerPosition();
        scrolling_ = false;
        // A press that hits nothing is not captured and stays available to the game. One on a
        // plain picture or an inactive control is captured but leaves pressed_ empty, so its
        // release triggers nothing.
        if (hit) {
            in.captureForUi();
            if (control && control->isInteractable()) {
                pressed_ = control;
                control->pressed_ = true;
                control->pointerDown();
            }
        }
    }
    // Has to run before the release block, which clears scroll_.
    handleScroll(in);
    if (in.rawUp()) {
        if (ScrollView* v = scroll_.get(); v && scrolling_) v->endDrag();
        scroll_.reset();
        scrolling_ = false;
        Selectable* s = pressed_.get();
        // Both pressed_ and the control's flag are cleared before the callbacks, so they already
        // see the control as released. pointerUp runs wherever the pointer ends up; click needs
        // the release to reach the same control. After a drag took over, pressed_ is empty and
        // neither runs here.
        pressed_.reset();
        if (s) {
            s->pressed_ = false;
            s->pointerUp();
            if (controlAt(in.pointerPosition()) == s) s->click();
        }
    }
}

void UiSystem::handleScroll(Input& in) {
    ScrollView* view = scroll_.get();
    if (!view || !in.rawHeld()) return;
    if (!scrolling_) {
        const glm::vec2 moved = in.pointerPosition() - pressAt_;
        // Each axis is compared on its own: at threshold 10, a move of (8, 8) is still a press,
        // while (11, 0) starts a drag.
        if (std::abs(moved.x) <= view->dragThreshold && std::abs(moved.y) <= view->dragThreshold) return;
        // The press becomes a drag of the list: the control under it is let go without a click.
        if (Selectable* s = pressed_.get()) {
            pressed_.reset();
            s->pressed_ = false;
            s->pointerUp();
        }
        scrolling_ = true;
        view->beginDrag();
        // The first step passes all movement since the press, so the distance spent on the
        // threshold is not lost. Returning afterwards avoids adding this frame's pointerDelta,
        // already part of it, a second time.
        view->drag(moved, world_.clock().unscaledDeltaTime());
        return;
    }
    view->drag(in.pointerDelta(), world_.clock().unscaledDeltaTime());
}

void UiSystem::handleKeyboard() {
    InputField* f = focused_.get();
    if (!f) return;
    // A field that stops being interactable while edited loses the focus, and its onEndEdit still
    // fires.
    if (!f->isInteractable()) {
        focus(nullptr);
        return;
    }
    Input& in = world_.service<Input>();
    // Typed text goes in before the keys, whatever order they arrived in within the frame.
    if (!in.textInput().empty()) f->insert(in.textInput());
    for (Key k : in.keys()) {
        // This also drops the keys that follow Enter in the same frame, since Enter clears the
        // focus.
        if (focused_.get() != f) return;  // a listener moved the focus
        switch (k) {
            case Key::Backspace:
                f->backspace();
                break;
            case Key::Delete:
                f->deleteForward();
                break;
            case Key::Left:
                f->moveCaret(-1);
                break;
            case Key::Right:
                f->moveCaret(1);
                break;
            case Key::Home:
                f->caretHome();
                break;
            case Key::End:
                f->caretEnd();
                break;
            case Key::Enter:
                focus(nullptr);
                break;
            // Nothing to do here, as handleBack has already dealt with back presses this frame.
            case Key::Back:
                break;
        }
    }
}

}  // namespace ct
