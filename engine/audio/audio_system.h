#pragma once
// AudioSystem: sends what AudioSources play to the attached AudioBackend, and advances their
// playing positions at the end of each frame. With no backend (headless, tests) nothing is heard
// but everything is recorded in played() and positions run on the virtual clock as they would.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/core/world.h"

namespace ct {

class AudioSource;

struct PlayRecord {
    std::string clip;
    bool oneShot = false;  // playOneShot (true) or play (false)
    float volume = 1.f;    // effective volume asked for
    bool muted = false;    // the source was muted: nothing was heard
    int channelId = 0;
};

class AudioSystem : public Service {
public:
    explicit AudioSystem(World& w) : world_(w) {}

    // Not owned: the caller keeps `backend` alive until it detaches it (nullptr) or the world goes.
    void attachBackend(AudioBackend* backend);
    AudioBackend* backend() const { return backend_; }

    // Every play and one-shot so far (the most recent kRecordLimit), oldest first.
    const std::vector<PlayRecord>& played() const { return records_; }
    void clearRecords() { records_.clear(); }
    static constexpr std::size_t kRecordLimit = 1000;

    // Clip lengths when no backend knows them (headless); unknown clips play until stopped.
    void setClipLength(const std::string& clip, float seconds) { lengths_[clip] = seconds; }
    float clipLength(const std::string& clip) const;  // seconds, < 0 when unknown

    void onPhase(FramePhase p) override;

private:
    friend class AudioSource;
    int addSource(AudioSource& s);
    void removeSource(AudioSource& s);
    void record(PlayRecord r);
    void sync(AudioSource& s);

    World& world_;
    AudioBackend* backend_ = nullptr;
    std::vector<Ref<AudioSource>> sources_;
    std::vector<PlayRecord> records_;
    std::map<std::string, float> lengths_;
    int nextChannel_ = 1;
};

inline AudioSystem& audio(World& w) {
    return w.service<AudioSystem>();
}

}  // namespace ct
