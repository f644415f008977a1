#pragma once
// The game's log: one line per event, to stderr and to a ring buffer that the
// automation driver reads back. Kept free of spdlog/fmt so that every file may include it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ct::log {

enum class Level { Debug, Info, Warn, Error };

void write(Level level, std::string_view message);
inline void debug(std::string_view m) { write(Level::Debug, m); }
inline void info(std::string_view m) { write(Level::Info, m); }
inline void warn(std::string_view m) { write(Level::Warn, m); }
inline void error(std::string_view m) { write(Level::Error, m); }

// Lines written since sequence number `since`; `next` receives the number to ask for next time.
std::vector<std::string> recent(std::uint64_t since, std::uint64_t& next);

// Quiet the console (the ring buffer keeps everything). Used by tests and the driver.
void setConsoleLevel(Level minimum);
// No console at all: for a program that writes its own structured log and forwards the lines
// it reads with recent().
void setConsoleOff();
// Also append every line to this file (empty: none).
void setFile(const std::string& path);

}  // namespace ct::log
