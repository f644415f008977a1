#pragma once
// The game's sound clips by name. The front end turns each name into a generated sound; scenes
// put the names on their audio sources.
namespace ct::clips {

inline constexpr const char* BallTick = "BallTick";
inline constexpr const char* LevelComplete = "LevelComplete";
inline constexpr const char* ButtonClick = "ButtonClick";
inline constexpr const char* GemCount = "GemCount";
inline constexpr const char* Whoosh = "Whoosh";
inline constexpr const char* Unlock = "Unlock";
inline constexpr const char* Error = "Error";
inline constexpr const char* MenuMusic = "MenuMusic";
inline constexpr const char* GameplayMusic = "GameplayMusic";

}  // namespace ct::clips
