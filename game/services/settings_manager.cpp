#include "game/services/settings_manager.h"

#include "engine/core/world.h"
#include "engine/device/device_service.h"
#include "engine/log/log.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/toggle.h"
#include "game/save/saved_keys.h"
#include "game/services/app_rating.h"
#include "game/services/audio_manager.h"

namespace ct {

// The music and sound switches read as the audio manager plays them: only 0 is off. The
// vibration switch keeps the board's rule (exactly 1 is on).
bool SettingsManager::isOn(const std::string& key) const {
    const int v = prefs(world()).getInt(key, 1);
    return key == vibrationPrefsString ? v == 1 : v != 0;
}
void SettingsManager::store(const std::string& key, bool on) { prefs(world()).setInt(key, on ? 1 : 0); }

void SettingsManager::start() { ratingPopup = AppRating::Instance(world()); }

void SettingsManager::onEnable() {
    // Quietly: showing the stored state is not a change of it.
    if (Toggle* t = SoundToggle.get()) t->setIsOnWithoutNotify(isOn(soundPrefsString));
    if (Toggle* t = musicToggle.get()) t->setIsOnWithoutNotify(isOn(musicPrefsString));
    if (Toggle* t = vibrationToggle.get()) t->setIsOnWithoutNotify(isOn(vibrationPrefsString));
    // Subscribed only after the stored states are in place. A toggle that is not set is skipped
    // here as above, so a screen may have fewer than three switches.
    if (Toggle* t = SoundToggle.get()) own(t->onValueChanged.connect([this](bool v) { OnToggleSound(v); }));
    if (Toggle* t = musicToggle.get()) own(t->onValueChanged.connect([this](bool v) { OnToggleMusic(v); }));
    if (Toggle* t = vibrationToggle.get())
        own(t->onValueChanged.connect([this](bool v) { OnToggleVibration(v); }));
}

void SettingsManager::OnToggleSound(bool val) { store(soundPrefsString, val); }
void SettingsManager::OnToggleMusic(bool val) {
    if (musicPrefsString == prefs_keys::kCanPlayMusic.name)
        AudioManager::SetMusicOn(world(), val);  // the menu's music button shows the same setting
    else
        store(musicPrefsString, val);
}
void SettingsManager::OnToggleVibration(bool val) { store(vibrationPrefsString, val); }
bool SettingsManager::CanPlaySound() const { return isOn(soundPrefsString); }
bool SettingsManager::CanPlayMusic() const { return isOn(musicPrefsString); }
bool SettingsManager::CanVibrate() const { return isOn(vibrationPrefsString); }

void SettingsManager::OnRateUsPressed() {
    // The same page as the rating popup's, built here directly.
    const AppRating* rating = ratingPopup.get();
    const std::string& id = device(world()).packageId();
    // The null test must stay first, since the next one reads through `rating`. It also covers a
    // press before start has looked the popup up.
    if (!rating || rating->AndroidRatingURI.empty() || id.empty()) {
        log::warn("Unable to open URL, invalid OS");
        return;
    }
    device(world()).openUrl(storePageAddress(rating->AndroidRatingURI, id));
}

void SettingsManager::OnPrivacyPolicyPressed() {
    if (privacyPolicyURL.empty()) {
        log::warn("settings: no privacy policy address configured");
        return;
    }
    device(world()).openUrl(privacyPolicyURL);
}

void SettingsManager::inspect(Inspector& in) const { showFields(*this, in); }

}  // namespace ct
