#pragma once
// The game's settings keys, their types and defaults: the whole persisted format.
//
// Everything the game keeps between runs lives in the settings store under these keys and no
// others, and no other file spells a key. Families are a prefix followed by a number in decimal
// without leading zeros ("levelUnlocked" + 12 -> "levelUnlocked12"). Every read passes the default
// listed here. This folder sits below every other game folder so that all of them can read it.
#include <string>
#include <string_view>

namespace ct::prefs_keys {

struct IntKey {
    const char* name;
    int fallback;  // what a read returns when the key is absent
};
struct StringKey {
    const char* name;
    const char* fallback;
};

// Fixed keys.
inline constexpr IntKey kCurrentLevel{"CurrentLevel", 1};  // offline level, from 1; levels + 1 after the last
inline constexpr IntKey kCurrency{"Currency", 0};          // the gem balance
inline constexpr IntKey kCanPlayMusic{"canPlayMusic", 1};  // 0 muted, anything else: music plays
inline constexpr IntKey kCanPlaySound{"canPlaySound", 1};  // 0 silences the effects, anything else: on
inline constexpr IntKey kCanVibrate{"canVibrate", 1};      // 1 haptic pulses allowed
inline constexpr IntKey kMuteMusic{"MuteMusic", 0};        // written beside canPlayMusic (1 = muted); not read
inline constexpr IntKey kFirstTime{"firstTime", 1};        // 1 until the first boot loads the offline scene
inline constexpr const char* kUseTimer = "useTimer";              // 1 timed levels (game/assists), 0 none
inline constexpr const char* kDontShowRateUs = "DontShowRateUs";  // written only (1)
inline constexpr StringKey kPlayerName{"PlayerName", "Guest"};    // name + "#" + device id
inline constexpr IntKey kSaveFormat{"SaveFormat", 1};  // the keys' layout; moved on by migrations.h
inline constexpr IntKey kCandySkin{"CandySkin", 0};  // the store's chosen candy (an owned one's id); boards draw it
inline constexpr IntKey kBotPace{"BotPace", 1};  // the bot's next take: 0 slow, 1 average, 2 quick; moves after each bot race

// Families (prefix + number); each reads 0 when absent.
inline constexpr const char* kLevelUnlocked = "levelUnlocked";  // 1: the level may be chosen
inline constexpr const char* kBestMoves = "BestMoves";          // fewest moves; 0 = never completed
inline constexpr const char* kCandyUnlocked = "CandyUnlocked_"; // 1: that candy skin is owned
inline constexpr int kFamilyFallback = 0;

// "levelUnlocked12" and the like.
std::string familyKey(std::string_view prefix, int number);
inline std::string levelUnlockedKey(int level) { return familyKey(kLevelUnlocked, level); }
inline std::string bestMovesKey(int level) { return familyKey(kBestMoves, level); }
inline std::string candyUnlockedKey(int candy) { return familyKey(kCandyUnlocked, candy); }

}  // namespace ct::prefs_keys
