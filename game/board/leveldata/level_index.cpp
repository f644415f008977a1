#include "game/board/leveldata/level_index.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "game/board/leveldata/level_list.h"

namespace ct::leveldata {
namespace {

using json = nlohmann::json;

constexpr int kIndexFormat = 1;
constexpr LevelList kLists[] = {LevelList::Offline, LevelList::RaceA, LevelList::RaceB};

bool wellFormedHash(const std::string& h) {
    constexpr std::string_view prefix = "fnv1a64:";
    if (h.size() != prefix.size() + 16 || h.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < h.size(); ++i)
        if (!((h[i] >= '0' && h[i] <= '9') || (h[i] >= 'a' && h[i] <= 'f'))) return false;
    return true;
}

// One list of the index: entries for positions 1, 2, … in order.
std::string readList(const json& doc, LevelList list, std::vector<IndexEntry>& out) {
    const char* key = listName(list);
    if (!doc.contains(key)) return std::string(key) + ": missing";
    const json& entries = doc[key];
    if (!entries.is_array()) return std::string(key) + ": not a list";
    if (entries.size() > std::size_t(list == LevelList::Offline ? kMaxOfflineNumber : kMaxRaceLevels))
        return std::string(key) + ": lists more levels than the list can number";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string at = std::string(key) + "[" + std::to_string(i) + "]";
        const json& e = entries[i];
        if (!e.is_object() || !e.contains("file") || !e["file"].is_string() || !e.contains("bytes") ||
            !e["bytes"].is_number_unsigned() || !e.contains("hash") || !e["hash"].is_string())
            return at + ": needs \"file\", \"bytes\" and \"hash\"";
        IndexEntry entry{e["file"].get<std::string>(), e["bytes"].get<std::uint64_t>(), e["hash"].get<std::string>()};
        const std::string want = levelFileName(list, int(i) + 1);
        if (entry.file != want) return at + ".file: \"" + entry.file + "\", expected \"" + want + "\"";
        if (entry.bytes == 0 || entry.bytes > kMaxLevelFileBytes)
            return at + ".bytes: " + std::to_string(entry.bytes) + " is outside 1 .. " +
                   std::to_string(kMaxLevelFileBytes);
        if (!wellFormedHash(entry.hash)) return at + ".hash: not \"fnv1a64:\" and 16 hex digits";
        out.push_back(std::move(entry));
    }
    return {};
}

}  // namespace

std::string contentHash(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "fnv1a64:%016llx", static_cast<unsigned long long>(h));
    return buf;
}

const std::vector<IndexEntry>& LevelIndex::list(LevelList l) const {
    return l == LevelList::RaceA ? raceA : l == LevelList::RaceB ? raceB : offline;
}
std::vector<IndexEntry>& LevelIndex::list(LevelList l) {
    return l == LevelList::RaceA ? raceA : l == LevelList::RaceB ? raceB : offline;
}

IndexResult loadLevelIndex(const std::filesystem::path& dir) {
    IndexResult result;
    const std::filesystem::path file = dir / kLevelIndexFileName;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        result.error = file.string() + ": cannot be opened";
        return result;
    }
    std::string text;
    text.resize(kMaxIndexFileBytes + 1);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    if (text.size() > kMaxIndexFileBytes) {
        result.error = file.string() + ": larger than the " + std::to_string(kMaxIndexFileBytes) +
                       " bytes an index may be";
        return result;
    }
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        result.error = file.string() + ": not a JSON object";
        return result;
    }
    if (!doc.contains("format") || doc["format"] != kIndexFormat) {
        result.error = file.string() + ": format: expected 1";
        return result;
    }
    for (LevelList list : kLists)
        if (std::string problem = readList(doc, list, result.index.list(list)); !problem.empty()) {
            result.error = file.string() + ": " + problem;
            result.index = {};
            return result;
        }
    return result;
}

IndexResult indexLevelFolder(const std::filesystem::path& dir) {
    IndexResult result;
    for (LevelList list : kLists) {
        LevelFilesResult files = listLevelFiles(dir, list);
        if (!files.ok()) {
            result.error = files.error;
            return result;
        }
        for (const auto& path : files.files) {
            std::string bytes;
            if (std::string problem = readLevelBytes(path, bytes); !problem.empty()) {
                result.error = path.string() + ": " + problem;
                return result;
            }
            result.index.list(list).push_back({path.filename().string(), bytes.size(), contentHash(bytes)});
        }
    }
    return result;
}

IndexResult levelCatalogue(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::exists(dir / kLevelIndexFileName, ec)) return loadLevelIndex(dir);
    IndexResult result;
    for (LevelList list : kLists) {
        LevelFilesResult files = listLevelFiles(dir, list);
        if (!files.ok()) {
            result.error = files.error;
            return result;
        }
        for (const auto& path : files.files) result.index.list(list).push_back({path.filename().string(), 0, {}});
    }
    return result;
}

std::string formatLevelIndex(const LevelIndex& index) {
    // One entry a line: small, and a diff of a regenerated catalogue shows which levels changed.
    std::string out = "{\"format\": " + std::to_string(kIndexFormat);
    for (LevelList list : kLists) {
        out += ",\n \"";
        out += listName(list);
        out += "\": [";
        const auto& entries = index.list(list);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const IndexEntry& e = entries[i];
            out += i ? ",\n  " : "\n  ";
            out += "{\"file\": " + json(e.file).dump() + ", \"bytes\": " + std::to_string(e.bytes) +
                   ", \"hash\": " + json(e.hash).dump() + "}";
        }
        out += entries.empty() ? "]" : "\n ]";
    }
    out += "\n}\n";
    return out;
}

std::string saveLevelIndex(const std::filesystem::path& dir, const LevelIndex& index) {
    const std::filesystem::path file = dir / kLevelIndexFileName;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << formatLevelIndex(index);
    out.close();
    if (!out) return file.string() + ": cannot be written";
    return {};
}

LoadResult loadIndexedLevel(const std::filesystem::path& dir, const IndexEntry& entry) {
    const std::filesystem::path file = dir / entry.file;
    std::string bytes;
    if (std::string problem = readLevelBytes(file, bytes); !problem.empty())
        return LoadResult{{}, file.string() + ": " + problem};
    if (!entry.hash.empty()) {
        if (bytes.size() != entry.bytes)
            return LoadResult{{}, file.string() + ": is " + std::to_string(bytes.size()) + " bytes, the index lists " +
                                      std::to_string(entry.bytes)};
        if (contentHash(bytes) != entry.hash)
            return LoadResult{{}, file.string() + ": its bytes do not match the index's hash"};
    }
    return parseLevelText(bytes, file.string());
}

}  // namespace ct::leveldata
