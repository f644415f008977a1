#pragma once
// Scrolling lists: a RectMask clips what is under its object (drawing and presses) to its rect;
// a ScrollView moves its `content` when the pointer drags inside the view and flings on with the
// release speed, slowing down and stopping at the ends. Children outside the mask are not drawn and
// cannot be pressed, so a long list costs only what is visible.
//
// A press that starts on a button inside the view goes to the button; once the pointer has moved
// more than dragThreshold pixels, the view takes the drag and the button's press is cancelled
// (no click).
#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class GameObject;
class RectTransform;

class RectMask : public Component {
    CT_COMPONENT(RectMask)
};

// The screen rect (x, y, w, h, pixels, origin bottom left) that the masks above `o` (itself
// included) leave visible; nullopt when no mask is above it.
std::optional<glm::vec4> visibleRectOf(const GameObject& o);

class ScrollView : public Component {
    CT_COMPONENT(ScrollView)
public:
    Ref<RectTransform> content;     // the moving list; top-anchored, its pivot at its top
    bool vertical = true;
    bool horizontal = false;
    float dragThreshold = 10.f;     // pixels of movement before a press becomes a drag
    float decelerationRate = 0.135f;  // share of the fling speed left after one second
    float maxFlingSpeed = 12000.f;  // reference units per second

    // Scroll offset in reference units: 0 = top (or left), up to maxOffset().
    glm::vec2 offset() const;
    glm::vec2 maxOffset() const;
    void setOffset(glm::vec2 offset);   // clamped
    glm::vec2 velocity() const { return velocity_; }
    bool dragging() const { return dragging_; }

    // --- from the UI system ---
    void beginDrag();
    void drag(glm::vec2 deltaPixels, float dt);
    void endDrag();

    void lateUpdate() override;
    void onDisable() override;
    void inspect(Inspector& in) const override;

private:
    glm::vec2 pixelsPerUnit() const;
    bool dragging_ = false;
    glm::vec2 velocity_{0.f};  // reference units per second, content movement
};

// The nearest scroll view at or above `o`, or nullptr.
ScrollView* scrollViewAbove(GameObject* o);

}  // namespace ct
