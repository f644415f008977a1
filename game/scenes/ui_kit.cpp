/*
 * Assembles buttons and modal screens out of the engine's UI builders, parenting each piece to its
 * button or screen so that they show and hide together. Child names matter here: labelSize finds
 * its text by the "Label" name that textButton gives it.
 */
#include "game/scenes/ui_kit.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/ui/orientation_layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace ct::ui_kit {

Button& iconButton(World& w, const std::string& name, GameObject& parent, glm::vec2 anchor, glm::vec2 at,
                   const std::string& icon) {
    GameObject& o = place(w, name, parent, anchor, at, {110.f, 110.f});
    picture(o, "circle", kPink, true).preserveAspect = false;
    auto& b = o.addComponent<Button>();
    picture(place(w, "Icon", o, kCentre, {0.f, 0.f}, {68.f, 68.f}), "icon/" + icon, kPaper);
    return b;
}

Button& textButton(World& w, const std::string& name, GameObject& parent, glm::vec2 at, const std::string& text,
                   glm::vec4 colour, float width) {
    // The height is fixed, so stacked buttons need centres over 140 apart: at -230 and -400 they
    // leave a gap of 30.
    GameObject& o = place(w, name, parent, kCentre, at, {width, 140.f});
    picture(o, "", colour, true).preserveAspect = false;
    auto& b = o.addComponent<Button>();
    label(fill(w, "Label", o), text, 56.f, kPaper, true);
    return b;
}

void labelSize(Button& button, float size) {
    // A button with no "Label" child, such as one from iconButton, is left as it is.
    if (GameObject* o = button.gameObject().child("Label"))
        if (Text* t = o->getComponent<Text>()) t->fontSize = size;
}

GameObject& modal(World& w, const std::string& name, GameObject& canvas, glm::vec2 cardSize, GameObject*& screen,
                  const std::string& backdrop) {
    GameObject& s = fill(w, name, canvas);
    picture(s, backdrop, backdrop.empty() ? kDim : glm::vec4(1.f), true).preserveAspect = false;  // blocks what is under
    // Centred at first; the landscape placement below raises it by 75, half the 150 strip, to
    // centre it in the height that remains.
    GameObject& card = place(w, "Card", s, kCentre, {0.f, 0.f}, cardSize);
    RectTransform& cardRect = *card.getComponent<RectTransform>();
    cardRect.fitInParent = true;
    cardRect.fitMargin = kCardMargin;
    // A landscape screen is short: the card sits above the bottom banner's strip, its own
    // arrangement (if any) added to this layout by the screen.
    s.addComponent<OrientationLayout>().add(
        cardRect, RectPlacement::at(kCentre, {0.f, kBannerStrip / 2.f}, cardSize));
    picture(card, "panel", kPaper).preserveAspect = false;
    s.setActive(false);
    // Callers show and hide this outer object, not the card, and fetch its OrientationLayout to
    // add their own placements.
    screen = &s;
    return card;
}

BackAction& backClicks(GameObject& screen, Button& button) {
    auto& b = screen.addComponent<BackAction>();
    b.button = button;
    return b;
}

BackAction& backIgnored(GameObject& screen) {
    // The button stays unset, unlike in backClicks.
    return screen.addComponent<BackAction>();
}

}  // namespace ct::ui_kit
