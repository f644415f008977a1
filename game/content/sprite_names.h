#pragma once
// Names of the game's sprites as scenes write them; the front end draws each name.
//   "candy/<colour 0..30>/<skin>"  a candy ball        "tube"  a glass tube (back)
#include <string>

namespace ct::sprites {

inline std::string candy(int colour, int skin) { return "candy/" + std::to_string(colour) + "/" + std::to_string(skin); }

}  // namespace ct::sprites
