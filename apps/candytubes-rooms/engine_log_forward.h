#pragma once
// Some parts of the node (the shared directory) log through the engine's log. With JSON logs its
// console stays off and its lines join the node's own sink, so stderr holds only JSON objects.
#include <chrono>
#include <cstdint>
#include <string>

#include "engine/log/log.h"
#include "rooms/server/ops/node_ops.h"

namespace ct::rooms::ops {

class EngineLogForward {
public:
    EngineLogForward(NodeOps& ops, bool on) : ops_(ops), on_(on) {
        if (on_) log::setConsoleOff();
    }
    // From the main loop; reads the engine's new lines a few times a second (`all`: now).
    void pump(bool all = false) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        if (!all && now < next_) return;
        next_ = now + std::chrono::milliseconds(100);
        for (const std::string& line : log::recent(seq_, seq_)) {
            // "level: text"
            const std::size_t colon = line.find(": ");
            const std::string level = colon == std::string::npos ? "info" : line.substr(0, colon);
            const std::string text = colon == std::string::npos ? line : line.substr(colon + 2);
            const LogLevel l = level == "error" ? LogLevel::Error
                               : level == "warn" ? LogLevel::Warn
                               : level == "debug" ? LogLevel::Debug
                                                  : LogLevel::Info;
            ops_.log(l, "library", text);
        }
    }

private:
    NodeOps& ops_;
    bool on_;
    std::uint64_t seq_ = 0;
    std::chrono::steady_clock::time_point next_{};
};

}  // namespace ct::rooms::ops
