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

}  // namespace ct::rooms
