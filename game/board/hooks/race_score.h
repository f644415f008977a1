#pragma once
// One of the board's hooks into the subsystems above it (see README.md in this folder).
#include <optional>

namespace ct {

// The online match: the local player's race score ("Score", 1..30) in the room.
class RaceScore {
public:
    virtual ~RaceScore() = default;
    virtual bool raceAgainstBot() const = 0;            // isAiGameplay of the match
    virtual std::optional<int> localScore() const = 0;  // the property, when the player has it
    virtual void setLocalScore(int score) = 0;          // sets the property for both players
};

}  // namespace ct
