#pragma once
// The glass test tube that holds candies: drawn in two layers so candies sit inside the glass.
#include "frontend/sdl/art/image.h"

namespace ct::art {

// Where things go inside a tube image of a given size, in pixels from its top-left corner.
struct TubeGeometry {
    float innerLeft = 0.f, innerRight = 0.f;  // inside faces of the walls
    float innerTop = 0.f;                     // just below the lip
    float innerBottom = 0.f;                  // lowest point inside the rounded bottom
    float lipHeight = 0.f;                    // height of the rim at the top
    float innerWidth() const { return innerRight - innerLeft; }
};
TubeGeometry tubeGeometry(int widthPx, int heightPx);

// The tube's back layer, drawn behind the candies: translucent glass body, walls, rim and lip.
// A tube for four candies reads well at about heightPx = lipHeight + 4.4 × innerWidth.
Image tube(int widthPx, int heightPx);
// The glossy front layer, drawn over the candies: reflections and the near half of the rim.
Image tubeFront(int widthPx, int heightPx);

}  // namespace ct::art
