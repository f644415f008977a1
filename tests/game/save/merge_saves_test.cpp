// The take-over merge: a second copy's progress joins the saved one as the best of both.
#include <gtest/gtest.h>

#include "game/save/merge_saves.h"

namespace ct::prefs_keys {
namespace {

// Each row calls bestOfBoth with the stored value and this game's own, and the key alone decides
// which rule applies.
TEST(MergeSaves, ProgressKeepsTheBestOfBothAndEverythingElseTheNewerChoice) {
    struct Case {
        const char* key;
        int saved, mine, merged;
    };
    // The higher CurrentLevel, Currency or unlock flag wins. BestMoves4 keeps the lower count, 9
    // from 12 and 9, but a 0 there means no record, so 12 and 0 give 12 instead of 0.
    for (Case c : {Case{"CurrentLevel", 7, 4, 7}, Case{"CurrentLevel", 4, 7, 7}, Case{"levelUnlocked9", 0, 1, 1},
                   Case{"CandyUnlocked_3", 1, 0, 1}, Case{"Currency", 120, 90, 120}, Case{"BestMoves4", 12, 9, 9},
                   Case{"BestMoves4", 0, 9, 9}, Case{"BestMoves4", 12, 0, 12}, Case{"firstTime", 1, 0, 0},
                   Case{"canPlayMusic", 1, 0, 0}, Case{"CandySkin", 2, 5, 5}}) {
        const SettingValue saved = c.saved;
        EXPECT_EQ(std::get<int>(bestOfBoth(c.key, &saved, c.mine)), c.merged) << c.key << " " << c.saved << "/" << c.mine;
    }
    EXPECT_EQ(std::get<int>(bestOfBoth("CurrentLevel", nullptr, 3)), 3) << "nothing saved: this game's";
    // The int getter would throw on this value, since the merge keeps the type it was given.
    const SettingValue name = std::string("Ann#1");
    EXPECT_EQ(std::get<std::string>(bestOfBoth("PlayerName", &name, std::string("Bo#1"))), "Bo#1");
}

}  // namespace
}  // namespace ct::prefs_keys
