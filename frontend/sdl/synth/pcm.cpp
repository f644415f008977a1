/*
 * Serialises a Pcm into a WAV image: a 44-byte header, then the samples. All numbers pass through
 * put16, which writes the low byte first, so the result does not depend on the machine's byte
 * order.
 */
#include "frontend/sdl/synth/pcm.h"

namespace ct::synth {
namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v & 0xff));
    out.push_back(std::uint8_t((v >> 8) & 0xff));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
// Copies exactly four characters without a terminator, so t must hold at least four.
void tag(std::vector<std::uint8_t>& out, const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(t[i]));
}

}  // namespace

std::vector<std::uint8_t> toWav(const Pcm& pcm) {
    const std::uint32_t channels = std::uint32_t(pcm.channels > 0 ? pcm.channels : 1);
    const std::uint32_t rate = std::uint32_t(pcm.sampleRate > 0 ? pcm.sampleRate : 44100);
    const std::uint32_t dataBytes = std::uint32_t(pcm.samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    tag(out, "RIFF");
    // Counts what follows this field: 4 for WAVE, 24 for the format chunk, 8 for the data header,
    // then the samples.
    put32(out, 36 + dataBytes);
    tag(out, "WAVE");
    tag(out, "fmt ");
    put32(out, 16);  // size of the format chunk
    put16(out, 1);   // PCM
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * channels * 2);  // bytes per second
    put16(out, channels * 2);         // bytes per frame
    put16(out, 16);                   // bits per sample
    tag(out, "data");
    put32(out, dataBytes);
    for (std::int16_t s : pcm.samples) put16(out, std::uint16_t(s));
    return out;
}

}  // namespace ct::synth
