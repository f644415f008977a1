#pragma once
// Where on the screen the driver presses to tap an object.
#include <optional>
#include <string>

#include <glm/vec2.hpp>

namespace ct {

class GameObject;
class World;

struct TapPoint {
    glm::vec2 screen{0.f};  // pixels, origin bottom left
    std::string via;        // "ui" or the path of the camera used
};

// A UI widget at the centre of its screen rectangle; a world object at the screen point of its
// collider's world centre (else its position) through the highest-depth camera that draws its
// layer and whose visible rectangle holds that point. Empty with `error` set when none does.
std::optional<TapPoint> tapPoint(World& world, const GameObject& object, std::string& error);

}  // namespace ct
