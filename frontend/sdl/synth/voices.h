#pragma once
// The instruments, each a function of the time since the note started (seconds). Pitched voices
// take a frequency in Hz and, where they sustain, the time the note is held before it releases.
// Internal to the synth library.
#include "frontend/sdl/synth/dsp.h"

namespace ct::synth::voice {

// Envelope pieces: a linear rise over `seconds`, and a linear fall that starts after `hold`.
inline float rise(float t, float seconds) {
    return t >= seconds ? 1.f : t / seconds;
}
inline float releaseAfter(float t, float hold, float seconds) {
    return t <= hold ? 1.f : std::max(0.f, 1.f - (t - hold) / seconds);
}

// A soft two-operator FM electric piano; rings ~0.3 s after `hold`.
float ePiano(float t, float hz, float hold);
inline constexpr float kPianoRelease = 0.3f;
// A music-box tine: bright attack and a bell partial, silent after kMusicBoxLength.
float musicBox(float t, float hz);
inline constexpr float kMusicBoxLength = 1.1f;
// A wooden marimba bar: short, round, with a hint of mallet.
float marimba(float t, float hz);
// A warm pad of detuned triangles with a slow swell; fades 0.6 s after `hold`.
float pad(float t, float hz, float hold);
inline constexpr float kPadRelease = 0.6f;
// A round bass with a little pluck; stops 0.08 s after `hold`.
float bass(float t, float hz, float hold);
inline constexpr float kBassRelease = 0.08f;
// A soft brass-like tone for fanfares (additive, brightness follows the envelope).
float brass(float t, float hz, float hold);
inline constexpr float kBrassRelease = 0.25f;
// A soft kick drum, ~0.3 s.
float kick(float t);

// Noise-based drums keep filter state, so each hit is one object called with rising t.
class Snare {
public:
    explicit Snare(std::uint32_t seed) : noise_(seed) {}
    float operator()(float t);

private:
    Noise noise_;
    OnePole hp_{900.f}, lp_{6000.f};
};
class Hat {
public:
    Hat(std::uint32_t seed, float decay) : noise_(seed), decay_(decay) {}
    float operator()(float t);

private:
    Noise noise_;
    OnePole hp_{7000.f};
    float decay_;
};

}  // namespace ct::synth::voice
