#pragma once
// Builders for screens made in code: placed rects, labels, pictures, root canvases and rows of
// controls. Lengths are reference units of the canvas above (see canvas.h); nothing here knows a
// window size, so what they build follows the canvas on any window and on resize.
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace ct {

class GameObject;
class Image;
class Text;
class World;

namespace ui {

inline constexpr glm::vec2 kTop{0.5f, 1.f};
inline constexpr glm::vec2 kBottom{0.5f, 0.f};
inline constexpr glm::vec2 kCentre{0.5f, 0.5f};
inline constexpr glm::vec2 kTopLeft{0.f, 1.f};
inline constexpr glm::vec2 kTopRight{1.f, 1.f};
inline constexpr glm::vec2 kBottomLeft{0.f, 0.f};
inline constexpr glm::vec2 kBottomRight{1.f, 0.f};

// A new root canvas object (with its RectTransform) named `name`.
GameObject& rootCanvas(World& w, const std::string& name, int sortingOrder = 0);
// A rect pinned to `anchor` of its parent, its centre `at` reference units from it.
GameObject& place(World& w, const std::string& name, GameObject& parent, glm::vec2 anchor, glm::vec2 at,
                  glm::vec2 size);
// As place, but the rect's own `anchor` point sits there (a corner pinned to a corner), so an
// offset of `at` is the margin from the parent's edges.
GameObject& pin(World& w, const std::string& name, GameObject& parent, glm::vec2 anchor, glm::vec2 at,
                glm::vec2 size);
// A rect that fills its parent.
GameObject& fill(World& w, const std::string& name, GameObject& parent);
// A text that lets presses through to the control behind it.
Text& label(GameObject& o, const std::string& s, float size, glm::vec4 colour, bool bold = false);
// A picture; `solid` makes it take presses (a backdrop, a control's face).
Image& picture(GameObject& o, const std::string& sprite, glm::vec4 colour, bool solid = false);

// Centres of `count` items of width `itemWidth` in a row centred on 0, `gap` apart; when the row
// is wider than `maxWidth` the gap shrinks first (never below 0). Use it for rows of buttons.
std::vector<float> rowCentres(int count, float itemWidth, float gap, float maxWidth);

}  // namespace ui
}  // namespace ct
