/*
 * Turns the menu's requests into room client operations, with routines that poll each frame for
 * state the client's callbacks bring in. Joins and creations pass through ConnectRoutine, which
 * connects, enters a lobby and waits for RoomListRefresh_, set by onRoomListUpdate, before it runs
 * its continuation. Once in a room, the master client alone runs WaitForOpponent, which loads the
 * race scene when an opponent is there or the room is marked for the bot. pendingCode_ links a
 * join by code to its later answer, while waiting_ and botRequested_ belong to the wait for an
 * opponent.
 */
#include "game/online/multiplayer_manager.h"

#include <utility>

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/device/device_service.h"
#include "engine/log/log.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/text.h"
#include "game/save/prefs_manager.h"
#include "game/online/connection_manager.h"
#include "game/online/game_room_manager.h"
#include "game/online/online_connection.h"
#include "game/save/room_keys.h"
#include "game/online/string_encoder.h"
#include "rooms/client/engine/room_service.h"

namespace ct {

namespace {
const char* kOnlineGameplay = "OnlineGameplay";
const char* kFindingMatch = "Finding Match...";
const char* kWaitingForFriend = "Waiting for your friend...";
const char* kDefaultName = "Guest";

// A missing property and one of another type both give the fallback, so asInt is called only on an
// integer.
std::int32_t intProperty(const rooms::Room& room, const char* key, std::int32_t fallback) {
    auto it = room.customProperties.find(key);
    return it != room.customProperties.end() && it->second.isInt() ? it->second.asInt() : fallback;
}
}  // namespace

rooms::RoomClient& MultiplayerManager::client() const { return rooms::RoomService::of(world()).client(); }

void MultiplayerManager::status(const std::string& text) {
    if (Text* t = connectionStatusText.get()) t->text = text;
}

// The 1 and 0 must stay the values that roomOptions stores under kLobbyKind, or searches and list
// requests stop matching the rooms created here.
std::string MultiplayerManager::filter(bool privateRooms) const {
    return std::string("C0 = ") + (privateRooms ? "1" : "0");
}

// ---------------------------------------------------------------- identity

std::string MultiplayerManager::userIdFor(World& world) {
    return prefs(world).getString(prefs_keys::kPlayerName.name, prefs_keys::kPlayerName.fallback) +
           device(world).uniqueId();
}

std::string MultiplayerManager::nicknameFor(World& world) {
    const std::string stored = prefs(world).getString(prefs_keys::kPlayerName.name, prefs_keys::kPlayerName.fallback);
    // Without a '#', find gives npos and substr keeps the whole name. "Ann#12" becomes "Ann", and
    // "#12" becomes empty, which defaultedNickname then replaces.
    return defaultedNickname(world, stored.substr(0, stored.find('#')));
}

std::string MultiplayerManager::defaultedNickname(World& world, const std::string& name) {
    // An empty name and one made only of spaces both have no non-space character, so both get the
    // default, as does exactly "Guest".
    if (name.find_first_not_of(' ') != std::string::npos && name != kDefaultName) return name;
    // FNV-1a of the install's id: the same four digits on every run of this install.
    std::uint32_t h = 2166136261u;
    // The unsigned multiplication wraps modulo 2^32, which the hash relies on.
    for (unsigned char c : device(world).uniqueId()) h = (h ^ c) * 16777619u;
    // The remainder is 0 to 8999, so the number has four digits, 1000 to 9999: a hash of 12345
    // gives 3345 and "Guest 4345".
    return std::string(kDefaultName) + " " + std::to_string(1000 + h % 9000);
}

// Drops spaces and tabs anywhere, not just at the ends: "12 34 56" becomes "123456". Other
// characters stay and are left for isRoomCode to reject.
std::string MultiplayerManager::trimmedCode(const std::string& typed) {
    std::string code;
    for (char c : typed)
        if (c != ' ' && c != '\t') code += c;
    return code;
}

// The code stays text throughout, so leading zeros count: "004217" is valid, while "4217" and
// "12a456" are not.
bool MultiplayerManager::isRoomCode(const std::string& code) {
    return code.size() == 6 && code.find_first_not_of("0123456789") == std::string::npos;
}

// Changes the client's nickname without storing it; onConnectedToMaster sets the name again from
// the stored one.
void MultiplayerManager::setNickname(const std::string& nickname) {
    client().setNickname(defaultedNickname(world(), nickname));
}

bool MultiplayerManager::connectedInLobby() const { return client().isConnected() && client().currentLobby().has_value(); }

// ---------------------------------------------------------------- lifecycle

void MultiplayerManager::onCreate() {
    // The player who is not the master loads no scene here; scene sync is what brings them along
    // when the master calls loadLevel.
    client().automaticallySyncScene = true;
    // The only scenes a room's master may send this game into; anything else is refused.
    client().setSceneAllowlist({kOnlineGameplay, "Rematch"});
    invokeRepeating("UpdateConnectionProperties", kDebugTextEvery, kDebugTextEvery, [this] { UpdateConnectionProperties(); });
}

void MultiplayerManager::onEnable() {
    // Subscribed on each enabling, since callbacks are meant to arrive only while the component is
    // enabled.
    own(client().subscribe(*this));
    provideWhileEnabled<MatchmakingHook>();
}

void MultiplayerManager::start() {
    if (std::string notice = OnlineConnection::of(world()).takeMenuNotice(); !notice.empty()) showError(notice);
}

void MultiplayerManager::showError(const std::string& text) {
    if (Text* t = errorMessage.get()) t->text = text;
    if (GameObject* screen = errorScreen.get()) screen->setActive(true);
}

// ---------------------------------------------------------------- connection

Routine MultiplayerManager::ConnectRoutine(std::function<void()> OnDone) {
    rooms::RoomClient& rc = client();
    // Connects only from the fully disconnected state. A call made while a connection is already
    // being set up just joins the wait below.
    if (!rc.isConnected() && rc.state() == rooms::ClientState::Disconnected)
        OnlineConnection::of(world()).connect({rooms::AuthType::Custom, userIdFor(world())}, nicknameFor(world()));
    auto connected = [&rc] { return rc.isConnected(); };
    co_await waitUntil(connected);
    // After a room the client is back on the matchmaking server without a lobby, and no
    // connected-to-server notice comes again: join the lobby here then.
    auto inLobby = [this, &rc] {
        // This condition also acts: while there is no lobby, a poll asks to join one. The checks
        // keep it from asking while the client is busy or still in a room.
        if (!rc.currentLobby() && rc.isConnectedAndReady() && !rc.inRoom()) rc.joinLobby(defaultLobby);
        return rc.currentLobby().has_value();
    };
    co_await waitUntil(inLobby);
    // Cleared before the request; a flag left from an earlier list would end the wait below at
    // once.
    RoomListRefresh_ = false;
    ForceRefreshRoomsListPrivate();
    auto refreshed = [this] { return RoomListRefresh_; };
    co_await waitUntil(refreshed);
    // Calling an empty std::function throws, so a caller without a continuation is allowed for
    // here.
    if (OnDone) OnDone();
}

// The callback is moved into the routine's own parameter, so it lives as long as the routine does,
// past the end of this call.
void MultiplayerManager::Connect(std::function<void()> OnDone) { startRoutine(ConnectRoutine(std::move(OnDone))); }

void MultiplayerManager::ForceRefreshRoomsList() {
    // onRoomListUpdate merges entries into the table and does not replace it, so rooms fetched
    // under the other filter would stay without this.
    rooms.clear();
    client().getCustomRoomList(defaultLobby, filter(false));
}

void MultiplayerManager::ForceRefreshRoomsListPrivate() {
    rooms.clear();
    client().getCustomRoomList(defaultLobby, filter(true));
}

// ---------------------------------------------------------------- matchmaking

void MultiplayerManager::JoinRandomRoom() {
    status("Connecting...");
    // IsConnected is false until the first reachability check, so a search asked for before that
    // starts nothing.
    if (!ConnectionManager::IsConnected(world())) return;
    RoomListRefresh_ = false;
    status("Joining game...");
    // The callbacks run in later frames, when this component may be gone. They hold a Ref and test
    // it before each use instead of capturing this.
    Ref<MultiplayerManager> self(this);
    auto completionA = [self] {
        if (!self) return;
        self->RoomListRefresh_ = false;
        // Runs after JoinRandomRoomRoutine has fetched the public list. Connect then fetches the
        // private one, so two list requests come before the search itself.
        self->Connect([self] {
            if (!self) return;
            rooms::JoinRandomParams p;
            // Only rooms still waiting for an opponent: the bot mark changes "shouldPlayAi".
            p.expectedProperties = {{room_keys::kPrivate, false}, {room_keys::kShouldPlayAi, room_keys::kOnlineMatch}};
            p.expectedMaxPlayers = 0;
            p.mode = rooms::MatchmakingMode::FillRoom;
            p.lobby = self->defaultLobby;
            p.filter = self->filter(false);
            // Search and creation in one server operation: two players searching at the same
            // moment end in one room instead of each creating one.
            self->client().joinRandomOrCreateRoom(p, self->freshRoomCode(), self->roomOptions(false));
        });
    };
    startRoutine(JoinRandomRoomRoutine(std::move(completionA)));
}

// Unlike ConnectRoutine, this opens no connection and joins no lobby: it waits until both are
// there. JoinRandomRoom clears RoomListRefresh_ before starting it.
Routine MultiplayerManager::JoinRandomRoomRoutine(std::function<void()> OnConnected) {
    rooms::RoomClient& rc = client();
    auto ready = [&rc] { return rc.isConnected() && rc.currentLobby().has_value(); };
    co_await waitUntil(ready);
    ForceRefreshRoomsList();
    auto refreshed = [this] { return RoomListRefresh_; };
    co_await waitUntil(refreshed);
    if (OnConnected) OnConnected();
}

rooms::RoomOptions MultiplayerManager::roomOptions(bool friends) const {
    rooms::RoomOptions o;
    // WaitForOpponent and markRoom's callers count on this size: two active players mean the race
    // can start without the bot.
    o.maxPlayers = 2;
    o.isVisible = !friends;  // a friends' room is never listed nor found at random: only its code joins it
    o.isOpen = true;
    // Both times are in milliseconds: 120000 keeps a dropped player's place for two minutes, and
    // 15000 keeps an empty room for 15 s.
    o.playerTtl = PlayerTimeToLive;
    o.emptyRoomTtl = EmptyRoomTimeToLive;
    o.publishUserId = true;
    // The kind of room is stored twice: kPrivate as a bool, which roomIsPrivate and the random
    // search read, and kLobbyKind as 1 or 0 for the list filter. Both come from the same argument
    // and must agree.
    o.customProperties = {{room_keys::kPrivate, friends},
                          {room_keys::kLobbyKind, std::int32_t(friends ? 1 : 0)},
                          {room_keys::kShouldPlayAi, room_keys::kOnlineMatch}};
    // Of the three properties, this one is published to the lobby, where the filter needs it.
    o.lobbyProperties = {room_keys::kLobbyKind};
    return o;
}

// Checks against the local room table only, so the result is as fresh as the last list update. The
// match is by substring: a room named "x123456" also rules out 123456.
std::string MultiplayerManager::freshRoomCode() const {
    auto taken = [this](const std::string& code) {
        for (const auto& [name, info] : rooms)
            if (name.find(code) != std::string::npos) return true;
        return false;
    };
    std::string code = StringEncoder::GetBase36(6);
    while (taken(code)) code = StringEncoder::GetBase36(6);
    return code;
}

void MultiplayerManager::CreateRoom(bool friends) {
    Ref<MultiplayerManager> self(this);
    // The code is drawn inside the continuation, after Connect has refreshed the table, so it is
    // compared with the list just received.
    Connect([self, friends] {
        if (!self) return;
        const rooms::RoomOptions options = self->roomOptions(friends);
        const std::string code = self->freshRoomCode();
        log::info("rooms: creating " + std::string(friends ? "private" : "public") + " room " + code);
        self->client().createRoom(code, options, self->defaultLobby);
    });
}

void MultiplayerManager::JoinRoomWithName(const std::string& roomCode) {
    const std::string code = trimmedCode(roomCode);
    // A code of the wrong shape is answered here, without a connection or a request to the server.
    if (!isRoomCode(code)) {
        codeMessage(code.empty() ? "Type the 6-digit room code." : "A room code has 6 digits.");
        return;
    }
    // Set before connecting, so that a disconnect on the way can tell that a join by code was
    // under way and report it in the code entry.
    pendingCode_ = code;
    codeMessage("Joining room " + code + "...");
    Ref<MultiplayerManager> self(this);
    Connect([self, code] {
        if (self) self->client().joinRoom(code);
    });
}

void MultiplayerManager::codeMessage(const std::string& text) {
    if (Text* t = roomCodeMessage.get()) t->text = text;
}

// As on the room screen, no room or no such property counts as public.
bool MultiplayerManager::roomIsPrivate() const {
    const rooms::Room* room = client().currentRoom();
    if (!room) return false;
    auto it = room->customProperties.find(room_keys::kPrivate);
    return it != room->customProperties.end() && it->second.asBool();
}

// Only leaves a request; the loop in WaitForOpponent sees it on its next frame. That loop reads it
// for private rooms, so in a public room the request does not shorten the wait.
void MultiplayerManager::RaceTheBot() {
    if (client().inRoom() && client().isMasterClient()) botRequested_ = true;
}

// Loads the race at once, without waiting for an opponent or marking the room.
void MultiplayerManager::StartGame() { client().loadLevel(kOnlineGameplay); }

void MultiplayerManager::LeaveRoom() { client().leaveRoom(true); }

Routine MultiplayerManager::WaitForOpponent() {
    rooms::RoomClient& rc = client();
    // Read once at the start: the kind of room decides the status text and which condition ends
    // the wait.
    const bool friends = roomIsPrivate();
    waiting_ = true;
    // Clears a request left from an earlier room, which would otherwise start the bot race here
    // without a wait.
    botRequested_ = false;
    status(friends ? kWaitingForFriend : kFindingMatch);
    // Having left the room also counts as done, so the loop ends. inRoom is tested first because
    // currentRoom is dereferenced after it.
    auto opponentHere = [&rc] { return !rc.inRoom() || rc.currentRoom()->activePlayerCount() >= 2; };
    // A friend may take a while to type the code: a private room waits for them (or for the host's
    // choice of the bot); a public one gives a stranger 5 s.
    float waited = 0.f;
    while (!opponentHere() && (friends ? !botRequested_ : waited < kWaitForOpponent)) {
        co_await nextFrame();
        // Adds up game time: at 0.5 s a frame, a public room stops waiting after ten frames, when
        // waited reaches 5.
        waited += world().clock().deltaTime();
    }
    waiting_ = false;
    // The loop may have ended because the player left or lost the room; then there is no race to
    // start. The same test follows each later co_await, since the room can go during any of them.
    if (!rc.inRoom()) co_return;
    if (rc.currentRoom()->activePlayerCount() != 2) {
        // Random searches ask for kOnlineMatch, so from this mark on they no longer match this
        // room.
        co_await markRoom(room_keys::kBotMatch);
        if (!rc.inRoom()) co_return;
        // Someone entered just before the mark reached the server (the server tells of the entry
        // before the echo): race them after all.
        if (rc.currentRoom()->activePlayerCount() == 2) {
            co_await markRoom(room_keys::kOnlineMatch);
            if (!rc.inRoom()) co_return;
        }
    }
    // Reached for both kinds of race; the room's mark tells the race scene which one it is.
    rc.loadLevel(kOnlineGameplay);
}

Routine MultiplayerManager::markRoom(std::int32_t shouldPlayAi) {
    rooms::RoomClient& rc = client();
    // Needs a current room, which WaitForOpponent checks before each call. The whole table is
    // copied and sent back with one value changed, so the other properties keep their values.
    rooms::Table props = rc.currentRoom()->customProperties;
    props[room_keys::kShouldPlayAi] = shouldPlayAi;
    rc.setRoomProperties(props);
    // The race reads the mark when its scene is created, and the scene load holds every message
    // until then: wait for the room to confirm the change first.
    auto confirmed = [&rc, shouldPlayAi] {
        // Leaving the room ends the wait too, and is tested before the room is dereferenced. A
        // missing mark reads as -1.
        return !rc.inRoom() || intProperty(*rc.currentRoom(), room_keys::kShouldPlayAi, -1) == shouldPlayAi;
    };
    float echo = 0.f;
    // Gives up after 3 s of game time and returns as usual, so a lost echo delays the race but
    // does not stop it.
    while (!confirmed() && echo < kOwnEchoWait) {
        co_await nextFrame();
        echo += world().clock().deltaTime();
    }
}

void MultiplayerManager::UpdateConnectionProperties() {
    rooms::RoomClient& rc = client();
    // Goes on when the client is connected and ready, or when it is in a room; otherwise the last
    // text stays up.
    if (!(rc.isConnected() && rc.isConnectedAndReady()) && !rc.inRoom()) return;
    std::string text = "Region: " + rc.cloudRegion();
    if (rc.inRoom()) text += "\n Room: " + rc.currentRoom()->name;
    text += "\n RoomList:";
    for (const auto& [name, info] : rooms) text += "(" + info.toString() + ")";
    if (Text* t = DebugText.get()) t->text = text;
}

// ---------------------------------------------------------------- callbacks

void MultiplayerManager::onConnectedToMaster() {
    // With a lobby already joined there is nothing to do, and the nickname is left as it is.
    if (client().currentLobby()) return;
    client().setNickname(nicknameFor(world()));
    client().joinLobby(defaultLobby);
}

void MultiplayerManager::onJoinedLobby() {
    if (searchOnJoinedLobby) JoinRandomRoom();
}

void MultiplayerManager::onJoinedRoom() {
    const rooms::Room* room = client().currentRoom();
    // Emptying pendingCode_ ends the join by code, so a later disconnect does not report it as
    // failed.
    const std::string code = std::exchange(pendingCode_, std::string());
    // Applies to a player who is not the master; the host of a bot race is let through. The room
    // is left before OnJoinedRoomEvent fires, so listeners do not hear of this join.
    if (!client().isMasterClient() && room && intProperty(*room, room_keys::kShouldPlayAi, 0) == room_keys::kBotMatch) {
        // A friend's room whose host chose the bot: this player would only watch.
        codeMessage("The race in room " + room->name + " has already started.");
        client().leaveRoom(false);
        return;
    }
    if (GameObject* screen = roomCodeScreen.get()) screen->setActive(false);
    codeMessage("");
    OnJoinedRoomEvent.invoke();
    // Only one client may run the wait, or both would mark the room and load the scene.
    if (client().isMasterClient())
        startRoutine(WaitForOpponent());
    else
        status(roomIsPrivate() ? "Joined your friend's room." : kFindingMatch);
}

void MultiplayerManager::onMasterClientSwitched(const rooms::Player& player) {
    // The host left before the race: whoever holds the room now starts it.
    if (player.isLocal && client().inRoom() && !waiting_ && client().currentRoom()->scene.empty())
        startRoutine(WaitForOpponent());
}

void MultiplayerManager::onJoinRoomFailed(rooms::ErrorCode code, const std::string& message) {
    log::info("rooms: join by name failed (" + std::to_string(int(code)) + "): " + message);
    // Takes the code for the messages below and clears it in the same step, so the next join
    // starts clean.
    const std::string typed = std::exchange(pendingCode_, std::string());
    switch (code) {
        case rooms::ErrorCode::RoomNotFound: codeMessage("No room with code " + typed + "."); break;
        case rooms::ErrorCode::RoomFull: codeMessage("Room " + typed + " is full."); break;
        case rooms::ErrorCode::RoomClosed: codeMessage("The race in room " + typed + " has already started."); break;
        default: codeMessage("Could not join room " + typed + ". Please try again."); break;
    }
}

void MultiplayerManager::onJoinRandomFailed(rooms::ErrorCode code, const std::string& message) {
    log::info("rooms: random join failed (" + std::to_string(int(code)) + "): " + message + "; creating a room");
    // Goes through Connect again, so the list is refreshed before a code for the new room is
    // drawn.
    CreateRoom(false);
}

void MultiplayerManager::onCreateRoomFailed(rooms::ErrorCode code, const std::string& message) {
    log::info("rooms: room creation failed (" + std::to_string(int(code)) + "): " + message);
    // Nothing more is coming for this search (the service cannot place rooms just now): say so
    // rather than leave "Joining game..." up; the player is still connected and can press again.
    status("");
    waiting_ = false;
    showError(kCannotStartRace);
}

void MultiplayerManager::onLeftRoom() {
    OnLeftRoomEvent.invoke();
    if (client().currentLobby()) client().leaveLobby();
}

void MultiplayerManager::onRoomListUpdate(const std::vector<rooms::RoomInfo>& list) {
    // The list holds changes, not the whole lobby: rooms it does not name keep their entries. With
    // A and B known, a list of B closed and C open leaves A and C.
    for (const rooms::RoomInfo& info : list) {
        if (info.isOpen && info.isVisible && !info.removedFromList)
            rooms[info.name] = info;
        else
            rooms.erase(info.name);
    }
    // Set even for an empty list; otherwise the routines waiting for it would hang in a lobby
    // without rooms.
    RoomListRefresh_ = true;
}

void MultiplayerManager::onPlayerLeftRoom(const rooms::Player&) {
    // Adds another 15 s leave, counted from this departure, on top of any still pending. The
    // screen itself ignores the call in a private room.
    if (auto* screen = world().findObjectOfType<GameRoomManager>()) screen->StartTimerForLeavingRoom();
}

void MultiplayerManager::onDisconnected(rooms::DisconnectCause cause) {
    // The retry is tried only when the connection could not be made at all. If it starts, nothing
    // is reset: pendingCode_ stays, and a ConnectRoutine still waiting carries on once the new
    // connection is up.
    if (cause == rooms::DisconnectCause::ConnectFailed && OnlineConnection::of(world()).retryWithEmbeddedServer())
        return;  // nothing answered on this machine: the game serves rooms itself and tries again
    log::info(std::string("rooms: disconnected (") + rooms::causeName(cause) + ")");
    showError(cause == rooms::DisconnectCause::ServerGoingAway ? kServerRestarting : kConnectionLost);
    // Nothing of the room is left: close its screen, and say nothing more of a search.
    OnLeftRoomEvent.invoke();
    status("");
    // Must come before the clear below, since a code still pending is what shows that the code
    // entry needs an answer.
    if (!pendingCode_.empty()) codeMessage(kConnectionLost);
    pendingCode_.clear();
    waiting_ = false;
}

void MultiplayerManager::inspect(Inspector& in) const {
    in.field("defaultLobby", FieldValue::of(defaultLobby.name));
    // Lists the table's keys, the room names, and not the room details.
    std::vector<FieldValue> names;
    for (const auto& [name, info] : rooms) names.push_back(FieldValue::of(name));
    in.field("rooms", FieldValue::list(std::move(names)));
    in.field("PlayerTimeToLive", FieldValue::of(PlayerTimeToLive));
    in.field("EmptyRoomTimeToLive", FieldValue::of(EmptyRoomTimeToLive));
    in.field("OnJoinedRoomEvent", toField(OnJoinedRoomEvent));
    in.field("OnLeftRoomEvent", toField(OnLeftRoomEvent));
    in.field("DebugText", toField(DebugText));
    in.field("connectionStatusText", toField(connectionStatusText));
    in.field("errorScreen", toField(errorScreen));
    in.field("errorMessage", toField(errorMessage));
    in.field("RoomListRefresh", FieldValue::of(RoomListRefresh_));
    in.field("searchOnJoinedLobby", FieldValue::of(searchOnJoinedLobby));
    in.field("roomCodeScreen", toField(roomCodeScreen));
    in.field("roomCodeMessage", toField(roomCodeMessage));
    // The widget may be unset, so it is tested before its text is read; null then stands for no
    // widget, as distinct from an empty message.
    in.field("roomCodeMessageText", roomCodeMessage ? FieldValue::of(roomCodeMessage->text) : FieldValue::null());
    in.field("waitingForOpponent", FieldValue::of(waiting_));
    in.field("botRequested", FieldValue::of(botRequested_));
    const rooms::RoomClient& rc = client();
    in.field("state", FieldValue::of(rooms::stateName(rc.state())));
    // Null outside a room, where there is no current room to take a name from.
    in.field("room", rc.inRoom() ? FieldValue::of(rc.currentRoom()->name) : FieldValue::null());
    in.field("actorNumber", FieldValue::of(int(rc.localActorNumber())));
    in.field("isMasterClient", FieldValue::of(rc.isMasterClient()));
}

}  // namespace ct
