#pragma once
// Moves a damaged file out of the way, keeping it for inspection, so the caller can start afresh.
#include <filesystem>
#include <string>

namespace ct {

struct MoveAsideResult {
    bool ok = false;
    std::filesystem::path movedTo;  // "<name>.corrupt-<UTC yyyymmddThhmmssZ>", "-2", "-3"... if taken
    std::string error;              // when !ok
};

MoveAsideResult moveAside(const std::filesystem::path& file);

}  // namespace ct
