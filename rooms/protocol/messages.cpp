#include "rooms/protocol/messages.h"

namespace ct::rooms {

const char* errorName(ErrorCode c) {
    switch (c) {
        case ErrorCode::Ok: return "Ok";
        case ErrorCode::InvalidOperation: return "InvalidOperation";
        case ErrorCode::InvalidArguments: return "InvalidArguments";
        case ErrorCode::NoMatchFound: return "NoMatchFound";
        case ErrorCode::RoomNameTaken: return "RoomNameTaken";
        case ErrorCode::RoomNotFound: return "RoomNotFound";
        case ErrorCode::RoomClosed: return "RoomClosed";
        case ErrorCode::RoomFull: return "RoomFull";
        case ErrorCode::LimitExceeded: return "LimitExceeded";
        case ErrorCode::ExpectedValuesMismatch: return "ExpectedValuesMismatch";
        case ErrorCode::NotAllowed: return "NotAllowed";
        case ErrorCode::UserAlreadyInRoom: return "UserAlreadyInRoom";
        case ErrorCode::ServiceUnavailable: return "ServiceUnavailable";
    }
    return "Unknown";
}

const char* causeName(DisconnectCause c) {
    switch (c) {
        case DisconnectCause::None: return "None";
        case DisconnectCause::ClientDisconnect: return "ClientDisconnect";
        case DisconnectCause::ServerShutdown: return "ServerShutdown";
        case DisconnectCause::Kicked: return "Kicked";
        case DisconnectCause::MessageTooLarge: return "MessageTooLarge";
        case DisconnectCause::RateLimited: return "RateLimited";
        case DisconnectCause::BadMessage: return "BadMessage";
        case DisconnectCause::ServerFull: return "ServerFull";
        case DisconnectCause::AppMismatch: return "AppMismatch";
        case DisconnectCause::HelloTimeout: return "HelloTimeout";
        case DisconnectCause::Timeout: return "Timeout";
        case DisconnectCause::ConnectFailed: return "ConnectFailed";
        case DisconnectCause::Idle: return "Idle";
        case DisconnectCause::WelcomeTimeout: return "WelcomeTimeout";
        case DisconnectCause::ServerGoingAway: return "ServerGoingAway";
    }
    return "Unknown";
}

bool validPose(const PoseUpdate& p) {
    return p.mask != 0 && (p.mask & ~(kPosePosition | kPoseRotation | kPoseScale)) == 0 &&
           p.values.size() == poseValueCount(p.mask);
}

void mergePose(PoseUpdate& into, const PoseUpdate& u) {
    float full[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    auto unpack = [&full](const PoseUpdate& p) {
        std::size_t i = 0;
        if (p.mask & kPosePosition)
            for (int k = 0; k < 3; ++k) full[k] = p.values[i++];
        if (p.mask & kPoseRotation)
            for (int k = 0; k < 4; ++k) full[3 + k] = p.values[i++];
        if (p.mask & kPoseScale)
            for (int k = 0; k < 3; ++k) full[7 + k] = p.values[i++];
    };
    unpack(into);
    unpack(u);
    into.mask = std::uint8_t(into.mask | u.mask);
    into.viewId = u.viewId;
    into.values.clear();
    if (into.mask & kPosePosition) into.values.insert(into.values.end(), full, full + 3);
    if (into.mask & kPoseRotation) into.values.insert(into.values.end(), full + 3, full + 7);
    if (into.mask & kPoseScale) into.values.insert(into.values.end(), full + 7, full + 10);
}

const char* msgTypeName(MsgType t) {
    switch (t) {
        case MsgType::Hello: return "Hello";
        case MsgType::SetNickname: return "SetNickname";
        case MsgType::JoinLobby: return "JoinLobby";
        case MsgType::LeaveLobby: return "LeaveLobby";
        case MsgType::GetRoomList: return "GetRoomList";
        case MsgType::CreateRoom: return "CreateRoom";
        case MsgType::JoinRoom: return "JoinRoom";
        case MsgType::JoinRandom: return "JoinRandom";
        case MsgType::LeaveRoom: return "LeaveRoom";
        case MsgType::SetRoomProps: return "SetRoomProps";
        case MsgType::SetPlayerProps: return "SetPlayerProps";
        case MsgType::RaiseEvent: return "RaiseEvent";
        case MsgType::LoadScene: return "LoadScene";
        case MsgType::TakeOwnership: return "TakeOwnership";
        case MsgType::RequestOwnership: return "RequestOwnership";
        case MsgType::TransferOwnership: return "TransferOwnership";
        case MsgType::Pose: return "Pose";
        case MsgType::Ping: return "Ping";
        case MsgType::RedeemTicket: return "RedeemTicket";
        case MsgType::AnnounceViews: return "AnnounceViews";
        default: return "message";
    }
}

std::size_t encodedSize(const Table& t) {
    Writer w(0);
    w.table(t);
    return w.finish().size();
}

namespace {

// Where the update list starts in a Pose operation's bytes ([17, updates]).
std::optional<std::size_t> poseUpdatesOffset(std::span<const std::uint8_t> b) {
    if (b.size() < 3 || b[0] != 0x92) return std::nullopt;  // fixarray of 2
    std::size_t i = 1;
    const std::uint8_t t = b[1];
    if (t < 0x80) i += 1;          // positive fixint
    else if (t == 0xcc) i += 2;    // uint8
    else return std::nullopt;
    return i < b.size() ? std::optional<std::size_t>(i) : std::nullopt;
}

// MessagePack's shortest form of a non-negative int (actor numbers).
void appendPositiveInt(Bytes& out, std::int32_t v) {
    const auto u = std::uint32_t(v);
    if (u < 0x80) {
        out.push_back(std::uint8_t(u));
    } else if (u <= 0xffff) {
        out.insert(out.end(), {0xcd, std::uint8_t(u >> 8), std::uint8_t(u)});
    } else {
        out.insert(out.end(), {0xce, std::uint8_t(u >> 24), std::uint8_t(u >> 16), std::uint8_t(u >> 8), std::uint8_t(u)});
    }
}

}  // namespace

std::optional<Bytes> relayOfPoseBytes(std::span<const std::uint8_t> poseOp, std::int32_t sender) {
    const std::optional<std::size_t> at = poseUpdatesOffset(poseOp);
    if (!at || sender < 0) return std::nullopt;
    Bytes out;
    out.reserve(poseOp.size() + 8);
    out.push_back(0x93);  // fixarray of 3: type, sender, updates
    out.push_back(std::uint8_t(MsgType::PoseRelay));
    appendPositiveInt(out, sender);
    out.insert(out.end(), poseOp.begin() + long(*at), poseOp.end());
    return out;
}

}  // namespace ct::rooms
