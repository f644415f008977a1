#pragma once
// GameRoomManager: the menu's room screen. Shows the panels that fit the room (the invite button to
// the master client only; the friends panel for a private room, the world panel for a public one)
// and gives up on a public room that has not started a race within 15 s of the screen showing.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class GameRoomManager : public Component {
    CT_COMPONENT(GameRoomManager)
public:
    static constexpr float kLeaveAfter = 15.f;  // game seconds
    static constexpr const char* kNoMatch = "No match found. Please try again later";

    Ref<GameObject> InviteFriendsButton;  // master client only
    Ref<GameObject> FriendsGamePanel;     // the room's "private" is true
    Ref<GameObject> WorldGameGamePanel;   // the room's "private" is false
    Ref<GameObject> StartGameButton;      // authored; no operation touches it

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
    void inspect(Inspector& in) const override;

private:
    bool roomIsPrivate() const;
    int pendingLeaves_ = 0;
};

}  // namespace ct
