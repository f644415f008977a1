#pragma once
// The AudioBackend behind AudioSystem, through SDL2_mixer: each AudioSource channel gets a mixer
// channel of its own (music loops seamlessly there, can pause, mute and resume), one-shot effects
// play on the remaining channels over it. Clips come from a ClipSource as WAV bytes, converted
// once and kept. With no sound card it falls back to SDL's dummy driver: the game runs silent.
//
// Long clips (music) are made on a background thread and never waited for: a channel asked to play
// one before it is made starts it as soon as it is (update(), once a frame), with the volume, mute
// and pause state it has by then. Short clips are made on first use.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"

struct Mix_Chunk;

namespace ct::sdl {

class WorkPool;

// The WAV file bytes of a clip name; empty when no such clip exists.
using ClipSource = std::function<std::vector<std::uint8_t>(const std::string& clip)>;

class SdlAudio : public AudioBackend {
public:
    // Opens the sound device (or the dummy one); nullptr with `error` set when neither opens.
    static std::unique_ptr<SdlAudio> open(ClipSource clips, std::string& error);
    ~SdlAudio() override;
    // Makes these clips on the background thread (lowered priority), in this order unless a channel
    // asks for one first. The thread starts at the first update(), so that it does not compete with
    // the first frame.
    void prefetch(std::span<const char* const> clips);
    // Once a frame, on the main thread: takes the clips made since, starts the channels waiting for them.
    void update();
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
    bool waiting(int channelId) const;       // the channel waits for its clip to be made
    int effectsStarted() const { return effects_; }

private:
    SdlAudio() = default;
    struct Channel {
        int mixer = -1;
        float volume = 1.f;
        bool muted = false;
        std::string waitingFor;  // clip to start once it is made ("": none)
        bool loop = false, paused = false;
    };
    // Loaded on first use; nullptr when unknown (logged once) or, for a background clip, not made yet.
    Mix_Chunk* chunk(const std::string& clip);
    Mix_Chunk* load(const std::string& clip, const std::vector<std::uint8_t>& wav);
    bool background(const std::string& clip) const { return background_.count(clip) != 0; }
    Channel& channel(int channelId);
    void applyVolume(const Channel& c);
    void start(Channel& c, Mix_Chunk* chunk, const std::string& clip);
    void makeNext();  // on the background thread: the first clip of the queue

    ClipSource source_;
    std::map<std::string, Mix_Chunk*> chunks_;  // nullptr = unknown clip
    std::set<std::string> background_;          // clips made on the background thread
    // Shared with the background thread, under mutex_.
    std::mutex mutex_;
    std::deque<std::string> queue_;                          // to make, first first
    std::map<std::string, std::vector<std::uint8_t>> made_;  // made, not loaded yet
    std::unique_ptr<WorkPool> worker_;                       // from the first update() on
    std::map<int, Channel> channels_;
    int nextMixer_ = 0;
    int frequency_ = 44100, outChannels_ = 2;
    std::uint16_t format_ = 0;
    bool silent_ = false;
    int effects_ = 0;
};

}  // namespace ct::sdl
