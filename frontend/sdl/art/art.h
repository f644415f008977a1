#pragma once
// Everything the art library draws, for callers that want it all in one include.
#include "frontend/sdl/art/candy.h"
#include "frontend/sdl/art/icons.h"
#include "frontend/sdl/art/image.h"
#include "frontend/sdl/art/items.h"
#include "frontend/sdl/art/palette.h"
#include "frontend/sdl/art/png.h"
#include "frontend/sdl/art/symbols.h"
#include "frontend/sdl/art/tube.h"
#include "frontend/sdl/art/ui.h"
