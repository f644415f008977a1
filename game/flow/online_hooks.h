#pragma once
// What the menu asks of the online match, which sits above it: the matchmaking component
// (MultiplayerManager) and the reachability tracker (ConnectionManager) provide these interfaces in
// the world's registry while enabled; the menu finds them there. Without them (an offline build or
// a test) the menu's online controls log and do nothing.
#include <functional>
#include <string>

namespace ct {

class MatchmakingHook {
public:
    virtual ~MatchmakingHook() = default;
    // MultiplayerManager.Connect: connect (custom user id), join the lobby, refresh the room lists,
    // then run `completion` (may be empty).
    virtual void Connect(std::function<void()> completion) = 0;
    virtual void JoinRandomRoom() = 0;
    virtual void CreateRoom(bool friends) = 0;  // true: a private room with a code
    virtual void ForceRefreshRoomsListPrivate() = 0;
    virtual bool RoomListRefresh() const = 0;  // the flag the refresh raises
    virtual void SetRoomListRefresh(bool value) = 0;
    virtual bool connectedInLobby() const = 0;  // connected to the service and in a lobby
    virtual void JoinRoomWithName(const std::string& code) = 0;
    virtual void setNickname(const std::string& nickname) = 0;  // the local player's name in rooms
};

class ReachabilityHook {
public:
    virtual ~ReachabilityHook() = default;
    virtual bool IsConnected() const = 0;  // ConnectionManager.IsConnected
};

}  // namespace ct
