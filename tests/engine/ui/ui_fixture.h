/*
 * Builds a world of a chosen pixel size with a canvas as the root of its widgets, and turns each
 * press, move or release into one input event followed by one world step, so the UI has reacted by
 * the time the helper returns. Tests add widgets first, then take the points to press from their
 * screen rects.
 */
#pragma once
// A headless world with one canvas, and helpers to build widgets and press the pointer.
#include <string>

#include <glm/vec2.hpp>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace ct::test {

constexpr float kFrame = 1.f / 60.f;

struct UiWorld {
    World world;
    GameObject* root = nullptr;  // the canvas object
    Canvas* canvas = nullptr;

    // The default 540x960 gives 0.5 px per canvas unit with equal width and height ratios.
    explicit UiWorld(int w = 540, int h = 960) {
        world.screenWidth = w;
        world.screenHeight = h;
        root = &world.createObject("Canvas");
        canvas = &root->addComponent<Canvas>();
    }

    // A centred rect at `pos` (reference units from the parent's centre) of `size`.
    GameObject& rect(const std::string& name, glm::vec2 pos, glm::vec2 size, GameObject* parent = nullptr) {
        GameObject& o = world.createObject(name, parent ? parent : root);
        RectTransform& rt = rectTransformOf(o);
        rt.anchoredPosition = pos;
        rt.sizeDelta = size;
        return o;
    }
    Button& button(const std::string& name, glm::vec2 pos, glm::vec2 size, GameObject* parent = nullptr) {
        GameObject& o = rect(name, pos, size, parent);
        o.addComponent<Image>();
        return o.addComponent<Button>();
    }
    // The object must have a RectTransform. Its screen rect is x, y, width, height in pixels:
    // {270, 430, 100, 50} has its centre at (320, 455).
    static glm::vec2 centre(GameObject& o) {
        glm::vec4 r = o.getComponent<RectTransform>()->screenRect();
        return {r.x + r.z / 2, r.y + r.w / 2};
    }

    Input& input() { return world.service<Input>(); }
    void step() { world.step(kFrame); }
    void down(glm::vec2 p) {
        input().mouseButton(true, p.x, p.y);
        step();
    }
    void move(glm::vec2 p) {
        input().mouseMove(p.x, p.y);
        step();
    }
    void up(glm::vec2 p) {
        input().mouseButton(false, p.x, p.y);
        step();
    }
    // Takes two steps, so press and release fall in separate frames.
    void tap(glm::vec2 p) {
        down(p);
        up(p);
    }
    void tap(GameObject& o) { tap(centre(o)); }
};

}  // namespace ct::test
