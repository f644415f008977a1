#pragma once
// The second player of a two-player race benchmark: the real game in its own process (headless,
// through its driver, as the end-to-end tests play it), on the benchmark's room server. It is
// stepped in lock step with the benchmark's frames: each frame's requests are sent after the frame
// and their replies read before the next one, so the opponent's frame runs beside the measured one
// and never inside it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/driver/game_process.h"

namespace ct::bench {

class RaceOpponent {
public:
    // Starts `exe` on the room server at 127.0.0.1:`port`, its settings in `dataDir`, on the menu.
    RaceOpponent(const std::string& exe, int port, const std::filesystem::path& dataDir,
                 const std::string& assets)
        : assets_(assets),
          game_(exe, {"--headless", "--driver", "--data-dir", dataDir.string(), "--assets", assets, "--seed",
                      "2", "--scene", "main", "--ads", "off", "--reachability", "lan", "--server",
                      "127.0.0.1:" + std::to_string(port)}) {}
    ~RaceOpponent() {
        finish();
        game_.send(R"({"id":0,"cmd":"quit"})");
        game_.readLine(5000);
        game_.wait(5000);
    }

    // One request, waited for (setting up, before anything is measured). An empty object when the
    // game does not answer.
    nlohmann::json ask(nlohmann::json request) {
        finish();
        request["id"] = ++id_;
        game_.send(request.dump());
        const std::optional<std::string> line = game_.readLine();
        if (!line) return nlohmann::json::object();
        const nlohmann::json reply = nlohmann::json::parse(*line, nullptr, false);
        return reply.is_discarded() ? nlohmann::json::object() : reply;
    }
    // An object's fields of one component type (`inspect`).
    nlohmann::json fields(const std::string& path, const std::string& type) {
        for (const nlohmann::json& c :
             ask({{"cmd", "inspect"}, {"path", path}}).value("components", nlohmann::json::array()))
            if (c.value("type", "") == type) return c["fields"];
        return nlohmann::json::object();
    }

    // Sends without waiting; the reply is read by finish() (or the next ask()).
    void post(nlohmann::json request) {
        request["id"] = ++id_;
        game_.send(request.dump());
        ++outstanding_;
    }
    // Reads the replies to everything posted; false when the game stopped answering.
    bool finish() {
        for (; outstanding_ > 0; --outstanding_)
            if (!game_.readLine()) {
                outstanding_ = 0;
                return false;
            }
        return true;
    }

    // The certified moves of race level `position` (1-based) of `side`, and the level's number.
    struct Level {
        int number = 0;
        std::vector<std::pair<int, int>> moves;  // tube indices, from 0
    };
    const Level& level(int side, int position) {
        Level& l = levels_[{side, position}];
        if (l.number == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "race-%s-%02d.json", side == 1 ? "a" : "b", position);
            std::ifstream in(assets_ + "/levels/" + name);
            const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
            if (j.is_object()) {
                l.number = j.value("Levelnumber", 0);
                for (const nlohmann::json& m : j["certified"]["solution"]) l.moves.push_back({m[0], m[1]});
            }
        }
        return l;
    }

private:
    std::string assets_;
    test::GameProcess game_;
    int id_ = 0;
    int outstanding_ = 0;
    std::map<std::pair<int, int>, Level> levels_;
};

}  // namespace ct::bench
