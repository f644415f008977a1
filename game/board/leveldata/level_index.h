#pragma once
// The level catalogue: data/levels/index.json lists every file of each list, in list order, with its
// size and a hash of its bytes. The game reads this one small file when it starts and a level's own
// file only when that level is first opened, checking the bytes against the entry; the generator
// writes the index and `candytubes-levels verify` checks that it matches the folder.
//
//   {"format": 1, "offline": [{"file": "level-001.json", "bytes": 5123, "hash": "fnv1a64:…"}, …],
//    "race-a": […], "race-b": […]}
//
// The hash guards against a file changed or cut short after the catalogue was made, not against
// anyone determined: FNV-1a over the bytes is enough for that and needs no library.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/board/leveldata/level_file.h"
#include "game/board/leveldata/level_rules.h"

namespace ct::leveldata {

inline constexpr const char* kLevelIndexFileName = "index.json";
inline constexpr std::size_t kMaxIndexFileBytes = 4 * 1024 * 1024;  // ~75 bytes per level

// "fnv1a64:" and 16 lowercase hex digits.
std::string contentHash(std::string_view bytes);

struct IndexEntry {
    std::string file;         // "level-007.json", the name the list gives its position
    std::uint64_t bytes = 0;  // size of the file
    std::string hash;         // contentHash of its bytes; empty: not checked (a folder without index)
    friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

struct LevelIndex {
    std::vector<IndexEntry> offline, raceA, raceB;
    const std::vector<IndexEntry>& list(LevelList l) const;
    std::vector<IndexEntry>& list(LevelList l);
    friend bool operator==(const LevelIndex&, const LevelIndex&) = default;
};

struct IndexResult {
    LevelIndex index;
    std::string error;  // "<file>: <problem>", empty on success
    bool ok() const { return error.empty(); }
};

// Reads <dir>/index.json: the format, each list's entries named for positions 1, 2, … in order,
// sizes within the level file bound and hashes of the right shape. It does not open the level files.
IndexResult loadLevelIndex(const std::filesystem::path& dir);
// The catalogue of a folder as its files are now: every list entry read and hashed (the generator and
// verify use it). Names and numbering are checked as loadLevelList checks them; contents are not.
IndexResult indexLevelFolder(const std::filesystem::path& dir);
// The catalogue the game starts from: index.json when the folder has one; otherwise (a folder put
// together by hand or by a test) the list files by name alone, with no sizes or hashes to check.
IndexResult levelCatalogue(const std::filesystem::path& dir);
// The text of index.json for `index` (the same index gives the same bytes).
std::string formatLevelIndex(const LevelIndex& index);
// Writes <dir>/index.json. Returns an error message, empty on success.
std::string saveLevelIndex(const std::filesystem::path& dir, const LevelIndex& index);

// One level file through its entry: the bytes must have the listed size and hash, then they are
// checked and read as loadLevelFile does.
LoadResult loadIndexedLevel(const std::filesystem::path& dir, const IndexEntry& entry);

}  // namespace ct::leveldata
