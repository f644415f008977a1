// Recordings files come from disk: the loader must refuse anything malformed with a message and never
// crash, and what it accepts must survive being written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/bot/recordings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ct::RecordingsLoad r = ct::parseRecordingsText(text, "fuzz.json");
    if (r.ok()) {
        for (const auto& entry : r.data.Actions)
            if (!ct::levelOfRecordingName(entry.name)) __builtin_trap();  // names a level, as promised
        ct::RecordingsLoad again = ct::parseRecordingsText(ct::formatRecordingsText(r.data), "re");
        if (!again.ok() || !(again.data == r.data)) __builtin_trap();
    } else if (r.error.rfind("fuzz.json: ", 0) != 0) {
        __builtin_trap();  // every refusal names the file
    }
    return 0;
}
