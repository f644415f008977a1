/*
 * Finds the level file that carries a given number by loading every recognised file in the folder
 * and then settling duplicates. An offline and a race level sharing the number are an error, as
 * are two files of the winning list, while a race-a and race-b pair resolves to race-a. A file
 * that fails to load ends the search, even if its number is not the one wanted.
 */
#include "game/bot/level_by_number.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "game/board/leveldata/level_file.h"
#include "game/board/leveldata/level_rules.h"

namespace ct {

using leveldata::LevelList;

LevelByNumber findLevelByNumber(const std::filesystem::path& levelsDir, int number) {
    LevelByNumber result;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(levelsDir, ec))
        if (leveldata::listOfFileName(e.path().filename().string())) files.push_back(e.path());
    // When the folder cannot be opened the loop above runs zero times, so the failure shows up
    // only here.
    if (ec) {
        result.error = levelsDir.string() + ": cannot be listed (" + ec.message() + ")";
        return result;
    }
    // Directory order is unspecified; sorting makes the errors name the same files on each run.
    std::sort(files.begin(), files.end());
    struct Match {
        LevelList list;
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
            found.push_back({*leveldata::listOfFileName(f.filename().string()), f, std::move(loaded.level)});
    }
    if (found.empty()) {
        result.error = levelsDir.string() + ": no level file has Levelnumber " + std::to_string(number);
        return result;
    }
    const bool offline =
        std::any_of(found.begin(), found.end(), [](const Match& m) { return m.list == LevelList::Offline; });
    const bool race =
        std::any_of(found.begin(), found.end(), [](const Match& m) { return m.list != LevelList::Offline; });
    // Must come before the sort by list: the matches are still in path order, where level-*
    // precedes race-*, so front and back are one of each kind.
    if (offline && race) {
        result.error = "level number " + std::to_string(number) + " names both " +
                       found.front().file.string() + " and " + found.back().file.string() +
                       ": its recordings could not tell them apart";
        return result;
    }
    // Lists order race-a before race-b: side 1's copy wins.
    std::stable_sort(found.begin(), found.end(), [](const Match& a, const Match& b) { return a.list < b.list; });
    // After the sort, comparing the first two is enough to see whether the winning list has a
    // duplicate.
    if (found.size() > 1 && found[0].list == found[1].list) {
        result.error = "level number " + std::to_string(number) + " names both " + found[0].file.string() +
                       " and " + found[1].file.string();
        return result;
    }
    result.file = found[0].file;
    result.level = std::move(found[0].level);
    return result;
}

}  // namespace ct
