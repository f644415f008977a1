/*
 * Colours a control's graphic by its state. The tint is recomputed on enabling and on each update,
 * so changes to `interactable` or pressed_ need no call of their own.
 */
#include "engine/ui/selectable.h"

#include "engine/core/game_object.h"

namespace ct {

void Selectable::applyTint() {
    Graphic* g = targetGraphic ? targetGraphic.get() : gameObject().getComponent<Graphic>();
    if (!g) return;
    // Not interactable wins over pressed.
    g->tint = !isInteractable() ? disabledColor : pressed_ ? pressedColor : normalColor;
}

void Selectable::onDisable() {
    // Keeps a control disabled in mid-press from coming back looking pressed.
    pressed_ = false;
}

void Selectable::inspectSelectable(Inspector& in) const {
    in.field("interactable", FieldValue::of(interactable));
    in.field("targetGraphic", FieldValue::object(targetGraphic ? &targetGraphic->gameObject() : nullptr));
}

}  // namespace ct
