/*
 * Wraps ENet hosts, sends and address lookup so that callers see bools, counts and error strings.
 * Both factories run the process-wide initialisation first and hand back an empty Host with the
 * error text set when a step fails. Outgoing bytes become one packet, which is queued only for
 * connected peers and destroyed here if ENet did not take it.
 */
#include "rooms/protocol/transport.h"

#include <cstdlib>
#include <mutex>

namespace ct::rooms::net {

bool initialise() {
    static std::once_flag once;
    static bool ok = false;
    // The outcome is kept for the life of the process: after a failed first attempt, later calls
    // return false without trying again.
    std::call_once(once, [] {
        ok = enet_initialize() == 0;
        if (ok) std::atexit(enet_deinitialize);
    });
    return ok;
}

namespace {
ENetPacket* makePacket(std::span<const std::uint8_t> bytes, bool reliable) {
    // Without the fragment flag, ENet would send an unreliable message too big for one datagram as
    // reliable fragments.
    const enet_uint32 flags = reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    return enet_packet_create(bytes.data(), bytes.size(), flags);
}
}  // namespace

void keepResendMargin(ENetPeer& peer) {
    // Rounds up because ENet multiplies the variance by four: 50 ms gives 53 / 4 = 13, so a margin
    // of 52; plain division would give 12 and only 48.
    constexpr enet_uint32 least = (kMinResendMarginMs + 3) / 4;
    if (peer.roundTripTimeVariance < least) peer.roundTripTimeVariance = least;
}

bool send(ENetPeer* peer, std::uint8_t channel, std::span<const std::uint8_t> bytes, bool reliable) {
    if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) return false;
    if (reliable) keepResendMargin(*peer);
    ENetPacket* p = makePacket(bytes, reliable);
    if (!p) return false;
    if (enet_peer_send(peer, channel, p) < 0) {
        enet_packet_destroy(p);  // a refused packet stays ours
        return false;
    }
    return true;
}

std::size_t sendToMany(std::span<ENetPeer* const> peers, std::uint8_t channel, std::span<const std::uint8_t> bytes,
                       bool reliable) {
    if (peers.empty()) return 0;
    if (peers.size() == 1) return send(peers[0], channel, bytes, reliable) ? 1 : 0;
    ENetPacket* p = makePacket(bytes, reliable);
    if (!p) return 0;
    std::size_t taken = 0;
    for (ENetPeer* peer : peers) {
        if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) continue;
        if (reliable) keepResendMargin(*peer);
        if (enet_peer_send(peer, channel, p) == 0) ++taken;
    }
    // Each peer that queued the packet holds a reference, so one refusal among several must not
    // destroy it.
    if (p->referenceCount == 0) enet_packet_destroy(p);  // nobody took it
    return taken;
}

Host::~Host() {
    if (host_) enet_host_destroy(host_);
}

Host& Host::operator=(Host&& o) noexcept {
    // Moving a host onto itself would otherwise destroy it and leave the pointer null.
    if (this != &o) {
        if (host_) enet_host_destroy(host_);
        host_ = o.host_;
        o.host_ = nullptr;
    }
    return *this;
}

bool resolve(const std::string& host, std::uint16_t port, ENetAddress& out, std::string& error) {
    out.port = port;
    if (host.empty() || host == "0.0.0.0" || host == "*") {
        out.host = ENET_HOST_ANY;
        return true;
    }
    // A numeric address is parsed first, which spares it the name lookup below, a call that can
    // block.
    if (enet_address_set_host_ip(&out, host.c_str()) == 0) return true;
    if (enet_address_set_host(&out, host.c_str()) == 0) return true;
    error = "cannot resolve host '" + host + "'";
    return false;
}

Host Host::listen(const std::string& bindHost, std::uint16_t port, std::size_t maxPeers, std::size_t channels,
                  std::string& error, int socketBufferBytes) {
    if (!initialise()) {
        error = "ENet could not be initialised";
        return {};
    }
    ENetAddress addr{};
    if (!resolve(bindHost, port, addr, error)) return {};
    ENetHost* h = enet_host_create(&addr, maxPeers, channels, 0, 0);
    if (!h) {
        error = "cannot listen on " + (bindHost.empty() ? std::string("*") : bindHost) + ":" + std::to_string(port) +
                " (port in use?)";
        return {};
    }
    enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, socketBufferBytes);
    enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, socketBufferBytes);
    return Host(h);
}

Host Host::client(std::size_t channels, std::string& error) {
    if (!initialise()) {
        error = "ENet could not be initialised";
        return {};
    }
    // The null address makes a host that cannot accept incoming connections; the zeros leave
    // bandwidth unlimited.
    ENetHost* h = enet_host_create(nullptr, 2, channels, 0, 0);
    if (!h) {
        error = "cannot create a network socket";
        return {};
    }
    return Host(h);
}

}  // namespace ct::rooms::net
