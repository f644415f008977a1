#pragma once
// What the online end-to-end tests share: a room server process on a free port, a game played
// through its driver, stepping games together, and playing race levels by their certified moves.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver_session.h"
#include "tests/support/temp_dir.h"

namespace ct::test {

using json = nlohmann::json;

// A program and its arguments, run through a launcher when one is given.
struct Command {
    std::string exe;
    std::vector<std::string> args;
    static Command of(const std::vector<std::string>& launcher, const std::string& exe, const std::vector<std::string>& args) {
        if (launcher.empty()) return {exe, args};
        Command c{launcher[0], std::vector<std::string>(launcher.begin() + 1, launcher.end())};
        c.args.push_back(exe);
        c.args.insert(c.args.end(), args.begin(), args.end());
        return c;
    }
};

// The room server on a free port (it prints the port it bound).
struct RoomsServer {
    GameProcess process;
    int port = 0;
    // `extra`: more flags (a node of a service: --directory and its ticket secret).
    explicit RoomsServer(std::vector<std::string> extra = {}) : RoomsServer({}, withBase(std::move(extra))) {}
    // `launcher`: the start of the command line that runs the server (empty: the server itself;
    // e.g. `ip netns exec NS` for a node in a network namespace); `args`: all its flags.
    RoomsServer(const std::vector<std::string>& launcher, const std::vector<std::string>& args)
        : RoomsServer(Command::of(launcher, ROOMS_EXE, args)) {}
    explicit RoomsServer(const Command& command) : process(command.exe, command.args) {
        for (int i = 0; i < 5 && port == 0; ++i) {
            auto line = process.readLine(5000);
            if (!line) break;
            // std::regex trips g++ 12's maybe-uninitialized under the sanitizers: read the number by hand.
            const std::string marker = "listening on port ";
            const std::size_t at = line->find(marker);
            if (at != std::string::npos) port = std::atoi(line->c_str() + at + marker.size());
        }
    }
    static std::vector<std::string> withBase(std::vector<std::string> extra) {
        std::vector<std::string> args{"--port", "0", "--bind", "127.0.0.1"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};

struct Player {
    TempDir dir;
    std::unique_ptr<DriverSession> game;
    // Each seed gives another device id, as two phones have.
    Player(int port, const std::string& reachability = "lan", int seed = 1)
        : Player("127.0.0.1:" + std::to_string(port), reachability, seed) {}
    // `servers`: the game's --server list ("host:port,host:port,..."); `launcher` as for RoomsServer.
    Player(const std::string& servers, const std::string& reachability, int seed, const std::vector<std::string>& launcher = {}) {
        const Command c = Command::of(launcher, CANDYTUBES_EXE,
                                      {"--headless", "--driver", "--data-dir", dir.path().string(), "--assets", CT_SHIPPED_DATA,
                                       "--seed", std::to_string(seed), "--scene", "main", "--ads", "off", "--reachability",
                                       reachability, "--server", servers});
        game = std::make_unique<DriverSession>(c.exe, c.args);
        game->ok({{"cmd", "step"}, {"frames", 2}});
    }
    json fields(const std::string& path, const std::string& type) {
        const json r = game->ask({{"cmd", "inspect"}, {"path", path}});
        for (const json& c : r.value("components", json::array()))
            if (c.value("type", "") == type) return c["fields"];
        return json::object();
    }
    json matchmaking() { return fields("MenuCanvas/Online", "MultiplayerManager"); }
    json race() { return fields("RaceManager", "OnlineGameManager"); }
    std::string scene() { return game->ok({{"cmd", "scene"}}).value("scene", ""); }
    void step(int frames = 1) { game->ok({{"cmd", "step"}, {"frames", frames}}); }
    void tap(const std::string& path) { game->ok({{"cmd", "tap"}, {"path", path}}); }
    bool active(const std::string& path) {
        return game->ask({{"cmd", "inspect"}, {"path", path}}).value("activeInHierarchy", false);
    }
    std::string text(const std::string& path) { return fields(path, "Text").value("text", ""); }
    // A clean exit: under the sanitizers a leak or a fault in the game shows as a failing status.
    void quit() {
        game->process.send(R"({"id":"bye","cmd":"quit"})");
        game->process.readLine();
        EXPECT_EQ(game->process.wait(), 0) << game->process.stderrText();
    }
    // A phone that dies: no goodbye to the server.
    void kill() {
        game->process.sendSignal(SIGKILL);
        game->process.wait();
    }
    void typeCode(const std::string& code) {
        tap("MenuCanvas/MainMenu/JoinRoomButton");
        step(3);
        game->ok({{"cmd", "type"}, {"path", "MenuCanvas/RoomCodeScreen/Card/CodeField"}, {"text", code}});
        tap("MenuCanvas/RoomCodeScreen/Card/JoinButton");
    }
};

// Steps every player one frame at a time, with a little wall time for the network, until `done`.
inline bool stepUntil(std::vector<Player*> players, const std::function<bool()>& done, int frames = 900) {
    for (int i = 0; i < frames; ++i) {
        for (Player* p : players) p->step();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (done()) return true;
    }
    return false;
}

// As stepUntil, but no faster than the games' own 60 frames a second of wall time: for waits
// on what the network carries in wall time while game time runs (a heartbeat judged in game
// seconds), which a run stepped faster than real time would outpace on a loaded machine.
inline bool stepUntilInRealTime(std::vector<Player*> players, const std::function<bool()>& done, int frames = 900) {
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        for (Player* p : players) p->step();
        if (done()) return true;
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    return false;
}

inline json levelFile(int side, int position) {
    char name[32];
    std::snprintf(name, sizeof name, "race-%s-%02d.json", side == 1 ? "a" : "b", position);
    std::ifstream in(std::string(CT_SHIPPED_DATA) + "/levels/" + name);
    return json::parse(in);
}

// Plays one race level of `side` by taps on `p` (its certified solution), stepping `along` with it
// (every game whose connection must stay served meanwhile).
inline void playLevel(Player& p, std::vector<Player*> along, int side, int position) {
    const json level = levelFile(side, position);
    const std::string root = "Side" + std::to_string(side) + "/Level" + std::to_string(level["Levelnumber"].get<int>());
    along.insert(along.begin(), &p);
    for (const json& move : level["certified"]["solution"]) {
        for (int k = 0; k < 2; ++k) {
            p.tap(root + "/Tube" + std::to_string(move[k].get<int>() + 1));
            stepUntil(along, [] { return false; }, 3);
        }
        // The move has landed once nothing of the level moves.
        stepUntil(along, [&] { return p.game->ask({{"cmd", "wait"}, {"idle", root}, {"frames", 1}}).value("ok", false); }, 60);
    }
}
inline void playLevel(Player& p, Player& other, int side, int position) {
    playLevel(p, std::vector<Player*>{&other}, side, position);
}

}  // namespace ct::test
