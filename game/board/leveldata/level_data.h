#pragma once
// The authored data of one level, as stored in data/levels/*.json.
// Plain values only: the board builds its objects from this, the tools generate and check it.
#include <array>
#include <optional>
#include <vector>

namespace ct::leveldata {

inline constexpr int kFormatVersion = 1;
inline constexpr int kTubeCapacity = 4;  // candies per tube, fixed by the game's rules

enum class LevelKind { Offline, Race };

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct CandyData {
    int color = 0;              // 0 .. 30, written "c_1" .. "c_31"
    std::optional<int> ballId;  // optional when the level assigns ids
    friend bool operator==(const CandyData&, const CandyData&) = default;
};

struct TubeData {
    Vec2 position;                                     // world x, y of the tube's base centre
    std::optional<int> cylinderId;                     // optional when the level assigns ids
    std::vector<CandyData> candies;                    // TOP FIRST, as in the file; 0 .. 4 entries
    std::optional<std::vector<double>> ballPositions;  // per-tube slot heights, overriding the level's
    std::optional<double> pickedBallHeight;            // per-tube lift height, overriding the level's
    friend bool operator==(const TubeData&, const TubeData&) = default;
};

struct CameraData {
    Vec2 position;                  // world x, y the camera looks at
    double orthographicSize = 8.9;  // half the visible height, world units
    friend bool operator==(const CameraData&, const CameraData&) = default;
};

// A solution checked by the level tool, kept in the file so that the shipped levels carry their proof.
struct CertifiedData {
    int moves = 0;                             // length of `solution`
    bool optimal = false;                      // no shorter solution exists (proven by exact search)
    int lowerBound = 0;                        // proven minimum number of moves
    std::vector<std::array<int, 2>> solution;  // {from, to} indices into `tubes`
    friend bool operator==(const CertifiedData&, const CertifiedData&) = default;
};

struct LevelData {
    int format = kFormatVersion;
    int levelNumber = 1;  // "Levelnumber": 1 .. 100 offline, 1 .. N within a race list
    LevelKind kind = LevelKind::Offline;
    int cylindersToSort = 1;  // sorted tubes that complete the level
    bool assignIds = false;   // number tubes and candies when the level is created
    int cylIdStartsAt = 1;
    int ballIdStartsAt = 1;
    double ballDraggingSpeed = 0.0185;  // world units per screen pixel of drag (540x960 window)
    CameraData camera;
    std::vector<double> ballPositions{0.55, 1.5, 2.45,
                                      3.4};  // slot heights above a tube's base, bottom first
    double pickedBallHeight = 4.7;           // lift height above a tube's base
    std::vector<TubeData> tubes;
    std::optional<CertifiedData> certified;
    friend bool operator==(const LevelData&, const LevelData&) = default;
};

const char* kindName(LevelKind kind);  // "offline" or "race"

}  // namespace ct::leveldata
