/*
 * Runs onClick while interactable and reports its listener count to the inspector.
 */
#include "engine/ui/button.h"

namespace ct {

void Button::click() {
    if (isInteractable()) onClick.invoke();
}

void Button::inspect(Inspector& in) const {
    inspectSelectable(in);
    in.field("onClick", FieldValue::of(int(onClick.listenerCount())));
}

}  // namespace ct
