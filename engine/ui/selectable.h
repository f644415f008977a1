#pragma once
// Selectable: the base of the controls (Button, Toggle, InputField). The UiSystem routes a press
// to the nearest Selectable at or above the topmost hit object; a control that is not interactable
// swallows the press without reacting. While pressed the control tints its targetGraphic.
#include <glm/vec4.hpp>

#include "engine/core/component.h"
#include "engine/ui/graphic.h"

namespace ct {

class Selectable : public Component {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;  // tinted by state; empty: the first Graphic on this object
    glm::vec4 normalColor{1.f};  // tint multipliers
    glm::vec4 pressedColor{0.78f, 0.78f, 0.78f, 1.f};
    glm::vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    bool isInteractable() const { return interactable && isActiveAndEnabled(); }
    bool isPressed() const { return pressed_; }

    // --- called by the UiSystem, on the frame of the event, after the input phase ---
    virtual void pointerDown() {}
    virtual void pointerUp() {}
    virtual void click() {}  // press and release inside this control

    void onEnable() override { applyTint(); }
    void onDisable() override;
    void update() override { applyTint(); }

protected:
    void applyTint();
    void inspectSelectable(Inspector& in) const;

private:
    friend class UiSystem;
    bool pressed_ = false;
};

}  // namespace ct
