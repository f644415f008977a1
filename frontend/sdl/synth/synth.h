#pragma once
// Everything the synthesiser makes, for callers that want it all in one include.
#include "frontend/sdl/synth/effects.h"
#include "frontend/sdl/synth/music.h"
#include "frontend/sdl/synth/pcm.h"
