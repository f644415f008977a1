#pragma once
// UIManager: the screen manager of the menu ("main", MAIN_MENU) and of the offline game screen
// (GAMEPLAY). ui_manager.cpp holds what runs when it is enabled and the game-screen events;
// ui_manager_menu.cpp the menu's controls (name, pages, rating, music, rooms, game type).
//
// GlimmoGameUIManager: a small component of the offline game screen that finds the scene's gem
// counter and game manager when it first runs, and does nothing else.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/board/hooks/screen_manager_hook.h"
#include "game/save/saved_keys.h"

namespace ct {

class GameManager;
class GemsController;
class Text;
class Toggle;
class Button;
class InputField;

enum class UI_MANAGER_TYPE { MAIN_MENU = 0, GAMEPLAY = 1 };
inline FieldValue toField(UI_MANAGER_TYPE t) {
    return FieldValue::of(t == UI_MANAGER_TYPE::GAMEPLAY ? "GAMEPLAY" : "MAIN_MENU");
}

class UIManager : public Component, public ScreenManagerHook {
    CT_COMPONENT(UIManager)
public:
    static constexpr const char* PlayerNameString = prefs_keys::kPlayerName.name;
    static constexpr float kLevelCompleteDelay = 2.f;  // game seconds from completion to the panel

    // --- scene data (declaration order; shown by inspect) ---
    CT_INSPECTED(UIManager)
    CT_FIELD(UI_MANAGER_TYPE, uiManagerType, UI_MANAGER_TYPE::GAMEPLAY);
    CT_FIELD(Ref<GameObject>, MainMenu);             // not used by the operations
    CT_FIELD(Ref<GameObject>, GameplayScreen);       // shown when a level is loaded
    CT_FIELD(Ref<Text>, currentLevel);               // "LEVEL n"
    CT_FIELD(Ref<GameObject>, RateUsPanel);          // not used by the operations
    CT_FIELD(Ref<GameObject>, pauseScreen);          // not used by the operations
    CT_FIELD(Ref<GameObject>, LevelCompleteScreen);  // shown 2 s after a completion
    CT_FIELD(Ref<Component>, multiplayerManager);    // the menu's matchmaking
    CT_FIELD(Ref<GameObject>, ErrorMessagePopup);
    CT_FIELD(Ref<Text>, errorMessageText);
    CT_FIELD(Ref<Button>, PlayWithFriendsButton);  // not used by the operations
    CT_FIELD(Ref<Button>, PlayWithWorldButton);    // not used by the operations
    CT_FIELD(Ref<InputField>, SuggestionsText);    // not used by the operations
    CT_FIELD(bool, canPlayOnline, true);
    CT_FIELD(Ref<GameObject>, connectionOverlay);  // not used by the operations
    CT_FIELD(Ref<Toggle>, MuteMusic);              // on = muted; shows "canPlayMusic", the settings' switch
    CT_FIELD(Ref<GameObject>, MusicOnIcon);        // the button's icon while the music plays
    CT_FIELD(Ref<GameObject>, GameTypeScreen);     // the NEW GAME dialog: closed by the timer choice
    CT_FIELDS_END

    // Web pages (configuration, game.json "UIManager"): privacy is <site>/privacy/, terms <site>/terms-of-use/.
    std::string siteAddress;
    static constexpr float kConnectDelay = 1.f;    // game seconds after a menu enabling
    static constexpr float kGameTypeDelay = 10.f;  // game seconds from the game-type choice to the load

    // --- game-screen events ---
    void OnLevelLoaded();     // through GameManager::OnLevelLoaded: shows the screen and "LEVEL n"
    void OnLevelCompleted();  // through the level's OnLevelCompleted: stops input, panel 2 s later

    // --- menu controls ---
    void ConnectToServer();                         // matchmaking's Connect with no completion
    void OnPlayerNameChanged(const std::string& val);  // stores val + "#" + device id, sets the nickname
    void LoadOfflineGameplay();                     // CONTINUE: queues ResumeCurrentGame (the saved level)
    void GameWithTimer(bool val);                   // stores "useTimer", closes the dialog, runs and empties the queue
    void ResumeCurrentGame();                       // the waiting bar at once, "OfflineGameplay" 10 s later
    void ResetGame();                               // queues: CurrentLevel 1, "OfflineGameplay" 10 s later
    void CancelGameType();                          // the dialog closed or opened afresh: forgets the queue
    void CreateRoom();                              // a private room once online play is possible
    void JoinRoom();                                // "Please check internet connection." when offline
    void ShowErrorMessage(const std::string& Message);
    void OnPrivacyPolicyPressed();
    void OnTermsOfUsePressed();
    void OnRateAppPressed();
    void OnDontShowRateAppPressed();
    void OnToggleMusic(bool val);
    static std::string MyEscapeURL(const std::string& URL);  // URL escaping, spaces as "%20"
    // The shown name: the stored "PlayerName" up to its first "#".
    static std::string displayName(const std::string& stored);
    std::size_t pendingGameTypeActions() const { return OnGameTypeSelected.size(); }

    void onEnable() override;
    void start() override;
    void lateUpdate() override;

private:
    void showMusicSwitch();
    Routine CreateRoomRoutine();
    void applyNickname();
    void openPage(const std::string& path);
    std::vector<std::function<void()>> OnGameTypeSelected;  // run in the order added
};

class GlimmoGameUIManager : public Component {
    CT_COMPONENT(GlimmoGameUIManager)
public:
    CT_INSPECTED(GlimmoGameUIManager)
    CT_FIELD(Ref<GemsController>, gemsController);
    CT_FIELD(Ref<GameManager>, gameManager);
    CT_FIELD(Ref<Component>, ratingPopup);       // scene reference
    CT_FIELD(Ref<GameObject>, GameplayScreen);  // scene reference
    CT_FIELDS_END

    void start() override;
};

}  // namespace ct
