#pragma once
// What plays sound for the AudioSystem (the SDL front end implements it). Every call comes from
// the main thread during the frame. A channel is one AudioSource's main clip ("music"); effects
// are fire-and-forget one-shots. The AudioSystem never sends an effect of a muted source.
#include <string>

namespace ct {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Starts `clip` from its beginning on `channelId`, replacing what that channel played.
    virtual void playMusic(int channelId, const std::string& clip, bool loop, float volume) = 0;
    virtual void stopMusic(int channelId) = 0;
    virtual void pauseMusic(int channelId) = 0;
    virtual void resumeMusic(int channelId) = 0;
    virtual void setVolume(int channelId, float volume) = 0;  // 0..1
    // A muted channel keeps playing silently, so unmuting resumes at the current position.
    virtual void setMuted(int channelId, bool muted) = 0;
    virtual void playEffect(const std::string& clip, float volume) = 0;
    // Length of `clip` in seconds; false when the backend does not know the clip.
    virtual bool clipLength(const std::string& clip, float& seconds) = 0;
};

}  // namespace ct
