#pragma once
// BackAction: what Back (Esc, Android Back, the driver's `key back`) does while its object is the
// top screen. Back goes to one BackAction a press: the last active and enabled one in hierarchy
// order of the topmost root canvas that has any (canvases by sortingOrder, like presses), so a
// popup built after its screen takes Back before it. With an input field being edited, Back only
// ends the editing (the keyboard goes away first, as on a phone).
//
// On Back, in this order: `button` set -> it is clicked if it is active and interactable (a close
// button that is not shown yet swallows Back); `onBack` listeners -> they run; `closeObject` ->
// the object is deactivated. A BackAction with none of them swallows Back (a screen that must
// not be left by it).
#include "engine/core/component.h"
#include "engine/core/listeners.h"
#include "engine/core/ref.h"

namespace ct {

class Button;

class BackAction : public Component {
    CT_COMPONENT(BackAction)
public:
    Ref<Button> button;        // clicked on Back; inactive or not interactable: Back does nothing
    Listeners<> onBack;        // run on Back (when no button is set), in the UiSystem's phase
    bool closeObject = false;  // with neither of the above: Back deactivates this object

    // Does what Back does to this object now (see above).
    void back();
    // Whether Back would do something now (a button that cannot be clicked: false).
    bool acts() const;

    // The BackAction that Back reaches now, or nullptr.
    static BackAction* top(World& w);

    void inspect(Inspector& in) const override;
};

}  // namespace ct
