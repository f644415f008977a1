/*
 * Resolves a Back press in two steps: top() picks the receiving component, and back() carries out
 * the first configured response on it. acts() repeats back()'s order of choices without side
 * effects, so a change to one must be made in the other.
 */
#include "engine/ui/back_action.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"

namespace ct {

namespace {

bool clickable(const Button* b) {
    return b && b->enabled() && b->gameObject().activeInHierarchy() && b->isInteractable();
}

}  // namespace

void BackAction::back() {
    if (button) {
        if (clickable(button.get())) button->click();
        return;
    }
    if (onBack.listenerCount() > 0) {
        onBack.invoke();
        return;
    }
    if (closeObject) gameObject().setActive(false);
}

bool BackAction::acts() const {
    if (button) return clickable(button.get());
    return onBack.listenerCount() > 0 || closeObject;
}

BackAction* BackAction::top(World& w) {
    std::vector<Canvas*> canvases = Canvas::roots(w);
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        BackAction* last = nullptr;
        for (BackAction* b : (*it)->gameObject().getComponentsInChildren<BackAction>(false))
            if (b->enabled()) last = b;
        // The search ends here even if acts() is false for the one found; only a canvas with no
        // enabled BackAction lets Back through to the canvas below.
        if (last) return last;
    }
    return nullptr;
}

void BackAction::inspect(Inspector& in) const {
    in.field("button", FieldValue::object(button ? &button->gameObject() : nullptr));
    in.field("closeObject", FieldValue::of(closeObject));
    in.field("acts", FieldValue::of(acts()));
}

}  // namespace ct
