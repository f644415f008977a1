/*
 * Builders from which the scenes compose their interface: some create a child with a rectangle,
 * others add a graphic to an object, and the button and modal builders combine both. A label never
 * takes presses and a picture does so when asked to be solid, so a press lands on the control's
 * own background.
 */
#include "game/scenes/ui_kit.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace ct::ui_kit {

GameObject& place(World& w, const std::string& name, GameObject& parent, glm::vec2 anchor, glm::vec2 at,
                  glm::vec2 size) {
    GameObject& o = w.createObject(name, &parent);
    RectTransform& rt = rectTransformOf(o);
    // Both anchors on one point make sizeDelta the actual size, not a margin against the parent.
    rt.setAnchors(anchor, anchor);
    rt.anchoredPosition = at;
    rt.sizeDelta = size;
    return o;
}

GameObject& fill(World& w, const std::string& name, GameObject& parent) {
    GameObject& o = w.createObject(name, &parent);
    rectTransformOf(o).stretch();
    return o;
}

Text& label(GameObject& o, const std::string& s, float size, glm::vec4 colour, bool bold) {
    auto& t = o.addComponent<Text>();
    t.text = s;
    t.fontSize = size;
    t.color = colour;
    t.bold = bold;
    t.raycastTarget = false;  // presses go to the control behind the label
    return t;
}

Image& picture(GameObject& o, const std::string& sprite, glm::vec4 colour, bool solid) {
    auto& img = o.addComponent<Image>();
    img.sprite = sprite;
    img.color = colour;
    // The default suits icons; callers that need a background stretched to its rectangle clear it
    // on the returned image.
    img.preserveAspect = true;
    img.raycastTarget = solid;
    return img;
}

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
    GameObject& o = place(w, name, parent, kCentre, at, {width, 140.f});
    picture(o, "", colour, true).preserveAspect = false;
    auto& b = o.addComponent<Button>();
    label(fill(w, "Label", o), text, 56.f, kPaper, true);
    return b;
}

// Returns the card for the content and sets screen to the root, which callers switch on and off
// and put their components on. The root starts inactive, so a new panel stays hidden until
// something shows it.
GameObject& modal(World& w, const std::string& name, GameObject& canvas, glm::vec2 cardSize, GameObject*& screen,
                  const std::string& backdrop) {
    GameObject& s = fill(w, name, canvas);
    picture(s, backdrop, backdrop.empty() ? kDim : glm::vec4(1.f), true).preserveAspect = false;  // blocks what is under
    GameObject& card = place(w, "Card", s, kCentre, {0.f, 0.f}, cardSize);
    picture(card, "panel", kPaper).preserveAspect = false;
    s.setActive(false);
    screen = &s;
    return card;
}

}  // namespace ct::ui_kit
