// UIManager: the menu's controls.
#include <cctype>
#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/device/device_service.h"
#include "engine/log/log.h"
#include "engine/store/prefs_service.h"
#include "engine/tween/tweens.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "game/content/scene_names.h"
#include "game/flow/menu.h"
#include "game/flow/online_hooks.h"
#include "game/save/prefs_manager.h"
#include "game/flow/ui_manager.h"
#include "game/services/app_rating.h"
#include "game/services/audio_manager.h"

namespace ct {

namespace {
MatchmakingHook* matchmaking(World& w) { return w.registry().find<MatchmakingHook>(); }
}  // namespace

// Without a "#", find gives npos and substr returns the whole string. "Ann#42" shows as "Ann", and
// a "#" typed inside the name cuts it there as well.
std::string UIManager::displayName(const std::string& stored) { return stored.substr(0, stored.find('#')); }

void UIManager::start() { applyNickname(); }

// Reads the name back from the prefs, so start() and a rename share one path. Without matchmaking
// the name just stays stored.
void UIManager::applyNickname() {
    const std::string stored = prefs(world()).getString(prefs_keys::kPlayerName.name, prefs_keys::kPlayerName.fallback);
    if (MatchmakingHook* m = matchmaking(world())) m->setNickname(displayName(stored));
}

void UIManager::OnPlayerNameChanged(const std::string& val) {
    // Has to be written before applyNickname(), which takes the name from the prefs and not from
    // `val`.
    prefs(world()).setString(prefs_keys::kPlayerName.name, val + "#" + device(world()).uniqueId());
    applyNickname();
}

void UIManager::ConnectToServer() {
    if (MatchmakingHook* m = matchmaking(world()))
        m->Connect({});
    else
        log::info("menu: no matchmaking in this world; staying offline");
}

void UIManager::LoadOfflineGameplay() {
    OnGameTypeSelected.push_back([this] { ResumeCurrentGame(); });
}

// Without this, backing out of CONTINUE and then picking a new game would leave both actions
// queued, and the timer choice would run the two of them.
void UIManager::CancelGameType() { OnGameTypeSelected.clear(); }

void UIManager::GameWithTimer(bool val) {
    prefs(world()).setInt(prefs_keys::kUseTimer, val ? 1 : 0);
    if (GameTypeScreen) GameTypeScreen->setActive(false);  // chosen: the waiting bar takes over
    // Emptied before running: an action may queue another for the next choice.
    std::vector<std::function<void()>> actions = std::move(OnGameTypeSelected);
    // A moved-from vector is valid but its contents are unspecified, so the clear is what
    // guarantees an empty queue.
    OnGameTypeSelected.clear();
    for (auto& action : actions) action();
}

void UIManager::ResumeCurrentGame() {
    if (GlimmoUIManager* menu = GlimmoUIManager::instance(world()).get()) {
        menu->ShowWaitThenLoadOffline(kGameTypeDelay);
        return;
    }
    // Used when the world has no GlimmoUIManager: the same delay without a waiting bar. The Ref
    // lets the lambda notice that this manager has gone.
    Ref<UIManager> self(this);
    tweens(world())
        .delayedCall(kGameTypeDelay,
                     [self] {
                         if (self) self->world().loadScene(kOfflineGameplayScene);
                     })
        .owner(*this);
}

void UIManager::ResetGame() {
    OnGameTypeSelected.push_back([this] {
        // Runs at the timer choice, not at the press, so cancelling the dialog keeps the saved
        // level. It must come before the resume, which plays whatever level is saved.
        PrefsManager::CurrentLevel(world(), 1);
        ResumeCurrentGame();
    });
}

void UIManager::CreateRoom() { startRoutine(CreateRoomRoutine()); }

// Two waits, neither with a timeout: first for a lobby, then for the room list refresh. The hook
// is looked up again after each wait because matchmaking may have left the registry in the
// meantime.
Routine UIManager::CreateRoomRoutine() {
    auto ready = [this] {
        MatchmakingHook* m = matchmaking(world());
        return m && m->connectedInLobby() && canPlayOnline;
    };
    co_await waitUntil(ready);
    if (MatchmakingHook* m = matchmaking(world())) m->ForceRefreshRoomsListPrivate();
    auto refreshed = [this] {
        MatchmakingHook* m = matchmaking(world());
        // A vanished hook ends the wait, since its flag could never be raised any more; the check
        // below then skips the room.
        return !m || m->RoomListRefresh();
    };
    co_await waitUntil(refreshed);
    if (MatchmakingHook* m = matchmaking(world())) {
        // Lowered once used, or the next request would take this old flag for its own refresh and
        // not wait.
        m->SetRoomListRefresh(false);
        m->CreateRoom(true);
    }
}

void UIManager::JoinRoom() {
    const ReachabilityHook* reach = world().registry().find<ReachabilityHook>();
    if (!reach || !reach->IsConnected()) ShowErrorMessage("Please check internet connection.");
}

void UIManager::ShowErrorMessage(const std::string& Message) {
    if (ErrorMessagePopup) ErrorMessagePopup->setActive(true);
    if (Text* t = errorMessageText.get()) t->text = Message;
}

void UIManager::openPage(const std::string& path) {
    if (siteAddress.empty()) {
        log::warn("menu: no web site configured for " + path);
        return;
    }
    // The paths passed in start with "/", so trailing slashes are dropped to avoid "//privacy/"
    // after the site.
    std::string base = siteAddress;
    while (!base.empty() && base.back() == '/') base.pop_back();
    device(world()).openUrl(base + path);
}

void UIManager::OnPrivacyPolicyPressed() { openPage("/privacy/"); }
void UIManager::OnTermsOfUsePressed() { openPage("/terms-of-use/"); }

// Pressing rate also stores the "don't show again" flag, even if there is no AppRating to open.
void UIManager::OnRateAppPressed() {
    if (AppRating* rating = AppRating::Instance(world()).get()) rating->Open();
    OnDontShowRateAppPressed();
}

void UIManager::OnDontShowRateAppPressed() { prefs(world()).setInt(prefs_keys::kDontShowRateUs, 1); }

void UIManager::OnToggleMusic(bool val) {
    // `val` is the button's "muted" state; the setting is the one the settings screen shows.
    AudioManager::SetMusicOn(world(), !val);
    showMusicSwitch();
}

void UIManager::showMusicSwitch() {
    const bool on = AudioManager::MusicOn(world());
    // isOn means muted, the opposite of `on`, so equal values mean the button is out of date. With
    // music on and isOn true, it becomes false. The silent setter keeps this refresh, which runs
    // each frame, from acting like a press.
    if (Toggle* t = MuteMusic.get())
        if (t->isOn == on) t->setIsOnWithoutNotify(!on);
    if (MusicOnIcon && MusicOnIcon->activeSelf() != on) MusicOnIcon->setActive(on);
}

std::string UIManager::MyEscapeURL(const std::string& URL) {
    // Form escaping turns a space into "+"; the page wants "%20".
    std::string out;
    // Works byte by byte, so a UTF-8 "é" becomes "%C3%A9". The unsigned type matters: a negative
    // char is undefined for isalnum and would print as more than two hex digits.
    for (unsigned char c : URL) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else if (c == ' ') {
            out += "%20";
        } else {
            // Exactly "%", two hex digits and the terminating null.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace ct
