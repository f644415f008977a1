#include "frontend/sdl/synth/effects.h"

#include "frontend/sdl/synth/dsp.h"
#include "frontend/sdl/synth/voices.h"

namespace ct::synth {
namespace {

// A one-shot: voices are added without wrapping, then faded at the edges and normalised.
Pcm oneShot(Stereo& bus, float peak) {
    fadeEdges(bus, 0.001f, 0.01f);
    return finish(bus, peak);
}

}  // namespace

Pcm ballTick() {
    Stereo bus(framesOf(0.1));
    // Two inharmonic partials of a small wooden block, a touch of click on the attack.
    addVoice(bus, 0, bus.frames(), 1.f, 0.f, false, [](float t) {
        const float body =
            sine(640.0 * t) * decayExp(-t * 55.f) + 0.35f * sine(1730.0 * t) * decayExp(-t * 110.f);
        return body * voice::rise(t, 0.0015f);
    });
    Noise n(7);
    OnePole hp(2500.f);
    addVoice(bus, 0, framesOf(0.006), 0.25f, 0.f, false,
             [&](float t) { return hp.highpass(n.next()) * (1.f - t / 0.006f); });
    return oneShot(bus, 0.5f);
}

Pcm buttonClick() {
    Stereo bus(framesOf(0.07));
    // A pop: the pitch leaps up fast while the tone dies away.
    addVoice(bus, 0, bus.frames(), 1.f, 0.f, false, [](float t) {
        const double cycles = 1400.0 * t - 900.0 / 120.0 * (1.0 - std::exp(-120.0 * t));
        return sine(cycles) * decayExp(-t * 60.f) * voice::rise(t, 0.001f);
    });
    return oneShot(bus, 0.45f);
}

Pcm gemCount() {
    Stereo bus(framesOf(0.17));
    // Two quick notes a fourth apart (B5 then E6), with a few odd harmonics for a metallic edge.
    auto coin = [](float hz, float decay) {
        return [hz, decay](float t) {
            const double c = double(hz) * t;
            return (sine(c) + 0.25f * sine(c * 3.0) + 0.1f * sine(c * 5.0)) * decayExp(-t * decay) *
                   voice::rise(t, 0.001f);
        };
    };
    addVoice(bus, 0, framesOf(0.045), 0.8f, 0.f, false, coin(987.8f, 12.f));
    addVoice(bus, framesOf(0.045), framesOf(0.125), 1.f, 0.f, false, coin(1318.5f, 22.f));
    return oneShot(bus, 0.38f);
}

Pcm whoosh() {
    Stereo bus(framesOf(0.45));
    Noise n(11);
    BandPass bpL, bpR;
    const int frames = bus.frames();
    for (int i = 0; i < frames; ++i) {
        const float u = float(i) / float(frames);
        // Swell then fade; the band sweeps up and back down while the sound crosses left to right.
        const float env = std::sin(3.14159f * std::pow(u, 0.7f));
        const float cutoff = 350.f + 2600.f * std::sin(3.14159f * std::min(1.f, u * 1.2f));
        const float x = n.next();
        const Pan p = pan(-0.7f + 1.4f * u);
        bus.l[std::size_t(i)] = bpL.process(x, cutoff, 1.6f) * env * p.l;
        bus.r[std::size_t(i)] = bpR.process(x, cutoff * 1.05f, 1.6f) * env * p.r;
    }
    return oneShot(bus, 0.45f);
}

Pcm unlock() {
    Stereo bus(framesOf(1.05));
    // A rising arpeggio of chimes C6 E6 G6 C7, a soft low thump under it, and a shimmer on top.
    const float notes[4] = {84, 88, 91, 96};
    for (int k = 0; k < 4; ++k) {
        const float hz = midiHz(notes[k]);
        addVoice(bus, framesOf(0.065 * k), bus.frames(), 0.5f, -0.45f + 0.3f * float(k), false,
                 [hz](float t) { return voice::musicBox(t, hz); });
    }
    addVoice(bus, 0, framesOf(0.3), 0.5f, 0.f, false, [](float t) { return voice::kick(t) * 0.8f; });
    addVoice(bus, framesOf(0.26), framesOf(0.7), 0.12f, 0.f, false, [](float t) {
        const float trem = 0.6f + 0.4f * sine(14.0 * t);
        return (sine(2637.0 * t) + sine(3136.0 * t)) * trem * voice::rise(t, 0.05f) *
               std::max(0.f, 1.f - t / 0.7f);
    });
    addReverb(bus, 0.35f, false, 0.6f, 0.3f);
    return oneShot(bus, 0.6f);
}

Pcm error() {
    Stereo bus(framesOf(0.35));
    // Two short, soft, slightly detuned low buzzes: "uh-uh".
    auto buzz = [](float t) {
        float v = 0.f;
        for (int n = 1; n <= 7; n += 2) v += (sine(140.0 * n * t) + sine(147.0 * n * t)) / float(n * n);
        return v * voice::rise(t, 0.01f) * voice::releaseAfter(t, 0.08f, 0.04f);
    };
    addVoice(bus, 0, framesOf(0.12), 1.f, 0.f, false, buzz);
    addVoice(bus, framesOf(0.17), framesOf(0.12), 0.9f, 0.f, false, buzz);
    OnePole lpL(1400.f), lpR(1400.f);
    for (int i = 0; i < bus.frames(); ++i) {
        bus.l[std::size_t(i)] = lpL.lowpass(bus.l[std::size_t(i)]);
        bus.r[std::size_t(i)] = lpR.lowpass(bus.r[std::size_t(i)]);
    }
    return oneShot(bus, 0.42f);
}

Pcm levelComplete() {
    Stereo bus(framesOf(1.6));
    // Ta-da: three quick brass notes rising to a held major chord, chimes and a soft cymbal.
    const float run[3] = {72, 76, 79};  // C5 E5 G5
    for (int k = 0; k < 3; ++k) {
        const float hz = midiHz(run[k]);
        addVoice(bus, framesOf(0.1 * k), framesOf(0.12 + voice::kBrassRelease), 0.3f, -0.2f + 0.2f * float(k),
                 false, [hz](float t) { return voice::brass(t, hz, 0.1f); });
    }
    const float chord[4] = {72, 76, 79, 84};  // C major, C6 on top
    for (int k = 0; k < 4; ++k) {
        const float hz = midiHz(chord[k]);
        addVoice(bus, framesOf(0.32), framesOf(1.0 + voice::kBrassRelease), 0.26f, -0.3f + 0.2f * float(k),
                 false, [hz](float t) { return voice::brass(t, hz, 0.85f) * (1.f + 0.04f * sine(5.5 * t)); });
    }
    const float chimes[4] = {91, 96, 100, 103};  // G6 C7 E7 G7
    for (int k = 0; k < 4; ++k) {
        const float hz = midiHz(chimes[k]);
        addVoice(bus, framesOf(0.36 + 0.07 * k), bus.frames(), 0.16f, 0.5f - 0.3f * float(k), false,
                 [hz](float t) { return voice::musicBox(t, hz); });
    }
    addVoice(bus, framesOf(0.32), framesOf(0.35), 0.5f, 0.f, false, voice::kick);
    voice::Hat cymbal(5, 0.25f);
    addVoice(bus, framesOf(0.32), framesOf(1.2), 0.12f, 0.2f, false, [&](float t) { return cymbal(t); });
    addReverb(bus, 0.3f, false, 0.7f, 0.3f);
    return oneShot(bus, 0.7f);
}

}  // namespace ct::synth
