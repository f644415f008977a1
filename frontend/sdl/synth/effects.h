#pragma once
// Short sound effects, generated at start-up. All stereo at 44.1 kHz, starting and ending in silence.
#include "frontend/sdl/synth/pcm.h"

namespace ct::synth {

Pcm ballTick();       // a soft wooden "tock" when a candy is lifted or placed (~0.1 s)
Pcm levelComplete();  // a cheerful fanfare with a sparkle (~1.6 s)
Pcm buttonClick();    // a short pop for buttons (~0.07 s)
Pcm gemCount();       // a coin blip, played once per gem counted (~0.17 s)
Pcm whoosh();         // a swish for panels sliding in (~0.45 s)
Pcm unlock();         // a bright rising chime for a store purchase (~1 s)
Pcm error();          // a soft low double buzz for a refused action (~0.35 s)

}  // namespace ct::synth
