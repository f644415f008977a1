#pragma once
// UiSystem: routes the pointer and the keyboard to the user interface, once per frame in
// FramePhase::AfterInput (after Input, before any component's update).
//
// Before that it switches the enabled OrientationLayouts to the window's shape.
//
// Hit rule: root canvases from the highest sortingOrder down; inside a canvas, the graphics and
// controls in reverse drawing order (later siblings and children on top). The first enabled
// Graphic with raycastTarget, or Selectable, whose rect holds the point is the hit. A hit always
// takes the press (Input::captureForUi, so the game reads nothing of it); the nearest Selectable at
// or above the hit object receives it, and reacts only when interactable.
// A click is a press and a release that both reach the same control. A press on an InputField
// focuses it; a press anywhere else (or Enter) ends its editing. Back (Key::Back) goes to the top
// BackAction (back_action.h), or only ends the editing of a focused field.
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/world.h"

namespace ct {

class Input;
class ScrollView;

class InputField;
class OrientationLayout;
class Selectable;

class UiSystem : public Service {
public:
    explicit UiSystem(World& w);

    // The object of the topmost hit under the point (see the rule above), or nullptr.
    GameObject* hitTest(glm::vec2 screenPx) const;
    // The control that a press at the point would reach (even if not interactable), or nullptr.
    Selectable* controlAt(glm::vec2 screenPx) const;
    Selectable* pressed() const;    // the control held down now, or nullptr
    InputField* focused() const;    // the field being edited, or nullptr
    void focus(InputField* field);  // ends editing of the current field first; nullptr: none
    // Enabled orientation layouts, switched before presses are routed (orientation_layout.h).
    void track(OrientationLayout& layout);
    void untrack(OrientationLayout& layout);

    void onPhase(FramePhase p) override;
    int phaseOrder() const override { return -50; }

private:
    void handlePointer();
    void handleScroll(Input& in);
    void handleBack();
    void handleKeyboard();

    World& world_;
    Ref<Selectable> pressed_;
    Ref<InputField> focused_;
    Ref<ScrollView> scroll_;    // the scroll view under the current press, if any
    std::vector<Ref<OrientationLayout>> layouts_;
    glm::vec2 pressAt_{0.f};    // where that press began, pixels
    bool scrolling_ = false;    // the press became a drag of scroll_
};

inline UiSystem& ui(World& w) {
    return w.service<UiSystem>();
}

}  // namespace ct
