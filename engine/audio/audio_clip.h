#pragma once
// Audio clips are named (the game keeps its names); the front end's backend resolves a name to a
// generated or shipped sound.
#include <string>

namespace ct {

using AudioClip = std::string;

}  // namespace ct
