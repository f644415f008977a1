#pragma once
// EngineLogSink: the room service's log lines into the game's own log (the console and the ring
// buffer the driver's "log" command reads), as "rooms: <message>".
#include <string>

#include "engine/log/log.h"
#include "rooms/protocol/log_sink.h"

namespace ct::rooms {

class EngineLogSink final : public LogSink {
public:
    void write(const LogRecord& r) override {
        const log::Level level = r.level == LogLevel::Debug  ? log::Level::Debug
                                 : r.level == LogLevel::Info ? log::Level::Info
                                 : r.level == LogLevel::Warn ? log::Level::Warn
                                                             : log::Level::Error;
        log::write(level, "rooms: " + std::string(r.message));
    }
};

}  // namespace ct::rooms
