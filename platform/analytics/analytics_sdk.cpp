/*
 * Records game events as JSON lines, each stamped with the time and a session id. The add methods
 * check their input where needed and build the fields of one event, and send completes the line,
 * keeps it in lines_ and passes it to write, which appends it to the output file if one is set.
 * Until initialize has run, send only queues the fields; initialize picks the session and then
 * sends the queue in order.
 */
#include "platform/analytics/analytics_sdk.h"

#include <chrono>
#include <ctime>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/device/guid.h"
#include "engine/log/log.h"

namespace ct::analytics {
namespace {

std::string utcNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds, so the two parts belong to one moment.
    int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

std::string randomSession() {
    std::random_device rd;
    GuidBytes b{};
    for (auto& x : b) x = std::uint8_t(rd());
    return guidText(stampV4(b));
}

// `"key":value` with the value JSON-encoded.
template <class V>
std::string field(const char* key, const V& value) {
    // Each field brings its own leading comma, so fields can be strung together after the session:
    // field("status", 2) gives ,"status":2. The replace handler swaps invalid UTF-8 for a
    // substitute character, where the default would throw.
    return std::string(",\"") + key + "\":" + nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void AnalyticsSdk::setOutput(std::filesystem::path file) {
    output_ = std::move(file);
    // Closing makes write open the new path at the next event, and clearing the flag lets that
    // path give its own warning. Lines sent earlier are not written to the new file.
    file_.close();
    writeFailed_ = false;
}

void AnalyticsSdk::initialize() {
    if (initialized_) return;
    // Has to be set before the loop below, or send would put each event back in the queue. The
    // session is settled first too, since send writes it into every line.
    initialized_ = true;
    if (session_.empty()) session_ = randomSession();
    log::info("analytics: session " + session_ + (output_.empty() ? "" : " to " + output_.string()));
    std::vector<std::string> waiting;
    waiting.swap(waiting_);
    for (auto& body : waiting) send(std::move(body));
}

bool AnalyticsSdk::addProgressionEvent(ProgressionStatus status, const std::string& progression01,
                                       const std::string& progression02, const std::string& progression03) {
    const int s = int(status);
    // A refused event returns false and leaves nothing behind. The codes 1 to 3 are those
    // readFunnel counts as start, completion and failure.
    if (s < 1 || s > 3 || progression01.empty()) {
        log::warn("analytics: progression event refused (status " + std::to_string(s) + ", name \"" +
                  progression01 + "\")");
        return false;
    }
    std::string body = field("category", "progression") + field("status", s) + field("progression01", progression01);
    if (!progression02.empty()) body += field("progression02", progression02);
    if (!progression03.empty()) body += field("progression03", progression03);
    send(std::move(body));
    return true;
}

bool AnalyticsSdk::addDesignEvent(const std::string& eventId, std::optional<double> value) {
    if (eventId.empty()) {
        log::warn("analytics: design event without an id refused");
        return false;
    }
    std::string body = field("category", "design") + field("eventId", eventId);
    // A value of 0 is written; only an absent one leaves the field out.
    if (value) body += field("value", *value);
    send(std::move(body));
    return true;
}

void AnalyticsSdk::addBusinessEvent(const std::string& currency, int amount, const std::string& itemType,
                                    const std::string& itemId, const std::string& cartType,
                                    const std::string& receipt, const std::string& signature) {
    // Nothing is checked or left out here: empty strings are written as empty fields.
    send(field("category", "business") + field("currency", currency) + field("amount", amount) +
         field("itemType", itemType) + field("itemId", itemId) + field("cartType", cartType) +
         field("receipt", receipt) + field("signature", signature));
}

void AnalyticsSdk::send(std::string body) {
    if (!initialized_) {
        waiting_.push_back(std::move(body));
        return;
    }
    // The time is read here, so an event that waited carries the time it was sent from the queue.
    std::string line = "{\"ts\":\"" + utcNow() + "\"" + field("session", session_) + body + "}";
    lines_.push_back(line);
    write(line);
}

void AnalyticsSdk::write(const std::string& line) {
    if (output_.empty()) return;
    if (!file_.is_open()) {
        file_.clear();
        // Opened for appending, so the lines of earlier runs stay in the file.
        file_.open(output_, std::ios::app);
    }
    if (file_.is_open()) {
        file_ << line << '\n';
        file_.flush();  // one line per event survives a crash of the game
    }
    // Catches both a file that would not open and a write that failed. The warning comes once
    // until setOutput resets the flag, though each further event tries again.
    if (!file_.is_open() || !file_) {
        if (!writeFailed_) log::warn("analytics: cannot write " + output_.string() + "; events are not kept");
        writeFailed_ = true;
        file_.close();  // try to open it again with the next event
    }
}

}  // namespace ct::analytics
