#pragma once
// "Rematch": the one second between an agreed rematch and the new race (Remtach reloads
// "OnlineGameplay" on the master client; the other follows through scene sync).
namespace ct {

class World;

inline constexpr const char* kRematchScene = "Rematch";

void registerRematchScene(World& world);

}  // namespace ct
