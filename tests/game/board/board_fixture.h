#pragma once
// A level built in code and stepped headless at 60 frames a second, with helpers that press on tubes
// through the level camera the way a finger would.
#include <initializer_list>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/ext/vector_int2.hpp>

#include "engine/device/device_service.h"
#include "engine/store/prefs_service.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/colliders.h"
#include "engine/render/camera.h"
#include "game/board/ball_handeler.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_builder.h"
#include "game/board/level_controller.h"

namespace ct::testing {

inline constexpr float kDt = 1.f / 60.f;
inline constexpr float kBaseY = -3.f;  // world y of every tube's base

// Tubes given top first by colour value (0 = c_1); tubes sit 1.5 apart along x.
inline leveldata::LevelData levelOf(std::initializer_list<std::vector<int>> tubes, int cylindersToSort,
                                    int levelNumber = 1) {
    leveldata::LevelData d;
    d.levelNumber = levelNumber;
    d.cylindersToSort = cylindersToSort;
    d.ballDraggingSpeed = 2.0 * d.camera.orthographicSize / 960.0;  // the pointer and the candy move alike
    const double first = -0.75 * double(tubes.size() - 1);
    int k = 0, id = 1;
    for (const auto& colours : tubes) {
        leveldata::TubeData t;
        t.position = {first + 1.5 * k, kBaseY};
        t.cylinderId = ++k;
        for (int c : colours) t.candies.push_back({c, id++});
        d.tubes.push_back(std::move(t));
    }
    return d;
}

struct Board {
    World world;
    LevelController* level = nullptr;

    explicit Board(const leveldata::LevelData& data, bool startNow = true, glm::ivec2 screen = {540, 960}) {
        world.screenWidth = screen.x;
        world.screenHeight = screen.y;
        level = &buildLevel(world, data);
        if (startNow) step();  // start phase: tubes stack their candies, the level opens input
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.step(kDt);
    }
    void stepSeconds(float seconds) { step(int(seconds / kDt + 0.5f)); }

    CylinderHandeler& tube(int k) {  // 1-based, as named
        return *level->gameObject().child("Tube" + std::to_string(k))->getComponent<CylinderHandeler>();
    }
    BallHandeler* top(int k) {
        auto& balls = tube(k).BallsInCylinder;
        return balls.empty() ? nullptr : balls.back().get();
    }
    glm::vec2 screenAt(glm::vec3 worldPoint) {
        glm::vec3 s = level->LevelCamera->worldToScreenPoint(worldPoint);
        return {s.x, s.y};
    }
    glm::vec2 screenOf(int k) { return screenAt(tube(k).transform().position() + glm::vec3(0.f, 2.f, 0.f)); }

    // Pointer events reach the game at the next frame's input phase.
    void press(glm::vec2 p) {
        input(world).mouseButton(true, p.x, p.y);
        step();
    }
    void release(glm::vec2 p) {
        input(world).mouseButton(false, p.x, p.y);
        step();
    }
    void moveTo(glm::vec2 p) {
        input(world).mouseMove(p.x, p.y);
        step();
    }
    // A full tap that lets the move's animations finish.
    void tap(glm::vec2 p) {
        press(p);
        release(p);
        stepSeconds(0.3f);
    }
    void tapTube(int k) { tap(screenOf(k)); }

    // An object in the tubes' layer without the "Cylinder" tag.
    GameObject& addBlocker(glm::vec3 worldCentre, glm::vec3 size) {
        GameObject* o = nullptr;
        world.batch([&] {
            o = &world.createObject("Blocker");
            o->layer = 8;
            o->transform().localPosition = worldCentre;
            o->addComponent<BoxCollider>().size = size;
        });
        return *o;
    }

    Device& dev() { return device(world); }
    SettingsStore& store() { return prefs(world); }
};

// Colours of a tube bottom first.
inline std::vector<int> coloursOf(const CylinderHandeler& t) {
    std::vector<int> out;
    for (const auto& b : t.BallsInCylinder) out.push_back(b ? int(b->BallColor) : -1);
    return out;
}

}  // namespace ct::testing
