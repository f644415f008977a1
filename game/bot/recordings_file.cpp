/*
 * Turns recordings files into RecordingData and back. A load runs from loadRecordingsDir through
 * loadRecordingsFile to parseRecordingsText, where Shape checks the raw text first and StoreReader
 * then checks the fields while it fills the store. A problem in a document travels back as text
 * naming the file, the field path and the fault, and a load that fails carries no data. Saving
 * formats the store and swaps it in through a temporary file. appendRecordingToFile wraps a load
 * and a save in a file lock, so sessions recording at the same time keep each other's takes.
 */
#include "game/bot/recordings_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

namespace ct {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// With dot, builds the field paths used in error texts: at("Actions", 0) gives Actions[0], and dot
// of that with "name" gives Actions[0].name.
std::string at(const std::string& parent, std::size_t i) {
    return parent + "[" + std::to_string(i) + "]";
}
std::string dot(const std::string& parent, const char* key) {
    return parent.empty() ? std::string(key) : parent + "." + key;
}

constexpr std::uintmax_t kMaxFileBytes = 8u << 20;  // an hour of taps is about 300 KB
constexpr std::size_t kMaxDepth = 8;                // a store nests 6 deep

// What the tree cannot show once parsed: a key given twice in one object (the parser would keep the
// last one without a word) and nesting far deeper than a store has (refused before it is built).
class Shape : public json::json_sax_t {
public:
    std::string problem;  // "<field>: <problem>"

    // The scalar callbacks ignore the value itself; all that matters here is that one more element
    // has gone by, which keeps the array index in where() right.
    bool null() override { return item(); }
    bool boolean(bool) override { return item(); }
    bool number_integer(number_integer_t) override { return item(); }
    bool number_unsigned(number_unsigned_t) override { return item(); }
    bool number_float(number_float_t, const string_t&) override { return item(); }
    bool string(string_t&) override { return item(); }
    bool binary(binary_t&) override { return item(); }
    bool start_object(std::size_t) override { return enter(true); }
    bool start_array(std::size_t) override { return enter(false); }
    bool end_object() override { return leave(); }
    bool end_array() override { return leave(); }
    // The key is stored before the duplicate test so that where() can name it. The set belongs to
    // one open object, so the same key in two sibling objects is fine.
    bool key(string_t& k) override {
        Open& o = open_.back();
        o.key = k;
        if (o.keys.insert(k).second) return true;
        problem = where() + ": appears twice in one object";
        return false;
    }
    // Reached for syntax errors only: when key or enter returns false the parser stops without
    // calling this, so their more exact problem text is kept.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        problem = "document: not valid JSON";
        return false;
    }

private:
    // One container that is open at the moment. Objects use keys and key, arrays use next.
    struct Open {
        bool object;
        std::set<std::string> keys;
        std::string key;
        std::size_t next = 0;  // index of the next element of an array
    };
    // Joins the open containers from the root inwards. For the name in the second entry: key
    // Actions gives "Actions", next = 1 gives "Actions[1]", key name gives "Actions[1].name".
    std::string where() const {
        std::string p;
        for (const Open& o : open_) p = o.object ? dot(p, o.key.c_str()) : at(p, o.next);
        return p.empty() ? "document" : p;
    }
    // Called when a value is complete. Inside an array the next value gets the following index;
    // inside an object the next key callback sets the position instead.
    bool item() {
        if (!open_.empty() && !open_.back().object) ++open_.back().next;
        return true;
    }
    // Tests the depth before pushing, so a ninth nested container is refused and where() still
    // names the place it would have stood in.
    bool enter(bool object) {
        if (open_.size() >= kMaxDepth) {
            problem =
                where() + ": nests deeper than a recordings store (" + std::to_string(kMaxDepth) + " levels)";
            return false;
        }
        open_.push_back(Open{object, {}, {}, 0});
        return true;
    }
    // The container is popped first because, once closed, it counts as one element of its parent;
    // the other order would advance its own index.
    bool leave() {
        open_.pop_back();
        return item();
    }
    std::vector<Open> open_;
};

// Reads one document; remembers the first problem and stops there.
class StoreReader {
public:
    explicit StoreReader(std::string file) : file_(std::move(file)) {}

    const std::string& error() const { return error_; }

    // Returns false in every case so that a check can end with "return fail(...)". The helpers
    // that return pointers call it and then return nullptr.
    bool fail(const std::string& field, const std::string& problem) {
        if (error_.empty()) error_ = file_ + ": " + (field.empty() ? "document" : field) + ": " + problem;
        return false;
    }

    // An entry joins the store only after all of it was read. Entries before a bad one stay in
    // out, and parseRecordingsText clears them on failure.
    bool read(const json& doc, RecordingData& out) {
        if (!object(doc, "", {"Actions"})) return false;
        const json* entries = list(doc, "", "Actions");
        if (!entries) return false;
        for (std::size_t i = 0; i < entries->size(); ++i) {
            BotRecordingsData entry;
            if (!readEntry((*entries)[i], at("Actions", i), entry)) return false;
            out.Actions.push_back(std::move(entry));
        }
        return true;
    }

private:
    // Refuses unknown fields but does not notice absent ones; member reports those when the field
    // is asked for. Together they demand the exact set of fields.
    bool object(const json& v, const std::string& path, std::initializer_list<const char*> fields) {
        if (!v.is_object()) return fail(path, std::string("expected an object, found ") + v.type_name());
        for (const auto& item : v.items()) {
            const std::string& key = item.key();
            if (std::none_of(fields.begin(), fields.end(), [&key](const char* f) { return key == f; }))
                return fail(path.empty() ? key : path + "." + key, "unknown field");
        }
        return true;
    }

    // The pointer leads into the parsed document and is valid only while that document lives. On
    // nullptr the error is already recorded, so callers just return.
    const json* member(const json& obj, const std::string& path, const char* key) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            fail(dot(path, key), "missing");
            return nullptr;
        }
        return &*it;
    }

    const json* list(const json& obj, const std::string& path, const char* key) {
        const json* v = member(obj, path, key);
        if (v && !v->is_array()) {
            fail(dot(path, key), std::string("expected an array, found ") + v->type_name());
            return nullptr;
        }
        return v;
    }

    bool int32(const json& obj, const std::string& path, const char* key, std::int32_t& out) {
        const json* v = member(obj, path, key);
        if (!v) return false;
        if (!v->is_number_integer())
            return fail(dot(path, key), std::string("expected a whole number, found ") + v->type_name());
        // The JSON library keeps non-negative whole numbers as unsigned 64-bit, so each sign is
        // compared in its own type. Read as signed, 18446744073709551615 would become -1 and pass.
        // A number written as 3.0 is a float and was refused above.
        const bool fits =
            v->is_number_unsigned()
                ? v->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max())
                : v->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                      v->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
        if (!fits) return fail(dot(path, key), "out of range for a 32-bit number");
        out = std::int32_t(v->get<std::int64_t>());
        return true;
    }

    // Fills one level's entry. An empty Recordings list is accepted; the bot treats such an entry
    // like a missing one and makes no move.
    bool readEntry(const json& v, const std::string& path, BotRecordingsData& out) {
        if (!object(v, path, {"name", "Recordings"})) return false;
        const json* name = member(v, path, "name");
        if (!name) return false;
        if (!name->is_string())
            return fail(dot(path, "name"), std::string("expected a string, found ") + name->type_name());
        out.name = name->get<std::string>();
        // Lookups build "Level" + the number in decimal; any other spelling would never be found.
        if (!levelOfRecordingName(out.name))
            return fail(dot(path, "name"), "'" + out.name + "' is not \"Level\" followed by a level number");
        const json* recordings = list(v, path, "Recordings");
        if (!recordings) return false;
        for (std::size_t i = 0; i < recordings->size(); ++i) {
            const std::string rpath = at(dot(path, "Recordings"), i);
            const json& r = (*recordings)[i];
            if (!object(r, rpath, {"Actions"})) return false;
            const json* actions = list(r, rpath, "Actions");
            if (!actions) return false;
            Recording recording;
            for (std::size_t k = 0; k < actions->size(); ++k) {
                BotAction a;
                if (!readAction((*actions)[k], at(dot(rpath, "Actions"), k), a)) return false;
                recording.Actions.push_back(a);
            }
            out.Recordings.push_back(std::move(recording));
        }
        return true;
    }

    bool readAction(const json& v, const std::string& path, BotAction& out) {
        if (!object(v, path, {"CylinderIdTapped", "TappedAfterSeconds", "tapAction", "newBallID"}))
            return false;
        if (!int32(v, path, "CylinderIdTapped", out.CylinderIdTapped)) return false;
        const json* pause = member(v, path, "TappedAfterSeconds");
        if (!pause) return false;
        if (!pause->is_number())
            return fail(dot(path, "TappedAfterSeconds"),
                        std::string("expected a number, found ") + pause->type_name());
        const double seconds = pause->get<double>();
        // Written as a negated comparison so that NaN fails too. The upper limit matters because
        // the value is narrowed to float next: 1e39 is a finite double but lies beyond the float
        // range.
        if (!(seconds >= 0) || !std::isfinite(seconds) || seconds > std::numeric_limits<float>::max())
            return fail(dot(path, "TappedAfterSeconds"),
                        pause->dump() + " is not a pause in seconds (0 or more)");
        out.TappedAfterSeconds = float(seconds);
        std::int32_t kind = 0;
        if (!int32(v, path, "tapAction", kind)) return false;
        // Checked before the cast, so tapAction can hold nothing but the three taps that
        // performBotAction switches on.
        if (kind < 0 || kind > 2)
            return fail(dot(path, "tapAction"),
                        std::to_string(kind) + " is not a tap (0 PICKED, 1 PLACED, 2 PUTBACK)");
        out.tapAction = BotAction::TapAction(kind);
        if (!int32(v, path, "newBallID", out.newBallID)) return false;
        // The field is required for every tap although performBotAction reads it only for PLACED,
        // so for the other two it has to hold the neutral 0.
        if (out.tapAction != BotAction::TapAction::PLACED && out.newBallID != 0)
            return fail(dot(path, "newBallID"), "must be 0 unless the tap is PLACED (1)");
        return true;
    }

    std::string file_;
    std::string error_;
};

// The shortest decimal text that reads back as the same float.
std::string shortFloat(float v) {
    char buf[32];
    // Tries more digits until the text reads back unchanged: 0.1f stops at one digit as "0.1",
    // 1.25f needs three. Nine significant digits are enough for any finite float, which is why the
    // loop ends there.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, double(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    return buf;
}

}  // namespace

std::string recordingsFileName(int levelID) {
    return recordingName(levelID) + ".json";
}

// Parses the text twice: first as a stream of events for Shape, then into a tree for StoreReader.
// The order matters, since the tree has already lost duplicate keys and deep nesting must be
// refused before it is built. The name serves only to label errors.
RecordingsLoad parseRecordingsText(const std::string& text, const std::string& name) {
    RecordingsLoad result;
    if (text.size() > kMaxFileBytes) {
        result.error = name + ": document: is larger than the " + std::to_string(kMaxFileBytes) +
                       " bytes a recordings file may be";
        return result;
    }
    Shape shape;
    if (!json::sax_parse(text, &shape)) {
        result.error = name + ": " + (shape.problem.empty() ? "document: not valid JSON" : shape.problem);
        return result;
    }
    // The last argument turns exceptions off, so a syntax error comes back as a discarded value
    // instead of a throw.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        result.error = name + ": document: not valid JSON";
        return result;
    }
    StoreReader reader(name);
    if (!reader.read(doc, result.data)) {
        result.error = reader.error();
        // Drops the entries read before the bad one, so a caller never gets half a store along
        // with an error.
        result.data = {};
    }
    return result;
}

// A missing file fails the first test below as well and is reported as not regular, so callers for
// whom absence is normal must check for it beforehand.
RecordingsLoad loadRecordingsFile(const fs::path& file) {
    RecordingsLoad r;
    std::error_code ec;
    // Only a regular file of a sane size: a pipe or a device in the folder must not hold the start.
    if (!fs::is_regular_file(file, ec)) {
        r.error = file.string() + ": document: is not a regular file";
        return r;
    }
    // If the size cannot be read the check is passed over, because the read below is limited
    // anyway.
    const std::uintmax_t size = fs::file_size(file, ec);
    if (!ec && size > kMaxFileBytes) {
        r.error = file.string() + ": document: is " + std::to_string(size) + " bytes, larger than the " +
                  std::to_string(kMaxFileBytes) + " a recordings file may be";
        return r;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        r.error = file.string() + ": document: cannot be read";
        return r;
    }
    std::string text;
    // The one byte beyond the limit is what reveals an oversized file: parseRecordingsText then
    // sees a text longer than kMaxFileBytes and refuses it, where a read of exactly the limit
    // would quietly cut it.
    text.resize(std::size_t(kMaxFileBytes) + 1);  // a file that grew since the check is still capped
    in.read(text.data(), std::streamsize(text.size()));
    // Files are normally shorter than the buffer, so the read stops at the end of the file and
    // gcount tells how many bytes are real.
    text.resize(std::size_t(in.gcount()));
    return parseRecordingsText(text, file.string());
}

RecordingsLoad loadRecordingsDir(const fs::path& dir) { return loadRecordingsDir(dir, nullptr); }

// Merges the folder's .json files into one store, without entering subfolders. With skipped null
// the first bad file or repeated name ends the load with an error and no data; otherwise each such
// problem is added to skipped and the rest still loads. A missing folder gives an empty store and
// no error.
RecordingsLoad loadRecordingsDir(const fs::path& dir, std::vector<std::string>* skipped) {
    RecordingsLoad result;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return result;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".json" && e.is_regular_file(ec)) files.push_back(e.path());
    if (ec) {
        result.error = dir.string() + ": cannot be listed (" + ec.message() + ")";
        return result;
    }
    // Directory order is unspecified. Sorting fixes the order of the entries and decides which
    // file keeps a name that two of them hold: the one that sorts first.
    std::sort(files.begin(), files.end());
    std::map<std::string, std::string> fileOfName;
    for (const fs::path& f : files) {
        RecordingsLoad one = loadRecordingsFile(f);
        if (!one.ok()) {
            if (!skipped) return RecordingsLoad{{}, one.error};
            skipped->push_back(one.error);
            continue;
        }
        for (std::size_t i = 0; i < one.data.Actions.size(); ++i) {
            BotRecordingsData& entry = one.data.Actions[i];
            // emplace leaves an existing name alone, so on a repeat "it" still points at the file
            // that had it first. A name given twice within one file is caught here too. Lookups
            // stop at the first match, so a second entry would never be found.
            auto [it, fresh] = fileOfName.emplace(entry.name, f.string());
            if (!fresh) {
                std::string why = f.string() + ": " + at("Actions", i) + ".name: '" + entry.name +
                                  "' is already recorded in " + it->second;
                if (!skipped) return RecordingsLoad{{}, why};
                skipped->push_back(std::move(why));
                continue;
            }
            result.data.Actions.push_back(std::move(entry));
        }
    }
    return result;
}

// Writes one tap per line. The field names must match those StoreReader accepts, because it
// refuses a file with a missing or an unknown field.
std::string formatRecordingsText(const RecordingData& data) {
    std::string out = "{\"Actions\": [";
    for (std::size_t i = 0; i < data.Actions.size(); ++i) {
        const BotRecordingsData& entry = data.Actions[i];
        // The separator goes before every item but the first, since JSON allows no comma after the
        // last one. The inner lists do the same.
        out += i ? ",\n" : "\n";
        // Going through json quotes the name and escapes any character that needs it.
        out += "  {\"name\": " + json(entry.name).dump() + ", \"Recordings\": [";
        for (std::size_t r = 0; r < entry.Recordings.size(); ++r) {
            out += r ? ",\n" : "\n";
            out += "    {\"Actions\": [";
            const auto& actions = entry.Recordings[r].Actions;
            for (std::size_t k = 0; k < actions.size(); ++k) {
                const BotAction& a = actions[k];
                out += k ? ",\n" : "\n";
                out += "      {\"CylinderIdTapped\": " + std::to_string(a.CylinderIdTapped) +
                       ", \"TappedAfterSeconds\": " + shortFloat(a.TappedAfterSeconds) +
                       ", \"tapAction\": " + std::to_string(int(a.tapAction)) +
                       ", \"newBallID\": " + std::to_string(a.newBallID) + "}";
            }
            // An empty list closes on the line it was opened on; a filled one gets its bracket on
            // a line of its own.
            out += actions.empty() ? "]}" : "\n    ]}";
        }
        out += entry.Recordings.empty() ? "]}" : "\n  ]}";
    }
    out += data.Actions.empty() ? "]}\n" : "\n]}\n";
    return out;
}

// Returns an empty string on success, otherwise the problem. The text goes to a temporary file in
// the same folder and is then renamed over the target, so a reader finds either the old file or
// the complete new one. The same folder also keeps the rename within one file system.
std::string saveRecordingsFile(const RecordingData& data, const fs::path& file) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    // A temporary name of its own: two writers never share (or rename away) each other's half file.
    std::string tmpName = file.string() + ".tmp-XXXXXX";
    // mkstemp replaces the six X characters in place, so tmpName holds the real path from here on.
    const int fd = ::mkstemp(tmpName.data());
    if (fd < 0) return file.string() + ": no temporary file beside it (" + std::strerror(errno) + ")";
    const fs::path tmp = tmpName;
    const std::string text = formatRecordingsText(data);
    bool written = true;
    // write may take fewer bytes than it was given, so done counts what has been accepted and the
    // loop sends the rest. An interrupted call is repeated; a result of 0 counts as failure, which
    // keeps the loop from spinning.
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += std::size_t(n);
    }
    // mkstemp creates the file for its owner alone, so the mode is widened to let others read it.
    // fsync must come before the rename: otherwise a crash could leave the final name on a file
    // whose bytes never reached the disk.
    written = written && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        fs::remove(tmp, ec);
        return tmp.string() + ": write failed";
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        // The message is taken first because the remove below reuses ec.
        const std::string why = ec.message();
        fs::remove(tmp, ec);
        return file.string() + ": cannot be replaced (" + why + ")";
    }
    return {};
}

// Reads the file, adds the take and writes it back, all under one lock. An empty result means
// saved; text starting with "warning: " means saved, but the old file was unreadable; any other
// text means the take was not written. RecordingSession::solved depends on that prefix.
std::string appendRecordingToFile(const fs::path& file, const std::string& name, const Recording& take,
                                  std::size_t* takes) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    // One writer at a time per file (other record sessions on the same assets folder): the lock
    // file stays beside it; the lock goes with the descriptor, however the process ends.
    const fs::path lockPath = file.string() + ".lock";
    // The lock needs a file of its own: saving replaces the recordings file by a rename, so a lock
    // held on that one would stay with the old file while another session locked the new one.
    // O_CLOEXEC keeps a program started meanwhile from inheriting the lock.
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0) return lockPath.string() + ": cannot be opened (" + std::strerror(errno) + ")";
    // Waits as long as another session holds the lock; a signal that interrupts the wait just
    // starts it again.
    while (::flock(lock, LOCK_EX) != 0)
        if (errno != EINTR) {
            // Copied before close, which may change errno.
            const std::string why = std::strerror(errno);
            ::close(lock);
            return lockPath.string() + ": cannot be locked (" + why + ")";
        }
    // What is on the disk now, with whatever another session added since this one started.
    RecordingData data;
    std::string error;
    // A file that does not exist yet is the normal first take: data stays empty and the entry is
    // created below.
    if (fs::exists(file, ec)) {
        RecordingsLoad now = loadRecordingsFile(file);
        if (now.ok()) {
            data = std::move(now.data);
        } else {
            // Kept for a look, not lost: the store starts again beside it.
            const fs::path aside = file.string() + ".unreadable";
            fs::rename(file, aside, ec);
            error = now.error + " (moved to " + aside.string() + ")";
        }
    }
    BotRecordingsData* entry = nullptr;
    for (auto& e : data.Actions)
        if (e.name == name) entry = &e;
    // The vector grows only when no entry matched, so no pointer into it is in use at that moment.
    if (!entry) entry = &data.Actions.emplace_back(BotRecordingsData{name, {}});
    entry->Recordings.push_back(take);
    // Counted before the save, so the number describes the file only if the save then succeeds.
    if (takes) *takes = entry->Recordings.size();
    // The lock is held until the rename inside is done, so the next session to get it reads a file
    // that already has this take.
    std::string saved = saveRecordingsFile(data, file);
    ::close(lock);
    // A failed save outranks the warning, since the take is then not in the file at all.
    if (!saved.empty()) return saved;
    return error.empty() ? std::string() : "warning: " + error;
}

}  // namespace ct
