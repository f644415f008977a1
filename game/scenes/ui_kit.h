#pragma once
// Small builders the scene files share for their screens: placed rects, labels, pictures, buttons,
// modal cards, and the game's colours. Everything in reference units of the 1080x1920 canvas.
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/ref.h"
#include "engine/ui/back_action.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_build.h"

namespace ct {

class GameObject;
class Image;
class Text;
class World;

namespace ui_kit {

inline constexpr glm::vec4 kInk{0.27f, 0.16f, 0.38f, 1.f};
inline constexpr glm::vec4 kPaper{1.f, 0.97f, 0.92f, 1.f};
inline constexpr glm::vec4 kPink{1.f, 0.45f, 0.58f, 1.f};
inline constexpr glm::vec4 kGreen{0.36f, 0.78f, 0.45f, 1.f};
inline constexpr glm::vec4 kBlue{0.35f, 0.58f, 0.95f, 1.f};
inline constexpr glm::vec4 kDim{0.12f, 0.06f, 0.18f, 0.6f};
// The height of the bottom banner ad's strip (a 50 dp banner), reference units.
inline constexpr float kBannerStrip = 150.f;
// What a modal card keeps free of the screen's (safe area's) edges when it shrinks to fit.
inline constexpr float kCardMargin = 40.f;
// The engine's builders (engine/ui/ui_build.h), under the names the scene files use.
using ui::fill;
using ui::kBottom;
using ui::kBottomLeft;
using ui::kBottomRight;
using ui::kCentre;
using ui::kTop;
using ui::kTopLeft;
using ui::kTopRight;
using ui::label;
using ui::picture;
using ui::pin;
using ui::place;
using ui::rowCentres;
// A round icon button ("icon/<icon>").
Button& iconButton(World& w, const std::string& name, GameObject& parent, glm::vec2 anchor, glm::vec2 at,
                   const std::string& icon);
// A wide labelled button.
Button& textButton(World& w, const std::string& name, GameObject& parent, glm::vec2 at, const std::string& text,
                   glm::vec4 colour, float width = 560.f);
// Sets the label size of a textButton (a half-width button takes a smaller one to keep its words in).
void labelSize(Button& button, float size);
// A full-screen screen (inactive) with a dimmed or pictured backdrop holding a card; returns the card.
// The card shrinks to fit a screen shorter or narrower than it (kCardMargin from its edges); on a landscape one it sits above the
// banner's strip (the screen's OrientationLayout, which the screen may add its own arrangement to).
GameObject& modal(World& w, const std::string& name, GameObject& canvas, glm::vec2 cardSize, GameObject*& screen,
                  const std::string& backdrop = "");

// Back on `screen` clicks `button` (nothing while the button is hidden).
BackAction& backClicks(GameObject& screen, Button& button);
// Back on `screen` does nothing: a screen that must not be left by it.
BackAction& backIgnored(GameObject& screen);

// Scene wiring: `op` of `target` runs on each click, for as long as the button lives.
template <class Target>
void onClick(Button& button, Ref<Target> target, void (Target::*op)()) {
    button.onClick
        .connect([target, op] {
            if (Target* t = target.get()) (t->*op)();
        })
        .release();
}
template <class Fn>
void onClick(Button& button, Fn fn) {
    button.onClick.connect(std::move(fn)).release();
}

}  // namespace ui_kit
}  // namespace ct
