#pragma once
// The menu's own managers.
//
//   GlimmoUIManager       the single live menu manager: the single-player start behind the waiting
//                         bar, the online start and public rooms, the gem counter's entrance when the
//                         level selection opens.
//   LevelSelectionButton  one per cell of the level selection: the number or a lock (from
//                         "levelUnlocked<n>"; level 1 is always open), and a press that starts it.
//   LevelGrid             the level selection's recycled list: cells only for the rows on screen,
//                         the saved level marked, and the list opened scrolled to it.
#include <functional>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

namespace ct {

class Button;
class GameObject;
class Image;
class RectTransform;
class ScrollView;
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
    // Shows `level` (its number or the lock, read now): how a recycled cell takes another level.
    void show(int level);

    void onEnable() override;
    void onDisable() override;
};

// The level selection's list, on the scroll view. `content` is as tall as every row of levels, but
// holds only a pool of cells: the rows the view shows and one more above and below. As the list
// scrolls, cells whose rows left the view move to the rows coming in and show those levels, each
// named "Level<n>" after the level it shows. Opening the selection reads the saved level, marks its
// cell and scrolls so that its row is in the middle of the view.
class LevelGrid : public Component {
    CT_COMPONENT(LevelGrid)
    CT_INSPECTED(LevelGrid)
public:
    CT_FIELD(int, levelCount, 0);
    CT_FIELD(int, columns, 4);
    CT_FIELD(float, cellPitch, 210.f);   // reference units between neighbouring cells' centres
    CT_FIELD(float, topMargin, 10.f);    // reference units above the first row
    CT_FIELD(Ref<ScrollView>, scroll);   // on the view; its rect height decides the rows on screen
    CT_FIELD(int, currentLevel, 0);      // the saved level, marked (read on opening)
    CT_FIELD(int, firstRow, 0);          // the row the pool shows first
    CT_FIELD(int, cellCount, 0);         // cells built so far
    CT_FIELDS_END

    // Builds one cell under the content (the scene's look); the grid places and fills it.
    std::function<LevelSelectionButton&(World&, GameObject& content)> makeCell;
    glm::vec4 cellColour{1.f};     // a cell's picture
    glm::vec4 currentColour{1.f};  // the saved level's cell

    int rowCount() const;
    int rowOf(int level) const { return (level - 1) / columns; }

    void onEnable() override;
    void lateUpdate() override;

private:
    void layOut(bool refresh);
    std::vector<Ref<LevelSelectionButton>> cells_;
};

}  // namespace ct
