#include "game/board/solver/level_layout.h"

#include <algorithm>
#include <cmath>

namespace ct::solver {
namespace {

// Values in files are rounded so that they read well and print the same everywhere.
// Dividing by the power of ten (rather than multiplying by its inverse) gives the double nearest the
// decimal, which prints short: 0.3, not 0.30000000000000004.
double rounded(double v, double scale) {
    return std::round(v * scale) / scale + 0.0;
}

struct Fit {
    int rows;
    double orthographicSize;
    double centreY;
};

Fit fitRows(int tubeCount, int rows, double aspect, double lift, const LayoutSettings& s) {
    const int perRow = (tubeCount + rows - 1) / rows;
    const double width = (perRow - 1) * s.tubeSpacing + s.tubeWidth + 2 * s.sideMargin;
    const double top = (rows - 1) * s.rowSpacing + lift + s.candyDiameter / 2 + s.topMargin;
    const double bottom = -s.bottomMargin;
    const double size = std::max((top - bottom) / 2, width / (2 * aspect));
    return {rows, size, (top + bottom) / 2};
}

}  // namespace

void layOutLevel(leveldata::LevelData& level, int tubeCount, ScreenShare screen, const LayoutSettings& s) {
    const double aspect = screen == ScreenShare::Full ? 9.0 / 16.0 : 9.0 / 8.0;  // width / height of the view
    const int maxRows = screen == ScreenShare::Full ? std::max(1, s.maxRows) : 1;
    Fit best = fitRows(tubeCount, 1, aspect, level.pickedBallHeight, s);
    for (int rows = 2; rows <= maxRows && rows <= tubeCount; ++rows) {
        Fit f = fitRows(tubeCount, rows, aspect, level.pickedBallHeight, s);
        if (f.orthographicSize < best.orthographicSize - 1e-9) best = f;
    }
    level.tubes.resize(tubeCount);
    const int perRow = (tubeCount + best.rows - 1) / best.rows;
    for (int i = 0; i < tubeCount; ++i) {
        const int row = i / perRow;  // 0 = top row
        const int inRow = std::min(perRow, tubeCount - row * perRow);
        const int k = i % perRow;
        const double x = (k - (inRow - 1) / 2.0) * s.tubeSpacing;
        const double y = (best.rows - 1 - row) * s.rowSpacing;
        level.tubes[i].position = {rounded(x, 1e4), rounded(y, 1e4)};
    }
    level.camera.position = {0.0, rounded(best.centreY, 1e4)};
    level.camera.orthographicSize = rounded(best.orthographicSize, 1e4);
    const double pixels = screen == ScreenShare::Full ? s.screenHeightPixels : s.screenHeightPixels / 2.0;
    level.ballDraggingSpeed = rounded(2 * level.camera.orthographicSize / pixels, 1e6);
}

}  // namespace ct::solver
