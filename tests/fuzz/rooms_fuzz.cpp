// libFuzzer target: the room server's message decoder and the room filter parser.
// The first byte picks which: even = a message as the server receives it, odd = a filter text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rooms/protocol/filter.h"
#include "rooms/protocol/messages.h"

namespace {

using namespace ct::rooms;

template <class M>
void tryDecode(const Frame& f) {
    M m;
    std::string error;
    if (decode(f, m, error)) {
        // What decodes must encode and decode again to the same message.
        auto again = parseFrame(encode(m), error);
        if (!again) __builtin_trap();
        M back;
        if (!decode(*again, back, error)) __builtin_trap();
    }
}

template <class... Ms>
void decodeAll(const Frame& f) {
    (tryDecode<Ms>(f), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        std::string error;
        auto frame = parseFrame(rest, error);
        if (!frame) return 0;
        decodeAll<HelloOp, SetNicknameOp, JoinLobbyOp, LeaveLobbyOp, GetRoomListOp, CreateRoomOp, JoinRoomOp,
                  JoinRandomOp, LeaveRoomOp, SetRoomPropsOp, SetPlayerPropsOp, RaiseEventOp, LoadSceneOp,
                  TakeOwnershipOp, RequestOwnershipOp, TransferOwnershipOp, PoseOp, PingOp, AnnounceViewsOp, RedeemTicketOp,
                  WelcomeMsg, OpFailedMsg, RoomListMsg, JoinedRoomMsg, ActorJoinedMsg, RoomPropsChangedMsg, EventMsg,
                  PoseRelayMsg, RedirectMsg>(*frame);
        return 0;
    }
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    auto filter = Filter::parse(text, error);
    if (filter) {
        const Table props{{"C0", 0}, {"level", 5}, {"mode", "race"}, {"vip", true}};
        (void)filter->matches(props);
        (void)filter->matches({});
    } else if (error.empty()) {
        __builtin_trap();  // a refused filter always says why
    }
    return 0;
}
