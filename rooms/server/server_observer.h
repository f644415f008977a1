#pragma once
// ServerObserver: what happens on a room server, as it happens, for counters kept outside it
// (metrics, health checks). Every call runs on the server's polling thread, in the middle of its
// round: keep them cheap (bump a counter, an atomic when another thread reads it).
#include <cstddef>
#include <cstdint>

#include "rooms/protocol/messages.h"

namespace ct::rooms {

// Why a connection attempt was turned away before it became a client.
enum class Refusal : std::uint8_t {
    ServerFull,        // every client slot is taken (answered with DisconnectCause::ServerFull)
    HalfOpenPerAddress,  // too many unfinished handshakes from one address (dropped unanswered)
    ConnectRate,       // too many connect attempts from one address per second (dropped)
    ClientsPerAddress, // too many established clients from one address (answered ServerFull)
    HalfOpenExpired,   // a handshake that did not finish in time (its peer freed)
};
const char* refusalName(Refusal r);

// What a poll round cost and what the node holds, beside onRound's figures.
struct RoundInfo {
    double seconds = 0;        // our handling of the round's events and its timers (not the wait)
    std::size_t halfOpen = 0;  // connections that have not said Hello yet (recounted every 50 ms)
    std::size_t players = 0;   // clients in rooms (recounted every 50 ms)
    std::size_t peers = 0;     // ENet peer slots in use, of the host's spare ones too (recounted every 50 ms)
    std::size_t keptPlaces = 0;  // places kept for inactive players
    std::uint64_t bytesIn = 0, bytesOut = 0;  // UDP payload bytes since the last round, headers included
};

class ServerObserver {
public:
    virtual ~ServerObserver() = default;
    virtual void onClientConnected() {}
    // `cause`: what the server told the client (None: the client left or went silent).
    virtual void onClientDisconnected(DisconnectCause /*cause*/) {}
    virtual void onRefused(Refusal) {}
    virtual void onMessageIn(MsgType /*type*/, std::size_t /*bytes*/) {}
    virtual void onMessagesOut(std::size_t /*count*/) {}
    virtual void onRoomCreated() {}
    virtual void onRoomRemoved() {}
    virtual void onJoined(bool /*rejoined*/) {}
    // An operation refused with OpFailed.
    virtual void onOperationFailed(MsgType /*op*/, ErrorCode /*code*/) {}
    // End of each poll round: how many network events it served, and the server's size.
    virtual void onRound(std::size_t /*events*/, std::size_t /*clients*/, std::size_t /*rooms*/) {}
    virtual void onRoundDone(const RoundInfo& /*round*/) {}
    // Events and poses relayed in the last round (one per receiver): the time from the start of
    // the round that read them to the start of the round that sends them, at most.
    virtual void onRelayDelay(double /*seconds*/, std::size_t /*relays*/) {}
};

}  // namespace ct::rooms
