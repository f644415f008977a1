// A node on its way out: what it refuses, whom it sends away, and when it has nothing left to do.
#include "rooms/server/server_core.h"
#include "rooms/server/shared_directory.h"

namespace ct::rooms {

using namespace server;

void RoomServer::Impl::beginDrain() {
    if (draining) return;
    draining = true;
    // No node should place a room here any more; the rooms running here stay until the end.
    if (auto* shared = dynamic_cast<SharedDirectory*>(directory.get())) shared->leave();
    std::size_t inRooms = 0;
    for (const auto& [id, s] : sessions) inRooms += s.room != nullptr;
    log(LogLevel::Info, "drain",
        "draining: no new connections or rooms; " + std::to_string(inRooms) + " clients in rooms may finish",
        {{"clients", std::to_string(sessions.size()), true}, {"inRooms", std::to_string(inRooms), true}});
    sweepIdle();
}

bool RoomServer::Impl::drained() const {
    if (!draining) return false;
    for (const auto& [id, s] : sessions)
        if (s.room) return false;
    return true;
}

void RoomServer::Impl::sweepIdle() {
    std::size_t sent = 0;
    for (auto& [id, s] : sessions) {
        if (s.room || s.closing) continue;
        leaveLobby(s);
        s.closing = true;
        s.kickedWith = DisconnectCause::ServerGoingAway;
        enet_peer_disconnect_later(s.peer, std::uint32_t(DisconnectCause::ServerGoingAway));
        ++sent;
    }
    if (sent)
        log(LogLevel::Info, "going-away", "sent " + std::to_string(sent) + " clients in no room away",
            {{"clients", std::to_string(sent), true}, {"cause", causeName(DisconnectCause::ServerGoingAway)}});
}

bool RoomServer::Impl::refuseWhileDraining(Session& s, MsgType op) {
    if (!draining) return false;
    fail(s, op, ErrorCode::ServiceUnavailable, "the server is going away");
    return true;
}

}  // namespace ct::rooms
