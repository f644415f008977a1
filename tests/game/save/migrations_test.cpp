// The one-off move of race records saved under the old race numbers.
#include <gtest/gtest.h>

#include "engine/store/memory_store.h"
#include "game/save/migrations.h"

namespace ct {
namespace {

using prefs_keys::migrateSavedKeys;
constexpr prefs_keys::RaceNumbering kRace{1000, 1'000'000, 99};

TEST(SavedKeyMigration, MovesOldRaceRecordsAndLeavesEverythingElse) {
    MemoryStore s;  // a store written by the game before the move
    s.setInt("BestMoves1001", 14);
    s.setInt("BestMoves1006", 31);
    s.setInt("BestMoves1099", 40);
    s.setInt("BestMoves1100", 9);   // past the race positions: not a race record
    s.setInt("BestMoves7", 12);     // an offline record
    s.setInt("BestMoves1000", 22);  // offline level 1000, not a race position
    s.setInt("CurrentLevel", 8);
    s.setString("PlayerName", "Ann#x");

    EXPECT_TRUE(migrateSavedKeys(s, kRace));

    EXPECT_EQ(s.findInt("BestMoves1000001"), 14);
    EXPECT_EQ(s.findInt("BestMoves1000006"), 31);
    EXPECT_EQ(s.findInt("BestMoves1000099"), 40);
    for (const char* gone : {"BestMoves1001", "BestMoves1006", "BestMoves1099"}) EXPECT_FALSE(s.hasKey(gone)) << gone;
    EXPECT_EQ(s.findInt("BestMoves1100"), 9);
    EXPECT_EQ(s.findInt("BestMoves7"), 12);
    EXPECT_EQ(s.findInt("BestMoves1000"), 22);
    EXPECT_EQ(s.findInt("CurrentLevel"), 8);
    EXPECT_EQ(s.getString("PlayerName"), "Ann#x");
    EXPECT_EQ(s.findInt("SaveFormat"), prefs_keys::kCurrentSaveFormat);
}

TEST(SavedKeyMigration, RunsOnceSoALaterOfflineLevelKeepsItsRecord) {
    MemoryStore s;
    EXPECT_FALSE(migrateSavedKeys(s, kRace));  // a fresh install: nothing to move, the format is set
    EXPECT_EQ(s.findInt("SaveFormat"), prefs_keys::kCurrentSaveFormat);
    s.setInt("BestMoves1001", 50);  // offline level 1001 of a longer catalogue
    EXPECT_FALSE(migrateSavedKeys(s, kRace));
    EXPECT_EQ(s.findInt("BestMoves1001"), 50);
    EXPECT_FALSE(s.hasKey("BestMoves1000001"));
}

TEST(SavedKeyMigration, ARecordAlreadyUnderTheNewNameWins) {
    MemoryStore s;
    s.setInt("BestMoves1002", 30);
    s.setInt("BestMoves1000002", 21);
    migrateSavedKeys(s, kRace);
    EXPECT_EQ(s.findInt("BestMoves1000002"), 21);
    EXPECT_FALSE(s.hasKey("BestMoves1002"));
}

}  // namespace
}  // namespace ct
