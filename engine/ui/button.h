#pragma once
// Button: runs onClick when pressed and released inside it (not when the release lands
// elsewhere, and never while it is not interactable).
#include "engine/core/listeners.h"
#include "engine/ui/selectable.h"

namespace ct {

class Button : public Selectable {
    CT_COMPONENT(Button)
public:
    Listeners<> onClick;  // listeners run on the frame of the release, in the UiSystem's phase

    void click() override;  // what a full click does: onClick.invoke() when interactable
    void inspect(Inspector& in) const override;
};

}  // namespace ct
