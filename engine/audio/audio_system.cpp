/*
 * At the end of each frame, moves every playing source's position forward and then passes its
 * pending start or changed mute and volume to the backend. Positions and sent values are kept up
 * whether or not a backend is attached. Sources are held as Refs, so entries whose source is gone
 * are skipped and swept out.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"

namespace ct {

void AudioSystem::attachBackend(AudioBackend* backend) {
    if (backend == backend_) return;
    for (const Ref<AudioSource>& r : sources_) {
        AudioSource* s = r.get();
        // A pending start needs no help: it will reach whichever backend is attached at the end of
        // the frame.
        if (!s || !s->playing_ || s->startPending_) continue;
        if (backend_) backend_->stopMusic(s->channel_);
        s->startPending_ = true;  // restart on the new backend at the end of the frame
    }
    backend_ = backend;
}

// The backend's answer wins over the table set by hand; -1 means neither knows the clip.
float AudioSystem::clipLength(const std::string& clip) const {
    float seconds = 0.f;
    if (backend_ && backend_->clipLength(clip, seconds)) return seconds;
    auto it = lengths_.find(clip);
    return it == lengths_.end() ? -1.f : it->second;
}

int AudioSystem::addSource(AudioSource& s) {
    sources_.push_back(&s);
    return nextChannel_++;
}

void AudioSystem::removeSource(AudioSource& s) {
    std::erase_if(sources_, [&](const Ref<AudioSource>& r) { return r.empty() || r.get() == &s; });
}

void AudioSystem::record(PlayRecord r) {
    records_.push_back(std::move(r));
    if (records_.size() > kRecordLimit) records_.erase(records_.begin());
}

void AudioSystem::onPhase(FramePhase p) {
    if (p != FramePhase::EndOfFrame) return;
    const float dt = world_.clock().unscaledDeltaTime();  // sound does not slow down with the game
    for (const Ref<AudioSource>& r : sources_) {
        AudioSource* s = r.get();
        if (!s) continue;
        // A source started this frame is not advanced, only sent; its position first moves a frame
        // later.
        if (s->playing_ && !s->paused_ && !s->startPending_) {
            // A clip still being made (long music) has no length yet; the backend knows it once made.
            if (s->length_ < 0.f) s->length_ = clipLength(s->playingClip_);
            s->time_ += dt;
            if (s->length_ > 0.f && s->time_ >= s->length_) {
                if (s->loop) {
                    // Keeps the overshoot: 3.03 s into a 3 s clip becomes 0.03 s, so loops do not
                    // drift.
                    s->time_ = std::fmod(s->time_, s->length_);
                } else {
                    s->playing_ = false;  // the backend ends its own playback
                    s->time_ = 0.f;
                }
            }
        }
        sync(*s);
    }
    // Done after the loop, since erasing inside it would invalidate the iteration.
    std::erase_if(sources_, [](const Ref<AudioSource>& r) { return r.empty(); });
}

void AudioSystem::sync(AudioSource& s) {
    if (s.startPending_) {
        s.startPending_ = false;
        if (backend_) {
            backend_->playMusic(s.channel_, s.playingClip_, s.loop, s.volume);
            backend_->setMuted(s.channel_, s.mute);
            // A source paused before its start was sent must be paused after playMusic, which
            // begins playback.
            if (s.paused_) backend_->pauseMusic(s.channel_);
        }
        s.sentMute_ = s.mute;
        s.sentVolume_ = s.volume;
        return;
    }
    // Changes on a stopped source are not sent; the next start passes the values current then.
    if (!s.playing_) return;
    if (s.mute != s.sentMute_) {
        if (backend_) backend_->setMuted(s.channel_, s.mute);
        s.sentMute_ = s.mute;
    }
    if (s.volume != s.sentVolume_) {
        if (backend_) backend_->setVolume(s.channel_, s.volume);
        s.sentVolume_ = s.volume;
    }
}

}  // namespace ct
