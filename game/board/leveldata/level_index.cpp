/*
 * Builds, writes, reads and applies a catalogue of level files that gives the name, size and
 * content hash of each, in three lists. indexLevelFolder computes the entries from the files,
 * formatLevelIndex and saveLevelIndex turn them into text, and loadLevelIndex reads that text back
 * through the strict IndexReader. levelCatalogue prefers the stored index and otherwise lists the
 * folder without sizes or hashes. loadIndexedLevel then checks a file against its entry before
 * parsing it. Failures come back as message strings, where empty means success.
 */
#include "game/board/leveldata/level_index.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "game/board/leveldata/level_list.h"

namespace ct::leveldata {
namespace {

using json = nlohmann::json;

// Written by formatLevelIndex and demanded by IndexReader, whose messages spell out the 1, so a
// new format must change those texts too.
constexpr int kIndexFormat = 1;
// The order here sets the order of scanning and writing, and the slot of each list in the reader's
// seen array. That array and the loops over it are fixed at 3, so another list means changing them
// as well.
constexpr LevelList kLists[] = {LevelList::Offline, LevelList::RaceA, LevelList::RaceB};

// Accepts the 8-character prefix plus 16 digits, 24 characters in all. Upper-case hex is refused
// because contentHash prints lower case.
bool wellFormedHash(const std::string& h) {
    constexpr std::string_view prefix = "fnv1a64:";
    if (h.size() != prefix.size() + 16 || h.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < h.size(); ++i)
        if (!((h[i] >= '0' && h[i] <= '9') || (h[i] >= 'a' && h[i] <= 'f'))) return false;
    return true;
}

// A reader for exactly the index's shape: an object of "format" and three lists of flat objects of
// strings and whole numbers. The game reads the index at every launch, and a general JSON document
// of a thousand entries costs a few milliseconds more than this. Strings hold file names and hashes
// only, so an escape is refused rather than decoded.
class IndexReader {
public:
    // Keeps only a view, so the text must outlive the reader.
    explicit IndexReader(std::string_view text) : t_(text) {}

    // Fields may come in any order, but each must appear exactly once. Entries go into the index
    // as they are read, so a failure leaves it partly filled and loadLevelIndex clears it.
    std::string read(LevelIndex& index) {
        bool format = false, seen[3] = {false, false, false};
        if (!take('{')) return "not a JSON object";
        for (bool first = true;; first = false) {
            // The closing brace is tried before the comma, so an empty object ends here, while a
            // trailing comma is refused: after it, a key must follow.
            if (take('}')) break;
            if (!first && !take(',')) return "expected , or } " + where();
            std::string_view key;
            if (!string(key) || !take(':')) return "expected a key " + where();
            if (key == "format") {
                std::uint64_t v = 0;
                if (format || !number(v) || v != std::uint64_t(kIndexFormat)) return "format: expected 1";
                format = true;
                continue;
            }
            int which = -1;
            for (int l = 0; l < 3; ++l)
                if (key == listName(kLists[l])) which = l;
            if (which < 0) return "\"" + std::string(key) + "\": not a field of the index";
            if (seen[which]) return std::string(key) + ": appears twice";
            seen[which] = true;
            if (std::string problem = list(kLists[which], index.list(kLists[which])); !problem.empty()) return problem;
        }
        skipSpace();
        if (at_ != t_.size()) return "text after the index " + where();
        if (!format) return "format: expected 1";
        // A list with no levels must still be present as an empty one.
        for (int l = 0; l < 3; ++l)
            if (!seen[l]) return std::string(listName(kLists[l])) + ": missing";
        return {};
    }

private:
    std::string list(LevelList list, std::vector<IndexEntry>& out) {
        const std::string key = listName(list);
        if (!take('[')) return key + ": not a list";
        const std::size_t most = std::size_t(list == LevelList::Offline ? kMaxOfflineNumber : kMaxRaceLevels);
        for (bool first = true;; first = false) {
            if (take(']')) return {};
            if (!first && !take(',')) return key + ": expected , or ] " + where();
            const std::string at = key + "[" + std::to_string(out.size()) + "]";
            // Tested before the next entry is parsed, so an oversized list stops at its limit
            // instead of growing.
            if (out.size() >= most) return key + ": lists more levels than the list can number";
            IndexEntry e;
            if (std::string problem = entry(e); !problem.empty()) return at + ": " + problem;
            // An entry's position fixes its level number: the one at index 4 must carry the file
            // name for level 5. A gap, a repeat or a swapped pair therefore fails at the first
            // entry out of place.
            const std::string want = levelFileName(list, int(out.size()) + 1);
            if (e.file != want) return at + ".file: \"" + e.file + "\", expected \"" + want + "\"";
            // Zero is refused, so the size-less entries levelCatalogue makes from a folder would
            // not read back if they were saved as an index.
            if (e.bytes == 0 || e.bytes > kMaxLevelFileBytes)
                return at + ".bytes: " + std::to_string(e.bytes) + " is outside 1 .. " + std::to_string(kMaxLevelFileBytes);
            if (!wellFormedHash(e.hash)) return at + ".hash: not \"fnv1a64:\" and 16 hex digits";
            out.push_back(std::move(e));
        }
    }

    std::string entry(IndexEntry& e) {
        bool file = false, bytes = false, hash = false;
        if (!take('{')) return "needs \"file\", \"bytes\" and \"hash\"";
        for (bool first = true;; first = false) {
            if (take('}')) break;
            std::string_view key, value;
            if ((!first && !take(',')) || !string(key) || !take(':')) return "expected a key " + where();
            // The value is read only once the key matches and has not been seen. A wrong type
            // makes the condition false, and since no other branch takes that key, control falls
            // to the error below.
            if (key == "file" && !file && string(value)) {
                e.file = std::string(value);
                file = true;
            } else if (key == "hash" && !hash && string(value)) {
                e.hash = std::string(value);
                hash = true;
            } else if (key == "bytes" && !bytes && number(e.bytes)) {
                bytes = true;
            } else {
                return "\"" + std::string(key) + "\": unknown, repeated or of the wrong type";
            }
        }
        if (!file || !bytes || !hash) return "needs \"file\", \"bytes\" and \"hash\"";
        return {};
    }

    void skipSpace() {
        while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\n' || t_[at_] == '\r' || t_[at_] == '\t')) ++at_;
    }
    // Skips white space, then advances only on a match, so a caller can try one character after
    // another, as the loops do with a closing bracket and a comma.
    bool take(char c) {
        skipSpace();
        if (at_ < t_.size() && t_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // The result is a view into the text, without the quotes; entry copies it to keep it.
    bool string(std::string_view& out) {
        if (!take('"')) return false;
        const std::size_t start = at_;
        while (at_ < t_.size() && t_[at_] != '"') {
            // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, are not taken for control
            // characters where char is signed.
            const unsigned char c = static_cast<unsigned char>(t_[at_]);
            if (c == '\\' || c < 0x20) return false;
            ++at_;
        }
        if (at_ == t_.size()) return false;
        out = t_.substr(start, at_ - start);
        ++at_;
        return true;
    }
    // Reads at most 12 digits, which cannot overflow 64 bits; a thirteenth makes it fail. Signs
    // are refused, and in 1.5 only the 1 is read, so the caller's next take stops at the point.
    bool number(std::uint64_t& out) {
        skipSpace();
        const std::size_t start = at_;
        std::uint64_t v = 0;
        while (at_ < t_.size() && t_[at_] >= '0' && t_[at_] <= '9' && at_ - start < 12) v = v * 10 + (t_[at_++] - '0');
        if (at_ == start || (at_ < t_.size() && t_[at_] >= '0' && t_[at_] <= '9')) return false;
        out = v;
        return true;
    }
    std::string where() const { return "at byte " + std::to_string(at_); }

    std::string_view t_;
    std::size_t at_ = 0;
};

}  // namespace

// 64-bit FNV-1a: each byte is mixed in by XOR before the multiplication, whose wrap-around is part
// of the hash. Any change here invalidates the hashes in stored indexes.
std::string contentHash(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[32];
    // Padding to 16 digits keeps the length wellFormedHash insists on, even for a small value.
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
    // One byte over the limit is requested, so a file that is too large shows itself without being
    // read whole. A shorter file ends the read early, and gcount gives its true size.
    text.resize(kMaxIndexFileBytes + 1);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    if (text.size() > kMaxIndexFileBytes) {
        result.error = file.string() + ": larger than the " + std::to_string(kMaxIndexFileBytes) +
                       " bytes an index may be";
        return result;
    }
    if (std::string problem = IndexReader(text).read(result.index); !problem.empty()) {
        result.error = file.string() + ": " + problem;
        result.index = {};
    }
    return result;
}

// Stops at the first folder or file problem, and the result may then hold the entries gathered so
// far, so check the error before using the index.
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
    // An index that exists but is faulty returns its error; there is no falling back to the folder
    // listing. The error_code overload keeps a failed existence check from throwing, and such a
    // failure counts as no index.
    if (std::filesystem::exists(dir / kLevelIndexFileName, ec)) return loadLevelIndex(dir);
    IndexResult result;
    for (LevelList list : kLists) {
        LevelFilesResult files = listLevelFiles(dir, list);
        if (!files.ok()) {
            result.error = files.error;
            return result;
        }
        // Size 0 and an empty hash mark an entry as unchecked; loadIndexedLevel skips both
        // comparisons for it.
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
    // Closing flushes the buffered text, so the test below also catches a write that fails only at
    // that point. The old index was already truncated on opening, so a failure does not preserve
    // it.
    out.close();
    if (!out) return file.string() + ": cannot be written";
    return {};
}

LoadResult loadIndexedLevel(const std::filesystem::path& dir, const IndexEntry& entry) {
    const std::filesystem::path file = dir / entry.file;
    std::string bytes;
    if (std::string problem = readLevelBytes(file, bytes); !problem.empty())
        return LoadResult{{}, file.string() + ": " + problem};
    // The size is compared first, which gives a more telling message than a hash mismatch for a
    // cut-off file.
    if (!entry.hash.empty()) {
        if (bytes.size() != entry.bytes)
            return LoadResult{{}, file.string() + ": is " + std::to_string(bytes.size()) + " bytes, the index lists " +
                                      std::to_string(entry.bytes)};
        if (contentHash(bytes) != entry.hash)
            return LoadResult{{}, file.string() + ": its bytes do not match the index's hash"};
    }
    // Parses the very bytes that were checked; reading the file again could pick up different
    // content.
    return parseLevelText(bytes, file.string());
}

}  // namespace ct::leveldata
