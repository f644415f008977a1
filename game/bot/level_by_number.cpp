#include "game/bot/level_by_number.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "game/board/leveldata/level_file.h"

namespace ct {
namespace {

enum class Shelf { Offline, SideOne, SideTwo, None };

Shelf shelfOf(const std::string& name) {
    if (name.size() < 6 || name.compare(name.size() - 5, 5, ".json") != 0) return Shelf::None;
    if (name.rfind("level-", 0) == 0) return Shelf::Offline;
    if (name.rfind("race-a-", 0) == 0) return Shelf::SideOne;
    if (name.rfind("race-b-", 0) == 0) return Shelf::SideTwo;
    return Shelf::None;
}

}  // namespace

LevelByNumber findLevelByNumber(const std::filesystem::path& levelsDir, int number) {
    LevelByNumber result;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(levelsDir, ec))
        if (shelfOf(e.path().filename().string()) != Shelf::None) files.push_back(e.path());
    if (ec) {
        result.error = levelsDir.string() + ": cannot be listed (" + ec.message() + ")";
        return result;
    }
    std::sort(files.begin(), files.end());
    struct Match {
        Shelf shelf;
        std::filesystem::path file;
        leveldata::LevelData level;
    };
    std::vector<Match> found;
    for (const auto& f : files) {
        leveldata::LoadResult loaded = leveldata::loadLevelFile(f);
        if (!loaded.ok()) {
            result.error = loaded.error;
            return result;
        }
        if (loaded.level.levelNumber == number)
            found.push_back({shelfOf(f.filename().string()), f, std::move(loaded.level)});
    }
    if (found.empty()) {
        result.error = levelsDir.string() + ": no level file has Levelnumber " + std::to_string(number);
        return result;
    }
    const bool offline =
        std::any_of(found.begin(), found.end(), [](const Match& m) { return m.shelf == Shelf::Offline; });
    const bool race =
        std::any_of(found.begin(), found.end(), [](const Match& m) { return m.shelf != Shelf::Offline; });
    if (offline && race) {
        result.error = "level number " + std::to_string(number) + " names both " +
                       found.front().file.string() + " and " + found.back().file.string() +
                       ": its recordings could not tell them apart";
        return result;
    }
    // Files sort race-a before race-b: side 1's copy wins.
    std::stable_sort(found.begin(), found.end(),
                     [](const Match& a, const Match& b) { return a.shelf < b.shelf; });
    if (found.size() > 1 && found[0].shelf == found[1].shelf) {
        result.error = "level number " + std::to_string(number) + " names both " + found[0].file.string() +
                       " and " + found[1].file.string();
        return result;
    }
    result.file = found[0].file;
    result.level = std::move(found[0].level);
    return result;
}

}  // namespace ct
