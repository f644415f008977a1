#pragma once
// Toggle: an on/off switch. A click flips it; `graphic` (the check mark) is shown only while on.
#include "engine/ui/graphic.h"
#include "engine/core/listeners.h"
#include "engine/ui/selectable.h"

namespace ct {

class Toggle : public Selectable {
    CT_COMPONENT(Toggle)
public:
    bool isOn = true;                // read freely; change it through setIsOn
    Ref<Graphic> graphic;            // enabled while on
    Listeners<bool> onValueChanged;  // runs with the new value when it changes

    void setIsOn(bool on);  // fires onValueChanged when the value changes
    void setIsOnWithoutNotify(bool on);

    void click() override;  // flips when interactable
    void onEnable() override;
    void inspect(Inspector& in) const override;

private:
    void showGraphic();
};

}  // namespace ct
