#pragma once
// A room server that never answers: a UDP socket of this process on a free port of 127.0.0.1 that
// nobody reads. A world whose room client is held connecting to it stays "connecting" for the whole
// test, whatever runs on this machine and however slow the run is.
//
// Why: without a server of its own, the menu's background connect goes to this machine's default
// rooms port, where any other game running at the time (another test's, with the room server it
// starts in-process) may answer; and when nothing does, the connect gives up after a few seconds of
// wall time and the game serves rooms itself and connects to that. A slow run (sanitizers, a loaded
// machine) or a neighbour's server then shows the menu connected (its connection summary filled in)
// where a quick run shows it connecting.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "rooms/client/engine/room_service.h"
#include "rooms/client/room_client.h"

namespace ct::test {

class SilentRoomServer {
public:
    SilentRoomServer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ADD_FAILURE() << "no UDP socket on 127.0.0.1 for a silent room server";
            return;
        }
        port_ = ntohs(a.sin_port);
    }
    ~SilentRoomServer() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentRoomServer(const SilentRoomServer&) = delete;
    SilentRoomServer& operator=(const SilentRoomServer&) = delete;

    std::uint16_t port() const { return port_; }

    // Starts `w`'s room client connecting here with deadlines no test reaches (the client's own and
    // the network layer's resend limit), so the menu's own connect (made only from a disconnected
    // client) waits on it instead of going elsewhere.
    void holdConnecting(World& w) const {
        constexpr std::uint32_t kDay = 24u * 3600u * 1000u;
        rooms::ClientSettings s;
        s.port = port_;
        s.connectTimeoutMs = kDay;
        s.peerTimeoutMs = kDay;
        rooms::RoomClient& client = rooms::RoomService::of(w).client();
        EXPECT_TRUE(client.connect(s)) << client.lastError();
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace ct::test
