#pragma once
// The long-lived service managers (ads controller, analytics manager) in the world's persistent
// scene. Until a boot scene creates them, every scene builder calls addServices.
#include <filesystem>
#include <string>

namespace ct {

class World;

// Creates the managers under DontDestroyOnLoad unless the world has them already (so calling it
// from every scene builder is harmless). `gameJson` is data/game.json: the ad unit ids come from
// its "AdsController" section (a missing file or section leaves them empty). False with `error`
// set when the file exists but cannot be read.
bool addServices(World& world, const std::filesystem::path& gameJson, std::string& error);

}  // namespace ct
