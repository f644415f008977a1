// The wire names that both devices must agree on: the candies' network view ids (packed, distinct,
// refused when a part does not fit) and the room code as the code entry reads it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/online/multiplayer_manager.h"
#include "game/save/room_keys.h"

namespace ct {
namespace {

// Eighteen ids are sampled at the corners of the ranges, where a candy number spilling into the
// level, or a level into the side, would show up as a repeated id.
TEST(RoomKeys, CandyViewIdsAreDistinctUpToTheLimits) {
    std::set<std::int32_t> seen;
    for (int side : {1, 2})
        for (std::size_t level : {std::size_t(0), std::size_t(1), std::size_t(room_keys::kMaxLevelsPerSide - 1)})
            for (std::size_t candy : {std::size_t(0), std::size_t(1), std::size_t(room_keys::kMaxCandiesPerLevel - 1)}) {
                const auto id = room_keys::candyViewId(side, level, candy);
                // The fatal assertion ends the test before an empty optional could be dereferenced
                // below.
                ASSERT_TRUE(id.has_value()) << side << " " << level << " " << candy;
                EXPECT_GT(*id, 0);
                EXPECT_TRUE(seen.insert(*id).second) << "id " << *id << " given twice";
            }
    // 204018 splits into 2, 04 and 018: the side as given, then the zero-based level 3 and candy
    // 17 each raised by one.
    EXPECT_EQ(room_keys::candyViewId(2, 3, 17), 204018) << "side, level and candy read off the decimal id";
}

TEST(RoomKeys, CandyViewIdsRefuseWhatDoesNotFit) {
    struct Case {
        int side;
        std::size_t level, candy;
    };
    // Both maxima are counts, so the index equal to one is the first refused, while the test above
    // accepts one less.
    for (const Case& c : {Case{0, 0, 0}, Case{3, 0, 0}, Case{1, std::size_t(room_keys::kMaxLevelsPerSide), 0},
                          Case{1, 0, std::size_t(room_keys::kMaxCandiesPerLevel)}, Case{2, 5000, 5000}})
        EXPECT_FALSE(room_keys::candyViewId(c.side, c.level, c.candy).has_value()) << c.side << " " << c.level << " " << c.candy;
}

TEST(RoomCode, SpacesGoBeforeTheCodeIsChecked) {
    struct Case {
        const char* typed;
        const char* code;
        bool valid;
    };
    // Inner blanks and tabs go too, a leading zero survives because the code stays text, and
    // "76a799" has the right length but fails on its letter.
    for (const Case& c : {Case{"763799", "763799", true}, Case{" 763799 ", "763799", true}, Case{"76 37 99", "763799", true},
                          Case{"\t012345", "012345", true}, Case{"76379", "76379", false}, Case{"7637990", "7637990", false},
                          Case{"76a799", "76a799", false}, Case{"   ", "", false}}) {
        EXPECT_EQ(MultiplayerManager::trimmedCode(c.typed), c.code) << '"' << c.typed << '"';
        EXPECT_EQ(MultiplayerManager::isRoomCode(MultiplayerManager::trimmedCode(c.typed)), c.valid) << '"' << c.typed << '"';
    }
}

}  // namespace
}  // namespace ct
