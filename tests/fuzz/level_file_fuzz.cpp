// Level files come from disk and from level authors: the loader must reject anything malformed
// with a message, never crash or accept a level the board cannot hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/board/leveldata/level_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ct::leveldata::LoadResult r = ct::leveldata::parseLevelText(text, "fuzz.json");
    if (r.ok()) {
        for (const auto& tube : r.level.tubes)
            if (tube.candies.size() > 4) __builtin_trap();  // the loader promised at most four
        // What we accept we must be able to write back and read again.
        ct::leveldata::LoadResult again = ct::leveldata::parseLevelText(ct::leveldata::formatLevelText(r.level), "re");
        if (!again.ok()) __builtin_trap();
    }
    return 0;
}
