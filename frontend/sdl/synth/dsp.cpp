/*
 * Provides the shared back end of the synthesiser: a sine table, a stereo reverb and the steps
 * that turn a float bus into 16-bit samples. Voices are summed into a Stereo bus first; addReverb
 * then mixes in a wet copy, fadeEdges brings the ends to zero, and finish scales the result.
 * Finish has to come last because it measures the loudest sample of whatever the earlier steps
 * left.
 */
#include "frontend/sdl/synth/dsp.h"

#include <algorithm>

namespace ct::synth {
// The extra entry at index 4096 lets sine() read its right-hand neighbour without a wrap test:
// phase 0.9999 gives i = 4095 and reads entries 4095 and 4096.
const std::array<float, kSineTable + 1> kSineValues = [] {
    std::array<float, kSineTable + 1> t{};
    for (int i = 0; i <= kSineTable; ++i)
        t[std::size_t(i)] = float(std::sin(2.0 * 3.14159265358979 * i / kSineTable));
    return t;
}();

// Feedback must stay below 1 or the combs grow without end: size 0.8 gives 0.924, size 1 gives
// 0.98.
Reverb::Reverb(float size, float damping) : feedback_(0.7f + 0.28f * size), damp_(damping) {
    // Mutually prime delay lengths (frames at 44.1 kHz); the left and right sides get different ones.
    static constexpr std::array<int, 8> kCombs{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr std::array<int, 4> kAllPasses{556, 441, 341, 225};
    for (std::size_t i = 0; i < combs_.size(); ++i) combs_[i].buf.assign(std::size_t(kCombs[i]), 0.f);
    for (std::size_t i = 0; i < allpasses_.size(); ++i)
        allpasses_[i].buf.assign(std::size_t(kAllPasses[i]), 0.f);
}

void Reverb::process(float inL, float inR, float& outL, float& outR) {
    // Combs 0-3 feed the left side, 4-7 the right; the all-passes 0-1 and 2-3 likewise.
    float acc[2] = {0.f, 0.f};
    const float in[2] = {inL, inR};
    for (std::size_t i = 0; i < combs_.size(); ++i) {
        Comb& c = combs_[i];
        const float out = c.buf[c.pos];
        c.store = out * (1.f - damp_) + c.store * damp_;
        // The small input gain offsets the build-up: at feedback 0.924 a constant input of 1
        // settles at 0.015 / 0.076, about 0.2 per comb, or 0.8 for a side's four.
        c.buf[c.pos] = in[i / 4] * 0.015f + c.store * feedback_;
        if (++c.pos == c.buf.size()) c.pos = 0;
        acc[i / 4] += out;
    }
    for (std::size_t i = 0; i < allpasses_.size(); ++i) {
        AllPass& a = allpasses_[i];
        // A reference, so the second all-pass of a side takes the first one's output.
        float& x = acc[i / 2];
        const float b = a.buf[a.pos];
        a.buf[a.pos] = x + b * 0.5f;
        x = b - x;
        if (++a.pos == a.buf.size()) a.pos = 0;
    }
    outL = acc[0];
    outR = acc[1];
}

void addReverb(Stereo& bus, float wet, bool loop, float size, float damping) {
    Reverb rv(size, damping);
    const int n = bus.frames();
    if (loop) {
        // Warm up on the end of the loop: by then the room holds what it would after a full turn
        // (its tail has died 60 dB well within this time).
        const int warm = std::min(n, framesOf(5.0));
        float l = 0.f, r = 0.f;
        for (int i = n - warm; i < n; ++i) rv.process(bus.l[std::size_t(i)], bus.r[std::size_t(i)], l, r);
    }
    std::vector<float> wl(static_cast<std::size_t>(n)), wr(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        rv.process(bus.l[std::size_t(i)], bus.r[std::size_t(i)], wl[std::size_t(i)], wr[std::size_t(i)]);
    for (int i = 0; i < n; ++i) {
        bus.l[std::size_t(i)] += wet * wl[std::size_t(i)];
        bus.r[std::size_t(i)] += wet * wr[std::size_t(i)];
    }
}

void fadeEdges(Stereo& bus, float inSeconds, float outSeconds) {
    const int n = bus.frames();
    const int fin = std::min(n, framesOf(inSeconds)), fout = std::min(n, framesOf(outSeconds));
    for (int i = 0; i < fin; ++i) {
        // Sample 0 becomes exactly 0. A zero-length fade skips the loop, so the division never
        // sees fin = 0.
        const float g = float(i) / float(fin);
        bus.l[std::size_t(i)] *= g;
        bus.r[std::size_t(i)] *= g;
    }
    for (int i = 0; i < fout; ++i) {
        const float g = float(i) / float(fout);
        bus.l[std::size_t(n - 1 - i)] *= g;
        bus.r[std::size_t(n - 1 - i)] *= g;
    }
}

Pcm finish(const Stereo& bus, float peak) {
    float loudest = 0.f;
    for (int i = 0; i < bus.frames(); ++i)
        loudest = std::max({loudest, std::abs(bus.l[std::size_t(i)]), std::abs(bus.r[std::size_t(i)])});
    // A silent bus gets gain 0 instead of a division by zero. With peak 0.5 and loudest 2.0 the
    // gain is 8191.75, so that sample becomes 16384.
    const float gain = loudest > 0.f ? std::clamp(peak, 0.f, 0.98f) / loudest * 32767.f : 0.f;
    Pcm pcm;
    pcm.samples.resize(std::size_t(bus.frames()) * 2);
    auto q = [gain](float v) { return std::int16_t(std::lround(std::clamp(v * gain, -32767.f, 32767.f))); };
    for (int i = 0; i < bus.frames(); ++i) {
        pcm.samples[std::size_t(i) * 2] = q(bus.l[std::size_t(i)]);
        pcm.samples[std::size_t(i) * 2 + 1] = q(bus.r[std::size_t(i)]);
    }
    return pcm;
}

}  // namespace ct::synth
