/*
 * Drives AudioSource components through fixed world steps and checks their position, their play
 * state and what they pass on. Without a backend, the evidence is the source's own clock and the
 * system's played() list. With a CallLog attached, the exact sequence of backend calls is compared
 * as text. A start is held back until the next step, so the tests set fields, call play() and then
 * step before they look at the log.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/world.h"

namespace ct {
namespace {

// The step of play() counts as position 0, so n steps after play() leave the source at (n - 1) *
// 0.1 s.
constexpr float kDt = 0.1f;

// Writes every backend call as a line, so a test reads the exact sequence.
struct CallLog : AudioBackend {
    std::vector<std::string> calls;
    void playMusic(int ch, const std::string& clip, bool loop, float volume) override {
        // Volume is logged as a whole percentage so that the expected lines compare exactly as
        // text: 0.5 becomes 50.
        calls.push_back("play " + std::to_string(ch) + " " + clip + (loop ? " loop " : " once ") +
                        std::to_string(int(volume * 100)));
    }
    void stopMusic(int ch) override { calls.push_back("stop " + std::to_string(ch)); }
    void pauseMusic(int ch) override { calls.push_back("pause " + std::to_string(ch)); }
    void resumeMusic(int ch) override { calls.push_back("resume " + std::to_string(ch)); }
    void setVolume(int ch, float v) override {
        calls.push_back("volume " + std::to_string(ch) + " " + std::to_string(int(v * 100)));
    }
    void setMuted(int ch, bool m) override {
        calls.push_back(std::string(m ? "mute " : "unmute ") + std::to_string(ch));
    }
    void playEffect(const std::string& clip, float v) override {
        calls.push_back("effect " + clip + " " + std::to_string(int(v * 100)));
    }
    // Only LevelComplete has a length here. For other clips it returns false and leaves s
    // untouched, which stands for a clip of unknown length.
    bool clipLength(const std::string& clip, float& s) override {
        if (clip != "LevelComplete") return false;
        s = 0.25f;
        return true;
    }
};

// A world with one source that starts only when a test calls play(), since playOnAwake is switched
// off.
struct Rig {
    World world;
    AudioSource* source = nullptr;
    Rig() {
        GameObject& o = world.createObject("AudioManager");
        source = &o.addComponent<AudioSource>();
        source->playOnAwake = false;
    }
    AudioSystem& sys() { return audio(world); }
    void steps(int n) {
        for (int i = 0; i < n; ++i) world.step(kDt);
    }
};

TEST(AudioSource, HeadlessPlayAdvancesOnTheUnscaledClockAndEndsOrLoops) {
    Rig r;
    r.sys().setClipLength("MenuMusic", 1.f);
    r.source->clip = "MenuMusic";
    r.source->play();
    EXPECT_TRUE(r.source->isPlaying());
    r.world.clock().setTimeScale(0.f);  // a paused game still plays its music
    r.steps(4);
    EXPECT_NEAR(r.source->time(), 0.3f, 1e-4f);  // the frame of play() starts at 0
    // Twelve steps in all would put the position at 1.1 s, past the 1 s set for the clip.
    r.steps(8);
    EXPECT_FALSE(r.source->isPlaying());  // played once to the end

    r.source->loop = true;
    r.source->play();
    // Thirteen steps give 1.2 s of playing, which wraps around the 1 s clip to 0.2 s.
    r.steps(13);
    EXPECT_TRUE(r.source->isPlaying());
    EXPECT_NEAR(r.source->time(), 0.2f, 1e-4f);

    // One entry for each play() call; wrapping around in a loop adds none.
    ASSERT_EQ(r.sys().played().size(), 2u);
    EXPECT_EQ(r.sys().played()[0].clip, "MenuMusic");
    EXPECT_FALSE(r.sys().played()[0].oneShot);
}

TEST(AudioSource, PauseHoldsThePositionAndStopResetsIt) {
    Rig r;
    r.source->clip = "GameplayMusic";  // unknown length: plays until stopped
    r.source->play();
    r.steps(3);
    r.source->pause();
    EXPECT_FALSE(r.source->isPlaying());
    r.steps(5);
    EXPECT_NEAR(r.source->time(), 0.2f, 1e-4f);
    r.source->unPause();
    // Unlike play(), unPause() has no frame at 0: the first step after it already advances from
    // 0.2 to 0.3.
    r.steps(1);
    EXPECT_NEAR(r.source->time(), 0.3f, 1e-4f);
    r.source->stop();
    EXPECT_FALSE(r.source->isPlaying());
    EXPECT_FLOAT_EQ(r.source->time(), 0.f);
}

TEST(AudioSource, OneShotsPlayOverTheClipAndMuteSilencesBoth) {
    CallLog backend;  // outlives the world, which stops its sources on the way out
    Rig r;
    r.sys().attachBackend(&backend);
    r.source->clip = "GameplayMusic";
    r.source->volume = 0.5f;
    r.source->play();
    r.source->loop = true;  // set after play() in the same frame: the start carries it
    r.steps(1);
    r.source->playOneShot("BallTick");
    r.source->mute = true;
    // The requested 2 is scaled by the source's volume of 0.5, so the record below holds 1.
    r.source->playOneShot("LevelComplete", 2.f);
    r.steps(2);  // the mute reaches the backend once
    r.source->mute = false;
    r.steps(1);
    EXPECT_NEAR(r.source->time(), 0.3f, 1e-4f);  // played on while muted

    // BallTick goes out at 1 * 0.5 = 50. LevelComplete is missing because the source was muted
    // when it was asked for, and the two muted steps produce a single "mute 1".
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"play 1 GameplayMusic loop 50", "unmute 1",
                                                       "effect BallTick 50", "mute 1", "unmute 1"}));
    // A muted one-shot is still recorded, marked as muted, so the list shows what was asked for
    // and not only what was heard.
    const auto& rec = r.sys().played();
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_TRUE(rec[1].oneShot);
    EXPECT_FALSE(rec[1].muted);
    EXPECT_EQ(rec[2].clip, "LevelComplete");
    EXPECT_TRUE(rec[2].muted);
    EXPECT_FLOAT_EQ(rec[2].volume, 1.f);
}

TEST(AudioSource, BackendGetsStopsPausesAndTheClipLengthItKnows) {
    CallLog backend;  // outlives the world, which stops its sources on the way out
    Rig r;
    r.sys().attachBackend(&backend);
    r.source->clip = "LevelComplete";  // 0.25 s as the backend says
    r.source->play();
    // Four steps reach 0.3 s, past the 0.25 s the backend reports. The log below has no "stop" for
    // this clip, as it ended by itself.
    r.steps(4);
    EXPECT_FALSE(r.source->isPlaying());

    r.source->clip = "MenuMusic";
    r.source->play();
    r.source->stop();  // never started: nothing to stop
    // The play, stop and play before this step reach the backend as a single start.
    r.source->play();
    r.steps(1);
    r.source->pause();
    r.source->unPause();
    r.source->stop();
    r.source->volume = 0.2f;  // not playing: nothing to send
    r.steps(1);
    // Pause, resume and stop are all logged although no step runs between them, so they are not
    // merged into one change at the next step as a start is.
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"play 1 LevelComplete once 100", "unmute 1",
                                                       "play 1 MenuMusic once 100", "unmute 1", "pause 1",
                                                       "resume 1", "stop 1"}));
}

TEST(AudioSource, PlayOnAwakeFollowsEnablingAndChannelsAreDistinct) {
    World world;
    GameObject& a = world.createObject("A");
    AudioSource& first = a.addComponent<AudioSource>();
    GameObject& b = world.createObject("B");
    // Deactivated before the source is added, so the clip can be set before the source is first
    // enabled.
    b.setActive(false);
    AudioSource& second = b.addComponent<AudioSource>();
    second.clip = "MenuMusic";
    EXPECT_FALSE(second.isPlaying());
    // Enabling is the moment playOnAwake takes effect, and by now there is a clip to play.
    b.setActive(true);
    EXPECT_TRUE(second.isPlaying());
    EXPECT_NE(first.channelId(), second.channelId());
    EXPECT_FALSE(first.isPlaying());  // no clip: nothing to play
    b.setActive(false);
    EXPECT_FALSE(second.isPlaying());
}

}  // namespace
}  // namespace ct
