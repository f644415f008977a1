// Generated sounds: valid WAV files, no clipping, clean starts and ends, click-free music loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "frontend/sdl/synth/synth.h"

namespace ct::synth {
namespace {

// The music takes a fraction of a second to make; make each track once for all tests.
const Pcm& menu() {
    // Built on the first call and kept until the process ends, so a run that skips the music tests
    // never pays for it and the returned reference stays valid.
    static const Pcm p = menuLoop();
    return p;
}
const Pcm& gameplay() {
    static const Pcm p = gameplayLoop();
    return p;
}

int peak(const Pcm& p) {
    int m = 0;
    // Widening to int first matters for -32768, whose magnitude 32768 does not fit in 16 bits.
    for (std::int16_t s : p.samples) m = std::max(m, std::abs(int(s)));
    return m;
}

// Measures frames from up to but not including to, in interleaved stereo, so frame i of a channel
// is at i * 2 + channel. An empty range gives 0 rather than dividing by zero.
double rms(const Pcm& p, int channel, int from, int to) {
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += double(p.samples[std::size_t(i * 2 + channel)]) * p.samples[std::size_t(i * 2 + channel)];
    return std::sqrt(sum / std::max(1, to - from));
}

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    // Starts from the highest byte, as WAV numbers are little-endian: the hex bytes 44 AC 00 00
    // build up to AC44, which is 44100.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + std::size_t(i)];
    return v;
}

TEST(Wav, HeaderDescribesTheSamples) {
    Pcm p;
    p.samples = {0, 1, -1, 32767, -32768, 5};
    const std::vector<std::uint8_t> w = toWav(p);
    // Stops the test here on a wrong size, because the reads below index straight into the bytes.
    ASSERT_EQ(w.size(), 44u + 12u);
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    EXPECT_EQ(le(w, 4, 4), w.size() - 8);
    EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le(w, 16, 4), 16u);      // format chunk size
    EXPECT_EQ(le(w, 20, 2), 1u);       // PCM
    EXPECT_EQ(le(w, 22, 2), 2u);       // channels
    EXPECT_EQ(le(w, 24, 4), 44100u);   // sample rate
    EXPECT_EQ(le(w, 28, 4), 176400u);  // bytes per second
    EXPECT_EQ(le(w, 32, 2), 4u);       // bytes per frame
    EXPECT_EQ(le(w, 34, 2), 16u);      // bits
    EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
    EXPECT_EQ(le(w, 40, 4), 12u);
    EXPECT_EQ(std::int16_t(le(w, 44 + 6, 2)), 32767);
    EXPECT_EQ(std::int16_t(le(w, 44 + 8, 2)), -32768);
}

struct Effect {
    const char* name;
    Pcm (*make)();
    double minSeconds, maxSeconds;
};
// Each row is run through all the effect tests, so a new sound gets its checks by being added
// here.
const Effect kEffects[] = {
    {"ballTick", ballTick, 0.04, 0.2},
    {"levelComplete", levelComplete, 1.2, 2.0},
    {"buttonClick", buttonClick, 0.03, 0.15},
    {"gemCount", gemCount, 0.08, 0.3},
    {"whoosh", whoosh, 0.2, 0.8},
    {"unlock", unlock, 0.5, 1.5},
    {"error", error, 0.15, 0.6},
};

TEST(Effects, AreStereoOfTheirLengthAudibleAndUnclipped) {
    for (const Effect& e : kEffects) {
        const Pcm p = e.make();
        EXPECT_EQ(p.sampleRate, 44100) << e.name;
        EXPECT_EQ(p.channels, 2) << e.name;
        EXPECT_GE(p.seconds(), e.minSeconds) << e.name;
        EXPECT_LE(p.seconds(), e.maxSeconds) << e.name;
        EXPECT_LT(peak(p), 32000) << e.name;
        EXPECT_GT(peak(p), 6000) << e.name << " is too quiet";
    }
}

TEST(Effects, StartAndEndInSilence) {
    for (const Effect& e : kEffects) {
        const Pcm p = e.make();
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_LE(std::abs(int(p.samples[std::size_t(ch)])), 300) << e.name;
            EXPECT_LE(std::abs(int(p.samples[p.samples.size() - 2 + std::size_t(ch)])), 300) << e.name;
        }
    }
}

TEST(Effects, AreTheSameEveryTime) {
    // Two separate renders must match sample for sample, so a generator must not carry state or
    // unseeded randomness from call to call.
    for (const Effect& e : kEffects) EXPECT_EQ(e.make().samples, e.make().samples) << e.name;
}

struct Track {
    const char* name;
    const Pcm& (*pcm)();
};
const Track kTracks[] = {{"menu", menu}, {"gameplay", gameplay}};

TEST(Music, TracksLast16To30SecondsAtAGentleUnclippedLevel) {
    for (const Track& t : kTracks) {
        const Pcm& p = t.pcm();
        EXPECT_EQ(p.channels, 2);
        EXPECT_GE(p.seconds(), 16.0) << t.name;
        EXPECT_LE(p.seconds(), 30.0) << t.name;
        EXPECT_LT(peak(p), 26000) << t.name << " comes too close to full scale";
        // Level in decibels relative to full scale: the bounds of -30 and -14 are an rms of about
        // 1036 and 6538. Silence gives minus infinity and fails the lower bound.
        const double level = 20.0 * std::log10(rms(p, 0, 0, p.frames()) / 32768.0);
        EXPECT_GT(level, -30.0) << t.name;
        EXPECT_LT(level, -14.0) << t.name;
    }
}

TEST(Music, LoopPointIsClickFree) {
    for (const Track& t : kTracks) {
        const Pcm& p = t.pcm();
        const int n = p.frames();
        for (int ch = 0; ch < 2; ++ch) {
            // The jump from the last sample back to the first must look like any other step in the track.
            std::vector<int> steps;
            for (int i = 1; i < n; ++i)
                steps.push_back(
                    std::abs(p.samples[std::size_t(i * 2 + ch)] - p.samples[std::size_t((i - 1) * 2 + ch)]));
            // Finds the 99.9th percentile without a full sort: of 705,599 steps, index 704,893 is
            // taken, so the rare largest jumps cannot excuse a loud seam.
            std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() * 999 / 1000),
                             steps.end());
            const int usualStep = steps[steps.size() * 999 / 1000];
            const int seam = std::abs(p.samples[std::size_t(ch)] - p.samples[std::size_t((n - 1) * 2 + ch)]);
            const double level = rms(p, ch, 0, n);
            EXPECT_LE(seam, usualStep) << t.name << " channel " << ch;
            // A second limit tied to loudness, for a track whose ordinary steps are themselves
            // large: at an rms of 4000 the seam must stay under 1000.
            EXPECT_LT(seam, 0.25 * level) << t.name << " channel " << ch;
        }
    }
}

TEST(Music, TracksDifferAndRepeatExactly) {
    EXPECT_NE(menu().samples.size(), gameplay().samples.size());
    // Compares a fresh render with the cached one.
    EXPECT_EQ(gameplayLoop().samples, gameplay().samples);
}

}  // namespace
}  // namespace ct::synth
