/*
 * Finds a clip name in a fixed table, runs the synth function stored beside it and returns the
 * samples as WAV bytes. Nothing is cached here, so a repeated request synthesises again.
 */
#include "frontend/sdl/clip_sounds.h"

#include <array>
#include <cstring>

#include "engine/audio/audio_clip.h"
#include "game/content/clip_names.h"
#include "frontend/sdl/synth/synth.h"

namespace ct::sdl {
namespace {

struct Entry {
    const char* name;
    synth::Pcm (*make)();
};

constexpr std::array<Entry, 9> kClips{{
    {clips::BallTick, synth::ballTick},
    {clips::LevelComplete, synth::levelComplete},
    {clips::ButtonClick, synth::buttonClick},
    {clips::GemCount, synth::gemCount},
    {clips::Whoosh, synth::whoosh},
    {clips::Unlock, synth::unlock},
    {clips::Error, synth::error},
    {clips::MenuMusic, synth::menuLoop},
    {clips::GameplayMusic, synth::gameplayLoop},
}};
// Must list the same names as kClips: a clip left out here could still be made but would not be
// reported.
constexpr std::array<const char*, 9> kNames{clips::BallTick, clips::LevelComplete, clips::ButtonClick,
                                            clips::GemCount, clips::Whoosh,        clips::Unlock,
                                            clips::Error,    clips::MenuMusic,     clips::GameplayMusic};
constexpr std::array<const char*, 2> kMusic{clips::MenuMusic, clips::GameplayMusic};

}  // namespace

std::vector<std::uint8_t> generatedClip(const std::string& clip) {
    // Compares the text, not the pointers; an unknown name falls through to the empty vector.
    for (const Entry& e : kClips)
        if (clip == e.name) return synth::toWav(e.make());
    return {};
}

// The span views a constant array, so it stays valid for the whole run.
std::span<const char* const> generatedClipNames() {
    return kNames;
}
std::span<const char* const> generatedMusicNames() {
    return kMusic;
}

}  // namespace ct::sdl
