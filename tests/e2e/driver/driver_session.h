#pragma once
// The game binary under test, played through its driver: one JSON request per line out, one
// checked JSON reply per line back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game_process.h"

namespace ct::test {

class DriverSession {
public:
    DriverSession(const std::string& exe, const std::vector<std::string>& args) : process(exe, args) {}

    // Sends `request` with the next id; returns the reply (an empty object when none came).
    nlohmann::json ask(nlohmann::json request) {
        request["id"] = ++id_;
        process.send(request.dump());
        std::optional<std::string> line = process.readLine();
        if (!line) {
            ADD_FAILURE() << "no reply to " << request.dump() << "; stderr:\n" << process.stderrText();
            return nlohmann::json::object();
        }
        nlohmann::json reply = nlohmann::json::parse(*line, nullptr, false);
        EXPECT_FALSE(reply.is_discarded()) << "stdout carries only JSON replies, got: " << *line;
        EXPECT_EQ(reply.value("id", -1), id_) << *line;
        return reply;
    }
    // As ask, and the reply must say ok.
    nlohmann::json ok(nlohmann::json request) {
        nlohmann::json reply = ask(request);
        EXPECT_EQ(reply.value("ok", false), true) << request.dump() << " -> " << reply.dump();
        return reply;
    }

    // Asks the game to quit; it must exit with status 0.
    void quit() {
        process.send(R"({"id":"bye","cmd":"quit"})");
        process.readLine();
        EXPECT_EQ(process.wait(), 0);
    }

    GameProcess process;

private:
    int id_ = 0;
};

}  // namespace ct::test
