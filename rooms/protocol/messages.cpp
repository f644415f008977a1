/*
 * Names protocol codes for logs, checks and merges poses, and gives Pose operations a short path
 * around the general decoder. On that path readPoseOp walks the MessagePack bytes with a cursor
 * and fills a PoseOp, while relayOfPoseBytes swaps the operation's header for a relay header and
 * copies the update list as it came. Both give up on forms they don't handle. An update must pass
 * validPose before mergePose, which indexes values by mask without bounds checks.
 */
#include "rooms/protocol/messages.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace ct::rooms {

// OpFailedMsg casts whatever integer arrives to ErrorCode, so a number outside the enum can get
// here and falls through to "Unknown".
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

// Mask 0 is refused, and so is a bit outside the three known ones. Mask 5, position and scale,
// needs exactly 3 + 3 = 6 floats.
bool validPose(const PoseUpdate& p) {
    return p.mask != 0 && (p.mask & ~(kPosePosition | kPoseRotation | kPoseScale)) == 0 &&
           p.values.size() == poseValueCount(p.mask);
}

// Spreads both poses over ten fixed slots (position 0-2, rotation 3-6, scale 7-9), `u` last so
// that it wins, then packs the parts of the combined mask again. A stored position (mask 1) merged
// with a rotation (mask 2) gives mask 3 and seven values. The identity defaults never reach the
// result, since each part written back came from one of the two poses.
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
        // Server messages such as Welcome land here too, along with unknown numbers.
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
    // A header with nothing after it is refused: 92 cc 11 puts the list at offset 3, the end of
    // the input, while 92 11 90 gives 2.
    return i < b.size() ? std::optional<std::size_t>(i) : std::nullopt;
}

// MessagePack's shortest form of a non-negative int (actor numbers).
void appendPositiveInt(Bytes& out, std::int32_t v) {
    // A negative v would turn into a huge unsigned value; relayOfPoseBytes turns such senders away
    // first. 300 becomes cd 01 2c.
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

// Neither the type number nor the update list is checked here, so the bytes must already have been
// accepted as a Pose operation.
std::optional<Bytes> relayOfPoseBytes(std::span<const std::uint8_t> poseOp, std::int32_t sender) {
    const std::optional<std::size_t> at = poseUpdatesOffset(poseOp);
    if (!at || sender < 0) return std::nullopt;
    Bytes out;
    // The new header takes at most seven bytes and replaces at least two, so this reserve covers
    // the whole message.
    out.reserve(poseOp.size() + 8);
    out.push_back(0x93);  // fixarray of 3: type, sender, updates
    // PoseRelay is 81, below 0x80, so the bare byte is a complete MessagePack integer.
    out.push_back(std::uint8_t(MsgType::PoseRelay));
    appendPositiveInt(out, sender);
    out.insert(out.end(), poseOp.begin() + long(*at), poseOp.end());
    return out;
}

namespace {

// A cursor over MessagePack bytes for the shapes a Pose operation uses; any other type byte
// makes it give up (the general decoder then decides).
struct PoseCursor {
    std::span<const std::uint8_t> b;
    std::size_t at = 0;
    // Once false it stays false. A failed array() returns 0, the same as an empty list, so callers
    // must test ok before using a count.
    bool ok = true;

    std::uint64_t be(std::size_t n) {
        // `at` never passes the end, so the subtraction can't wrap; a short read moves nothing.
        if (b.size() - at < n) return ok = false, 0;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v << 8 | b[at + i];
        at += n;
        return v;
    }
    std::uint8_t type() {
        if (at >= b.size()) return ok = false, 0xc1;  // never used by MessagePack
        return b[at++];
    }
    // An array header; its element count.
    std::size_t array() {
        const std::uint8_t t = type();
        if (t >= 0x90 && t <= 0x9f) return t & 0x0f;
        if (t == 0xdc) return std::size_t(be(2));
        if (t == 0xdd) return std::size_t(be(4));
        return ok = false, 0;
    }
    // A non-negative integer the general decoder reads as unsigned (fixint, uint 8 to 64).
    bool unsignedInt(std::uint64_t& v) {
        const std::uint8_t t = type();
        if (t <= 0x7f) return v = t, true;
        // Types cc to cf carry 1, 2, 4 or 8 bytes, hence the shift: ce gives 1 << 2 = 4.
        if (t >= 0xcc && t <= 0xcf) return v = be(std::size_t(1) << (t - 0xcc)), ok;
        return ok = false;
    }
    bool i32(std::int32_t& v) {
        if (at >= b.size()) return ok = false;
        // Only peeked at, because unsignedInt reads the type byte again itself.
        const std::uint8_t t = b[at];
        if (t <= 0x7f || (t >= 0xcc && t <= 0xcf)) {
            std::uint64_t u = 0;
            if (!unsignedInt(u) || u > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return ok = false;
            return v = std::int32_t(u), true;
        }
        ++at;
        std::int64_t x = 0;
        if (t >= 0xe0) x = std::int8_t(t);
        else if (t >= 0xd0 && t <= 0xd3) {
            const std::size_t n = std::size_t(1) << (t - 0xd0);
            const std::uint64_t raw = be(n);
            // Sign-extends by moving the value to the top of 64 bits and back: d1 ff 38 has n = 2
            // and raw 0xff38, which a shift of 48 each way turns into -200.
            x = n == 8 ? std::int64_t(raw) : std::int64_t(raw << (64 - 8 * n)) >> (64 - 8 * n);
        } else {
            return ok = false;
        }
        if (!ok || x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max()) return ok = false;
        return v = std::int32_t(x), true;
    }
    // Any number, as the general decoder reads a float field: finite and within a float's range.
    bool number(float& out) {
        if (at >= b.size()) return ok = false;
        const std::uint8_t t = b[at];
        double d = 0;
        if (t == 0xca) {
            ++at;
            const auto bits = std::uint32_t(be(4));
            float f;
            std::memcpy(&f, &bits, 4);
            d = f;
        } else if (t == 0xcb) {
            ++at;
            const std::uint64_t bits = be(8);
            std::memcpy(&d, &bits, 8);
        } else {
            std::int32_t i = 0;  // integers in a float list are rare: only the 32-bit ones here
            if (!i32(i)) return false;
            d = i;
        }
        // Tested before narrowing, since converting a double beyond float's range is undefined; a
        // double of 1e39 stops here.
        if (!ok || !std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max())) return ok = false;
        out = float(d);
        return true;
    }
};

}  // namespace

bool readPoseOp(std::span<const std::uint8_t> bytes, PoseOp& out) {
    if (bytes.empty() || bytes.size() > kMaxPacketBytes) return false;
    PoseCursor c{bytes};
    std::uint64_t type = 0;
    if (c.array() != 2 || !c.ok || !c.unsignedInt(type) || type != std::uint64_t(MsgType::Pose)) return false;
    // The limits below, 512 updates and 10 values, repeat those in PoseOp::io and PoseUpdate::io,
    // so change them together.
    const std::size_t n = c.array();
    // Each update takes at least four bytes: a count beyond that is a lie the general decoder refuses.
    if (!c.ok || n > 512 || n > (bytes.size() - c.at) / 4) return false;
    // From here on a false return can leave `out` partly filled, so use it only after true.
    out.updates.clear();
    out.updates.resize(n);
    for (PoseUpdate& u : out.updates) {
        std::uint64_t mask = 0;
        // The mask need only fit a byte here; whether it matches the number of values is left to
        // validPose.
        if (c.array() != 3 || !c.ok || !c.i32(u.viewId) || !c.unsignedInt(mask) || mask > 255) return false;
        u.mask = std::uint8_t(mask);
        const std::size_t values = c.array();
        if (!c.ok || values > 10) return false;
        u.values.resize(values);
        for (float& v : u.values)
            if (!c.number(v)) return false;
    }
    // Bytes left over after the last update also refuse the message.
    return c.ok && c.at == bytes.size();
}

}  // namespace ct::rooms
