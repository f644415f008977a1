#pragma once
// How fast the scripted player plays, in game seconds between presses. Shaped after people playing a
// sorting puzzle on a phone: a look at the board before the first pick; before every later pick a
// think time that grows with the number of tubes and varies from move to move (log-normal, so most
// picks come quickly and a few take much longer); a quick follow-up tap for the drop once the candy is
// up; moves that continue the previous one (same tubes again) come faster; a mistake costs a moment
// to notice before the correction.
#include <cstdint>

#include "engine/device/random_source.h"

namespace ct::record {

struct PaceModel {
    double readBase = 1.2;       // first pick: a look at the whole board...
    double readPerTube = 0.25;   // ... longer on a bigger board
    double thinkBase = 0.45;     // later picks: median seconds before the press...
    double thinkPerTube = 0.11;  // ... plus this per tube on the board
    double thinkSpread = 0.35;   // log-normal sigma of a think time
    double chainFactor = 0.6;    // a pick from the tube just dropped on, or of the tube just taken from
    double dropMedian = 0.38;    // pick → drop, the candy is up and the target was chosen with it
    double dropSpread = 0.25;
    double noticeMedian = 0.55;  // a refused drop or a wrong pick: seconds to notice and react
    double minPause = 0.25;      // no two presses closer than this (a quick double tap)
    double maxFactor = 3.0;      // a draw is held within [median / maxFactor, median * maxFactor]

    // The same habits, every pause `factor` times as long (a slower or quicker player).
    PaceModel scaled(double factor) const {
        PaceModel m = *this;
        for (double* v : {&m.readBase, &m.readPerTube, &m.thinkBase, &m.thinkPerTube, &m.dropMedian, &m.noticeMedian})
            *v *= factor;
        return m;
    }
};

// The paces the shipped recordings span, so the bot can meet a player near their speed: "quick" is
// a practised player, "average" most people, "slow" a beginner.
struct NamedPace {
    const char* name;
    double factor;  // of PaceModel's pauses
};
inline constexpr NamedPace kPaces[] = {{"quick", 1.0}, {"average", 1.7}, {"slow", 2.5}};

class Pace {
public:
    Pace(const PaceModel& model, std::uint64_t seed) : m_(model), random_(seed) {}

    double firstLook(int tubes) { return draw(m_.readBase + m_.readPerTube * tubes, m_.thinkSpread); }
    double think(int tubes, bool chained) {
        return draw((m_.thinkBase + m_.thinkPerTube * tubes) * (chained ? m_.chainFactor : 1.0),
                    m_.thinkSpread);
    }
    double drop() { return draw(m_.dropMedian, m_.dropSpread); }
    double notice() { return draw(m_.noticeMedian, m_.thinkSpread); }
    // Uniform in [0, 1]: for the player's choices, from the same seeded stream.
    double chance() { return random_.unit(); }
    int pick(int n) { return random_.rangeInt(0, n); }

    const PaceModel& model() const { return m_; }

private:
    double draw(double median, double sigma);

    PaceModel m_;
    RandomSource random_;
};

}  // namespace ct::record
