#pragma once
// An ASCII picture of a level for the terminal: tubes side by side, top candy at the top, candies shown
// by colour number (1 = c_1), one block of lines per row of tubes.
#include <string>

#include "game/board/leveldata/level_data.h"

namespace ct::solver {

std::string levelPicture(const leveldata::LevelData& level);

}  // namespace ct::solver
