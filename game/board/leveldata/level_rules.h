#pragma once
// The rules a level file must keep, in one place for the game's loader and the level tool.
//
// Two tiers. Every load checks the cheap rules here: values inside the ranges below, names and kinds,
// ids, colour counts, a completion count the candies can reach, tubes inside the authored view that
// do not overlap, a first move, and, for a file named like a list entry, the kind and number its name gives.
// `candytubes-levels verify` loads through the same code and adds what costs a search: the replay of
// the certified solution and the proof of the optimum (game/board/solver/level_verify.h).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "game/board/leveldata/level_data.h"

namespace ct::leveldata {

// Level numbers: two key spaces apart. Offline levels are 1 .. kMaxOfflineNumber (how many there
// are is the shipped catalogue's business); race levels live above kRaceLevelBase,
// which no offline number reaches, so that best-moves keys and recordings ("Level" + number) of the
// two never meet: race position p (race-a-0p / race-b-0p, the same layout on both sides) is
// Levelnumber kRaceLevelBase + p.
inline constexpr int kRaceLevelBase = 1'000'000;
inline constexpr int kMaxOfflineNumber = kRaceLevelBase - 1;
inline constexpr int kMaxRaceLevels = 99;
// Where the race levels were numbered before they had a key space of their own (1001 .. 1099); the
// saved best-moves keys of those numbers move once (see game/save/migrations.h).
inline constexpr int kOldRaceLevelBase = 1000;

// Bounds on authored values: a board that fits a screen, and numbers the game's arithmetic cannot
// overflow.
inline constexpr int kMaxTubes = 64;                     // 31 colours fill 31 tubes, plus room to move
inline constexpr int kMaxSlots = 16;                     // entries of BallPositions
inline constexpr int kMaxId = 999'999;                   // CylinderID, ballID and the numbering starts
inline constexpr int kMaxSolutionMoves = 100'000;        // certified.solution
inline constexpr double kMaxCoordinate = 1000.0;         // |x|, |y| of tubes and camera, world units
inline constexpr double kMaxHeight = 100.0;              // |slot height|, lift height, world units
inline constexpr double kMinOrthographicSize = 0.5;      // half the visible height, world units
inline constexpr double kMaxOrthographicSize = 1000.0;
inline constexpr double kMaxDraggingSpeed = 10.0;        // world units per pixel
inline constexpr std::size_t kMaxLevelFileBytes = 256 * 1024;  // shipped files are about 5 KB
inline constexpr int kMaxJsonDepth = 16;                 // a level file nests 6 deep
// The glass a tube is drawn as, from its base up (the board's TubeLook): no two of a level may
// overlap on screen, or one would hide the other and take its presses.
inline constexpr double kTubeWidth = 1.0;   // world units
inline constexpr double kTubeHeight = 4.4;  // world units

// Width / height of the view a level is authored for: the whole portrait screen offline, one half of
// the split screen in a race.
inline constexpr double kOfflineAspect = 9.0 / 16.0;
inline constexpr double kRaceAspect = 9.0 / 8.0;

enum class LevelList { Offline, RaceA, RaceB };

// A file's place in the shipped lists, as its name says: "level-007.json" is offline position 7,
// "race-b-03.json" race list B position 3.
struct LevelSlot {
    LevelList list = LevelList::Offline;
    int position = 1;
    friend bool operator==(const LevelSlot&, const LevelSlot&) = default;
};

// The slot a file name stands for: only the names levelFileName writes, for positions 1 ..
// kMaxOfflineNumber or 1 .. kMaxRaceLevels. Nothing for any other name ("mine.json", "level-7.json").
std::optional<LevelSlot> slotOfFileName(std::string_view fileName);
// The list whose entries a name starts like ("level-", "race-a-", "race-b-"), for names ending in
// ".json"; nothing for any other name. Unlike slotOfFileName it accepts any position text.
std::optional<LevelList> listOfFileName(std::string_view fileName);
// True for names that start like a list entry ("level-", "race-a-", "race-b-") and end in ".json".
bool looksLikeLevelFileName(std::string_view fileName);
// "level-007.json", "race-a-03.json", "race-b-03.json".
std::string levelFileName(LevelList list, int position);
// The Levelnumber a slot's file holds: the position offline, kRaceLevelBase + position in a race.
int levelNumberOf(LevelSlot slot);
// The position in its list of a level whose Levelnumber is in range: the inverse of levelNumberOf.
int listPosition(const LevelData& level);
LevelKind listKind(LevelList list);
const char* listName(LevelList list);  // "offline", "race-a", "race-b"

// One broken rule: the field as a path (tubes[3].BallsInCylinder[1].BallColor, or "document") and
// what is wrong with it.
struct RuleProblem {
    std::string field;
    std::string problem;
};

// The cheap rules on a level's values, whatever its file is called. Nothing when they hold.
std::optional<RuleProblem> checkLevelRules(const LevelData& level);
// The level agrees with the slot its file name gives: kind and Levelnumber.
std::optional<RuleProblem> checkLevelSlot(const LevelData& level, LevelSlot slot);

// A value for a message: whole numbers without ".0", others in the shortest exact form. Any finite
// double is safe here.
std::string formatNumber(double v);

}  // namespace ct::leveldata
