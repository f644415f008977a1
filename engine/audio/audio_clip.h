#pragma once
// Audio clips are named; the front end's backend resolves a name to a generated or shipped sound.
#include <string>

namespace ct {

using AudioClip = std::string;

namespace clips {
inline constexpr const char* BallTick = "BallTick";
inline constexpr const char* LevelComplete = "LevelComplete";
inline constexpr const char* ButtonClick = "ButtonClick";
inline constexpr const char* GemCount = "GemCount";
inline constexpr const char* Whoosh = "Whoosh";
inline constexpr const char* Unlock = "Unlock";
inline constexpr const char* Error = "Error";
inline constexpr const char* MenuMusic = "MenuMusic";
inline constexpr const char* GameplayMusic = "GameplayMusic";
}  // namespace clips

}  // namespace ct
