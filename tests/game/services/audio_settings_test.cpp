// The audio manager, the settings screen's switches and the rating component.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/device/device_service.h"
#include "engine/log/log.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/toggle.h"
#include "game/services/app_rating.h"
#include "game/services/audio_manager.h"
#include "game/services/settings_manager.h"
#include "game/services/save_notice.h"
#include "engine/store/memory_store.h"
#include "engine/ui/text.h"

namespace ct {
namespace {

// Drives the audio manager, the settings switches, the save notice and the rating popup in a World
// stepped by hand, with the stored preferences as the state most of them share. A test writes a
// preference or calls a component, steps where the result depends on per-frame work, then reads
// back the audio source, the toggles, the log of played clips or the preferences. Each test builds
// its own World, so no stored value or played clip carries over to the next.
void step(World& w, int frames = 1) {
    for (int i = 0; i < frames; ++i) w.step(1.f / 60.f);
}

// Counts the plays of one clip in the audio system's log, muted plays included. The mute state of
// the latest match goes to lastMuted, which stays untouched when the clip was not played.
int playsOf(World& w, const std::string& clip, bool* lastMuted = nullptr) {
    const auto& log = w.service<AudioSystem>().played();
    int n = 0;
    for (const PlayRecord& r : log)
        if (r.clip == clip) {
            ++n;
            if (lastMuted) *lastMuted = r.muted;
        }
    return n;
}

// Each of the four scenes adds its own audio manager, so a scene load brings a second one beside
// the manager that survived from the scene before.
struct AudioWorld {
    World w;
    AudioWorld() {
        log::setConsoleLevel(log::Level::Error);
        for (const char* s : {"main", "OfflineGameplay", "OnlineGameplay", "Rematch"})
            w.registerScene(s, [](World& world) { addAudioManager(world); });  // every scene holds one
        w.loadSceneNow("main");
        step(w);
    }
    // Looked up through the instance at each call instead of being held, so it follows whichever
    // manager is current.
    AudioSource& source() { return *AudioManager::Instance(w)->AS; }
    void load(const char* scene) {
        // The two frames let the scene change and the new scene's duplicate manager settle before
        // the caller checks anything.
        w.loadScene(scene);
        step(w, 2);
    }
};

TEST(AudioManager, MusicFollowsTheSceneWithoutRestartingItsOwnTrack) {
    AudioWorld a;
    EXPECT_EQ(a.source().clip, "MenuMusic");
    EXPECT_TRUE(a.source().loop);
    a.load("main");  // the menu again: the track plays on
    // One play after two loads of main, the constructor's and the one above. A restarted track
    // would keep the same clip name but leave a second record.
    EXPECT_EQ(playsOf(a.w, "MenuMusic"), 1);
    a.load("OfflineGameplay");
    a.load("OfflineGameplay");  // next level
    a.load("OnlineGameplay");   // the race keeps the gameplay track
    a.load("Rematch");          // any other scene changes nothing
    EXPECT_EQ(playsOf(a.w, "GameplayMusic"), 1);
    EXPECT_EQ(a.source().clip, "GameplayMusic");
    EXPECT_EQ(a.w.findObjectsOfType<AudioManager>(true).size(), 1u);  // duplicates removed themselves
}

TEST(AudioManager, MusicAndSoundSwitchesEachSilenceTheirOwnSounds) {
    struct Case {
        int music, sound;  // stored values (-1: absent)
        bool musicMuted, effectsMuted;
    };
    // An absent key, or a value such as 7 or 3, counts as on and 0 as off: {1, 0} leaves the music
    // audible and mutes the tick and the fanfare.
    for (Case c : {Case{-1, -1, false, false}, Case{0, 1, true, false}, Case{1, 0, false, true},
                   Case{0, 0, true, true}, Case{7, 3, false, false}}) {
        AudioWorld a;
        AudioManager& audio = *AudioManager::Instance(a.w);
        if (c.music >= 0) prefs(a.w).setInt("canPlayMusic", c.music);
        if (c.sound >= 0) prefs(a.w).setInt("canPlaySound", c.sound);
        // Starts from the opposite of the expected state, or a manager that left mute alone would
        // pass whenever the two happened to agree.
        a.source().mute = !c.musicMuted;  // a mute set elsewhere lasts one frame at most
        step(a.w);
        EXPECT_EQ(a.source().mute, c.musicMuted) << c.music << "/" << c.sound;
        EXPECT_TRUE(a.source().isPlaying()) << "the track plays on, silently or not";
        audio.playBallTick();
        audio.playLevelCompleteSound();
        step(a.w);
        // Muted effects are logged as plays too, so both counts are 1 in every case and the muted
        // flag alone differs.
        bool tickMuted = false, fanfareMuted = false;
        EXPECT_EQ(playsOf(a.w, "BallTick", &tickMuted), 1);
        EXPECT_EQ(playsOf(a.w, "LevelComplete", &fanfareMuted), 1);
        EXPECT_EQ(tickMuted, c.effectsMuted) << c.music << "/" << c.sound;
        EXPECT_EQ(fanfareMuted, c.effectsMuted);
    }
}

// No frame is stepped between the setter and the checks, so SetMusicOn itself has to apply the
// mute.
TEST(AudioManager, SettingTheMusicMutesInTheSameFrameAndKeepsBothKeys) {
    AudioWorld a;
    AudioManager::SetMusicOn(a.w, false);
    EXPECT_TRUE(a.source().mute);
    // The two keys have opposite senses: music off is canPlayMusic 0 and MuteMusic 1. The default
    // passed to each read is the wrong answer, so a key that was not written fails the check.
    EXPECT_EQ(prefs(a.w).getInt("canPlayMusic", 1), 0);
    EXPECT_EQ(prefs(a.w).getInt("MuteMusic", 0), 1);
    AudioManager::SetMusicOn(a.w, true);
    EXPECT_FALSE(a.source().mute);
    EXPECT_EQ(prefs(a.w).getInt("MuteMusic", 1), 0);
}

TEST(SettingsManager, SwitchesShowTheStoredStateAndStoreChanges) {
    World w;
    log::setConsoleLevel(log::Level::Error);
    prefs(w).setInt("canPlayMusic", 3);  // not 0: the music plays, so the switch shows on
    prefs(w).setInt("canPlaySound", 0);
    SettingsManager* settings = nullptr;
    Toggle *sound = nullptr, *music = nullptr, *vibration = nullptr;
    w.batch([&] {
        GameObject& screen = w.createObject("Settings");
        sound = &w.createObject("Sound", &screen).addComponent<Toggle>();
        music = &w.createObject("Music", &screen).addComponent<Toggle>();
        vibration = &w.createObject("Vibration", &screen).addComponent<Toggle>();
        settings = &screen.addComponent<SettingsManager>();
        // The toggles are assigned inside the batch, before the first frame, because the manager
        // needs them to show the stored state.
        settings->SoundToggle = sound;
        settings->musicToggle = music;
        settings->vibrationToggle = vibration;
    });
    step(w);
    EXPECT_FALSE(sound->isOn);
    EXPECT_TRUE(music->isOn);
    // canVibrate has not been written yet: a missing key shows as on.
    EXPECT_TRUE(vibration->isOn);
    vibration->setIsOn(false);
    music->setIsOn(false);
    sound->setIsOn(true);
    EXPECT_EQ(prefs(w).getInt("canVibrate", 1), 0);
    EXPECT_EQ(prefs(w).getInt("canPlayMusic", 1), 0);
    EXPECT_EQ(prefs(w).getInt("MuteMusic", 0), 1) << "the menu's button shows the same setting";
    EXPECT_EQ(prefs(w).getInt("canPlaySound", 0), 1);
    EXPECT_FALSE(settings->CanVibrate());
    settings->gameObject().setActive(false);
    // Written while the screen is inactive. The toggle was last set to false, so a true after
    // enabling can come from the store alone.
    prefs(w).setInt("canVibrate", 1);
    settings->gameObject().setActive(true);  // re-read at every enabling
    EXPECT_TRUE(vibration->isOn);
}

TEST(SaveNotice, AFailedSaveShowsOnScreenUntilSavingWorks) {
    World w;
    log::setConsoleLevel(log::Level::Error);
    MemoryStore failing(ValueMap(), "disk full");  // every change fails to save
    w.service<Prefs>().attach(&failing);
    w.batch([&] { addSaveNotice(w); });
    step(w);
    auto notice = w.registry().get<SaveNotice>();
    ASSERT_TRUE(notice);
    // The failing store is attached, but nothing has been written yet, so no save has failed.
    EXPECT_FALSE(notice->strip->activeSelf()) << "nothing to say while saving works";
    prefs(w).setInt("Currency", 10);
    step(w);
    EXPECT_TRUE(notice->strip->activeSelf());
    EXPECT_EQ(notice->message->text, "Progress not saved: disk full");
}

TEST(AppRating, BuildsTheStorePageAtStartAndRefusesBeforeIt) {
    World w;
    log::setConsoleLevel(log::Level::Error);
    DeviceConfig config;
    config.packageId = "com.example.tubes";
    // With launching off the device still records each address, which is what the checks read.
    config.launchUrls = false;
    Device dev(config);
    w.service<DeviceServices>().attach(&dev);
    AppRating* rating = nullptr;
    w.batch([&] {
        GameObject& o = w.createObject("AppRating");
        rating = &o.addComponent<AppRating>();
        // Both placeholders have to become the package id; replacing just the first would fail the
        // last check.
        rating->AndroidRatingURI = "https://store.example/details?id={0}&ref={0}";
        rating->RatingPopup = &w.createObject("RatingPopup", &o);
        rating->RatingPopup->setActive(false);
    });
    std::uint64_t from = 0;
    // Moves from past the lines already logged, so the second call returns what Rate() added.
    log::recent(0, from);
    rating->Rate();  // not started: no address yet
    std::uint64_t next = 0;
    auto lines = log::recent(from, next);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Unable to open URL, invalid OS"), std::string::npos);
    EXPECT_TRUE(dev.openedUrls().empty());
    // This frame starts the component, which builds the address that the same Rate() call then
    // opens.
    step(w);
    rating->Open();
    EXPECT_TRUE(rating->RatingPopup->activeSelf());
    rating->Rate();
    EXPECT_FALSE(rating->RatingPopup->activeSelf()) << "answered: the popup closes";
    ASSERT_EQ(dev.openedUrls().size(), 1u);
    EXPECT_EQ(dev.openedUrls().back(), "https://store.example/details?id=com.example.tubes&ref=com.example.tubes");
}

}  // namespace
}  // namespace ct
