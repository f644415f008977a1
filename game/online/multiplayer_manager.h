#pragma once
// MultiplayerManager: the menu's matchmaking. Connects with the custom user id ("PlayerName" and the
// device id), joins the lobby, keeps the lobby's room table, finds a public room or creates one in
// one step on the server, creates private rooms named by a six-digit code and joins them by code.
// On the room's master client it starts the race: in a public room as soon as the opponent is there,
// or after 5 s with the bot (the mark also takes the room out of matchmaking); in a private room
// when the friend is there, or when the host asks for the bot (RaceTheBot). Keeps the player's
// status line, the code entry's message and a diagnostic summary.
//
// Callbacks arrive while the component is enabled; the menu reaches it through MatchmakingHook.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/board/event.h"
#include "game/flow/online_hooks.h"
#include "game/online/online_dictionaries.h"
#include "rooms/client/room_client.h"

namespace ct {

class Text;

class MultiplayerManager : public Component, public rooms::RoomCallbacks, public MatchmakingHook {
    CT_COMPONENT(MultiplayerManager)
public:
    static constexpr float kWaitForOpponent = 5.f;    // game seconds on the master before the race
    static constexpr float kDebugTextEvery = 1.f;     // game seconds
    static constexpr float kOwnEchoWait = 3.f;        // game seconds to wait for "shouldPlayAi" to come back
    static constexpr const char* kConnectionLost = "Connection lost.";
    static constexpr const char* kServerRestarting = "The server is restarting.";  // ServerGoingAway
    static constexpr const char* kCannotStartRace = "Online races are unavailable. Please try again.";  // creation refused

    // --- scene data ---
    rooms::LobbyRef defaultLobby{"default", rooms::LobbyKind::Filter};
    StringRoomInfoDictionary rooms;
    std::int32_t PlayerTimeToLive = 120000;   // ms
    std::int32_t EmptyRoomTimeToLive = 15000;  // ms
    Event<> OnJoinedRoomEvent;
    Event<> OnLeftRoomEvent;
    Ref<Text> DebugText;
    Ref<Text> connectionStatusText;  // "Connecting...", "Joining game...", "Finding Match..."
    Ref<GameObject> errorScreen;     // shown when the connection drops
    Ref<Text> errorMessage;          // its text: why it dropped
    bool RoomListRefresh_ = false;   // RoomListRefresh: a room-list update arrived
    // The menu's manager leaves the joined-lobby reaction (a random search) off, so opening the menu
    // does not put the player in a race; with it on, every lobby join starts a search.
    bool searchOnJoinedLobby = false;
    Ref<GameObject> roomCodeScreen;  // the code entry; closed once its room is joined
    Ref<Text> roomCodeMessage;       // what became of the typed code ("No room with code 123456.")

    // --- operations ---
    Routine ConnectRoutine(std::function<void()> OnDone);  // Connect's routine
    void Connect(std::function<void()> OnDone) override;   // starts ConnectRoutine on this component
    void CreateRoom(bool friends) override;
    void JoinRoomWithName(const std::string& roomCode) override;
    void JoinRandomRoom() override;
    Routine JoinRandomRoomRoutine(std::function<void()> OnConnected);
    void ForceRefreshRoomsList();
    void ForceRefreshRoomsListPrivate() override;
    void StartGame();
    void LeaveRoom();
    // The host of a private room races the bot instead of waiting for the friend.
    void RaceTheBot();
    Routine WaitForOpponent();
    void UpdateConnectionProperties();

    // --- the menu's view (MatchmakingHook) ---
    bool RoomListRefresh() const override { return RoomListRefresh_; }
    void SetRoomListRefresh(bool value) override { RoomListRefresh_ = value; }
    bool connectedInLobby() const override;
    void setNickname(const std::string& nickname) override;

    // The identity this device plays under.
    static std::string userIdFor(World& world);    // "PlayerName" (default "Guest") + device id
    static std::string nicknameFor(World& world);  // "PlayerName" up to its first '#', defaulted as below
    // A typed name as it is; no name (or the stored default) becomes "Guest" and four digits drawn
    // from the device id, so two new players never race as "Guest" against "Guest".
    static std::string defaultedNickname(World& world, const std::string& name);
    // The code as typed, without spaces; a room code is six digits.
    static std::string trimmedCode(const std::string& typed);
    static bool isRoomCode(const std::string& code);
    // The room options and properties of every room this creates.
    rooms::RoomOptions roomOptions(bool friends) const;
    // The six-digit code for a new room: drawn again while a known room's name contains it.
    std::string freshRoomCode() const;

    // --- room service callbacks ---
    void onConnectedToMaster() override;
    void onJoinedLobby() override;
    void onJoinedRoom() override;
    void onJoinRoomFailed(rooms::ErrorCode code, const std::string& message) override;
    void onJoinRandomFailed(rooms::ErrorCode code, const std::string& message) override;
    void onCreateRoomFailed(rooms::ErrorCode code, const std::string& message) override;
    void onLeftRoom() override;
    void onRoomListUpdate(const std::vector<rooms::RoomInfo>& list) override;
    void onPlayerLeftRoom(const rooms::Player& player) override;
    void onMasterClientSwitched(const rooms::Player& player) override;
    void onDisconnected(rooms::DisconnectCause cause) override;

    void onCreate() override;
    void onEnable() override;
    void start() override;  // shows what ended the race that brought the player back, if anything
    void inspect(Inspector& in) const override;

private:
    void codeMessage(const std::string& text);
    bool roomIsPrivate() const;
    Routine markRoom(std::int32_t shouldPlayAi);  // sets "shouldPlayAi" and waits for its echo
    bool waiting_ = false;       // WaitForOpponent runs
    bool botRequested_ = false;  // RaceTheBot was pressed in this room
    std::string pendingCode_;    // the code of the join by name under way
    rooms::RoomClient& client() const;
    void status(const std::string& text);
    void showError(const std::string& text);
    std::string filter(bool privateRooms) const;
};

}  // namespace ct
