#pragma once
// The level funnel of an analytics file: per level the progression starts, completions and
// failures, the sessions that reached it, how many of those never started the next level and the
// assists used on it; then every design event with its count.
// Levels are read from progression names "Level - n".
#include <istream>
#include <map>
#include <string>

namespace ct::analytics {

struct LevelFunnel {
    int starts = 0;
    int completions = 0;
    int failures = 0;
    int sessions = 0;         // sessions that started the level
    int droppedBefore = -1;   // of those, sessions that never started the next level; -1 for the last level
    int assists = 0;          // design events "Assist:<what>:<level>" of this level (undo, hint, extra tube, time up)
};

struct DesignCount {
    int events = 0;
    int sessions = 0;
};

struct FunnelReport {
    std::map<int, LevelFunnel> levels;
    int sessions = 0;            // sessions with at least one level event
    int events = 0;              // level progression events read
    int skipped = 0;             // lines that are no JSON object or no event we know
    // Design events by id; an assist's "Assist:<what>:<level>" counts under "Assist:<what>".
    std::map<std::string, DesignCount> designEvents;
};

// Reads JSON lines; never throws on bad input (bad lines count as skipped).
FunnelReport readFunnel(std::istream& in);
// The report as a table for a terminal.
std::string formatFunnel(const FunnelReport& report);

}  // namespace ct::analytics
