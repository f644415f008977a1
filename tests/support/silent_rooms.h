#pragma once
// A room server that never answers: a UDP socket of this process on a free port of 127.0.0.1 that
// nobody reads. A game whose room client connects to it (with deadlines the test never reaches)
// stays "connecting" for the whole test, whatever runs on this machine and however slow the run is.
//
// Why: without a server of its own, the menu's background connect goes to this machine's default
// rooms port, where any other game running at the time (another test's, with the room server it
// starts in-process) may answer; and when nothing does, the connect gives up after a few seconds of
// wall time and the game serves rooms itself and connects to that. A slow run (sanitizers, a loaded
// machine) or a neighbour's server then shows the menu connected (its connection summary filled in)
// where a quick run shows it connecting, and a neighbour that stops mid-test sends the game away,
// its notice covering the menu.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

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

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace ct::test
