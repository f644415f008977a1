#pragma once
// GameRoomManager: the menu's room screen. Shows the panels that fit the room (the invite button to
// the master client only; the friends panel for a private room, the world panel for a public one)
// and gives up on a public room that has not started a race within 15 s of the screen showing.
// While it shows, it lists who is in the room and offers the host of a private room the bot.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class Text;

class GameRoomManager : public Component {
    CT_COMPONENT(GameRoomManager)
public:
    static constexpr float kLeaveAfter = 15.f;  // game seconds
    static constexpr const char* kNoMatch = "No match found. Please try again later";

    Ref<GameObject> InviteFriendsButton;  // master client only
    Ref<GameObject> FriendsGamePanel;     // the room's "private" is true
    Ref<GameObject> WorldGameGamePanel;   // the room's "private" is false
    Ref<GameObject> StartGameButton;      // authored; no operation touches it
    Ref<Text> PlayersText;                // who is in the room, one nickname a line
    Ref<GameObject> RaceTheBotButton;     // the host of a private room, while alone in it

    // On a public room: one more LeaveRoom in 15 s (calls add up; they are not merged).
    void StartTimerForLeavingRoom();
    // Cancels every pending LeaveRoom of this screen.
    void StopTimerForLeavingRoom();
    // Leaves the room through the scene's MultiplayerManager and tells the player no match was found.
    void LeaveRoom();
    // Leave runs still pending.
    int pendingLeaves() const { return pendingLeaves_; }

    void onEnable() override;
    void onDisable() override;
    void update() override;
    void inspect(Inspector& in) const override;

private:
    bool roomIsPrivate() const;
    int pendingLeaves_ = 0;
};

}  // namespace ct
