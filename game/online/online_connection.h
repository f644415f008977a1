#pragma once
// OnlineConnection: where the game's room client connects, and the embedded room server.
//
// With --server host:port the client connects there and a failure is final; with a list
// (host:port,host:port: the nodes of one service) it tries each in order. Without it the client
// tries this machine's default port first; when nothing answers, it starts a RoomServer in-process
// on that port (on a thread of its own, for the rest of the process) and connects again, so two
// games on one machine meet on the first one's server.
//
// CANDYTUBES_ROOMS_TIMEOUT_MS (milliseconds, 200..60000) replaces the client's connect and peer
// timeouts, so tests notice a vanished server in a fraction of the default 5 s.
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "engine/core/world.h"
#include "rooms/client/room_client.h"

namespace ct::rooms {
class RoomServer;
}

namespace ct {

struct ServerAddress {
    std::string host;
    std::uint16_t port = 0;
};
// "host:port" (port 1..65535, host not empty); nullopt, with `error` saying why, for anything else.
std::optional<ServerAddress> parseServerAddress(const std::string& text, std::string& error);
// "host:port[,host:port...]": the front doors of a service, tried in order; empty, with `error`, when one is bad.
std::vector<ServerAddress> parseServerList(const std::string& text, std::string& error);

class OnlineConnection : public Service {
public:
    explicit OnlineConnection(World& world);
    ~OnlineConnection() override;
    static OnlineConnection& of(World& w) { return w.service<OnlineConnection>(); }

    // The client settings of the next connect (from --server and the environment).
    rooms::ClientSettings settings() const;
    // Connects the world's room client with `auth` and `nickname`. False when the client refuses.
    bool connect(const rooms::AuthValues& auth, const std::string& nickname);
    // Called on a ConnectFailed disconnect: true when a retry is under way (the next server of a
    // --server list, or an embedded server without one); the failure is not the player's to see.
    bool retryWithEmbeddedServer();
    bool embeddedServerRunning() const { return server_ != nullptr; }
    // A message for the menu to show once when it opens (why the last race ended); empty: none.
    void setMenuNotice(std::string text) { menuNotice_ = std::move(text); }
    std::string takeMenuNotice() { return std::exchange(menuNotice_, {}); }

private:
    World& world_;
    std::unique_ptr<rooms::RoomServer> server_;
    bool retried_ = false;
    std::size_t serverIndex_ = 0;  // which of the --server list is tried
    bool connectionLost_ = false;
    rooms::AuthValues auth_;
    std::string nickname_;
    std::string menuNotice_;
};

}  // namespace ct
