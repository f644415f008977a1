#include "game/online/multiplayer_manager.h"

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
#include "game/online/string_encoder.h"
#include "rooms/client/engine/room_service.h"

namespace ct {

namespace {
const char* kOnlineGameplay = "OnlineGameplay";
}

rooms::RoomClient& MultiplayerManager::client() const { return rooms::RoomService::of(world()).client(); }

void MultiplayerManager::status(const std::string& text) {
    if (Text* t = connectionStatusText.get()) t->text = text;
}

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
    return stored.substr(0, stored.find('#'));
}

void MultiplayerManager::setNickname(const std::string& nickname) { client().setNickname(nickname); }

bool MultiplayerManager::connectedInLobby() const { return client().isConnected() && client().currentLobby().has_value(); }

// ---------------------------------------------------------------- lifecycle

void MultiplayerManager::onCreate() {
    client().automaticallySyncScene = true;
    invokeRepeating("UpdateConnectionProperties", kDebugTextEvery, kDebugTextEvery, [this] { UpdateConnectionProperties(); });
}

void MultiplayerManager::onEnable() {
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
    if (!rc.isConnected() && rc.state() == rooms::ClientState::Disconnected)
        OnlineConnection::of(world()).connect({rooms::AuthType::Custom, userIdFor(world())}, nicknameFor(world()));
    auto connected = [&rc] { return rc.isConnected(); };
    co_await waitUntil(connected);
    // After a room the client is back on the matchmaking server without a lobby, and no
    // connected-to-server notice comes again: join the lobby here then.
    auto inLobby = [this, &rc] {
        if (!rc.currentLobby() && rc.isConnectedAndReady() && !rc.inRoom()) rc.joinLobby(defaultLobby);
        return rc.currentLobby().has_value();
    };
    co_await waitUntil(inLobby);
    RoomListRefresh_ = false;
    ForceRefreshRoomsListPrivate();
    auto refreshed = [this] { return RoomListRefresh_; };
    co_await waitUntil(refreshed);
    if (OnDone) OnDone();
}

void MultiplayerManager::Connect(std::function<void()> OnDone) { startRoutine(ConnectRoutine(std::move(OnDone))); }

void MultiplayerManager::ForceRefreshRoomsList() {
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
    if (!ConnectionManager::IsConnected(world())) return;
    RoomListRefresh_ = false;
    status("Joining game...");
    Ref<MultiplayerManager> self(this);
    auto completionA = [self] {
        if (!self) return;
        self->RoomListRefresh_ = false;
        self->Connect([self] {
            if (!self) return;
            rooms::JoinRandomParams p;
            p.expectedProperties = {{"private", false}};
            p.expectedMaxPlayers = 0;
            p.mode = rooms::MatchmakingMode::FillRoom;
            p.lobby = self->defaultLobby;
            p.filter = self->filter(false);
            self->client().joinRandomRoom(p);
        });
    };
    startRoutine(JoinRandomRoomRoutine(std::move(completionA)));
}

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
    o.maxPlayers = 2;
    o.isVisible = true;
    o.isOpen = true;
    o.playerTtl = PlayerTimeToLive;
    o.emptyRoomTtl = EmptyRoomTimeToLive;
    o.publishUserId = true;
    o.customProperties = {{"private", friends}, {"C0", std::int32_t(friends ? 1 : 0)}};
    o.lobbyProperties = {"C0"};
    return o;
}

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
    Connect([self, friends] {
        if (!self) return;
        const rooms::RoomOptions options = self->roomOptions(friends);
        const std::string code = self->freshRoomCode();
        log::info("rooms: creating " + std::string(friends ? "private" : "public") + " room " + code);
        self->client().createRoom(code, options, self->defaultLobby);
    });
}

void MultiplayerManager::JoinRoomWithName(const std::string& roomCode) {
    Ref<MultiplayerManager> self(this);
    Connect([self, roomCode] {
        if (self) self->client().joinRoom(roomCode);
    });
}

void MultiplayerManager::StartGame() { client().loadLevel(kOnlineGameplay); }

void MultiplayerManager::LeaveRoom() { client().leaveRoom(true); }

Routine MultiplayerManager::WaitForOpponent() {
    status("Finding Match...");
    co_await waitSeconds(kWaitForOpponent);
    rooms::RoomClient& rc = client();
    if (!rc.inRoom()) co_return;
    if (rc.currentRoom()->playerCount() != 2) {
        rooms::Table props = rc.currentRoom()->customProperties;
        props["shouldPlayAi"] = std::int32_t(1);
        rc.setRoomProperties(props);
        // The scene load holds every message until the race scene is live, and the race reads the
        // mark when it is created: wait for the room to confirm it first.
        auto confirmed = [&rc] {
            if (!rc.inRoom()) return true;
            auto it = rc.currentRoom()->customProperties.find("shouldPlayAi");
            return it != rc.currentRoom()->customProperties.end() && it->second.asInt() == 1;
        };
        float waited = 0.f;
        while (!confirmed() && waited < kOwnEchoWait) {
            co_await nextFrame();
            waited += world().clock().deltaTime();
        }
        if (!rc.inRoom()) co_return;
    }
    rc.loadLevel(kOnlineGameplay);
}

void MultiplayerManager::UpdateConnectionProperties() {
    rooms::RoomClient& rc = client();
    if (!(rc.isConnected() && rc.isConnectedAndReady()) && !rc.inRoom()) return;
    std::string text = "Region: " + rc.cloudRegion();
    if (rc.inRoom()) text += "\n Room: " + rc.currentRoom()->name;
    text += "\n RoomList:";
    for (const auto& [name, info] : rooms) text += "(" + info.toString() + ")";
    if (Text* t = DebugText.get()) t->text = text;
}

// ---------------------------------------------------------------- callbacks

void MultiplayerManager::onConnectedToMaster() {
    if (client().currentLobby()) return;
    client().setNickname(nicknameFor(world()));
    client().joinLobby(defaultLobby);
}

void MultiplayerManager::onJoinedLobby() {
    if (searchOnJoinedLobby) JoinRandomRoom();
}

void MultiplayerManager::onJoinedRoom() {
    OnJoinedRoomEvent.invoke();
    if (client().isMasterClient())
        startRoutine(WaitForOpponent());
    else
        status("Finding Match...");
}

void MultiplayerManager::onJoinRoomFailed(rooms::ErrorCode code, const std::string& message) {
    log::info("rooms: join by name failed (" + std::to_string(int(code)) + "): " + message);
}

void MultiplayerManager::onJoinRandomFailed(rooms::ErrorCode code, const std::string& message) {
    log::info("rooms: random join failed (" + std::to_string(int(code)) + "): " + message + "; creating a room");
    CreateRoom(false);
}

void MultiplayerManager::onCreateRoomFailed(rooms::ErrorCode code, const std::string& message) {
    log::info("rooms: room creation failed (" + std::to_string(int(code)) + "): " + message);
}

void MultiplayerManager::onLeftRoom() {
    OnLeftRoomEvent.invoke();
    if (client().currentLobby()) client().leaveLobby();
}

void MultiplayerManager::onRoomListUpdate(const std::vector<rooms::RoomInfo>& list) {
    for (const rooms::RoomInfo& info : list) {
        if (info.isOpen && info.isVisible && !info.removedFromList)
            rooms[info.name] = info;
        else
            rooms.erase(info.name);
    }
    RoomListRefresh_ = true;
}

void MultiplayerManager::onPlayerLeftRoom(const rooms::Player&) {
    if (auto* screen = world().findObjectOfType<GameRoomManager>()) screen->StartTimerForLeavingRoom();
}

void MultiplayerManager::onDisconnected(rooms::DisconnectCause cause) {
    if (cause == rooms::DisconnectCause::ConnectFailed && OnlineConnection::of(world()).retryWithEmbeddedServer())
        return;  // nothing answered on this machine: the game serves rooms itself and tries again
    log::info(std::string("rooms: disconnected (") + rooms::causeName(cause) + ")");
    showError(cause == rooms::DisconnectCause::ServerGoingAway ? kServerRestarting : kConnectionLost);
}

void MultiplayerManager::inspect(Inspector& in) const {
    in.field("defaultLobby", FieldValue::of(defaultLobby.name));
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
    const rooms::RoomClient& rc = client();
    in.field("state", FieldValue::of(rooms::stateName(rc.state())));
    in.field("room", rc.inRoom() ? FieldValue::of(rc.currentRoom()->name) : FieldValue::null());
    in.field("actorNumber", FieldValue::of(int(rc.localActorNumber())));
    in.field("isMasterClient", FieldValue::of(rc.isMasterClient()));
}

}  // namespace ct
