#include "game/flow/menu.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/store/prefs_service.h"
#include "engine/time/clock.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/content/scene_names.h"
#include "game/flow/online_hooks.h"
#include "game/save/prefs_manager.h"
#include "game/flow/service_calls.h"
#include "game/services/settings_manager.h"

namespace ct {

// ---------------------------------------------------------------- menu manager

Ref<GlimmoUIManager> GlimmoUIManager::instance(World& world) { return world.registry().get<GlimmoUIManager>(); }

void GlimmoUIManager::onCreate() {
    if (world().clock().timeScale() == 0.f) world().clock().setTimeScale(1.f);
    claimSingleton<GlimmoUIManager>();
}

void GlimmoUIManager::onDisable() {
    if (blackPanel) blackPanel->setActive(true);
}

void GlimmoUIManager::OnSinglePlayerPressed() { ShowWaitThenLoadOffline(0.5f + kSinglePlayerDelay); }

void GlimmoUIManager::ShowWaitThenLoadOffline(float seconds) {
    if (WaitingScreen) WaitingScreen->setActive(true);
    startRoutine(LoadSinglePlayer(std::max(seconds - 0.5f, 0.f)));
}

Routine GlimmoUIManager::LoadSinglePlayer(float fakeDelay) {
    if (Image* bar = WaitingScreenFillerBar.get()) bar->fillAmount = 0.f;
    // Whoever switches the waiting screen off has called the start off.
    auto cancelled = [this] { return WaitingScreen && !WaitingScreen->activeSelf(); };
    co_await waitSeconds(0.5f);
    // The bar fills by the game clock, so the wait lasts what it says whatever the frame rate.
    const float start = world().clock().time();
    for (float t = 0.f; t < fakeDelay; t = world().clock().time() - start) {
        if (cancelled()) co_return;
        if (Image* bar = WaitingScreenFillerBar.get()) bar->fillAmount = t / fakeDelay;
        co_await nextFrame();
    }
    if (Image* bar = WaitingScreenFillerBar.get()) bar->fillAmount = 1.f;
    if (cancelled()) co_return;
    std::shared_ptr<AsyncOperation> load = world().loadSceneAsync(kOfflineGameplayScene);
    while (!load->isDone) co_await endOfFrame();
}

void GlimmoUIManager::ConnectToServer() {
    ads_calls::ShowQuickInterstitial(world());
    log::info("menu: connecting to play online");
    if (MatchmakingHook* m = registry().find<MatchmakingHook>()) {
        m->Connect([m] { m->JoinRandomRoom(); });
    } else {
        log::info("menu: no matchmaking in this world; staying offline");
    }
}

void GlimmoUIManager::btn_CreateRoom() {
    log::info("menu: creating a public room");
    if (MatchmakingHook* m = registry().find<MatchmakingHook>()) m->CreateRoom(false);
}

void GlimmoUIManager::OnOfflineGamePressed() { log::info("menu: offline game chosen"); }
void GlimmoUIManager::OnOnlineGamePressed() { log::info("menu: online game chosen"); }

void GlimmoUIManager::LevelSelectionButton() {
    if (gems) gems->setActive(false);
    startRoutine(gemsAnim());
}

Routine GlimmoUIManager::gemsAnim() {
    co_await waitSeconds(1.f);
    if (blackPanel) blackPanel->setActive(false);
    if (gems) gems->setActive(true);  // the counter counts up again as it shows
}

void GlimmoUIManager::inspect(Inspector& in) const { showFields(*this, in); }

// ---------------------------------------------------------------- level buttons

bool LevelSelectionButton::unlocked() const {
    return levelToPlay == 1 || prefs(world()).getInt(prefs_keys::levelUnlockedKey(levelToPlay), 0) == 1;
}

void LevelSelectionButton::onEnable() {
    if (Text* t = levelNumberText.get()) t->text = std::to_string(levelToPlay);
    const bool open = unlocked();
    if (levelNumberText) levelNumberText->gameObject().setActive(open);
    if (lockIcon) lockIcon->setActive(!open);
    if (!open) return;  // a locked button does nothing when pressed
    if (Button* b = gameObject().getComponent<Button>()) own(b->onClick.connect([this] { btn_playSelectedLevel(); }));
}

void LevelSelectionButton::onDisable() {
    if (Button* b = gameObject().getComponent<Button>()) b->onClick.removeAllListeners();
}

void LevelSelectionButton::btn_playSelectedLevel() {
    ads_calls::ShowQuickInterstitial(world());
    PrefsManager::CurrentLevel(world(), levelToPlay);
    if (GlimmoUIManager* menu = GlimmoUIManager::instance(world()).get()) menu->OnSinglePlayerPressed();
}

void LevelSelectionButton::inspect(Inspector& in) const { showFields(*this, in); }

}  // namespace ct
