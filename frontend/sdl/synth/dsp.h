#pragma once
// Building blocks of the synthesiser: a float stereo bus, oscillators, noise, filters, a small
// reverb and the final conversion to 16-bit PCM. Internal to the synth library.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frontend/sdl/synth/pcm.h"

namespace ct::synth {

inline constexpr int kRate = 44100;
inline constexpr float kTwoPi = 6.28318530718f;

// e^x for the envelope range (x <= 0, |x| < 80): a few multiplies instead of a libm call, which
// matters with several decaying partials per voice per sample. Relative error below 1e-6.
inline float decayExp(float x) {
    if (x < -80.f) return 0.f;        // below 1e-35: silence
    const float y = x * 1.44269504f;  // log2(e)
    const float fl = std::floor(y);
    const float f = y - fl;
    // 2^f on [0, 1) by a 6th-order polynomial.
    const float p =
        1.f +
        f * (0.693147182f +
             f * (0.240226507f +
                  f * (0.0555041087f + f * (0.00961812911f + f * (0.00133335581f + f * 0.000154035304f)))));
    // Scale by 2^fl through the exponent bits (fl >= -116 here, so the result stays normal).
    return p * std::bit_cast<float>(std::uint32_t(int(fl) + 127) << 23);
}

// Sine of a phase given in cycles, from a lookup table: fast (it runs for every partial of every
// voice of every sample), and the same on every machine.
inline constexpr int kSineTable = 4096;
extern const std::array<float, kSineTable + 1> kSineValues;
inline float sine(double cycles) {
    // Phases are never negative here, so truncation is the floor (and much cheaper).
    const double f = (cycles - double(static_cast<long long>(cycles))) * kSineTable;
    const int i = static_cast<int>(f);
    const float frac = float(f - i);
    const float a = kSineValues[std::size_t(i)], b = kSineValues[std::size_t(i) + 1];
    return a + (b - a) * frac;
}
// Band-limited enough for our low notes: a triangle of a phase in cycles, -1..1.
inline float triangle(double cycles) {
    const double f = cycles - double(static_cast<long long>(cycles));  // phases are never negative
    return float(4.0 * std::abs(f - 0.5) - 1.0);
}

// Deterministic white noise in -1..1.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : s_(seed * 747796405u + 2891336453u) {}
    float next() {
        s_ = s_ * 1664525u + 1013904223u;
        return float(std::int32_t(s_)) / 2147483648.f;
    }

private:
    std::uint32_t s_;
};

// One-pole low-pass; `cutoff` in Hz.
class OnePole {
public:
    explicit OnePole(float cutoff) { set(cutoff); }
    void set(float cutoff) { k_ = 1.f - std::exp(-kTwoPi * cutoff / float(kRate)); }
    float lowpass(float x) { return z_ += k_ * (x - z_); }
    float highpass(float x) { return x - lowpass(x); }

private:
    float k_ = 0.f, z_ = 0.f;
};

// State-variable filter (band-pass output); cutoff may change every sample.
class BandPass {
public:
    float process(float x, float cutoff, float q) {
        const float f = 2.f * std::sin(3.14159265f * std::min(cutoff, float(kRate) * 0.2f) / float(kRate));
        low_ += f * band_;
        const float high = x - low_ - band_ / q;
        band_ += f * high;
        return band_;
    }

private:
    float low_ = 0.f, band_ = 0.f;
};

// A stereo bus of float samples.
struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(int frames) : l(std::size_t(frames), 0.f), r(std::size_t(frames), 0.f) {}
    int frames() const { return int(l.size()); }
};

// Equal-power gains for a pan position from -1 (left) to 1 (right).
struct Pan {
    float l, r;
};
inline Pan pan(float position) {
    const float a = (position + 1.f) * 0.25f * 3.14159265f;
    return {std::cos(a), std::sin(a)};
}

// Adds voice(t) (t in seconds from the note's start) for `frames` frames starting at `start`.
// With `wrap` the note continues at the buffer's start once it runs past the end: looped
// music then rings on across its loop point exactly as it would when played round again.
template <class Voice>
void addVoice(Stereo& bus, int start, int frames, float gain, float position, bool wrap, Voice&& voice) {
    const Pan p = pan(position);
    const int n = bus.frames();
    for (int i = 0; i < frames; ++i) {
        int at = start + i;
        if (at >= n) {
            if (!wrap) break;
            at %= n;
        }
        const float v = voice(float(i) / float(kRate)) * gain;
        bus.l[std::size_t(at)] += v * p.l;
        bus.r[std::size_t(at)] += v * p.r;
    }
}

// A Schroeder-style room: parallel damped combs into series all-passes, per channel.
class Reverb {
public:
    explicit Reverb(float size = 0.8f, float damping = 0.3f);
    // One stereo frame in, the wet signal out.
    void process(float inL, float inR, float& outL, float& outR);

private:
    struct Comb {
        std::vector<float> buf;
        std::size_t pos = 0;
        float store = 0.f;
    };
    struct AllPass {
        std::vector<float> buf;
        std::size_t pos = 0;
    };
    std::array<Comb, 8> combs_;
    std::array<AllPass, 4> allpasses_;
    float feedback_, damp_;
};

// Adds `wet` of the reverb of `bus` to it. With `loop`, the bus is treated as one turn of a loop:
// the reverb first hears the loop's last seconds, so its tail carries across the loop point.
void addReverb(Stereo& bus, float wet, bool loop, float size = 0.8f, float damping = 0.3f);
// Short linear fades at both ends (seconds), so a one-shot starts and stops at silence.
void fadeEdges(Stereo& bus, float inSeconds, float outSeconds);
// Scales the bus so its loudest sample reaches `peak` (0..1) and converts it to 16-bit PCM.
Pcm finish(const Stereo& bus, float peak);

// MIDI note number to Hz (A4 = 69 = 440 Hz).
inline float midiHz(float note) {
    return 440.f * std::pow(2.f, (note - 69.f) / 12.f);
}
// Seconds to frames, rounded down.
inline int framesOf(double seconds) {
    return int(seconds * kRate);
}

}  // namespace ct::synth
