/*
 * Turns a stream of JSON event lines into counts per level and per design event, and prints them
 * as a text table. readFunnel works in two passes: it first tallies the lines and collects session
 * ids in sets, then derives distinct sessions and drop-offs from those sets once all lines are
 * read. formatFunnel needs only the finished report.
 */
#include "platform/analytics/analytics_report.h"

#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

namespace ct::analytics {
namespace {

// n of "Level - n", or 0.
int levelOf(const std::string& name) {
    static const std::string prefix = "Level - ";
    // Allows one to nine digits, so the sum below stays within int (at most 999999999).
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 9)
        return 0;
    int n = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        // "Level - 12" gives 1, then 1 * 10 + 2 = 12.
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// "Assist:<what>:<level>" -> level, and `id` cut to "Assist:<what>"; 0 (id unchanged) for other ids.
int assistLevel(std::string& id) {
    if (id.rfind("Assist:", 0) != 0) return 0;
    const std::size_t colon = id.rfind(':');
    // The prefix's own colon is at index 6, so "Assist:hint" stops here. In "Assist:hint:4" the
    // last colon is at 11, giving level 4 and the id "Assist:hint".
    if (colon == std::string::npos || colon < 7) return 0;
    // Borrows levelOf so that assists follow the same digit rules as level names.
    const int level = levelOf("Level - " + id.substr(colon + 1));
    if (level > 0) id.resize(colon);
    return level;
}

}  // namespace

FunnelReport readFunnel(std::istream& in) {
    FunnelReport r;
    std::map<int, std::set<std::string>> reached;  // level -> sessions that started it
    std::set<std::string> sessions;
    std::map<std::string, std::set<std::string>> designSessions;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // With exceptions turned off, a malformed line yields a discarded value, which is counted
        // below instead of thrown.
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            ++r.skipped;
            continue;
        }
        auto category = j.find("category");
        if (category == j.end() || !category->is_string()) {
            ++r.skipped;
            continue;
        }
        if (*category == "design") {
            auto id = j.find("eventId");
            if (id == j.end() || !id->is_string()) {
                ++r.skipped;
                continue;
            }
            std::string name = id->get<std::string>();
            // Must run before the name is used as a key, because it cuts the level off; that way
            // one assist counts under a single id across levels. A level known only from assists
            // still gets a row.
            if (const int level = assistLevel(name); level > 0) ++r.levels[level].assists;
            ++r.designEvents[name].events;
            auto s = j.find("session");
            // Events without a session id share the empty string and together count as one
            // session.
            designSessions[name].insert(s != j.end() && s->is_string() ? s->get<std::string>() : std::string());
            continue;
        }
        if (*category != "progression") continue;  // business events are no part of the funnel
        auto status = j.find("status");
        auto name = j.find("progression01");
        int level = name != j.end() && name->is_string() ? levelOf(name->get<std::string>()) : 0;
        if (status == j.end() || !status->is_number_integer() || level <= 0) {
            ++r.skipped;
            continue;
        }
        std::string session;
        if (auto s = j.find("session"); s != j.end() && s->is_string()) session = s->get<std::string>();
        LevelFunnel& f = r.levels[level];
        switch (status->get<int>()) {
            case 1:
                ++f.starts;
                // Only starts enter this set, so a level's session count ignores sessions that
                // merely completed or failed it.
                reached[level].insert(session);
                break;
            case 2: ++f.completions; break;
            case 3: ++f.failures; break;
            // The continue applies to the reading loop, so an unknown status adds neither to
            // events nor to sessions.
            default: ++r.skipped; continue;
        }
        ++r.events;
        sessions.insert(session);
    }
    r.sessions = int(sessions.size());
    for (auto& [name, count] : r.designEvents) count.sessions = int(designSessions[name].size());
    // The map is ordered by level, so the next entry is the next higher level present. The last
    // level breaks out and keeps -1, printed as "-".
    for (auto it = r.levels.begin(); it != r.levels.end(); ++it) {
        const auto& here = reached[it->first];
        it->second.sessions = int(here.size());
        auto next = std::next(it);
        if (next == r.levels.end()) break;
        // The next level in the file, usually n + 1 (a skipped level leaves a gap).
        const auto& there = reached[next->first];
        int dropped = 0;
        // If a, b and c started this level and b and d the next, a and c are dropped: 2. Session d
        // does not matter here.
        for (const auto& s : here)
            if (!there.count(s)) ++dropped;
        it->second.droppedBefore = dropped;
    }
    return r;
}

std::string formatFunnel(const FunnelReport& r) {
    std::string out;
    char buf[200];
    std::snprintf(buf, sizeof buf, "Level funnel: %d level events from %d session%s", r.events, r.sessions,
                  r.sessions == 1 ? "" : "s");
    out += buf;
    if (r.skipped) out += " (" + std::to_string(r.skipped) + " unreadable line" + (r.skipped == 1 ? "" : "s") + " skipped)";
    out += "\n";
    if (r.levels.empty()) {
        out += "No level events yet.\n";
    } else {
        // The column widths must match those of the row format below.
        std::snprintf(buf, sizeof buf, "%6s %8s %10s %9s %9s %8s  %s\n", "level", "starts", "completed", "failed",
                      "sessions", "assists", "drop before the next level");
        out += buf;
        for (const auto& [level, f] : r.levels) {
            std::string drop = "-";
            if (f.droppedBefore >= 0) {
                // Adding half the divisor rounds to the nearest percent: 2 of 3 gives (200 + 1) /
                // 3 = 67. A level without starts gets 0 rather than a division by zero.
                int pct = f.sessions ? (f.droppedBefore * 100 + f.sessions / 2) / f.sessions : 0;
                drop = std::to_string(f.droppedBefore) + " (" + std::to_string(pct) + "%)";
            }
            std::snprintf(buf, sizeof buf, "%6d %8d %10d %9d %9d %8d  %s\n", level, f.starts, f.completions, f.failures,
                          f.sessions, f.assists, drop.c_str());
            out += buf;
        }
    }
    if (!r.designEvents.empty()) {
        out += "Design events:\n";
        std::snprintf(buf, sizeof buf, "%8s %9s  %s\n", "events", "sessions", "id");
        out += buf;
        for (const auto& [name, count] : r.designEvents) {
            std::snprintf(buf, sizeof buf, "%8d %9d  ", count.events, count.sessions);
            // The id is appended outside the buffer, since its length is unbounded and snprintf
            // would cut it.
            out += buf + name + "\n";
        }
    }
    return out;
}

}  // namespace ct::analytics
