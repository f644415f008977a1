// The settings keys: what a fresh install reads, how family keys are formed, and the level advance.
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/world.h"
#include "engine/store/prefs_service.h"
#include "game/save/prefs_manager.h"

namespace ct {
namespace {

// A world with no store attached starts with nothing saved. The loop hands each key its own
// fallback, so it shows only that nothing is stored under those names.
TEST(PrefsKeys, AFreshInstallReadsTheTableDefaults) {
    World w;
    SettingsStore& s = prefs(w);
    using namespace prefs_keys;
    for (const IntKey& k : {kCurrentLevel, kCurrency, kCanPlayMusic, kCanVibrate, kMuteMusic, kFirstTime})
        EXPECT_EQ(s.getInt(k.name, k.fallback), k.fallback) << k.name;
    // The literal values pin the table itself, which the loop above would accept with any
    // fallback.
    EXPECT_EQ(kCurrentLevel.fallback, 1);
    EXPECT_EQ(kCurrency.fallback, 0);
    EXPECT_EQ(kCanPlayMusic.fallback, 1);
    EXPECT_EQ(kCanVibrate.fallback, 1);
    EXPECT_EQ(kMuteMusic.fallback, 0);
    EXPECT_EQ(kFirstTime.fallback, 1);
    EXPECT_EQ(s.getString(kPlayerName.name, kPlayerName.fallback), "Guest");
    EXPECT_EQ(PrefsManager::CurrentLevel(w), 1);
}

// The underscore in CandyUnlocked_3 belongs to that family alone; BestMoves12 shows that joining
// adds no separator.
TEST(PrefsKeys, FamilyKeysAppendTheNumberWithoutLeadingZeros) {
    EXPECT_EQ(prefs_keys::levelUnlockedKey(1), "levelUnlocked1");
    EXPECT_EQ(prefs_keys::levelUnlockedKey(10), "levelUnlocked10");
    EXPECT_EQ(prefs_keys::familyKey(prefs_keys::kBestMoves, 12), "BestMoves12");
    EXPECT_EQ(prefs_keys::familyKey(prefs_keys::kCandyUnlocked, 3), "CandyUnlocked_3");
}

TEST(PrefsManager, ReadsAndWritesThroughTheStoreWithNoRangeCheck) {
    World w;
    // 0 and -4 are no playable levels, yet they must come back unchanged.
    for (int level : {1, 12, 101, 0, -4}) {
        PrefsManager::CurrentLevel(w, level);
        // Reading by the literal name ties the manager to the saved key, so renaming it would lose
        // players' progress and fail here.
        EXPECT_EQ(prefs(w).getInt("CurrentLevel", 1), level);
        EXPECT_EQ(PrefsManager::CurrentLevel(w), level);
    }
    prefs(w).setInt("CurrentLevel", 33);  // written by anyone: read back at once, nothing cached
    EXPECT_EQ(PrefsManager::CurrentLevel(w), 33);
}

TEST(PrefsManager, TheAdvanceUnlocksTheNewLevelAndNeverWraps) {
    World w;
    PrefsManager::CurrentLevel(w, 9);
    EXPECT_EQ(PrefsManager::AdvanceLevel(w), 10);
    EXPECT_EQ(prefs(w).getInt("levelUnlocked10", 0), 1);
    EXPECT_EQ(prefs(w).getInt("levelUnlocked9", 0), 0);
    // One more than the largest int would overflow, which is undefined for signed numbers, so the
    // advance stays where it is.
    PrefsManager::CurrentLevel(w, std::numeric_limits<int>::max());
    EXPECT_EQ(PrefsManager::AdvanceLevel(w), std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace ct
