#pragma once
// Sample buffers that the synthesiser returns and the SDL front end plays (as Mix_Chunks).
#include <cstdint>
#include <vector>

namespace ct::synth {

// 16-bit signed PCM, channels interleaved (left, right, left, ...).
struct Pcm {
    int sampleRate = 44100;  // frames per second
    int channels = 2;
    std::vector<std::int16_t> samples;

    int frames() const { return channels > 0 ? int(samples.size()) / channels : 0; }
    double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
};

// The samples as a RIFF WAV file in memory (PCM, 16-bit, little-endian), e.g. for Mix_LoadWAV_RW.
std::vector<std::uint8_t> toWav(const Pcm& pcm);

}  // namespace ct::synth
