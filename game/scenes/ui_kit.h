#pragma once
// Small builders the scene files share for their screens: placed rects, labels, pictures, buttons,
// modal cards, and the game's colours. Everything in reference units of the 1080x1920 canvas.
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/ref.h"
#include "engine/ui/button.h"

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
inline constexpr glm::vec2 kTop{0.5f, 1.f};
inline constexpr glm::vec2 kBottom{0.5f, 0.f};
inline constexpr glm::vec2 kCentre{0.5f, 0.5f};

// A rect pinned to `anchor` of its parent, `at` reference units from it.
GameObject& place(World& w, const std::string& name, GameObject& parent, glm::vec2 anchor, glm::vec2 at,
                  glm::vec2 size);
// A rect that fills its parent.
GameObject& fill(World& w, const std::string& name, GameObject& parent);
Text& label(GameObject& o, const std::string& s, float size, glm::vec4 colour, bool bold = false);
Image& picture(GameObject& o, const std::string& sprite, glm::vec4 colour, bool solid = false);
// A round icon button ("icon/<icon>").
Button& iconButton(World& w, const std::string& name, GameObject& parent, glm::vec2 anchor, glm::vec2 at,
                   const std::string& icon);
// A wide labelled button.
Button& textButton(World& w, const std::string& name, GameObject& parent, glm::vec2 at, const std::string& text,
                   glm::vec4 colour, float width = 560.f);
// A full-screen screen (inactive) with a dimmed or pictured backdrop holding a card; returns the card.
GameObject& modal(World& w, const std::string& name, GameObject& canvas, glm::vec2 cardSize, GameObject*& screen,
                  const std::string& backdrop = "");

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
