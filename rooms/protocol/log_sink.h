#pragma once
// LogSink: where the room service's server and client write their log lines. Neither includes
// the engine: whoever runs them hands in a sink (the game forwards to its own log, the server
// app to stderr or a structured format). Lines carry a short stable event name and fields beside
// the human text, so a sink may write them as plain text or as one JSON object per line.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ct::rooms {

enum class LogLevel : std::uint8_t { Debug, Info, Warn, Error };
const char* logLevelName(LogLevel level);

struct LogField {
    std::string key;
    std::string value;     // already printable (names are escaped by the writer)
    bool number = false;   // the value is a decimal number
};

struct LogRecord {
    LogLevel level = LogLevel::Info;
    std::string_view event;    // e.g. "kick", "refused", "listening"
    std::string_view message;  // one line of text for people
    std::vector<LogField> fields;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    // Called on the thread of the server's poll (or the client's service()); must not block long.
    virtual void write(const LogRecord& record) = 0;
};

// One record, built from its parts, to `sink`.
void writeLog(LogSink& sink, LogLevel level, std::string_view event, std::string_view message,
              std::vector<LogField> fields = {});

// "rooms: <message>" on stderr, at `minimum` and above.
class StderrLogSink final : public LogSink {
public:
    explicit StderrLogSink(LogLevel minimum = LogLevel::Info) : minimum_(minimum) {}
    void write(const LogRecord& record) override;

private:
    LogLevel minimum_;
};

// Drops everything (tests that provoke refusals on purpose).
class NullLogSink final : public LogSink {
public:
    void write(const LogRecord&) override {}
};

// The sink to use when none was given.
std::shared_ptr<LogSink> defaultLogSink();

}  // namespace ct::rooms
