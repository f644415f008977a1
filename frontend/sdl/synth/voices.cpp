/*
 * Computes instruments one sample at a time from the time since the note began. The pitched voices
 * and the kick keep no state: phase comes from t, and envelopes shape the sum of partials. Snare
 * and Hat advance a noise source and filters on each call, so they must be called once per frame,
 * in order.
 */
#include "frontend/sdl/synth/voices.h"

namespace ct::synth::voice {

float ePiano(float t, float hz, float hold) {
    const double c = double(hz) * t;
    const float index = 1.1f * decayExp(-t * 5.f) + 0.12f;
    const float mod = sine(c) * index;
    // Dividing by 2 pi turns the modulation from radians into cycles. The phase stays
    // non-negative, as sine() requires: mod is negative only once c passes 0.5, and then shifts it
    // by at most 1.22 / 6.28, about 0.19.
    const float body = sine(c + mod / kTwoPi) * decayExp(-t * 1.6f);
    return body * rise(t, 0.004f) * releaseAfter(t, hold, kPianoRelease);
}

float musicBox(float t, float hz) {
    const double c = double(hz) * t;
    const float v = sine(c) * decayExp(-t * 3.2f) + 0.32f * sine(c * 2.0) * decayExp(-t * 5.5f) +
                    0.12f * sine(c * 5.4) * decayExp(-t * 11.f);
    // The linear factor brings the note to exactly zero at its full length, which the exponentials
    // alone never reach.
    return v * rise(t, 0.002f) * std::max(0.f, 1.f - t / kMusicBoxLength);
}

float marimba(float t, float hz) {
    const double c = double(hz) * t;
    const float v = sine(c) * decayExp(-t * 6.5f) + 0.28f * sine(c * 3.93) * decayExp(-t * 26.f) +
                    0.06f * sine(c * 9.7) * decayExp(-t * 70.f);
    return v * rise(t, 0.0015f) * std::max(0.f, 1.f - t / 0.9f);
}

float pad(float t, float hz, float hold) {
    const double c = double(hz) * t;
    // Two triangles 0.6 % apart beat slowly against each other: a gentle chorus.
    const float v = triangle(c * 1.003) + triangle(c * 0.997 + 0.4) + 0.3f * sine(c * 2.0);
    const float swell = rise(t, 0.35f);
    return v * 0.36f * swell * swell * releaseAfter(t, hold, kPadRelease);
}

float bass(float t, float hz, float hold) {
    const double c = double(hz) * t;
    // Falls from 1 to 0, taking the second harmonic from 0.55 to 0.25 and the third from 0.12 to
    // nothing.
    const float pluck = decayExp(-t * 12.f);
    const float v = sine(c) + (0.25f + 0.3f * pluck) * sine(c * 2.0) + 0.12f * pluck * sine(c * 3.0);
    return v * rise(t, 0.005f) * (0.7f + 0.3f * pluck) * releaseAfter(t, hold, kBassRelease);
}

float brass(float t, float hz, float hold) {
    const double c = double(hz) * t;
    const float env =
        rise(t, 0.025f) * (0.75f + 0.25f * decayExp(-t * 6.f)) * releaseAfter(t, hold, kBrassRelease);
    // Brighter while loud: the upper harmonics follow the envelope.
    float v = 0.f, weight = 1.f;
    const float bright = 0.45f + 0.25f * env;
    for (int n = 1; n <= 7; ++n) {
        // Harmonic n weighs bright^(n-1) / n: the third gets 0.49 / 3 = 0.16 at env 1, but only
        // 0.07 as env nears 0.
        v += weight * sine(c * n) / float(n);
        weight *= bright;
    }
    return v * env;
}

float kick(float t) {
    // The pitch falls from ~160 Hz to 50 Hz; the phase is the integral of that frequency.
    const double cycles = 50.0 * t + 110.0 / 35.0 * (1.0 - std::exp(-35.0 * t));
    return sine(cycles) * decayExp(-t * 9.f) * rise(t, 0.002f) * std::max(0.f, 1.f - t / 0.35f);
}

float Snare::operator()(float t) {
    const float n = lp_.lowpass(hp_.highpass(noise_.next()));
    const float tone = 0.5f * sine(190.0 * t) * decayExp(-t * 30.f);
    return (n * decayExp(-t * 20.f) + tone) * rise(t, 0.001f) * std::max(0.f, 1.f - t / 0.25f);
}

float Hat::operator()(float t) {
    return hp_.highpass(noise_.next()) * decayExp(-t / decay_) * rise(t, 0.001f) *
           std::max(0.f, 1.f - t / (decay_ * 5.f));
}

}  // namespace ct::synth::voice
