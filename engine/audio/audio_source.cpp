/*
 * Keeps the playing state and position of one clip and tells the backend about stops, pauses and
 * one-shots at once. Starting is different: play only marks a pending start, which AudioSystem
 * carries out at the end of the frame. Until then the backend has not heard of the new playback,
 * so stop and pause change only the state kept here.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_system.h"
#include "engine/core/world.h"

namespace ct {

void AudioSource::onCreate() {
    registered();
}

AudioSystem& AudioSource::registered() {
    AudioSystem& sys = audio(world());
    // Channel 0 means not registered yet, as the system hands out numbers from 1.
    if (channel_ == 0) channel_ = sys.addSource(*this);  // also when played before its object was ever active
    return sys;
}

void AudioSource::onEnable() {
    if (playOnAwake && !clip.empty()) play();
}

void AudioSource::onDisable() {
    stop();
}

void AudioSource::onDestroy() {
    if (AudioSystem* s = world().findService<AudioSystem>()) s->removeSource(*this);
}

void AudioSource::play() {
    if (clip.empty()) return;
    AudioSystem& sys = registered();
    // Ends the old playback now; a start still pending has nothing to stop.
    if (playing_ && !startPending_)
        if (AudioBackend* b = sys.backend()) b->stopMusic(channel_);
    playing_ = true;
    paused_ = false;
    startPending_ = true;
    time_ = 0.f;
    // A copy, so changing clip later does not affect the playback already asked for.
    playingClip_ = clip;
    length_ = sys.clipLength(clip);
    sys.record({clip, false, volume, mute, channel_});
}

void AudioSource::stop() {
    if (playing_ && !startPending_)
        if (AudioBackend* b = audio(world()).backend()) b->stopMusic(channel_);
    playing_ = paused_ = startPending_ = false;
    time_ = 0.f;
}

// Pausing a pending start sets only the flag; the system then starts the clip and pauses it
// straight away.
void AudioSource::pause() {
    if (!playing_ || paused_) return;
    paused_ = true;
    if (!startPending_)
        if (AudioBackend* b = audio(world()).backend()) b->pauseMusic(channel_);
}

void AudioSource::unPause() {
    if (!playing_ || !paused_) return;
    paused_ = false;
    if (!startPending_)
        if (AudioBackend* b = audio(world()).backend()) b->resumeMusic(channel_);
}

void AudioSource::playOneShot(const std::string& oneShotClip, float volumeScale) {
    if (oneShotClip.empty()) return;
    AudioSystem& sys = registered();
    // Volume 0.5 with scale 0.4 plays at 0.2. The request is recorded even when muted.
    float v = volume * volumeScale;
    sys.record({oneShotClip, true, v, mute, channel_});
    if (!mute)
        if (AudioBackend* b = sys.backend()) b->playEffect(oneShotClip, v);
}

void AudioSource::inspect(Inspector& in) const {
    in.field("clip", FieldValue::of(clip));
    in.field("loop", FieldValue::of(loop));
    in.field("mute", FieldValue::of(mute));
    in.field("volume", FieldValue::of(volume));
    in.field("playOnAwake", FieldValue::of(playOnAwake));
    in.field("isPlaying", FieldValue::of(isPlaying()));
    in.field("time", FieldValue::of(time_));
}

}  // namespace ct
