/*
 * Turns the launch options and environment into client settings, connects the world's room client
 * with them, and picks the fallback when that connect fails. connect() must come first, because it
 * stores the credentials and nickname that retryWithEmbeddedServer() replays. Both go through
 * settings(), which rereads the options on each call, so advancing serverIndex_ is enough to
 * redirect the next attempt.
 */
#include "game/online/online_connection.h"

#include <charconv>
#include <cstdlib>

#include "engine/app/launch_options.h"
#include "engine/log/log.h"
#include "rooms/client/engine/engine_log_sink.h"
#include "rooms/client/engine/room_service.h"
#include "rooms/protocol/wire.h"
#include "rooms/server/room_server.h"

namespace ct {

std::optional<ServerAddress> parseServerAddress(const std::string& text, std::string& error) {
    // The last colon splits host from port, so "::1:5055" gives host "::1" and port 5055.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        error = "expected host:port, got '" + text + "'";
        return std::nullopt;
    }
    const std::string portText = text.substr(colon + 1);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The end check refuses trailing text such as "80x". Parsing into the wider unsigned lets
    // 70000 fail the range test instead of wrapping to 4464 in the 16-bit port.
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port == 0 ||
        port > 65535) {
        error = "port must be a number from 1 to 65535, got '" + portText + "'";
        return std::nullopt;
    }
    return ServerAddress{text.substr(0, colon), std::uint16_t(port)};
}

std::vector<ServerAddress> parseServerList(const std::string& text, std::string& error) {
    std::vector<ServerAddress> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // For "a:1,b:2" the first pass takes "a:1" and moves start to 4, and the second takes the
        // rest. A trailing comma leaves an empty last entry, which is refused and voids the whole
        // list.
        auto address = parseServerAddress(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), error);
        if (!address) return {};
        out.push_back(*address);
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

OnlineConnection::OnlineConnection(World& world) : world_(world) {}

OnlineConnection::~OnlineConnection() {
    if (server_) server_->stop();
}

rooms::ClientSettings OnlineConnection::settings() const {
    rooms::ClientSettings s;
    const std::string& server = launchOptions(world_).server;
    if (!server.empty()) {
        std::string error;
        const std::vector<ServerAddress> list = parseServerList(server, error);
        if (!list.empty()) {
            const ServerAddress& address = list[serverIndex_ % list.size()];
            s.host = address.host;
            s.port = address.port;
        } else {
            log::warn("--server: " + error + "; using this machine's default port");
        }
    }
    if (const char* t = std::getenv("CANDYTUBES_ROOMS_TIMEOUT_MS"); t && *t) {
        // atoi gives 0 for text that is not a number, which falls below 200 and leaves the
        // client's defaults in place.
        const int ms = std::atoi(t);
        if (ms >= 200 && ms <= 60000) {
            s.connectTimeoutMs = std::uint32_t(ms);
            s.peerTimeoutMs = std::uint32_t(ms);
        }
    }
    return s;
}

bool OnlineConnection::connect(const rooms::AuthValues& auth, const std::string& nickname) {
    auth_ = auth;
    nickname_ = nickname;
    rooms::RoomClient& client = rooms::RoomService::of(world_).client();
    client.setAuthValues(auth);
    client.setNickname(nickname);
    const rooms::ClientSettings s = settings();
    log::info("rooms: connecting to " + s.host + ":" + std::to_string(s.port));
    if (!client.connect(s)) {
        log::warn("rooms: connect refused: " + client.lastError());
        return false;
    }
    return true;
}

bool OnlineConnection::retryWithEmbeddedServer() {
    if (const std::string& server = launchOptions(world_).server; !server.empty()) {
        // Any node of the service is a front door: the next one of the list, once round.
        std::string error;
        // With two servers the first failure moves the index to 1 and retries; the second reaches
        // 2, resets to 0 and gives up, so a later connect starts from the first again. A malformed
        // list has size 0 and is never retried.
        if (++serverIndex_ >= parseServerList(server, error).size()) {
            serverIndex_ = 0;
            return false;
        }
        log::info("rooms: no answer; trying the next server of --server");
        return connect(auth_, nickname_);
    }
    if (retried_) return false;
    // Set before the start attempt, so the embedded server is tried once per object, whether or
    // not it starts.
    retried_ = true;
    rooms::ServerConfig config;
    config.bindHost = "127.0.0.1";  // this machine's games only
    config.port = settings().port;
    config.log = std::make_shared<rooms::EngineLogSink>();  // its refusals show in the game's log
    auto server = std::make_unique<rooms::RoomServer>(config);
    std::string error;
    if (server->start(error)) {
        log::info("rooms: no server answered; serving rooms in-process on port " + std::to_string(server->port()));
        // Ownership moves only after a successful start, so embeddedServerRunning() stays false
        // otherwise.
        server_ = std::move(server);
    } else {
        // Another game's server took the port after our try: connect to that one.
        log::info("rooms: embedded server not started (" + error + "); trying again");
    }
    return connect(auth_, nickname_);
}

}  // namespace ct
