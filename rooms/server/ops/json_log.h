#pragma once
// JsonLogSink: the room server's log as one JSON object per line, for a log collector:
//
//   {"time":"2027-01-01T01:02:03.456Z","level":"warn","node":"rooms-1","event":"kick",
//    "msg":"dropping client 7 (RateLimited): ...","client":7,"cause":"RateLimited"}
//
// time (UTC, milliseconds), level, node, event and msg come first, then the record's fields (room,
// actor, cause, ...) in their order. Bytes that are not UTF-8 are replaced, so a room name of any
// content still makes a valid line. Fields named like a secret (token, secret, ticket, password)
// are written as "[redacted]": the server never logs one, and the sink makes sure of it.
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "rooms/protocol/log_sink.h"

namespace ct::rooms::ops {

class JsonLogSink final : public LogSink {
public:
    // Lines go to `out` (stderr by default), or to `lineFn` when given (tests).
    explicit JsonLogSink(std::string node, LogLevel minimum = LogLevel::Info, std::FILE* out = stderr);
    JsonLogSink(std::string node, LogLevel minimum, std::function<void(const std::string&)> lineFn);
    void write(const LogRecord& record) override;

    // The line write() emits, without the newline.
    std::string format(const LogRecord& record) const;
    static bool secretKey(const std::string& key);

private:
    std::string node_;
    LogLevel minimum_;
    std::FILE* out_ = nullptr;
    std::function<void(const std::string&)> lineFn_;
    std::mutex mutex_;  // the server thread and the app's main thread both log
};

}  // namespace ct::rooms::ops
