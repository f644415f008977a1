/*
 * Plays named clips through SDL_mixer, with its channels split between long-running sources and
 * one-shots. A play request goes through chunk(), which finds the clip in chunks_, makes it on the
 * spot or, for a prefetched clip, returns nothing until it has been loaded. The worker takes names
 * from queue_ and leaves bytes in made_, both under mutex_; update() turns those bytes into chunks
 * and starts the channels waiting for them. Since update() also creates the worker, prefetched
 * clips stay unmade until it is called.
 */
#include "frontend/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/log/log.h"
#include "frontend/sdl/work_pool.h"

namespace ct::sdl {
namespace {

constexpr int kSourceChannels = 16;  // mixer channels kept for AudioSources
constexpr int kEffectChannels = 16;  // the rest carry one-shots

bool openMixer() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    // 1024 sample frames at 44100 Hz make a buffer of about 23 ms.
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0) return true;
    // Undoes the init above, so that a second call starts the subsystem afresh and picks up a
    // driver hint set in between.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

// True when this machine shows no way to make sound: no ALSA devices and no sound server socket.
// Asking SDL to open one anyway only fills the log with the sound libraries' complaints.
bool noSoundHardware() {
    auto exists = [](const std::string& p) {
        // With an error code, a path that cannot be examined counts as absent instead of throwing.
        std::error_code ec;
        return std::filesystem::exists(p, ec);
    };
    if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return false;  // someone chose
    if (exists("/dev/snd")) return false;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string dir = runtime ? runtime : "";
    return dir.empty() || (!exists(dir + "/pulse/native") && !exists(dir + "/pipewire-0"));
}

// Rounds to SDL_mixer's 0..128 scale: 0.3 gives 38.4, so 38, while 1.5 is held at 128.
int toMixVolume(float v) {
    return std::clamp(int(std::lround(v * MIX_MAX_VOLUME)), 0, MIX_MAX_VOLUME);
}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::open(ClipSource clips, std::string& error) {
    std::unique_ptr<SdlAudio> a(new SdlAudio());
    a->source_ = std::move(clips);
    const bool none = noSoundHardware();
    if (none || !openMixer()) {
        // No sound card (a server, a container): keep every sound call working, unheard.
        log::warn(none ? std::string("audio: no sound card or sound server, running silent")
                       : std::string("audio: no sound device (") + Mix_GetError() + "), running silent");
        // Over $SDL_AUDIODRIVER too, which would otherwise win against a plain hint.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (!openMixer()) {
            error = std::string("cannot open even the dummy sound driver: ") + Mix_GetError();
            return nullptr;
        }
        a->silent_ = true;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    // The device may have settled on other values than those asked for, and clipLength() needs the
    // real ones.
    Mix_QuerySpec(&frequency, &format, &channels);
    a->frequency_ = frequency > 0 ? frequency : 44100;
    a->outChannels_ = channels > 0 ? channels : 2;
    a->format_ = format;
    // Allocation comes first, as a reservation cannot exceed the channels that exist. Reserving 0
    // to 15 keeps Mix_PlayChannel(-1) off them, so an effect lands on 16 to 31.
    Mix_AllocateChannels(kSourceChannels + kEffectChannels);
    Mix_ReserveChannels(kSourceChannels);
    const char* driver = SDL_GetCurrentAudioDriver();
    log::info(std::string("audio: ") + (driver ? driver : "?") + " driver, " + std::to_string(a->frequency_) +
              " Hz, " + std::to_string(a->outChannels_) + " channels");
    return a;
}

SdlAudio::~SdlAudio() {
    {
        // With the queue empty, jobs not yet run return at once. The lock must be released before
        // the worker is waited for, because makeNext() takes it too.
        std::lock_guard lock(mutex_);
        queue_.clear();
    }
    worker_.reset();  // waits for the clip being made, if any
    // Playback stops before the chunks it reads from are freed.
    Mix_HaltChannel(-1);
    for (auto& [name, c] : chunks_)
        if (c) Mix_FreeChunk(c);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::prefetch(std::span<const char* const> clips) {
    if (!source_) return;
    std::lock_guard lock(mutex_);
    for (const char* name : clips) {
        const std::string clip(name);
        if (!background_.insert(clip).second || chunks_.count(clip)) continue;
        queue_.push_back(clip);
        // Before the first update() there is no worker; update() then submits one job for each
        // name queued so far.
        if (worker_) worker_->submit([this] { makeNext(); });
    }
}

void SdlAudio::makeNext() {
    std::unique_lock lock(mutex_);
    if (queue_.empty()) return;
    // Whichever clip is first now: a channel waiting for one moves it there.
    const std::string clip = queue_.front();
    queue_.pop_front();
    // Making a clip can take long, so the main thread must be able to use the queue meanwhile. It
    // may also call source_ through chunk() at the same moment, so a ClipSource has to bear
    // concurrent calls.
    lock.unlock();
    std::vector<std::uint8_t> wav = source_(clip);
    lock.lock();
    made_[clip] = std::move(wav);
}

void SdlAudio::update() {
    std::map<std::string, std::vector<std::uint8_t>> made;
    {
        std::lock_guard lock(mutex_);
        if (!worker_ && source_) {
            worker_ = std::make_unique<WorkPool>(1);
            for (std::size_t i = 0; i < queue_.size(); ++i) worker_->submit([this] { makeNext(); });
        }
        // Swapped out so that the loading below runs without holding up the worker.
        made.swap(made_);
    }
    for (auto& [clip, wav] : made) {
        Mix_Chunk* c = load(clip, wav);
        for (auto& [id, ch] : channels_)
            if (ch.waitingFor == clip) {
                // Cleared even when loading failed, or the channel would wait forever.
                ch.waitingFor.clear();
                if (c) start(ch, c, clip);
            }
    }
}

Mix_Chunk* SdlAudio::load(const std::string& clip, const std::vector<std::uint8_t>& wav) {
    Mix_Chunk* c = nullptr;
    if (wav.empty()) {
        log::warn("audio: no sound for clip \"" + clip + "\"");
    } else {
        // The mixer keeps its own converted samples, so wav may go afterwards; the final 1 closes
        // the stream.
        c = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), int(wav.size())), 1);
        if (!c) log::error("audio: cannot load clip \"" + clip + "\": " + Mix_GetError());
    }
    // A failure is stored as nullptr, so later requests neither make the clip nor log it again.
    chunks_.emplace(clip, c);
    return c;
}

Mix_Chunk* SdlAudio::chunk(const std::string& clip) {
    auto it = chunks_.find(clip);
    if (it != chunks_.end()) return it->second;
    if (background(clip)) return nullptr;  // update() loads it once it is made
    return load(clip, source_ ? source_(clip) : std::vector<std::uint8_t>{});
}

SdlAudio::Channel& SdlAudio::channel(int channelId) {
    auto it = channels_.find(channelId);
    if (it != channels_.end()) return it->second;
    Channel c;
    // Mixer channels are handed out in order of first use and not given back. Once all 16 are
    // taken, a new source with id 20 shares 20 % 16 = 4.
    if (nextMixer_ < kSourceChannels) {
        c.mixer = nextMixer_++;
    } else {
        // More sources than kept channels: share, the later one cuts the earlier off.
        c.mixer = channelId % kSourceChannels;
        log::warn("audio: more than " + std::to_string(kSourceChannels) + " sources; channel " +
                  std::to_string(channelId) + " shares mixer channel " + std::to_string(c.mixer));
    }
    return channels_.emplace(channelId, c).first->second;
}

void SdlAudio::applyVolume(const Channel& c) {
    // The wanted volume stays in the Channel while muted, so unmuting restores it.
    Mix_Volume(c.mixer, c.muted ? 0 : toMixVolume(c.volume));
}

void SdlAudio::start(Channel& c, Mix_Chunk* chunk, const std::string& clip) {
    applyVolume(c);
    // -1 loops without end, 0 plays once. Playing starts the channel unpaused, so a pause
    // requested while the clip was being made is applied afterwards.
    if (Mix_PlayChannel(c.mixer, chunk, c.loop ? -1 : 0) < 0)
        log::warn("audio: cannot play \"" + clip + "\": " + Mix_GetError());
    else if (c.paused)
        Mix_Pause(c.mixer);
}

void SdlAudio::playMusic(int channelId, const std::string& clip, bool loop, float volume) {
    Channel& c = channel(channelId);
    c.volume = volume;
    c.loop = loop;
    c.paused = false;
    c.waitingFor.clear();
    // Silences the old clip even when the new one is unknown or still to be made.
    Mix_HaltChannel(c.mixer);
    if (Mix_Chunk* ch = chunk(clip)) {
        start(c, ch, clip);
        return;
    }
    if (!background(clip) || chunks_.count(clip)) return;  // unknown clip, already logged
    c.waitingFor = clip;
    // Asked for now: made next, before clips that are only made ahead.
    std::lock_guard lock(mutex_);
    // Moving the name keeps one job per entry. If it is not queued, the clip is being made or
    // already lies in made_, and update() will find the waiting channel.
    auto queued = std::find(queue_.begin(), queue_.end(), clip);
    if (queued != queue_.end()) {
        queue_.erase(queued);
        queue_.push_front(clip);
    }
}

void SdlAudio::stopMusic(int channelId) {
    // Looked up without creating, so that stopping an unused id takes up no mixer channel.
    auto it = channels_.find(channelId);
    if (it == channels_.end()) return;
    // Otherwise the clip would start once made, despite the stop.
    it->second.waitingFor.clear();
    Mix_HaltChannel(it->second.mixer);
}

void SdlAudio::pauseMusic(int channelId) {
    auto it = channels_.find(channelId);
    if (it == channels_.end()) return;
    it->second.paused = true;
    Mix_Pause(it->second.mixer);
}

void SdlAudio::resumeMusic(int channelId) {
    auto it = channels_.find(channelId);
    if (it == channels_.end()) return;
    it->second.paused = false;
    Mix_Resume(it->second.mixer);
}

void SdlAudio::setVolume(int channelId, float volume) {
    Channel& c = channel(channelId);
    c.volume = volume;
    applyVolume(c);
}

void SdlAudio::setMuted(int channelId, bool muted) {
    Channel& c = channel(channelId);
    // playMusic() leaves this flag alone, so muting before the first play still holds.
    c.muted = muted;
    applyVolume(c);
}

void SdlAudio::playEffect(const std::string& clip, float volume) {
    Mix_Chunk* ch = chunk(clip);
    if (!ch) return;
    const int mixer = Mix_PlayChannel(-1, ch, 0);
    if (mixer < 0) return;  // every effect channel busy: this one is dropped
    // The channel is known only once playing, and still has the volume of its previous effect.
    Mix_Volume(mixer, toMixVolume(volume));
    ++effects_;
}

bool SdlAudio::clipLength(const std::string& clip, float& seconds) {
    Mix_Chunk* ch = chunk(clip);
    // Also the result for a prefetched clip that update() has not loaded yet.
    if (!ch) return false;
    // Chunks are held in the output format. For 16-bit stereo at 44100 Hz a frame is 4 bytes, so
    // 352800 bytes are 88200 frames, or 2 seconds.
    const int bytesPerFrame = (SDL_AUDIO_BITSIZE(format_) / 8) * outChannels_;
    if (bytesPerFrame <= 0) return false;
    seconds = float(ch->alen / Uint32(bytesPerFrame)) / float(frequency_);
    return true;
}

bool SdlAudio::playing(int channelId) const {
    auto it = channels_.find(channelId);
    return it != channels_.end() && Mix_Playing(it->second.mixer) != 0;
}

bool SdlAudio::waiting(int channelId) const {
    auto it = channels_.find(channelId);
    return it != channels_.end() && !it->second.waitingFor.empty();
}

}  // namespace ct::sdl
