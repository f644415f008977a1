/*
 * Finds the files of one level list in a folder and loads them in list order. loadLevelList takes
 * its paths from listLevelFiles, so names and numbering are settled before the first file is
 * opened. Both stop at the first problem and return its text; the result may then still hold the
 * entries gathered before it, so ok() has to be asked first.
 */
#include "game/board/leveldata/level_list.h"

#include <map>

#include "game/board/leveldata/level_file.h"

namespace ct::leveldata {

LevelFilesResult listLevelFiles(const std::filesystem::path& dir, LevelList list) {
    LevelFilesResult result;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        result.error = dir.string() + ": not a directory";
        return result;
    }
    // Directory order is unspecified, so the map sorts by position: position 10 found before
    // position 2 still comes out after it.
    std::map<int, std::filesystem::path> files;
    std::filesystem::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!looksLikeLevelFileName(name)) continue;
        const auto slot = slotOfFileName(name);
        // This runs before the list is compared, so a malformed race name also fails a request for
        // the offline list.
        if (!slot) {
            result.error = it->path().string() + ": not a level file name (expected names such as " +
                           levelFileName(LevelList::Offline, 7) + ", " + levelFileName(LevelList::RaceA, 3) +
                           " or " + levelFileName(LevelList::RaceB, 3) + ")";
            return result;
        }
        if (slot->list == list) files.emplace(slot->position, it->path());
    }
    if (ec) {
        result.error = dir.string() + ": cannot be listed (" + ec.message() + ")";
        return result;
    }
    int expected = 1;
    for (const auto& [position, path] : files) {
        // With positions 1, 2 and 4 the loop stops at 4, expecting 3; a list that starts at 2
        // fails at once.
        if (position != expected) {
            result.error = path.string() + ": numbering has a gap, expected " + levelFileName(list, expected);
            return result;
        }
        result.files.push_back(path);
        ++expected;
    }
    return result;
}

LevelListResult loadLevelList(const std::filesystem::path& dir, LevelList list) {
    LevelListResult result;
    LevelFilesResult files = listLevelFiles(dir, list);
    if (!files.ok()) {
        result.error = std::move(files.error);
        return result;
    }
    for (const auto& path : files.files) {
        LoadResult loaded = loadLevelFile(path);
        if (!loaded.ok()) {
            result.error = loaded.error;
            return result;
        }
        result.levels.push_back(std::move(loaded.level));
    }
    return result;
}

}  // namespace ct::leveldata
