#pragma once
// The board of a level in play as the solver sees it, and the checks every assist makes before it
// touches the board.
#include <string>
#include <vector>

#include "game/board/solver/puzzle.h"

namespace ct {

class Camera;
class LevelController;

namespace assists {

// The level's tubes in levelCylinders order (the order of the level file, an extra tube last),
// candies bottom first, with the tubes an add has sorted.
solver::Puzzle positionOf(const LevelController& level);

// Why the board cannot be changed by an assist right now, or empty: the level is complete or not
// started, a candy is lifted, or a candy or tube is still moving.
std::string boardBusy(const LevelController& level);

// Sets the camera's orthographic size and grows what it carries (the level's background) with it.
void reframe(Camera& camera, float orthographicSize);

}  // namespace assists
}  // namespace ct
