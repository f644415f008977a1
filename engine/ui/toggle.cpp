/*
 * Flips a boolean on a click and enables or disables the mark graphic to match. A change made
 * through setIsOn updates the mark before the listeners run.
 */
#include "engine/ui/toggle.h"

namespace ct {

void Toggle::setIsOn(bool on) {
    // Also ends the recursion when a listener sets the same value again.
    if (on == isOn) return;
    setIsOnWithoutNotify(on);
    onValueChanged.invoke(on);
}

void Toggle::setIsOnWithoutNotify(bool on) {
    isOn = on;
    showGraphic();
}

void Toggle::click() {
    if (isInteractable()) setIsOn(!isOn);
}

void Toggle::onEnable() {
    Selectable::onEnable();
    // Brings the mark in line with an isOn that was assigned directly before enabling.
    showGraphic();
}

void Toggle::showGraphic() {
    if (Graphic* g = graphic.get()) g->setEnabled(isOn);
}

void Toggle::inspect(Inspector& in) const {
    inspectSelectable(in);
    in.field("isOn", FieldValue::of(isOn));
    in.field("graphic", FieldValue::object(graphic ? &graphic->gameObject() : nullptr));
}

}  // namespace ct
