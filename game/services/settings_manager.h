#pragma once
// SettingsManager: the settings screen's three switches (sound, music, vibration), each stored
// under its key as 1 (on) or 0 (off), and its rate and privacy buttons. The music switch's key is
// "canPlayMusic" and the vibration switch's "canVibrate": the audio manager and the board read them.
#include <string>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/save/saved_keys.h"

namespace ct {

class AppRating;
class Toggle;

class SettingsManager : public Component {
    CT_COMPONENT(SettingsManager)
    CT_INSPECTED(SettingsManager)
public:
    CT_FIELD(Ref<AppRating>, ratingPopup);  // looked up at start
    CT_FIELD(Ref<Toggle>, SoundToggle);
    CT_FIELD(std::string, soundPrefsString, prefs_keys::kCanPlaySound.name);
    CT_FIELD(Ref<Toggle>, musicToggle);
    CT_FIELD(std::string, musicPrefsString, prefs_keys::kCanPlayMusic.name);
    CT_FIELD(Ref<Toggle>, vibrationToggle);
    CT_FIELD(std::string, vibrationPrefsString, prefs_keys::kCanVibrate.name);
    CT_FIELD(std::string, privacyPolicyURL);
    CT_FIELDS_END

    void OnToggleSound(bool val);
    void OnToggleMusic(bool val);
    void OnToggleVibration(bool val);
    bool CanPlaySound() const;
    bool CanPlayMusic() const;
    bool CanVibrate() const;
    void OnRateUsPressed();         // the store page of this app, from its package id
    void OnPrivacyPolicyPressed();  // privacyPolicyURL

    void onEnable() override;
    void start() override;

private:
    bool isOn(const std::string& key) const;
    void store(const std::string& key, bool on);
};

}  // namespace ct
