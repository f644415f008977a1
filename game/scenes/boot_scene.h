#pragma once
// The boot scene: the game's title over a loading bar, the loader that picks the first scene, and
// the holder of long-lived objects.
namespace ct {

class World;

inline constexpr const char* kBootScene = "Boot";  // the first scene; no scene change names it

void registerBootScene(World& world);

}  // namespace ct
