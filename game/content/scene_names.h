#pragma once
// The names of the scenes that the game's own code opens (scene changes, the driver's `scene`).
namespace ct {

inline constexpr const char* kOfflineGameplayScene = "OfflineGameplay";
inline constexpr const char* kMainMenuScene = "main";

}  // namespace ct
