#pragma once
// AudioSource: plays one clip (music, or any sound that needs stop/pause) plus one-shot effects
// over it. Positions are kept here on the game's unscaled clock (the virtual clock when headless),
// so time() and isPlaying() read the same with or without a sound device.
//
// play() starts at the end of the frame, with the loop/volume/mute values set by then; changes of
// `mute` and `volume` reach the backend at the end of each frame. A disabled source stops.
#include <string>

#include "engine/core/component.h"

namespace ct {

class AudioSystem;

class AudioSource : public Component {
    CT_COMPONENT(AudioSource)
public:
    std::string clip;  // clip name, see engine/audio/audio_clip.h
    bool loop = false;
    bool mute = false;        // silences the clip (which plays on) and every one-shot of this source
    float volume = 1.f;       // 0..1
    bool playOnAwake = true;  // play `clip` whenever the source is enabled

    void play();  // `clip` from the start
    void stop();
    void pause();  // keeps the position; unPause() resumes
    void unPause();
    bool isPlaying() const { return playing_ && !paused_; }
    float time() const { return time_; }  // playing position, seconds
    // Plays `clip` once over whatever plays, at volume * volumeScale.
    void playOneShot(const std::string& oneShotClip, float volumeScale = 1.f);

    int channelId() const { return channel_; }

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void inspect(Inspector& in) const override;

private:
    friend class AudioSystem;
    AudioSystem& registered();
    int channel_ = 0;
    bool playing_ = false, paused_ = false;
    bool startPending_ = false;  // play() asked this frame
    float time_ = 0.f;
    float length_ = -1.f;  // seconds, < 0 = unknown (never ends by itself)
    std::string playingClip_;
    bool sentMute_ = false;
    float sentVolume_ = 1.f;
};

}  // namespace ct
