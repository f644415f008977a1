#pragma once
// The AudioBackend behind AudioSystem, through SDL2_mixer: each AudioSource channel gets a mixer
// channel of its own (music loops seamlessly there, can pause, mute and resume), one-shot effects
// play on the remaining channels over it. Clips come from a ClipSource as WAV bytes, converted
// once and kept. With no sound card it falls back to SDL's dummy driver: the game runs silent.
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"

struct Mix_Chunk;

namespace ct::sdl {

// The WAV file bytes of a clip name; empty when no such clip exists.
using ClipSource = std::function<std::vector<std::uint8_t>(const std::string& clip)>;

class SdlAudio : public AudioBackend {
public:
    // Opens the sound device (or the dummy one); nullptr with `error` set when neither opens.
    static std::unique_ptr<SdlAudio> open(ClipSource clips, std::string& error);
    ~SdlAudio() override;
    // Starts making these clips on a worker thread, so their first play does not stall a frame.
    void prefetch(std::span<const char* const> clips);
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void playMusic(int channelId, const std::string& clip, bool loop, float volume) override;
    void stopMusic(int channelId) override;
    void pauseMusic(int channelId) override;
    void resumeMusic(int channelId) override;
    void setVolume(int channelId, float volume) override;
    void setMuted(int channelId, bool muted) override;
    void playEffect(const std::string& clip, float volume) override;
    bool clipLength(const std::string& clip, float& seconds) override;

    bool silent() const { return silent_; }  // the dummy driver: nothing is heard
    bool playing(int channelId) const;       // the channel's clip is sounding (or paused)
    int effectsStarted() const { return effects_; }

private:
    SdlAudio() = default;
    struct Channel {
        int mixer = -1;
        float volume = 1.f;
        bool muted = false;
    };
    Mix_Chunk* chunk(const std::string& clip);  // loaded on first use; nullptr when unknown (logged once)
    Channel& channel(int channelId);
    void applyVolume(const Channel& c);

    ClipSource source_;
    std::map<std::string, Mix_Chunk*> chunks_;                               // nullptr = unknown clip
    std::map<std::string, std::future<std::vector<std::uint8_t>>> pending_;  // being made by prefetch
    std::map<int, Channel> channels_;
    int nextMixer_ = 0;
    int frequency_ = 44100, outChannels_ = 2;
    std::uint16_t format_ = 0;
    bool silent_ = false;
    int effects_ = 0;
};

}  // namespace ct::sdl
