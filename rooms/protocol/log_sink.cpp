/*
 * Packs the parts of a log call into one record and hands it to a sink. The stderr sink drops
 * records below its minimum level and prints only level and message, so event names and fields
 * don't show there.
 */
#include "rooms/protocol/log_sink.h"

#include <cstdio>

namespace ct::rooms {

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warn: return "warn";
        case LogLevel::Error: return "error";
    }
    return "info";
}

void StderrLogSink::write(const LogRecord& r) {
    if (r.level < minimum_) return;
    std::string line = std::string("[") + logLevelName(r.level) + "] rooms: ";
    line.append(r.message);
    line.push_back('\n');
    std::fputs(line.c_str(), stderr);  // one call per line: lines of two threads never interleave
}

void writeLog(LogSink& sink, LogLevel level, std::string_view event, std::string_view message, std::vector<LogField> fields) {
    LogRecord r;
    r.level = level;
    // The record only views the caller's text, so a sink that keeps it past write() must copy it.
    r.event = event;
    r.message = message;
    r.fields = std::move(fields);
    sink.write(r);
}

std::shared_ptr<LogSink> defaultLogSink() {
    static const std::shared_ptr<LogSink> sink = std::make_shared<StderrLogSink>(LogLevel::Warn);
    return sink;
}

}  // namespace ct::rooms
