#pragma once
// The analytics SDK stand-in: progression, design and business events, one JSON line each,
// appended to a file (the game's: <data-dir>/analytics.jsonl) with a timestamp and the session id.
//
// Line shapes (keys in this order; "ts" is UTC wall-clock time with milliseconds):
//   {"ts":"2026-12-24T02:10:00.123Z","session":"<uuid>","category":"progression","status":1,
//    "progression01":"Level - 4"}                       progression02/03 only when given
//   {"ts":...,"session":...,"category":"design","eventId":"tap_store"}  "value" only when given
//   {"ts":...,"session":...,"category":"business","currency":"Coins","amount":150,"itemType":"skin",
//    "itemId":"","cartType":"","receipt":"","signature":""}
// Status numbers: start 1, complete 2, fail 3 (undefined, 0, is refused).
//
// Events sent before initialize() wait and are written by it, in order. A file that cannot be
// written is logged once; the events are then dropped (kept in memory for lines()). Main thread.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "platform/analytics/analytics_types.h"

namespace ct::analytics {

class AnalyticsSdk : public Service {
public:
    explicit AnalyticsSdk(World&) {}

    // Where the lines go (empty: nowhere, lines() only). Set before initialize.
    void setOutput(std::filesystem::path file);
    const std::filesystem::path& output() const { return output_; }
    // The session id of this run; random when not set before initialize.
    void setSessionId(std::string id) { session_ = std::move(id); }
    const std::string& sessionId() const { return session_; }

    // Starts the session; later calls do nothing.
    void initialize();
    bool initialized() const { return initialized_; }

    // False (and nothing sent) for status Undefined or an empty first progression name.
    bool addProgressionEvent(ProgressionStatus status, const std::string& progression01,
                             const std::string& progression02 = {}, const std::string& progression03 = {});
    bool addDesignEvent(const std::string& eventId, std::optional<double> value = std::nullopt);
    void addBusinessEvent(const std::string& currency, int amount, const std::string& itemType,
                          const std::string& itemId, const std::string& cartType, const std::string& receipt,
                          const std::string& signature);

    // Every line of this session so far (written or waiting), oldest first.
    const std::vector<std::string>& lines() const { return lines_; }
    bool writeFailed() const { return writeFailed_; }

private:
    void send(std::string body);  // body: the event's own fields, without braces
    void write(const std::string& line);

    std::filesystem::path output_;
    std::ofstream file_;
    std::string session_;
    bool initialized_ = false;
    bool writeFailed_ = false;
    std::vector<std::string> lines_;
    std::vector<std::string> waiting_;  // bodies sent before initialize
};

inline AnalyticsSdk& analyticsSdk(World& w) { return w.service<AnalyticsSdk>(); }

// The game's analytics file in its data directory.
inline std::filesystem::path analyticsFile(const std::filesystem::path& dataDir) { return dataDir / "analytics.jsonl"; }

}  // namespace ct::analytics
