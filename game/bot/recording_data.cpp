/*
 * Converts between level numbers and entry names, finds entries and adds up pauses. Lookup
 * compares the text of the name, so an entry is found only if it is spelled exactly as
 * recordingName writes it.
 */
#include "game/bot/recording_data.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ct {

std::string recordingName(int levelID) {
    return "Level" + std::to_string(levelID);
}

std::optional<int> levelOfRecordingName(const std::string& name) {
    if (name.rfind("Level", 0) != 0) return std::nullopt;
    const std::string digits = name.substr(5);
    const bool minus = !digits.empty() && digits[0] == '-';
    const std::string body = minus ? digits.substr(1) : digits;
    // "Level07" and "Level-0" are refused because recordingName never produces them. The limit of
    // ten digits keeps stoll from overflowing; 9999999999 passes here and is turned away by the
    // 32-bit range check.
    if (body.empty() || body.size() > 10 || (body[0] == '0' && (body.size() > 1 || minus)) ||
        !std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long long n = std::stoll(digits);
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return int(n);
}

BotRecordingsData* RecordingData::find(int levelID) {
    const std::string name = recordingName(levelID);
    auto it = std::find_if(Actions.begin(), Actions.end(),
                           [&](const BotRecordingsData& entry) { return entry.name == name; });
    return it == Actions.end() ? nullptr : &*it;
}

const BotRecordingsData* RecordingData::find(int levelID) const {
    // The other overload changes nothing, so the cast merely shares its search.
    return const_cast<RecordingData*>(this)->find(levelID);
}

double recordingSeconds(const Recording& recording) {
    double total = 0;
    for (const BotAction& a : recording.Actions) total += a.TappedAfterSeconds;
    return total;
}

}  // namespace ct
