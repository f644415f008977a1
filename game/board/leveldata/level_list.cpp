#include "game/board/leveldata/level_list.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "game/board/leveldata/level_file.h"

namespace ct::leveldata {
namespace {

const char* prefix(LevelList list) {
    switch (list) {
        case LevelList::RaceA:
            return "race-a-";
        case LevelList::RaceB:
            return "race-b-";
        default:
            return "level-";
    }
}

// The number in "<prefix><digits>.json", or -1 when the name does not belong to the list.
int numberInName(const std::string& name, LevelList list) {
    const std::string pre = prefix(list);
    const std::string ext = ".json";
    if (name.size() <= pre.size() + ext.size() || name.rfind(pre, 0) != 0 ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return -1;
    const std::string digits = name.substr(pre.size(), name.size() - pre.size() - ext.size());
    if (digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoi(digits);
}

}  // namespace

std::string levelFileName(LevelList list, int number) {
    char buf[32];
    std::snprintf(buf, sizeof buf, list == LevelList::Offline ? "%s%03d.json" : "%s%02d.json", prefix(list),
                  number);
    return buf;
}

LevelKind listKind(LevelList list) {
    return list == LevelList::Offline ? LevelKind::Offline : LevelKind::Race;
}

const char* listName(LevelList list) {
    switch (list) {
        case LevelList::RaceA:
            return "race-a";
        case LevelList::RaceB:
            return "race-b";
        default:
            return "offline";
    }
}

LevelListResult loadLevelList(const std::filesystem::path& dir, LevelList list) {
    LevelListResult result;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        result.error = dir.string() + ": not a directory";
        return result;
    }
    std::map<int, std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        int n = numberInName(entry.path().filename().string(), list);
        if (n < 0) continue;
        if (!files.emplace(n, entry.path()).second) {
            result.error = entry.path().string() + ": a second file for " + listName(list) + " level " +
                           std::to_string(n);
            return result;
        }
    }
    int expected = 1;
    for (const auto& [n, path] : files) {
        if (n != expected) {
            result.error = path.string() + ": numbering has a gap, expected " + levelFileName(list, expected);
            return result;
        }
        LoadResult loaded = loadLevelFile(path);
        if (!loaded.ok()) {
            result.error = loaded.error;
            return result;
        }
        if (loaded.level.kind != listKind(list)) {
            result.error = path.string() + ": kind: \"" + kindName(loaded.level.kind) + "\" in an " +
                           listName(list) + " file, expected \"" + kindName(listKind(list)) + "\"";
            return result;
        }
        if (loaded.level.levelNumber != n) {
            result.error = path.string() + ": Levelnumber: " + std::to_string(loaded.level.levelNumber) +
                           " does not match the file name (" + std::to_string(n) + ")";
            return result;
        }
        result.levels.push_back(std::move(loaded.level));
        ++expected;
    }
    return result;
}

}  // namespace ct::leveldata
