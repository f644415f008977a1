#pragma once
// Placing a level's tubes and camera so that everything fits a portrait phone screen, with room above
// the top row for the lifted candy and the UI.
#include "game/board/leveldata/level_data.h"

namespace ct::solver {

enum class ScreenShare {
    Full,  // an offline level: the whole 9:16 screen
    Half,  // a race level: one half of the split screen, 9:8
};

struct LayoutSettings {
    double tubeSpacing = 1.5;      // world units between neighbouring tubes' centres (tube body is 1.0 wide)
    double rowSpacing = 6.0;       // world units between the bases of neighbouring rows
    double tubeWidth = 1.0;        // world units
    double candyDiameter = 0.9;    // world units
    double topMargin = 1.5;        // free world units above the lifted candy of the top row (UI)
    double bottomMargin = 1.0;     // free world units below the bottom row's bases
    double sideMargin = 0.6;       // free world units beside the outermost tubes
    int screenHeightPixels = 960;  // the authored window is 540 x 960; drag speed is relative to it
    int maxRows = 3;
};

// Sets tube positions (file order: left to right, top row first), camera and drag speed for `tubeCount`
// tubes, resizing level.tubes. Full screens take the 1, 2 or 3 rows that show the tubes largest; half
// screens use one row. Uses level.pickedBallHeight for the room above a row.
void layOutLevel(leveldata::LevelData& level, int tubeCount, ScreenShare screen,
                 const LayoutSettings& settings = {});

}  // namespace ct::solver
