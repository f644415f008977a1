#pragma once
// One recorded tap of a human game, as the bot later replays it. The board's tubes write these while a
// level records, so the type is the board's; the bot's recordings and player read them back.
#include <cstdint>

namespace ct {

struct BotAction {
    enum class TapAction : std::int32_t { PICKED = 0, PLACED = 1, PUTBACK = 2 };

    std::int32_t CylinderIdTapped = 0;  // CylinderID of the tube that received the call
    float TappedAfterSeconds = 0.f;     // game seconds since the previous recorded tap
    TapAction tapAction = TapAction::PICKED;
    std::int32_t newBallID = 0;  // ballID of the candy offered, for PLACED; 0 otherwise

    friend bool operator==(const BotAction&, const BotAction&) = default;
};

}  // namespace ct
