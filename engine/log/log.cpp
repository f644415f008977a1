/*
 * Sends each log line, under one mutex, to the console logger, to a file logger when one is set,
 * and to a bounded ring of text. Readers poll the ring by sequence number, handing back the number
 * they last received to get just newer lines. Console and file settings leave the ring untouched.
 */
#include "engine/log/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <deque>
#include <mutex>

namespace ct::log {
namespace {

constexpr std::size_t kRingSize = 2000;

struct State {
    std::mutex mutex;  // the ads SDK stand-in logs from its worker thread
    std::deque<std::string> ring;
    // Sequence number of ring.front(): line n sits at ring[n - firstSeq], so this must rise by one
    // for each line dropped.
    std::uint64_t firstSeq = 0;
    std::shared_ptr<spdlog::logger> console;
    std::shared_ptr<spdlog::logger> file;

    State() {
        console = spdlog::stderr_color_mt("candytubes");
        console->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
        console->set_level(spdlog::level::info);
    }
};

State& state() {
    static State s;
    return s;
}

spdlog::level::level_enum toSpd(Level l) {
    switch (l) {
        case Level::Debug: return spdlog::level::debug;
        case Level::Info: return spdlog::level::info;
        case Level::Warn: return spdlog::level::warn;
        case Level::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

const char* name(Level l) {
    switch (l) {
        case Level::Debug: return "debug";
        case Level::Info: return "info";
        case Level::Warn: return "warn";
        case Level::Error: return "error";
    }
    return "info";
}

}  // namespace

void write(Level level, std::string_view message) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The message goes in as an argument, not as the format string, so braces in it print
    // literally.
    s.console->log(toSpd(level), "{}", message);
    if (s.file) s.file->log(toSpd(level), "{}", message);
    std::string line = std::string(name(level)) + ": " + std::string(message);
    s.ring.push_back(std::move(line));
    if (s.ring.size() > kRingSize) {
        s.ring.pop_front();
        ++s.firstSeq;
    }
}

std::vector<std::string> recent(std::uint64_t since, std::uint64_t& next) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::vector<std::string> out;
    std::uint64_t end = s.firstSeq + s.ring.size();
    // Lines already dropped are skipped: with firstSeq 500 and 2000 lines held, since = 100
    // returns 500 to 2499 and next becomes 2500.
    for (std::uint64_t i = std::max(since, s.firstSeq); i < end; ++i) out.push_back(s.ring[i - s.firstSeq]);
    next = end;
    return out;
}

void setConsoleLevel(Level minimum) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.console->set_level(toSpd(minimum));
}

void setConsoleOff() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.console->set_level(spdlog::level::off);
}

void setFile(const std::string& path) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (path.empty()) {
        s.file.reset();
        return;
    }
    s.file = spdlog::basic_logger_mt("candytubes-file", path);
    s.file->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
    // Warnings and errors are flushed at once; lesser lines may wait in the buffer.
    s.file->flush_on(spdlog::level::warn);
}

}  // namespace ct::log
