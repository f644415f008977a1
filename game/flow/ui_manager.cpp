/*
 * Registers the manager as the world's screen hook while enabled, then answers the level's events:
 * loading shows the game screen, solving stops play and brings up the completion panel after a
 * delay. A MAIN_MENU manager also schedules a connection. The music button is refreshed by
 * polling, not by notification. The second component just looks up two scene references at start.
 */
#include "game/flow/ui_manager.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/device/device_service.h"
#include "engine/store/prefs_service.h"
#include "engine/tween/tweens.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "game/board/level_controller.h"
#include "game/economy/gem_wallet.h"
#include "game/flow/game_manager.h"
#include "game/save/prefs_manager.h"
#include "game/services/audio_manager.h"

namespace ct {

void UIManager::onEnable() {
    provideWhileEnabled<ScreenManagerHook>();
    Device& dev = device(world());
    dev.setMultiTouch(false);
    dev.setNeverSleep(true);
    if (uiManagerType == UI_MANAGER_TYPE::MAIN_MENU) invoke("ConnectToServer", kConnectDelay, [this] { ConnectToServer(); });
    showMusicSwitch();
}

// The settings screen changes the same setting while the menu is up: the button follows it.
void UIManager::lateUpdate() { showMusicSwitch(); }

void UIManager::OnLevelLoaded() {
    if (GameplayScreen) GameplayScreen->setActive(true);
    if (currentLevel) currentLevel->text = "LEVEL " + std::to_string(PrefsManager::CurrentLevel(world()));
}

void UIManager::OnLevelCompleted() {
    if (auto gm = GameManager::instance(world())) {
        if (gm->currentLevel) gm->currentLevel->LevelStarted = false;
        gm->RecordLevelCompletion();  // normally done at the solve already
    }
    // The lambda holds its own Ref to the panel and tests it when the delay ends, since the panel
    // may be gone by then. This part is outside the manager check, so the panel comes up without a
    // GameManager too.
    Ref<GameObject> panel = LevelCompleteScreen;
    tweens(world())
        .delayedCall(kLevelCompleteDelay,
                     [panel] {
                         if (panel) panel->setActive(true);
                     })
        .owner(*this);
}

void UIManager::inspect(Inspector& in) const { showFields(*this, in); }

void GlimmoGameUIManager::start() {
    gemsController = world().findObjectOfType<GemsController>();
    gameManager = GameManager::instance(world());
}

void GlimmoGameUIManager::inspect(Inspector& in) const { showFields(*this, in); }

}  // namespace ct
