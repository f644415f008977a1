#pragma once
// Every message of the room service, with its fields in wire order. Each struct's io() lists its
// fields once, for both directions (Writer and Reader). rooms/README.md documents the same table.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rooms/protocol/value.h"
#include "rooms/protocol/wire.h"

namespace ct::rooms {

enum class MsgType : std::uint8_t {
    // client -> server (operations)
    Hello = 1,
    SetNickname = 2,
    JoinLobby = 3,
    LeaveLobby = 4,
    GetRoomList = 5,
    CreateRoom = 6,
    JoinRoom = 7,
    JoinRandom = 8,
    LeaveRoom = 9,
    SetRoomProps = 10,
    SetPlayerProps = 11,
    RaiseEvent = 12,
    LoadScene = 13,
    TakeOwnership = 14,
    RequestOwnership = 15,
    TransferOwnership = 16,
    Pose = 17,
    Ping = 18,
    RedeemTicket = 19,  // after a Redirect, on the node it named
    AnnounceViews = 20, // the ownership modes of this client's networked views
    // server -> client
    Welcome = 64,
    OpFailed = 65,
    LobbyJoined = 66,
    LobbyLeft = 67,
    RoomList = 68,
    RoomCreated = 69,
    JoinedRoom = 70,
    LeftRoom = 71,
    ActorJoined = 72,
    ActorLeft = 73,
    MasterChanged = 74,
    RoomPropsChanged = 75,
    PlayerPropsChanged = 76,
    Event = 77,
    SceneLoad = 78,
    OwnershipChanged = 79,
    OwnershipRequested = 80,
    PoseRelay = 81,
    Pong = 82,
    NicknameChanged = 83,
    Redirect = 84,      // the room is on another node: go there with this ticket
};

// Result of an operation (OpFailed carries one).
enum class ErrorCode : std::int32_t {
    Ok = 0,
    InvalidOperation = 1,        // not allowed in this state (not connected, already in a room, ...)
    InvalidArguments = 2,        // a bad filter, name, option or value
    NoMatchFound = 3,            // random join: no open, visible room matches
    RoomNameTaken = 4,
    RoomNotFound = 5,
    RoomClosed = 6,
    RoomFull = 7,
    LimitExceeded = 8,           // properties, cached events, rooms per client, rooms on the server
    ExpectedValuesMismatch = 9,  // compare-and-set failed; nothing was changed
    NotAllowed = 10,             // only the master client / the owner may do this
    UserAlreadyInRoom = 11,      // the same user id is active in the room
    ServiceUnavailable = 12,     // the shared room directory cannot be reached: no matchmaking for now
};
const char* errorName(ErrorCode c);

// Sent by the server in ENet's disconnect data; Timeout and ConnectFailed are found by the client.
enum class DisconnectCause : std::uint32_t {
    None = 0,
    ClientDisconnect = 1,  // this client asked for it
    ServerShutdown = 2,
    Kicked = 3,
    MessageTooLarge = 4,
    RateLimited = 5,
    BadMessage = 6,
    ServerFull = 7,
    AppMismatch = 8,       // wrong application id or protocol version
    HelloTimeout = 9,      // no Hello within the server's grace time
    Timeout = 10,          // the server stopped answering
    ConnectFailed = 11,    // nothing answered the connect
    ServerGoingAway = 12,  // the node shuts down (a restart, a new version): come back in a moment
    Idle = 13,             // in no room and silent but for pings for the server's idle time
    WelcomeTimeout = 14,   // found by the client: the server took the connection but never welcomed it
};
const char* causeName(DisconnectCause c);

enum class LobbyKind : std::uint8_t { Default = 0, Filter = 1 };
enum class AuthType : std::uint8_t { Custom = 0, None = 1 };
enum class ReceiverGroup : std::uint8_t { Others = 0, All = 1, MasterClient = 2 };
enum class EventCaching : std::uint8_t { DoNotCache = 0, AddToRoomCache = 1, RemoveFromRoomCache = 2 };
enum class MatchmakingMode : std::uint8_t { FillRoom = 0, SerialMatching = 1, RandomMatching = 2 };

// Pose mask bits: which parts follow in a pose update's values, in this order.
constexpr std::uint8_t kPosePosition = 1;  // x y z
constexpr std::uint8_t kPoseRotation = 2;  // quaternion x y z w
constexpr std::uint8_t kPoseScale = 4;     // x y z
constexpr std::size_t poseValueCount(std::uint8_t mask) {
    return ((mask & kPosePosition) ? 3 : 0) + ((mask & kPoseRotation) ? 4 : 0) + ((mask & kPoseScale) ? 3 : 0);
}

// ---------------------------------------------------------------- shared records

struct LobbyRef {
    std::string name;
    LobbyKind kind = LobbyKind::Default;
    template <class IO> void io(IO& f) {
        f.str(name, kMaxNameBytes);
        f.enumeration(kind, LobbyKind::Filter);
    }
    friend bool operator==(const LobbyRef&, const LobbyRef&) = default;
};

struct RoomOptions {
    std::int32_t maxPlayers = 0;      // 0: no limit (the server's cap applies)
    bool isVisible = true;            // listed in the lobby and found by random join
    bool isOpen = true;               // joinable
    std::int32_t playerTtl = 0;       // ms an inactive actor keeps its place; 0: leaves at once, -1: the server's cap
    std::int32_t emptyRoomTtl = 0;    // ms the room lives once empty; -1: the server's cap
    bool publishUserId = false;       // other players see each actor's user id
    Table customProperties;
    std::vector<std::string> lobbyProperties;  // keys shown in the lobby's room list
    // Room property keys any actor may set; every other key only the master client sets.
    std::vector<std::string> openProperties;
    template <class IO> void io(IO& f) {
        f.i32(maxPlayers);
        f.flag(isVisible);
        f.flag(isOpen);
        f.i32(playerTtl);
        f.i32(emptyRoomTtl);
        f.flag(publishUserId);
        f.table(customProperties);
        f.strList(lobbyProperties, 64, kMaxKeyBytes);
        f.strList(openProperties, 64, kMaxKeyBytes);
    }
};

// One room of a lobby's room list.
struct RoomListEntry {
    std::string name;
    std::int32_t playerCount = 0;
    std::int32_t maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    bool removed = false;  // gone from the list (closed, hidden, full rooms stay listed)
    Table properties;      // the lobby-visible ones
    template <class IO> void io(IO& f) {
        f.str(name, kMaxNameBytes);
        f.i32(playerCount);
        f.i32(maxPlayers);
        f.flag(isOpen);
        f.flag(isVisible);
        f.flag(removed);
        f.table(properties);
    }
};

struct ActorRecord {
    std::int32_t actorNumber = 0;
    std::string nickname;
    std::string userId;  // empty unless the room publishes user ids (or it is the receiver's own)
    bool inactive = false;
    Table properties;
    template <class IO> void io(IO& f) {
        f.i32(actorNumber);
        f.str(nickname, kMaxNameBytes);
        f.str(userId, kMaxNameBytes);
        f.flag(inactive);
        f.table(properties);
    }
};

struct PoseUpdate {
    std::int32_t viewId = 0;
    std::uint8_t mask = 0;
    std::vector<float> values;  // poseValueCount(mask) floats
    template <class IO> void io(IO& f) {
        f.i32(viewId);
        f.u8(mask);
        f.floats(values, 10);
    }
};

struct ViewRecord {
    std::int32_t viewId = 0;
    std::int32_t owner = 0;  // 0: the room's (the master client drives it)
    PoseUpdate pose;         // the latest pose the server has seen, merged from updates
    template <class IO> void io(IO& f) {
        f.i32(viewId);
        f.i32(owner);
        f.u8(pose.mask);
        f.floats(pose.values, 10);
    }
};

// ---------------------------------------------------------------- client -> server

struct HelloOp {
    static constexpr MsgType kType = MsgType::Hello;
    std::uint32_t protocol = kProtocolVersion;
    std::string appId;
    std::string appVersion;
    AuthType authType = AuthType::Custom;
    std::string userId;  // empty: the server makes one
    std::string nickname;
    template <class IO> void io(IO& f) {
        f.u32(protocol);
        f.str(appId, kMaxNameBytes);
        f.str(appVersion, kMaxNameBytes);
        f.enumeration(authType, AuthType::None);
        f.str(userId, kMaxNameBytes);
        f.str(nickname, kMaxNameBytes);
    }
};

struct SetNicknameOp {
    static constexpr MsgType kType = MsgType::SetNickname;
    std::string nickname;
    template <class IO> void io(IO& f) { f.str(nickname, kMaxNameBytes); }
};

struct JoinLobbyOp {
    static constexpr MsgType kType = MsgType::JoinLobby;
    LobbyRef lobby;
    template <class IO> void io(IO& f) { lobby.io(f); }
};

struct LeaveLobbyOp {
    static constexpr MsgType kType = MsgType::LeaveLobby;
    template <class IO> void io(IO&) {}
};

struct GetRoomListOp {
    static constexpr MsgType kType = MsgType::GetRoomList;
    LobbyRef lobby;
    std::string filter;
    template <class IO> void io(IO& f) {
        lobby.io(f);
        f.str(filter, kMaxTextBytes);
    }
};

struct CreateRoomOp {
    static constexpr MsgType kType = MsgType::CreateRoom;
    std::string name;  // empty: the server makes a unique one
    RoomOptions options;
    LobbyRef lobby;
    template <class IO> void io(IO& f) {
        f.str(name, kMaxNameBytes);
        options.io(f);
        lobby.io(f);
    }
};

struct JoinRoomOp {
    static constexpr MsgType kType = MsgType::JoinRoom;
    std::string name;
    std::string rejoinToken;  // from this client's JoinedRoom of that room; takes back a kept place
    template <class IO> void io(IO& f) {
        f.str(name, kMaxNameBytes);
        f.str(rejoinToken, kMaxNameBytes);
    }
};

struct JoinRandomOp {
    static constexpr MsgType kType = MsgType::JoinRandom;
    LobbyRef lobby;
    Table expectedProperties;
    std::int32_t expectedMaxPlayers = 0;  // 0: any
    MatchmakingMode mode = MatchmakingMode::FillRoom;
    std::string filter;                   // over lobby-visible properties; empty: none
    bool createIfNone = false;            // create a room (name and options below) when nothing matches
    std::string createName;
    RoomOptions createOptions;
    template <class IO> void io(IO& f) {
        lobby.io(f);
        f.table(expectedProperties);
        f.i32(expectedMaxPlayers);
        f.enumeration(mode, MatchmakingMode::RandomMatching);
        f.str(filter, kMaxTextBytes);
        f.flag(createIfNone);
        f.str(createName, kMaxNameBytes);
        createOptions.io(f);
    }
};

struct LeaveRoomOp {
    static constexpr MsgType kType = MsgType::LeaveRoom;
    bool becomeInactive = false;
    template <class IO> void io(IO& f) { f.flag(becomeInactive); }
};

struct SetRoomPropsOp {
    static constexpr MsgType kType = MsgType::SetRoomProps;
    Table changes;                  // merged; a null removes the key
    std::optional<Table> expected;  // compare-and-set: applied only when these hold
    template <class IO> void io(IO& f) {
        f.table(changes);
        f.optTable(expected);
    }
};

struct SetPlayerPropsOp {
    static constexpr MsgType kType = MsgType::SetPlayerProps;
    Table changes;  // of the sender's own actor
    std::optional<Table> expected;
    template <class IO> void io(IO& f) {
        f.table(changes);
        f.optTable(expected);
    }
};

struct RaiseEventOp {
    static constexpr MsgType kType = MsgType::RaiseEvent;
    std::uint8_t code = 0;
    Table payload;
    ReceiverGroup receivers = ReceiverGroup::Others;
    EventCaching caching = EventCaching::DoNotCache;
    template <class IO> void io(IO& f) {
        f.u8(code);
        f.table(payload);
        f.enumeration(receivers, ReceiverGroup::MasterClient);
        f.enumeration(caching, EventCaching::RemoveFromRoomCache);
    }
};

struct LoadSceneOp {
    static constexpr MsgType kType = MsgType::LoadScene;
    std::string scene;
    template <class IO> void io(IO& f) { f.str(scene, kMaxNameBytes); }
};

struct TakeOwnershipOp {
    static constexpr MsgType kType = MsgType::TakeOwnership;
    std::int32_t viewId = 0;
    template <class IO> void io(IO& f) { f.i32(viewId); }
};

struct RequestOwnershipOp {
    static constexpr MsgType kType = MsgType::RequestOwnership;
    std::int32_t viewId = 0;
    template <class IO> void io(IO& f) { f.i32(viewId); }
};

struct TransferOwnershipOp {
    static constexpr MsgType kType = MsgType::TransferOwnership;
    std::int32_t viewId = 0;
    std::int32_t newOwner = 0;
    template <class IO> void io(IO& f) {
        f.i32(viewId);
        f.i32(newOwner);
    }
};

struct PoseOp {
    static constexpr MsgType kType = MsgType::Pose;
    std::vector<PoseUpdate> updates;
    template <class IO> void io(IO& f) { f.list(updates, 512); }
};

// How a networked view may change hands; the server enforces it.
enum class ViewOwnership : std::uint8_t {
    Fixed = 0,     // never taken or requested
    Takeover = 1,  // anyone takes it at once
    Request = 2,   // asked of the owner, who hands it over (TransferOwnership) or not
};

struct ViewMode {
    std::int32_t viewId = 0;
    ViewOwnership mode = ViewOwnership::Fixed;
    template <class IO> void io(IO& f) {
        f.i32(viewId);
        f.enumeration(mode, ViewOwnership::Request);
    }
};

struct AnnounceViewsOp {
    static constexpr MsgType kType = MsgType::AnnounceViews;
    std::vector<ViewMode> views;
    template <class IO> void io(IO& f) { f.list(views, kMaxListItems); }
};

struct PingOp {
    static constexpr MsgType kType = MsgType::Ping;
    std::uint32_t clientTime = 0;
    template <class IO> void io(IO& f) { f.u32(clientTime); }
};

// Presents a redirect's ticket to the node it names; answered like the operation that led there.
struct RedeemTicketOp {
    static constexpr MsgType kType = MsgType::RedeemTicket;
    std::string ticket;
    template <class IO> void io(IO& f) { f.str(ticket, kMaxTicketBytes); }
};

// ---------------------------------------------------------------- server -> client

struct WelcomeMsg {
    static constexpr MsgType kType = MsgType::Welcome;
    std::string userId;
    std::string region;
    std::string serverName;
    template <class IO> void io(IO& f) {
        f.str(userId, kMaxNameBytes);
        f.str(region, kMaxNameBytes);
        f.str(serverName, kMaxNameBytes);
    }
};

struct OpFailedMsg {
    static constexpr MsgType kType = MsgType::OpFailed;
    std::uint8_t op = 0;  // the MsgType of the operation
    ErrorCode code = ErrorCode::Ok;
    std::string text;
    template <class IO> void io(IO& f) {
        f.u8(op);
        std::int32_t c = static_cast<std::int32_t>(code);
        f.i32(c);
        code = static_cast<ErrorCode>(c);
        f.str(text, kMaxTextBytes);
    }
};

struct LobbyJoinedMsg {
    static constexpr MsgType kType = MsgType::LobbyJoined;
    LobbyRef lobby;
    template <class IO> void io(IO& f) { lobby.io(f); }
};

struct LobbyLeftMsg {
    static constexpr MsgType kType = MsgType::LobbyLeft;
    template <class IO> void io(IO&) {}
};

struct RoomListMsg {
    static constexpr MsgType kType = MsgType::RoomList;
    LobbyRef lobby;
    bool complete = false;  // true: the whole (filtered) list; false: changes since the last update
    std::vector<RoomListEntry> rooms;
    template <class IO> void io(IO& f) {
        lobby.io(f);
        f.flag(complete);
        f.list(rooms, kMaxListItems);
    }
};

struct RoomCreatedMsg {
    static constexpr MsgType kType = MsgType::RoomCreated;
    std::string name;
    template <class IO> void io(IO& f) { f.str(name, kMaxNameBytes); }
};

struct JoinedRoomMsg {
    static constexpr MsgType kType = MsgType::JoinedRoom;
    std::string name;
    std::int32_t localActor = 0;
    std::int32_t masterActor = 0;
    bool rejoined = false;  // took back an inactive actor's place
    std::string rejoinToken;  // proves this actor's place is ours when we come back to it
    RoomOptions state;      // the room's current options; customProperties = all its properties
    LobbyRef lobby;
    std::vector<ActorRecord> actors;
    std::string scene;      // the scene the master client loaded for the room; empty: none
    std::int32_t sceneSeq = 0;
    std::vector<ViewRecord> views;
    template <class IO> void io(IO& f) {
        f.str(name, kMaxNameBytes);
        f.i32(localActor);
        f.i32(masterActor);
        f.flag(rejoined);
        f.str(rejoinToken, kMaxNameBytes);
        state.io(f);
        lobby.io(f);
        f.list(actors, kMaxListItems);
        f.str(scene, kMaxNameBytes);
        f.i32(sceneSeq);
        f.list(views, kMaxListItems);
    }
};

struct LeftRoomMsg {
    static constexpr MsgType kType = MsgType::LeftRoom;
    template <class IO> void io(IO&) {}
};

struct ActorJoinedMsg {
    static constexpr MsgType kType = MsgType::ActorJoined;
    ActorRecord actor;
    bool rejoined = false;
    template <class IO> void io(IO& f) {
        actor.io(f);
        f.flag(rejoined);
    }
};

struct ActorLeftMsg {
    static constexpr MsgType kType = MsgType::ActorLeft;
    std::int32_t actorNumber = 0;
    bool inactive = false;  // true: keeps its place for the player time-to-live
    template <class IO> void io(IO& f) {
        f.i32(actorNumber);
        f.flag(inactive);
    }
};

struct MasterChangedMsg {
    static constexpr MsgType kType = MsgType::MasterChanged;
    std::int32_t masterActor = 0;
    template <class IO> void io(IO& f) { f.i32(masterActor); }
};

struct RoomPropsChangedMsg {
    static constexpr MsgType kType = MsgType::RoomPropsChanged;
    std::int32_t sender = 0;
    Table changes;  // a null: the key was removed
    template <class IO> void io(IO& f) {
        f.i32(sender);
        f.table(changes);
    }
};

struct PlayerPropsChangedMsg {
    static constexpr MsgType kType = MsgType::PlayerPropsChanged;
    std::int32_t actorNumber = 0;
    Table changes;
    template <class IO> void io(IO& f) {
        f.i32(actorNumber);
        f.table(changes);
    }
};

struct EventMsg {
    static constexpr MsgType kType = MsgType::Event;
    std::int32_t sender = 0;  // stamped by the server; 0 for events of the room itself
    std::uint8_t code = 0;
    Table payload;
    template <class IO> void io(IO& f) {
        f.i32(sender);
        f.u8(code);
        f.table(payload);
    }
};

struct SceneLoadMsg {
    static constexpr MsgType kType = MsgType::SceneLoad;
    std::string scene;
    std::int32_t seq = 0;  // counts the room's scene loads
    template <class IO> void io(IO& f) {
        f.str(scene, kMaxNameBytes);
        f.i32(seq);
    }
};

struct OwnershipChangedMsg {
    static constexpr MsgType kType = MsgType::OwnershipChanged;
    std::int32_t viewId = 0;
    std::int32_t oldOwner = 0;
    std::int32_t newOwner = 0;
    template <class IO> void io(IO& f) {
        f.i32(viewId);
        f.i32(oldOwner);
        f.i32(newOwner);
    }
};

struct OwnershipRequestedMsg {
    static constexpr MsgType kType = MsgType::OwnershipRequested;
    std::int32_t viewId = 0;
    std::int32_t requester = 0;
    template <class IO> void io(IO& f) {
        f.i32(viewId);
        f.i32(requester);
    }
};

struct PoseRelayMsg {
    static constexpr MsgType kType = MsgType::PoseRelay;
    std::int32_t sender = 0;
    std::vector<PoseUpdate> updates;
    template <class IO> void io(IO& f) {
        f.i32(sender);
        f.list(updates, 512);
    }
};

struct PongMsg {
    static constexpr MsgType kType = MsgType::Pong;
    std::uint32_t clientTime = 0;
    std::uint32_t serverTime = 0;  // ms since the server started
    template <class IO> void io(IO& f) {
        f.u32(clientTime);
        f.u32(serverTime);
    }
};

struct NicknameChangedMsg {
    static constexpr MsgType kType = MsgType::NicknameChanged;
    std::int32_t actorNumber = 0;
    std::string nickname;
    template <class IO> void io(IO& f) {
        f.i32(actorNumber);
        f.str(nickname, kMaxNameBytes);
    }
};

// The answer to CreateRoom, JoinRoom or JoinRandom when the room is (or will be) on another node.
struct RedirectMsg {
    static constexpr MsgType kType = MsgType::Redirect;
    std::uint8_t op = 0;   // the operation being answered
    std::string address;   // "host:port" of the room's node
    std::string ticket;    // opaque; RedeemTicket it there within a few seconds
    template <class IO> void io(IO& f) {
        f.u8(op);
        f.str(address, kMaxNameBytes);
        f.str(ticket, kMaxTicketBytes);
    }
};

// Checks what a pose update carries: a known mask with the matching number of values.
bool validPose(const PoseUpdate& p);
// Merges update `u` into the stored pose `into` (same view): newer parts replace older ones.
void mergePose(PoseUpdate& into, const PoseUpdate& u);

// The name of a message type, for logs ("message" for an unknown one).
const char* msgTypeName(MsgType t);

// The encoded size of a table, as a property limit counts it.
std::size_t encodedSize(const Table& t);

// A PoseRelay from `sender` carrying a Pose operation's update list exactly as received (a relay
// then costs a header, not a re-encoding). Nothing when the operation's envelope is not in the
// compact form every encoder writes; encode a PoseRelayMsg instead.
std::optional<Bytes> relayOfPoseBytes(std::span<const std::uint8_t> poseOp, std::int32_t sender);

// Reads a Pose operation straight from its bytes, without building the general decoder's tree
// (poses are most of what a server receives). True only for a message the general decoder
// (parseFrame + decode) accepts, with the same result; false for anything else, which the
// caller then hands to the general decoder for its verdict and its error text.
bool readPoseOp(std::span<const std::uint8_t> bytes, PoseOp& out);

}  // namespace ct::rooms
