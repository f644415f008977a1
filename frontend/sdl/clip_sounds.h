#pragma once
// The game's sound clips by name ("BallTick", "MenuMusic", ...), synthesised on request.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ct::sdl {

// The clip as WAV file bytes; empty for a name that is not one of generatedClipNames().
// Safe to call from any thread (music takes a few hundred milliseconds).
std::vector<std::uint8_t> generatedClip(const std::string& clip);
// Every name generatedClip knows.
std::span<const char* const> generatedClipNames();
// The long ones, worth making ahead of their first use.
std::span<const char* const> generatedMusicNames();

}  // namespace ct::sdl
