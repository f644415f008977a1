#pragma once
// The ENet boundary, in one place. Ownership rules of the C library, as these wrappers apply them:
//  - a packet handed to enet_peer_send belongs to ENet once the call succeeds; when it fails the
//    caller still owns it and must destroy it (send() and sendToMany() do);
//  - a received packet belongs to the receiver (ReceivedPacket destroys it);
//  - one packet may go to many peers: ENet counts references and frees it after the last send,
//    so a packet that no peer took is destroyed here;
//  - a Host owns its ENetHost and every ENetPeer in it; peers are never freed on their own.
// Not for the game: only the room server and the room client include this header.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <enet/enet.h>

namespace ct::rooms::net {

// Initialises ENet once per process (thread-safe); false when the library cannot start.
bool initialise();

struct PacketDeleter {
    void operator()(ENetPacket* p) const { enet_packet_destroy(p); }
};
using ReceivedPacket = std::unique_ptr<ENetPacket, PacketDeleter>;

inline std::span<const std::uint8_t> bytesOf(const ENetPacket& p) { return {p.data, p.dataLength}; }

// ENet times a resend from its round-trip estimate: the mean plus four times its variation. On a
// steady link (loopback, a LAN) that is a few milliseconds, so any pause of the other side that
// is longer — a busy server round, a phone's slow frame, a core taken by another process — has
// every unacknowledged message sent again, and the extra datagrams make the pause longer still
// (a server can fall into that and not come out while the load lasts). Everything sent through
// send() and sendToMany() is resent no sooner than this long past the round-trip estimate; on
// real networks the variation is larger and this changes nothing.
constexpr std::uint32_t kMinResendMarginMs = 50;
// Raises the peer's round-trip variation to the margin above; ENet reads it when it first sends a
// queued reliable message (send() and sendToMany() call it).
void keepResendMargin(ENetPeer& peer);

// Queues `bytes` for `peer`; false (nothing queued) when the peer is not connected.
bool send(ENetPeer* peer, std::uint8_t channel, std::span<const std::uint8_t> bytes, bool reliable);
// Queues one copy of `bytes` for every peer in `peers`; returns how many took it.
std::size_t sendToMany(std::span<ENetPeer* const> peers, std::uint8_t channel, std::span<const std::uint8_t> bytes,
                       bool reliable);

class Host {
public:
    Host() = default;
    ~Host();
    Host(Host&& o) noexcept : host_(o.host_) { o.host_ = nullptr; }
    Host& operator=(Host&& o) noexcept;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // A server host bound to bindHost:port (port 0: the system picks one; see port()). Its socket
    // buffers are raised to `socketBufferBytes` (the system may cap them) so that bursts of
    // thousands of clients are queued, not dropped.
    static Host listen(const std::string& bindHost, std::uint16_t port, std::size_t maxPeers, std::size_t channels,
                       std::string& error, int socketBufferBytes = 4 << 20);
    // A client host: one server at a time, plus the one it leaves for a moment after a redirect.
    static Host client(std::size_t channels, std::string& error);
    // Takes ownership of a host made by hand (tests that bind a client to an address of their own).
    static Host adopt(ENetHost* h) { return Host(h); }

    ENetHost* get() const { return host_; }
    explicit operator bool() const { return host_ != nullptr; }
    std::uint16_t port() const { return host_ ? host_->address.port : 0; }

private:
    explicit Host(ENetHost* h) : host_(h) {}
    ENetHost* host_ = nullptr;
};

// Resolves "host" (name or dotted IPv4); false with `error` set when it does not resolve.
bool resolve(const std::string& host, std::uint16_t port, ENetAddress& out, std::string& error);

}  // namespace ct::rooms::net
