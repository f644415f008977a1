/*
 * Ranks a level's takes by length and draws one from the third that suits a pace, which is kept in
 * the prefs as a number that a race result moves by one step.
 */
#include "game/bot/bot_pace.h"

#include <algorithm>
#include <numeric>

#include "engine/device/random_source.h"
#include "engine/store/prefs_service.h"
#include "game/save/saved_keys.h"

namespace ct {

const char* paceName(BotPace pace) {
    switch (pace) {
        case BotPace::Slow: return "slow";
        case BotPace::Average: return "average";
        case BotPace::Quick: return "quick";
    }
    return "average";
}

std::size_t chooseTake(const std::vector<Recording>& recordings, BotPace pace, RandomSource& draw) {
    const std::size_t n = recordings.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return recordingSeconds(recordings[a]) < recordingSeconds(recordings[b]);
    });
    // Band 0 the quickest takes, band 2 the slowest; a band never empty (n >= 1).
    const std::size_t band = pace == BotPace::Quick ? 0 : pace == BotPace::Average ? 1 : 2;
    // Integer division places the cuts: 4 takes split into 1, 1 and 2. With 2 takes the quick band
    // runs from 0 to 0, so it is empty and the fallback below picks index 0.
    std::size_t from = band * n / 3, to = (band + 1) * n / 3;
    if (from == to) {
        // Fewer takes than bands: the take nearest to the band's place.
        const std::size_t at = std::min(n - 1, band * (n - 1) / 2);
        return order[at];
    }
    return order[from + std::size_t(draw.rangeInt(0, int(to - from)))];
}

BotPace savedBotPace(World& world) {
    const int v = prefs(world).getInt(prefs_keys::kBotPace.name, prefs_keys::kBotPace.fallback);
    // A stored number outside the enum is pulled to the nearest end, so 7 reads as Quick.
    return BotPace(std::clamp(v, 0, 2));
}

BotPace recordBotRaceResult(World& world, bool playerWon) {
    // A win at Quick or a loss at Slow leaves the pace where it is.
    const int next = std::clamp(int(savedBotPace(world)) + (playerWon ? 1 : -1), 0, 2);
    prefs(world).setInt(prefs_keys::kBotPace.name, next);
    return BotPace(next);
}

}  // namespace ct
