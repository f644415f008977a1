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
#include "game/flow/prefs_manager.h"

namespace ct {

namespace {
FieldValue pathOf(const Component* c) { return FieldValue::object(c ? &c->gameObject() : nullptr); }
}  // namespace

void UIManager::onEnable() {
    provideWhileEnabled<ScreenManagerHook>();
    Device& dev = device(world());
    dev.setMultiTouch(false);
    dev.setNeverSleep(true);
    if (uiManagerType == UI_MANAGER_TYPE::MAIN_MENU) invoke("ConnectToServer", kConnectDelay, [this] { ConnectToServer(); });
    if (MuteMusic)
        MuteMusic->setIsOnWithoutNotify(prefs(world()).getInt(prefs_keys::kMuteMusic.name,
                                                              prefs_keys::kMuteMusic.fallback) != 0);
}

void UIManager::OnLevelLoaded() {
    if (GameplayScreen) GameplayScreen->setActive(true);
    if (currentLevel) currentLevel->text = "LEVEL " + std::to_string(PrefsManager::CurrentLevel(world()));
}

void UIManager::OnLevelCompleted() {
    if (auto gm = GameManager::instance(world()))
        if (gm->currentLevel) gm->currentLevel->LevelStarted = false;
    Ref<GameObject> panel = LevelCompleteScreen;
    tweens(world())
        .delayedCall(kLevelCompleteDelay,
                     [panel] {
                         if (panel) panel->setActive(true);
                     })
        .owner(*this);
}

void UIManager::inspect(Inspector& in) const {
    in.field("uiManagerType", FieldValue::of(uiManagerType == UI_MANAGER_TYPE::GAMEPLAY ? "GAMEPLAY" : "MAIN_MENU"));
    in.field("MainMenu", FieldValue::object(MainMenu.get()));
    in.field("GameplayScreen", FieldValue::object(GameplayScreen.get()));
    in.field("currentLevel", pathOf(currentLevel.get()));
    in.field("RateUsPanel", FieldValue::object(RateUsPanel.get()));
    in.field("pauseScreen", FieldValue::object(pauseScreen.get()));
    in.field("LevelCompleteScreen", FieldValue::object(LevelCompleteScreen.get()));
    in.field("multiplayerManager", pathOf(multiplayerManager.get()));
    in.field("ErrorMessagePopup", FieldValue::object(ErrorMessagePopup.get()));
    in.field("errorMessageText", pathOf(errorMessageText.get()));
    in.field("PlayWithFriendsButton", pathOf(PlayWithFriendsButton.get()));
    in.field("PlayWithWorldButton", pathOf(PlayWithWorldButton.get()));
    in.field("SuggestionsText", pathOf(SuggestionsText.get()));
    in.field("canPlayOnline", FieldValue::of(canPlayOnline));
    in.field("connectionOverlay", FieldValue::object(connectionOverlay.get()));
    in.field("MuteMusic", pathOf(MuteMusic.get()));
}

void GlimmoGameUIManager::start() {
    gemsController = world().findObjectOfType<GemsController>();
    gameManager = world().findObjectOfType<GameManager>();
}

void GlimmoGameUIManager::inspect(Inspector& in) const {
    in.field("gemsController", pathOf(gemsController.get()));
    in.field("gameManager", pathOf(gameManager.get()));
    in.field("ratingPopup", pathOf(ratingPopup.get()));
    in.field("GameplayScreen", FieldValue::object(GameplayScreen.get()));
}

}  // namespace ct
