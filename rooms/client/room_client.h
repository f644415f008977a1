#pragma once
// RoomClient: one connection to the room service, polled from the frame loop.
//
// Call service() once per frame on the main thread: it reads the network, then delivers what
// arrived, in order, as callbacks (RoomCallbacks) and state changes — state only changes inside
// service(), so what a callback sees is what the queries return. Operations queue a message and
// return false (with lastError()) when the client is not in a state for them; their outcome
// arrives as a callback.
//
// Held messages: setMessageQueueRunning(false) keeps everything that arrives (state changes
// included) until it is switched back on. A scene load through the service holds the queue too:
// from the moment the load starts (the master's own loadLevel, a SceneLoad from the room, or
// joining a room whose scene differs from the current one) until the loader calls
// sceneLoadFinished(), so nothing reaches a scene that is going away.
//
// Links no engine library (its subscriptions use the header-only listener list of engine/core;
// it logs through a LogSink): the engine adapter (rooms/client/engine) plugs in the scene loader,
// the pose sink and the game's log; tests run many clients in one process.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/listeners.h"
#include "rooms/protocol/log_sink.h"
#include "rooms/protocol/messages.h"

namespace ct::rooms {

struct AuthValues {
    AuthType type = AuthType::Custom;
    std::string userId;  // empty: the server makes one up
};

struct ClientSettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = kDefaultPort;
    std::string appId = "candytubes";
    std::string appVersion = "1";         // clients of different versions never share a lobby
    std::uint32_t connectTimeoutMs = 3000;  // nothing answered: DisconnectCause::ConnectFailed
    std::uint32_t peerTimeoutMs = 5000;     // a silent server: DisconnectCause::Timeout
    std::uint32_t welcomeTimeoutMs = 5000;  // connected but not welcomed by then: DisconnectCause::WelcomeTimeout
    // What this client sends per wall-clock second, with bursts of as much (0: no bound), kept
    // under the server's allowance (200 by default). Past it unreliable events are dropped and
    // the engine's RoomService holds pose updates back (the next one carries the latest state);
    // operations and reliable events always go. A headless game stepped thousands of frames in
    // one request thus stays connected.
    double maxMessagesPerSecond = 150;
};

// Reads a server address as given on a command line: "host:port", "host" (keeps `port`) or
// ":port" (keeps `host`). False, with `error` set, for anything else.
bool parseServerAddress(const std::string& text, std::string& host, std::uint16_t& port, std::string& error);

enum class ClientState {
    Disconnected,
    Connecting,        // transport handshake
    Authenticating,    // Hello sent, no Welcome yet
    ConnectedToMaster, // connected and ready: may join lobbies and rooms
    JoiningLobby,
    InLobby,
    Joining,           // create / join / random join sent
    InRoom,
    Leaving,
    Disconnecting,
};
const char* stateName(ClientState s);

struct Player {
    std::int32_t actorNumber = 0;
    std::string nickname;
    std::string userId;  // empty when the room does not publish user ids (the local one is known)
    bool isInactive = false;
    bool isLocal = false;
    bool isMasterClient = false;
    Table customProperties;
    std::string toString() const;
};

// A room as a lobby lists it.
struct RoomInfo {
    std::string name;
    std::int32_t playerCount = 0;
    std::int32_t maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    bool removedFromList = false;
    Table customProperties;  // the lobby-visible ones
    // e.g. Room 'ABC123' open visible 1/2 {C0=0}
    std::string toString() const;
};

// The room this client is in.
struct Room {
    std::string name;
    LobbyRef lobby;
    std::int32_t maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    std::int32_t playerTtl = 0;
    std::int32_t emptyRoomTtl = 0;
    bool publishUserId = false;
    std::vector<std::string> lobbyProperties;
    std::vector<std::string> openProperties;  // keys any player may set; the rest are the master's
    Table customProperties;
    std::map<std::int32_t, Player> players;  // by actor number, inactive ones included
    std::int32_t masterClientId = 0;
    std::string scene;  // the scene the master loaded for the room; empty: none yet

    std::int32_t playerCount() const { return std::int32_t(players.size()); }
    std::int32_t activePlayerCount() const;
    const Player* player(std::int32_t actorNumber) const;
    std::string toString() const;
};

struct EventData {
    std::uint8_t code = 0;
    std::int32_t sender = 0;  // the sender's actor number, as the server stamped it
    Table payload;
};

struct RaiseEventOptions {
    ReceiverGroup receivers = ReceiverGroup::Others;
    EventCaching caching = EventCaching::DoNotCache;
};

struct SendOptions {
    bool reliable = true;
};

struct JoinRandomParams {
    Table expectedProperties;
    std::int32_t expectedMaxPlayers = 0;  // 0: any
    MatchmakingMode mode = MatchmakingMode::FillRoom;
    LobbyRef lobby;
    std::string filter;  // over lobby-visible properties ("C0 = 0"); needs a Filter lobby
};

// What a subscriber hears. Every call runs inside RoomClient::service(), on its thread; the
// references passed live only for the call.
class RoomCallbacks {
public:
    virtual ~RoomCallbacks() = default;
    // connection
    virtual void onConnected() {}             // the transport is up; the server has not welcomed us yet
    virtual void onConnectedToMaster() {}     // welcomed, and again after leaving a room: lobbies and rooms may be joined
    virtual void onDisconnected(DisconnectCause) {}
    // lobby
    virtual void onJoinedLobby() {}
    virtual void onLeftLobby() {}
    virtual void onRoomListUpdate(const std::vector<RoomInfo>&) {}
    // matchmaking
    virtual void onCreatedRoom() {}
    virtual void onCreateRoomFailed(ErrorCode, const std::string&) {}
    virtual void onJoinedRoom() {}
    virtual void onJoinRoomFailed(ErrorCode, const std::string&) {}
    virtual void onJoinRandomFailed(ErrorCode, const std::string&) {}
    virtual void onLeftRoom() {}
    // in a room
    virtual void onPlayerEnteredRoom(const Player&) {}
    virtual void onPlayerLeftRoom(const Player&) {}  // isInactive: it keeps its place for the player time-to-live
    virtual void onMasterClientSwitched(const Player&) {}
    virtual void onRoomPropertiesUpdate(const Table&) {}  // the changed keys (null: removed)
    virtual void onPlayerPropertiesUpdate(const Player&, const Table&) {}
    virtual void onEvent(const EventData&) {}
    virtual void onOwnershipChanged(std::int32_t, std::int32_t, std::int32_t) {}  // view, previous, new owner
    virtual void onOwnershipRequest(std::int32_t, std::int32_t) {}               // view, requesting actor
    // any operation the server refused (the specific failure callbacks above come first)
    virtual void onOperationFailed(MsgType, ErrorCode, const std::string&) {}
};

class RoomClient {
public:
    RoomClient();
    ~RoomClient();
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    // ---- callbacks ----
    // `target` hears every callback until the connection ends (keep it, or Component::own() it).
    [[nodiscard]] Connection subscribe(RoomCallbacks& target);
    // Incoming pose updates of networked views (the engine adapter's NetworkViews take them).
    void setPoseSink(std::function<void(std::int32_t sender, const PoseUpdate&)> sink);
    // The scene loader for scene sync: `load` starts loading a scene (and later calls
    // sceneLoadFinished()); `current` names the scene now shown.
    void setSceneHooks(std::function<void(const std::string&)> load, std::function<std::string()> current);
    // The only scenes a room may load here (a SceneLoad, or the room's scene on joining); any
    // other is logged and refused. Empty (the default): any scene.
    void setSceneAllowlist(std::vector<std::string> scenes) { sceneAllowlist_ = std::move(scenes); }
    const std::vector<std::string>& sceneAllowlist() const { return sceneAllowlist_; }
    bool sceneAllowed(const std::string& scene) const;
    // Where the client's log lines go (default: warnings to stderr; the engine's RoomService
    // passes the game's log).
    void setLogSink(std::shared_ptr<LogSink> sink) { log_ = sink ? std::move(sink) : defaultLogSink(); }

    // ---- connection ----
    void setAuthValues(AuthValues auth) { auth_ = std::move(auth); }
    const AuthValues& authValues() const { return auth_; }
    void setNickname(const std::string& nickname);
    const std::string& nickname() const { return nickname_; }
    bool connect(const ClientSettings& settings);
    void disconnect();
    // Drops the connection without a word to the server, as a phone that lost its network does
    // (the server notices through its peer time-out). Disconnected at once, with no callback.
    // For load and churn tests.
    void abandon();
    // Once per frame: network in, callbacks out, queued sends flushed.
    void service();

    // ---- lobby ----
    bool joinLobby(const LobbyRef& lobby = {});
    bool leaveLobby();
    // The answer arrives as onRoomListUpdate.
    bool getCustomRoomList(const LobbyRef& lobby, const std::string& filter);

    // ---- matchmaking ----
    bool createRoom(const std::string& name, const RoomOptions& options, const LobbyRef& lobby = {});
    bool joinRoom(const std::string& name);
    bool joinRandomRoom(const JoinRandomParams& params);
    // Joins a matching room, or creates one (atomically on the server) when none matches.
    bool joinRandomOrCreateRoom(const JoinRandomParams& params, const std::string& name, const RoomOptions& options);
    bool leaveRoom(bool becomeInactive);

    // ---- in a room ----
    bool setRoomProperties(const Table& changes, const std::optional<Table>& expected = std::nullopt);
    bool setLocalPlayerProperties(const Table& changes, const std::optional<Table>& expected = std::nullopt);
    bool raiseEvent(std::uint8_t code, const Table& payload, const RaiseEventOptions& options = {},
                    const SendOptions& send = {});

    // ---- scenes ----
    // On: the master client's scene loads reach this client (and a room's scene is loaded on join).
    bool automaticallySyncScene = false;
    // Loads `scene` here; on the master client in a room, for the whole room.
    void loadLevel(const std::string& scene);
    // Called by the scene loader when the scene started by the hooks is live.
    void sceneLoadFinished();
    bool isSceneLoading() const { return sceneLoading_; }
    void setMessageQueueRunning(bool running) { queueRunning_ = running; }
    bool isMessageQueueRunning() const { return queueRunning_; }

    // ---- networked views ----
    std::int32_t viewOwner(std::int32_t viewId) const;  // 0: the room's (driven by the master)
    bool isViewMine(std::int32_t viewId) const;
    // Tells the room how a view of this client's scene may change hands (sent now when in a
    // room, and on every entry). The server enforces it: a Fixed view is never taken nor
    // requested, a Request view only changes hands when its owner transfers it, a Takeover view
    // is taken at once. A view nobody declared changes hands freely.
    void declareView(std::int32_t viewId, ViewOwnership mode);
    void forgetView(std::int32_t viewId);
    bool takeOwnership(std::int32_t viewId);             // take-over, without the owner's consent
    bool requestOwnership(std::int32_t viewId);          // asks the owner (onOwnershipRequest there)
    bool transferOwnership(std::int32_t viewId, std::int32_t actorNumber);
    bool sendPoses(const std::vector<PoseUpdate>& updates, bool reliable = true);
    // True while the client is within its own send allowance (ClientSettings::maxMessagesPerSecond):
    // state that the next send supersedes (poses) may wait when it is false.
    bool withinSendAllowance();
    // Unreliable events dropped because the allowance was spent.
    std::uint64_t eventsHeldBack() const { return eventsHeldBack_; }

    // ---- queries ----
    ClientState state() const { return state_; }
    bool isConnected() const;          // welcomed by the server, not disconnecting
    bool isConnectedAndReady() const;  // connected and no lobby or room operation under way
    bool inLobby() const { return state_ == ClientState::InLobby; }
    std::optional<LobbyRef> currentLobby() const;
    bool inRoom() const { return state_ == ClientState::InRoom && room_.has_value(); }
    const Room* currentRoom() const { return room_ ? &*room_ : nullptr; }
    std::int32_t localActorNumber() const { return localActor_; }  // 0 outside a room
    bool isMasterClient() const;
    const Player* localPlayer() const;
    const std::string& userId() const { return userId_; }  // as the server confirmed it
    const std::string& cloudRegion() const { return region_; }
    // The name the server that welcomed this client gave (after a redirect: the room's node).
    const std::string& serverName() const { return serverName_; }
    DisconnectCause lastDisconnectCause() const { return lastCause_; }
    const std::string& lastError() const { return lastError_; }
    std::uint32_t roundTripMs() const;
    // Redirects followed since the client was made (the service sent it to a room's node).
    std::uint64_t redirectsFollowed() const { return redirects_; }
    // The UDP socket (-1 before the first connect), for programs that run many clients and wait
    // on their sockets with poll(): service() a client when its socket is readable, after queuing
    // a send, and every few tens of milliseconds anyway (resends and acknowledgements).
    int nativeSocket() const;

private:
    struct Disconnected {
        DisconnectCause cause;
    };
    struct PoseBatch {
        std::int32_t sender;
        std::vector<PoseUpdate> updates;
    };
    struct TransportUp {};
    using Incoming = std::variant<Frame, Disconnected, PoseBatch, TransportUp>;

    bool sendOp(const Bytes& bytes, bool reliable = true);
    template <class M>
    bool op(const M& m) {
        return sendOp(encode(m));
    }
    bool need(bool ok, const char* what);
    bool joinRandom(const JoinRandomParams& p, bool create, const std::string& name, const RoomOptions& options);
    void pump();
    void deliver();
    void apply(Incoming& in);
    void applyFrame(const Frame& f);
    void onDisconnected(DisconnectCause cause);
    void opFailed(MsgType op, ErrorCode code, const std::string& text);
    void followRedirect(const RedirectMsg& m);
    void startSceneLoad(const std::string& scene);
    template <class F>
    void each(F&& f);
    Player toPlayer(const ActorRecord& r) const;
    void refreshFlags();

    struct Net;
    std::unique_ptr<Net> net_;
    Listeners<const std::function<void(RoomCallbacks&)>&> targets_;
    std::function<void(std::int32_t, const PoseUpdate&)> poseSink_;
    std::function<void(const std::string&)> loadScene_;
    std::function<std::string()> currentScene_;
    std::vector<std::string> sceneAllowlist_;
    std::map<std::int32_t, ViewOwnership> viewModes_;
    void announceViews();
    void flushViewAnnouncements();
    std::vector<ViewMode> unannounced_;
    std::shared_ptr<LogSink> log_ = defaultLogSink();
    void write(LogLevel level, std::string_view event, const std::string& message);
    template <class M>
    bool read(const Frame& f, M& m);

    ClientSettings settings_;
    AuthValues auth_;
    std::string nickname_;
    ClientState state_ = ClientState::Disconnected;
    ClientState stateBeforeOp_ = ClientState::ConnectedToMaster;
    std::optional<LobbyRef> lobby_;
    std::optional<Room> room_;
    std::int32_t localActor_ = 0;
    std::string userId_;
    std::string region_;
    std::string serverName_;
    DisconnectCause lastCause_ = DisconnectCause::None;
    std::string lastError_;
    std::deque<Incoming> inbox_;
    bool queueRunning_ = true;
    bool sceneLoading_ = false;
    std::unordered_map<std::int32_t, std::int32_t> owners_;
    std::map<std::string, std::string> rejoinTokens_;  // room name -> our actor's token there
    std::uint64_t redirects_ = 0;
    double sendTokens_ = 0;       // the send allowance left, refilled in wall time
    std::uint64_t tokensAt_ = 0;  // ms of the last refill
    std::uint64_t eventsHeldBack_ = 0;
};

}  // namespace ct::rooms
