// libFuzzer target: what the operators' HTTP port makes of a request head, and the JSON log line
// made of fields of any bytes. The first byte picks which: even = a request head, odd = log fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "rooms/server/ops/http_endpoint.h"
#include "rooms/server/ops/json_log.h"

namespace {

using namespace ct::rooms;

void request(const std::string& head) {
    static const std::vector<std::pair<std::string, std::function<ops::HttpReply()>>> routes = {
        {"/metrics", [] { return ops::HttpReply{200, "text/plain", "up 1\n"}; }},
        {"/healthz", [] { return ops::HttpReply{503, "text/plain", "draining\n"}; }},
    };
    bool headOnly = false;
    const ops::HttpReply r = ops::answerRequest(head, routes, headOnly);
    // Only the two paths are served; everything else is one of the refusals.
    if (r.status != 200 && r.status != 503 && r.status != 400 && r.status != 404 && r.status != 405) __builtin_trap();
    if (headOnly && r.status != 200 && r.status != 503) __builtin_trap();
}

void logLine(const std::string& bytes) {
    static ops::JsonLogSink sink("node", LogLevel::Debug, [](const std::string&) {});
    LogRecord r;
    std::size_t third = bytes.size() / 3;
    const std::string key = bytes.substr(0, third), value = bytes.substr(third, third), msg = bytes.substr(2 * third);
    r.event = "fuzz";
    r.message = msg;
    r.fields = {{key, value, (bytes.size() & 1) != 0}, {"room", value}};
    const std::string line = sink.format(r);
    // Always one line of valid JSON, whatever the bytes.
    if (line.find('\n') != std::string::npos) __builtin_trap();
    if (nlohmann::json::parse(line, nullptr, false).is_discarded()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) request(rest);
    else logLine(rest);
    return 0;
}
