#pragma once
// The menu's own managers.
//
//   GlimmoUIManager       the single live menu manager: the single-player start behind the waiting
//                         bar, the online start and public rooms, the gem counter's entrance when the
//                         level selection opens.
//   LevelSelectionButton  one per level in the level selection: the number or a lock (from
//                         "levelUnlocked<n>"; level 1 is always open), and a press that starts it.
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

namespace ct {

class Button;
class Image;
class SettingsManager;
class Text;
class World;

class GlimmoUIManager : public Component {
    CT_COMPONENT(GlimmoUIManager)
    CT_INSPECTED(GlimmoUIManager)
public:
    static Ref<GlimmoUIManager> instance(World& world);
    static constexpr float kSinglePlayerDelay = 2.f;  // the waiting bar's fake delay, game seconds

    CT_FIELD(Ref<Component>, multiplayerManager);  // the matchmaking component (found through its hook)
    CT_FIELD(Ref<GameObject>, LevelSelection);
    CT_FIELD(Ref<GameObject>, gems);        // the menu's gem counter
    CT_FIELD(Ref<GameObject>, blackPanel);  // the cover over the menu
    CT_FIELD(Ref<GameObject>, WaitingScreen);
    CT_FIELD(Ref<Image>, WaitingScreenFillerBar);
    CT_FIELD(Ref<SettingsManager>, settings);
    CT_FIELDS_END

    void OnSinglePlayerPressed();
    // The waiting bar, at once, filling over `seconds`, then "OfflineGameplay"; switching the
    // waiting screen off before the end cancels the load. PLAY and the game-type choice use it.
    void ShowWaitThenLoadOffline(float seconds);
    void ConnectToServer();  // quick interstitial, then connect and join a random room
    void btn_CreateRoom();   // a public room
    void OnOfflineGamePressed();
    void OnOnlineGamePressed();
    void LevelSelectionButton();  // opens the level selection: the gem counter's entrance
    Routine LoadSinglePlayer(float fakeDelay);
    Routine gemsAnim();

    void onCreate() override;
    void onDisable() override;
};

class LevelSelectionButton : public Component {
    CT_COMPONENT(LevelSelectionButton)
    CT_INSPECTED(LevelSelectionButton)
public:
    CT_FIELD(int, levelToPlay, 1);
    CT_FIELD(int, currencyRequired, 0);  // scene value; choosing a level costs nothing
    CT_FIELD(Ref<Text>, levelNumberText);
    CT_FIELD(Ref<GameObject>, lockIcon);
    CT_FIELDS_END

    bool unlocked() const;  // level 1, or "levelUnlocked<levelToPlay>" is 1
    void btn_playSelectedLevel();

    void onEnable() override;
    void onDisable() override;
};

}  // namespace ct
