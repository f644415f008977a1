/*
 * Turns log records into single lines of JSON and writes them to a stream or a callback. write()
 * drops records below the minimum level, builds the line with format(), and takes the mutex only
 * for the output, so lines from different threads do not mix.
 */
#include "rooms/server/ops/json_log.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

#include <nlohmann/json.hpp>

namespace ct::rooms::ops {

namespace {

std::string utcNow() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = std::time_t(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[96];  // room for any int the format could meet, so the compiler sees no truncation
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
    return buf;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

JsonLogSink::JsonLogSink(std::string node, LogLevel minimum, std::FILE* out)
    : node_(std::move(node)), minimum_(minimum), out_(out) {}

// out_ stays null here, so lineFn must hold a callable.
JsonLogSink::JsonLogSink(std::string node, LogLevel minimum, std::function<void(const std::string&)> lineFn)
    : node_(std::move(node)), minimum_(minimum), lineFn_(std::move(lineFn)) {}

// Matches anywhere in the name and ignores ASCII case, so "accessToken" is caught by "token".
bool JsonLogSink::secretKey(const std::string& key) {
    std::string k;
    for (char c : key) k += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return contains(k, "token") || contains(k, "secret") || contains(k, "ticket") || contains(k, "password");
}

std::string JsonLogSink::format(const LogRecord& r) const {
    nlohmann::ordered_json j;
    j["time"] = utcNow();
    j["level"] = logLevelName(r.level);
    j["node"] = node_;
    j["event"] = std::string(r.event);
    j["msg"] = std::string(r.message);
    for (const LogField& f : r.fields) {
        // The same test makes the first of two fields with one key win.
        if (j.contains(f.key)) continue;  // the fixed keys above are not a field's to replace
        if (secretKey(f.key)) {
            j[f.key] = "[redacted]";
        } else if (f.number) {
            // A value goes out as a JSON number only if strtoll() consumes all of it: "42" becomes
            // 42, while "1.5" stops at the point and stays a string.
            char* end = nullptr;
            const long long v = std::strtoll(f.value.c_str(), &end, 10);
            if (!f.value.empty() && end && *end == '\0') j[f.key] = v;
            else j[f.key] = f.value;
        } else {
            j[f.key] = f.value;
        }
    }
    // Without the replace handler, dump() throws on invalid UTF-8.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void JsonLogSink::write(const LogRecord& r) {
    if (r.level < minimum_) return;
    std::string line = format(r);
    std::lock_guard lock(mutex_);
    // Called with the mutex held, so lineFn must not log to this sink.
    if (lineFn_) return lineFn_(line);
    line.push_back('\n');
    std::fputs(line.c_str(), out_);
    std::fflush(out_);  // a collector reading a pipe sees each line as it happens
}

}  // namespace ct::rooms::ops
