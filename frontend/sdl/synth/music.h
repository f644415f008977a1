#pragma once
// The two music tracks, generated at start-up. Each is one seamless turn of a loop: play it with
// looping on and the jump from its last sample back to its first is inaudible.
#include "frontend/sdl/synth/pcm.h"

namespace ct::synth {

// Dreamy menu music: F major, 84 beats per minute, 8 bars (about 22.9 s).
Pcm menuLoop();
// Bouncier gameplay music: C major, 105 beats per minute, 8 bars (about 18.3 s).
Pcm gameplayLoop();

}  // namespace ct::synth
