#pragma once
// A small scene to try the window, the engine and the driver on while the game registers none:
// a camera, a few sprites, three shapes that change colour when tapped and, when the UI module is
// built, a button, a toggle, a text and an input field.
#include <string>

namespace ct {

class World;

inline constexpr const char* kDemoScene = "Demo";

// Registers the scene under kDemoScene; returns that name.
std::string registerDemoScene(World& world);

}  // namespace ct
