#pragma once
// UIManager: the screen manager of the menu ("main", MAIN_MENU) and of the offline game screen
// (GAMEPLAY). This file holds the fields of both modes, what runs when it is enabled, and the
// game-screen events; the menu's controls (name, pages, rooms, game type) are added by the menu.
//
// GlimmoGameUIManager: a small component of the offline game screen that finds the scene's gem
// counter and game manager when it first runs, and does nothing else.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/board/board_hooks.h"

namespace ct {

class GameManager;
class GemsController;
class Text;
class Toggle;
class Button;
class InputField;

enum class UI_MANAGER_TYPE { MAIN_MENU = 0, GAMEPLAY = 1 };

class UIManager : public Component, public ScreenManagerHook {
    CT_COMPONENT(UIManager)
public:
    static constexpr const char* PlayerNameString = "PlayerName";
    static constexpr float kLevelCompleteDelay = 2.f;  // game seconds from completion to the panel

    // --- scene data (declaration order) ---
    UI_MANAGER_TYPE uiManagerType = UI_MANAGER_TYPE::GAMEPLAY;
    Ref<GameObject> MainMenu;            // not used by the operations
    Ref<GameObject> GameplayScreen;      // shown when a level is loaded
    Ref<Text> currentLevel;              // "LEVEL n"
    Ref<GameObject> RateUsPanel, pauseScreen;  // not used by the operations
    Ref<GameObject> LevelCompleteScreen;       // shown 2 s after a completion
    Ref<Component> multiplayerManager;         // the menu's matchmaking
    Ref<GameObject> ErrorMessagePopup;
    Ref<Text> errorMessageText;
    Ref<Button> PlayWithFriendsButton, PlayWithWorldButton;  // not used by the operations
    Ref<InputField> SuggestionsText;                         // not used by the operations
    bool canPlayOnline = true;
    Ref<GameObject> connectionOverlay;  // not used by the operations
    Ref<Toggle> MuteMusic;

    // --- game-screen events ---
    void OnLevelLoaded();     // through GameManager::OnLevelLoaded: shows the screen and "LEVEL n"
    void OnLevelCompleted();  // through the level's OnLevelCompleted: stops input, panel 2 s later

    void onEnable() override;
    void inspect(Inspector& in) const override;
};

class GlimmoGameUIManager : public Component {
    CT_COMPONENT(GlimmoGameUIManager)
public:
    Ref<GemsController> gemsController;
    Ref<GameManager> gameManager;
    Ref<Component> ratingPopup;       // scene reference
    Ref<GameObject> GameplayScreen;  // scene reference

    void start() override;
    void inspect(Inspector& in) const override;
};

}  // namespace ct
