#pragma once
// The online match's wire names, in one table beside the saved keys: the room and player custom
// property keys and the packing of the candies' network view ids. Both devices must agree on every
// one of these, so nothing in the game spells them out elsewhere.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ct::room_keys {

// Room custom properties.
inline constexpr const char* kPrivate = "private";            // bool: a room made to play with a friend by code
inline constexpr const char* kLobbyKind = "C0";               // int: 1 private, 0 public; the only lobby-visible key
inline constexpr const char* kShouldPlayAi = "shouldPlayAi";  // int: 1 a bot match; 0 (or absent) an online match
// A public room is created with "shouldPlayAi" = 0 and a random search asks for exactly that, so
// the master's bot mark (= 1) takes the room out of matchmaking in the same operation.
inline constexpr std::int32_t kOnlineMatch = 0;
inline constexpr std::int32_t kBotMatch = 1;

// Player custom properties.
inline constexpr const char* kScore = "Score";  // int 1..30: the level the player is on in the race

// Network view ids of the race's candies: side (1, 2), level position in the side's list and the
// candy's place in its level, packed into decimal fields so a log line reads as "side level candy".
// Both devices pack the same way, so they agree whatever order the levels open in.
inline constexpr int kMaxLevelsPerSide = 99;   // level positions 0..98
inline constexpr int kMaxCandiesPerLevel = 999;  // candy places 0..998
// nullopt when a part does not fit its field (two ids would otherwise collide).
inline std::optional<std::int32_t> candyViewId(int side, std::size_t level, std::size_t candy) {
    if (side < 1 || side > 2) return std::nullopt;
    if (level >= std::size_t(kMaxLevelsPerSide) || candy >= std::size_t(kMaxCandiesPerLevel)) return std::nullopt;
    return std::int32_t(side * 100000 + int(level + 1) * 1000 + int(candy + 1));
}

}  // namespace ct::room_keys
