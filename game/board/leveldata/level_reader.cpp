// Reading level files: the bytes (a regular file of bounded size), the JSON (no repeated keys, bounded
// nesting) and its shape (known fields, types, 32-bit whole numbers). What the values may be is
// level_rules.cpp's business, checked once the shape holds. The first problem found is reported.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "game/board/leveldata/colors.h"
#include "game/board/leveldata/level_file.h"
#include "game/board/leveldata/level_rules.h"

namespace ct::leveldata {
namespace {

using nlohmann::json;

// Names the JSON type for the "found …" half of an error message. A floating-point number prints
// its value, so a 2.5 where a whole number belongs shows up in the message. The default covers the
// library's binary and discarded kinds, which JSON text does not produce as values.
std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "a whole number";
        case json::value_t::number_float:
            return "the number " + formatNumber(v.get<double>());
        default:
            return "an unusable value";
    }
}

// Top-level fields have an empty parent and so get no leading dot: "" and "kind" give "kind",
// while "tubes[0]" and "position" give "tubes[0].position".
std::string join(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
}
std::string index(const std::string& parent, std::size_t i) {
    return parent + "[" + std::to_string(i) + "]";
}

// The library starts its messages with a tag such as "[json.exception.parse_error.101] ".
// Everything through the first "] " is cut; a text without the tag is returned unchanged.
std::string withoutExceptionTag(std::string what) {
    if (auto pos = what.find("] "); what.rfind("[json.exception", 0) == 0 && pos != std::string::npos)
        what = what.substr(pos + 2);
    return what;
}

// A first pass over the text that the document parser does not make: a key repeated in one object
// (the parser would keep the last silently) and nesting deeper than any level file needs.
class StructureCheck : public json::json_sax_t {
public:
    std::string error;  // "<field>: <problem>" or the syntax error

    // For each event the parser goes on while the handler returns true and stops at the first
    // false. Scalars cannot break a structure rule, so they only move the position that path()
    // reports.
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(json::number_integer_t) override { return value(); }
    bool number_unsigned(json::number_unsigned_t) override { return value(); }
    bool number_float(json::number_float_t, const json::string_t&) override { return value(); }
    bool string(json::string_t&) override { return value(); }
    bool binary(json::binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    // A key event arrives only inside an object, so there is a frame to look at and it is that
    // object's. The key is stored before the duplicate test because path() reads it: a second
    // "position" in the first tube is reported as "tubes[0].position".
    bool key(json::string_t& k) override {
        Frame& f = frames_.back();
        f.key = k;
        if (!f.keys.insert(k).second) {
            error = path() + ": appears twice in one object";
            return false;
        }
        return true;
    }
    // Reached for syntax errors only. When key() or open() returns false the parser stops without
    // calling this, so their message is not overwritten.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error = "not valid JSON (" + withoutExceptionTag(e.what()) + ")";
        return false;
    }

private:
    // One object or array that is still open. An object uses keys (those seen so far) and key (the
    // current one); an array uses index, the element being read.
    struct Frame {
        bool object = false;
        std::set<std::string> keys;
        std::string key;
        std::size_t index = 0;
    };

    // Walks from the outermost open container inwards, adding the key or index each one is at.
    // Frames at key "tubes", index 1 and key "position" give "tubes[1].position"; with no frame
    // open the place is "document".
    std::string path() const {
        std::string p;
        for (const Frame& f : frames_) p = f.object ? join(p, f.key) : index(p, f.index);
        return p.empty() ? "document" : p;
    }
    // Called once a value is complete, so index then stands at the next element: in [5, {…}] it is
    // 1 while the object is read. An object needs no step, since its next key replaces the old
    // one, and the root value has no frame around it.
    bool value() {
        if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
        return true;
    }
    bool open(bool object) {
        // Tested before the push, so exactly kMaxJsonDepth containers may be open at once and the
        // message names the place where the one too many begins.
        if (frames_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
            error = path() + ": nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        frames_.push_back(Frame{object, {}, {}, 0});
        return true;
    }
    bool close() {
        // The frame goes first, because the closed container is itself a value of its parent and
        // it is the parent's index that must advance. In [[1, 2], [3]] closing the first inner
        // array moves the outer index from 0 to 1.
        frames_.pop_back();
        return value();
    }

    std::vector<Frame> frames_;
};

// Carries the file name and the first error through the read functions below, which report failure
// by returning false rather than by throwing. The error is never cleared, so one Reader serves one
// document. After a false return the output may be partly filled.
class Reader {
public:
    explicit Reader(std::string name) : name_(std::move(name)) {}

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // Records the first problem only; returns false so that callers can `return r.fail(...)`.
    bool fail(const std::string& path, const std::string& problem) {
        // Later calls keep the earlier message, which lets readCertified look up several members
        // before it asks failed().
        if (error_.empty())
            error_ = name_ + ": " + (path.empty() ? std::string("document") : path) + ": " + problem;
        return false;
    }

    // The object test belongs to the caller and must come first. The library's default object type
    // is sorted by key, so with several unknown fields the alphabetically first is reported, not
    // the first in the file.
    bool onlyKnownFields(const json& obj, const std::string& path, std::initializer_list<const char*> known) {
        for (const auto& [key, value] : obj.items()) {
            bool found = false;
            for (const char* k : known) found = found || key == k;
            if (!found) return fail(join(path, key), "unknown field");
        }
        return true;
    }

    // The member, or null (recording "missing" when it is required).
    const json* member(const json& obj, const std::string& path, const char* key, bool required) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) fail(join(path, key), "missing");
            return nullptr;
        }
        // The pointer looks into the document and lasts only as long as that does. A member
        // written as null is found too, and its read function then refuses it by type: an optional
        // field has to be left out, not set to null.
        return &*it;
    }

    bool readInt(const json& v, const std::string& path, int& out) {
        constexpr auto kMax = std::numeric_limits<int>::max();
        constexpr auto kMin = std::numeric_limits<int>::min();
        // The type follows the spelling: 2.0 is a floating-point number to the parser and is
        // refused here although its value is whole. An integer too long for 64 bits is also stored
        // as floating point and ends here.
        if (!v.is_number_integer()) return fail(path, "expected a whole number, found " + describe(v));
        // The unsigned case is split off because a huge value read as signed would wrap:
        // 18446744073709551615 would turn into -1 and pass the range test below.
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(kMax))
                return fail(path, std::to_string(u) + " is too large (at most " + std::to_string(kMax) + ")");
            out = static_cast<int>(u);
            return true;
        }
        const auto s = v.get<std::int64_t>();
        // The comparison is made in 64 bits, before narrowing: -2147483648 is accepted and
        // -2147483649 is refused instead of being cut to another number.
        if (s < kMin || s > kMax)
            return fail(path, std::to_string(s) + " is outside " + std::to_string(kMin) + " .. " +
                                  std::to_string(kMax));
        out = static_cast<int>(s);
        return true;
    }

    // Takes whole and fractional spellings alike, so 5 and 5.0 both give 5.0.
    bool readNumber(const json& v, const std::string& path, double& out) {
        if (!v.is_number()) return fail(path, "expected a number, found " + describe(v));
        out = v.get<double>();  // finite: the parser refuses numbers a double cannot hold
        return true;
    }

    bool readBool(const json& v, const std::string& path, bool& out) {
        if (!v.is_boolean()) return fail(path, "expected true or false, found " + describe(v));
        out = v.get<bool>();
        return true;
    }

    bool readString(const json& v, const std::string& path, std::string& out) {
        if (!v.is_string()) return fail(path, "expected a string, found " + describe(v));
        out = v.get<std::string>();
        return true;
    }

    bool readVec2(const json& v, const std::string& path, Vec2& out) {
        // The size test keeps v[0] and v[1] within the array. A wrong length gets the same message
        // as a wrong type, so [1, 2, 3] is reported as "found an array".
        if (!v.is_array() || v.size() != 2) return fail(path, "expected [x, y], found " + describe(v));
        return readNumber(v[0], index(path, 0), out.x) && readNumber(v[1], index(path, 1), out.y);
    }

    bool readNumbers(const json& v, const std::string& path, std::vector<double>& out) {
        if (!v.is_array()) return fail(path, "expected an array of slot heights, found " + describe(v));
        // The file's heights replace whatever the vector held; an empty array leaves it empty and
        // is accepted here.
        out.clear();
        for (std::size_t i = 0; i < v.size(); ++i) {
            double h = 0;
            if (!readNumber(v[i], index(path, i), h)) return false;
            out.push_back(h);
        }
        return true;
    }

private:
    std::string name_;
    std::string error_;
};

// Reads one element of a tube's BallsInCylinder. The colour is required and the id is not.
bool readCandy(Reader& r, const json& v, const std::string& path, CandyData& out) {
    if (!v.is_object()) return r.fail(path, "expected a candy object, found " + describe(v));
    if (!r.onlyKnownFields(v, path, {"BallColor", "ballID"})) return false;
    const json* color = r.member(v, path, "BallColor", true);
    if (!color) return false;
    std::string name;
    if (!r.readString(*color, join(path, "BallColor"), name)) return false;
    auto parsed = parseColorName(name);
    if (!parsed)
        return r.fail(join(path, "BallColor"), "unknown colour \"" + name + "\" (expected c_1 .. c_31)");
    out.color = *parsed;
    if (const json* id = r.member(v, path, "ballID", false)) {
        // The id goes through a local and is stored only when the field is there, so a candy
        // without one leaves ballId as it was and is not given a 0.
        int value = 0;
        if (!r.readInt(*id, join(path, "ballID"), value)) return false;
        out.ballId = value;
    }
    return true;
}

// Reads one tube. BallPositions and pickedBallHeight also exist on the level, where they are
// required; here they may be left out, and the tube's own members then stay as they were
// constructed.
bool readTube(Reader& r, const json& v, const std::string& path, TubeData& out) {
    if (!v.is_object()) return r.fail(path, "expected a tube object, found " + describe(v));
    if (!r.onlyKnownFields(
            v, path, {"position", "CylinderID", "BallsInCylinder", "BallPositions", "pickedBallHeight"}))
        return false;
    const json* pos = r.member(v, path, "position", true);
    if (!pos || !r.readVec2(*pos, join(path, "position"), out.position)) return false;
    if (const json* id = r.member(v, path, "CylinderID", false)) {
        int value = 0;
        if (!r.readInt(*id, join(path, "CylinderID"), value)) return false;
        out.cylinderId = value;
    }
    if (const json* slots = r.member(v, path, "BallPositions", false)) {
        // Filled aside and moved in after the last number has been read, so a bad height leaves
        // out.ballPositions untouched.
        std::vector<double> heights;
        if (!r.readNumbers(*slots, join(path, "BallPositions"), heights)) return false;
        out.ballPositions = std::move(heights);
    }
    if (const json* lift = r.member(v, path, "pickedBallHeight", false)) {
        double h = 0;
        if (!r.readNumber(*lift, join(path, "pickedBallHeight"), h)) return false;
        out.pickedBallHeight = h;
    }
    const std::string ballsPath = join(path, "BallsInCylinder");
    // Required even for an empty tube, which has to be written as []. The loop below then adds no
    // candy and the read succeeds.
    const json* balls = r.member(v, path, "BallsInCylinder", true);
    if (!balls) return false;
    if (!balls->is_array())
        return r.fail(ballsPath, "expected an array of candies, found " + describe(*balls));
    for (std::size_t i = 0; i < balls->size(); ++i) {
        CandyData candy;
        if (!readCandy(r, (*balls)[i], index(ballsPath, i), candy)) return false;
        // File order is kept, so index i in an error path such as "tubes[2].BallsInCylinder[0]" is
        // also the candy's place in out.candies.
        out.candies.push_back(candy);
    }
    return true;
}

bool readCertified(Reader& r, const json& v, CertifiedData& out) {
    const std::string path = "certified";
    if (!v.is_object()) return r.fail(path, "expected an object, found " + describe(v));
    if (!r.onlyKnownFields(v, path, {"moves", "optimal", "lowerBound", "solution"})) return false;
    const json* moves = r.member(v, path, "moves", true);
    const json* optimal = r.member(v, path, "optimal", true);
    const json* lower = r.member(v, path, "lowerBound", true);
    const json* solution = r.member(v, path, "solution", true);
    // One test covers the four lookups above, after which none of the pointers is null. It relies
    // on the Reader arriving without an error, which holds because readLevel returns at its first
    // failure. With moves and solution both missing, the message names certified.moves, the first
    // one looked up.
    if (r.failed()) return false;
    if (!r.readInt(*moves, "certified.moves", out.moves) ||
        !r.readBool(*optimal, "certified.optimal", out.optimal) ||
        !r.readInt(*lower, "certified.lowerBound", out.lowerBound))
        return false;
    if (!solution->is_array())
        return r.fail("certified.solution", "expected an array of [from, to], found " + describe(*solution));
    for (std::size_t i = 0; i < solution->size(); ++i) {
        const json& step = (*solution)[i];
        const std::string stepPath = index("certified.solution", i);
        // Each step must be a pair before step[0] and step[1] are read; a bad second number in the
        // first step is reported at "certified.solution[0][1]".
        if (!step.is_array() || step.size() != 2)
            return r.fail(stepPath, "expected [from, to], found " + describe(step));
        std::array<int, 2> move{};
        for (std::size_t k = 0; k < 2; ++k)
            if (!r.readInt(step[k], index(stepPath, k), move[k])) return false;
        out.solution.push_back(move);
    }
    return true;
}

// The completion count is a float on the level (a fraction could never be reached); the data keeps
// the whole number.
bool readCylindersToSort(Reader& r, const json& v, int& out) {
    double value = 0;
    if (!r.readNumber(v, "CylindersToSort", value)) return false;
    // 3 and 3.0 both pass and are kept as 3, while 3.5 is refused.
    if (value != std::trunc(value))
        return r.fail("CylindersToSort",
                      formatNumber(value) + " is not a whole number, so the level could never complete");
    // Has to stand before the cast: 1e300 passes the whole-number test above, and converting a
    // double that does not fit an int is undefined behaviour.
    if (value < 0 || value > kMaxTubes)
        return r.fail("CylindersToSort", formatNumber(value) + " is outside 1 .. " + std::to_string(kMaxTubes) +
                                             " (a level has at most " + std::to_string(kMaxTubes) + " tubes)");
    out = static_cast<int>(value);
    return true;
}

// Reads the fields in a fixed order, whatever their order in the file, so the error reported is
// the first in this order. Each false return must have a recorded error behind it, because
// parseLevelText passes on the Reader's text and an empty one would count as success.
bool readLevel(Reader& r, const json& doc, LevelData& level) {
    if (!doc.is_object()) return r.fail("", "expected a level object, found " + describe(doc));
    if (!r.onlyKnownFields(doc, "",
                           {"format", "Levelnumber", "kind", "CylindersToSort", "assignIds", "cylIdStartsAt",
                            "ballIdStartsAt", "ballDraggingSpeed", "camera", "BallPositions",
                            "pickedBallHeight", "tubes", "certified"}))
        return false;
    const json* format = r.member(doc, "", "format", true);
    // A null pointer needs no message of its own, since member() has already recorded "missing".
    // The same pattern serves the other required fields below.
    if (!format || !r.readInt(*format, "format", level.format)) return false;
    if (level.format != kFormatVersion)  // a later format may change any of what follows
        return r.fail("format", "version " + std::to_string(level.format) + " is not supported (expected 1)");

    const json* number = r.member(doc, "", "Levelnumber", true);
    if (!number || !r.readInt(*number, "Levelnumber", level.levelNumber)) return false;

    const json* kind = r.member(doc, "", "kind", true);
    std::string kindText;
    if (!kind || !r.readString(*kind, "kind", kindText)) return false;
    // The match is exact, so "Race" or "offline " with a trailing space is refused.
    if (kindText == "offline")
        level.kind = LevelKind::Offline;
    else if (kindText == "race")
        level.kind = LevelKind::Race;
    else
        return r.fail("kind", "\"" + kindText + "\" is neither \"offline\" nor \"race\"");

    const json* toSort = r.member(doc, "", "CylindersToSort", true);
    if (!toSort || !readCylindersToSort(r, *toSort, level.cylindersToSort)) return false;

    // Set here so that a file without the field means false, whatever a new LevelData holds. The
    // two start ids below keep the value they were constructed with when their field is absent.
    level.assignIds = false;
    // An absent optional field gives a null v and is passed over; only a field that is present
    // with the wrong type ends the read.
    if (const json* v = r.member(doc, "", "assignIds", false);
        v && !r.readBool(*v, "assignIds", level.assignIds))
        return false;
    if (const json* v = r.member(doc, "", "cylIdStartsAt", false);
        v && !r.readInt(*v, "cylIdStartsAt", level.cylIdStartsAt))
        return false;
    if (const json* v = r.member(doc, "", "ballIdStartsAt", false);
        v && !r.readInt(*v, "ballIdStartsAt", level.ballIdStartsAt))
        return false;

    const json* drag = r.member(doc, "", "ballDraggingSpeed", true);
    if (!drag || !r.readNumber(*drag, "ballDraggingSpeed", level.ballDraggingSpeed)) return false;

    const json* camera = r.member(doc, "", "camera", true);
    if (!camera) return false;
    // Must come before the lookups inside camera, which expect an object; the same holds for the
    // array test on tubes further down.
    if (!camera->is_object()) return r.fail("camera", "expected an object, found " + describe(*camera));
    if (!r.onlyKnownFields(*camera, "camera", {"position", "orthographicSize"})) return false;
    const json* camPos = r.member(*camera, "camera", "position", true);
    if (!camPos || !r.readVec2(*camPos, "camera.position", level.camera.position)) return false;
    const json* size = r.member(*camera, "camera", "orthographicSize", true);
    if (!size || !r.readNumber(*size, "camera.orthographicSize", level.camera.orthographicSize)) return false;

    const json* slots = r.member(doc, "", "BallPositions", true);
    if (!slots || !r.readNumbers(*slots, "BallPositions", level.ballPositions)) return false;
    const json* lift = r.member(doc, "", "pickedBallHeight", true);
    if (!lift || !r.readNumber(*lift, "pickedBallHeight", level.pickedBallHeight)) return false;

    const json* tubes = r.member(doc, "", "tubes", true);
    if (!tubes) return false;
    if (!tubes->is_array()) return r.fail("tubes", "expected an array of tubes, found " + describe(*tubes));
    for (std::size_t i = 0; i < tubes->size(); ++i) {
        // A fresh tube on each turn keeps the optional values of one tube from carrying over into
        // the next.
        TubeData tube;
        if (!readTube(r, (*tubes)[i], index("tubes", i), tube)) return false;
        level.tubes.push_back(std::move(tube));
    }

    if (const json* cert = r.member(doc, "", "certified", false)) {
        CertifiedData certified;
        if (!readCertified(r, *cert, certified)) return false;
        // Assigned only once the whole block has been read, so level.certified is not set from a
        // half-read one.
        level.certified = std::move(certified);
    }
    return true;
}

// What the file's own name asks of it: a name like a list entry holds that entry.
std::optional<RuleProblem> checkNamed(const LevelData& level, const std::string& name) {
    // The general rules come first, so a file that breaks one and also sits under the wrong name
    // is reported for the rule.
    if (auto problem = checkLevelRules(level)) return problem;
    // Only the last part of the path counts, not its folders. A name that gives no slot has just
    // the general rules to meet.
    if (auto slot = slotOfFileName(std::filesystem::path(name).filename().string()))
        return checkLevelSlot(level, *slot);
    return std::nullopt;
}

}  // namespace

// The file's bytes: only a regular file, and at most kMaxLevelFileBytes of it. Opened without
// blocking so that a FIFO cannot hold the start, and checked after opening so that what is read is
// what was checked.
std::string readLevelBytes(const std::filesystem::path& file, std::string& text) {
    // Besides not blocking, the flags keep the descriptor from being inherited by a program
    // started with exec and keep a terminal device from becoming the controlling terminal.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // The messages leave out the file's name, which loadLevelFile puts in front. An empty return
    // means success.
    if (fd < 0) return std::string("cannot be opened (") + std::strerror(errno) + ")";
    struct stat st {};
    std::string problem;
    if (::fstat(fd, &st) != 0) {
        problem = std::string("cannot be read (") + std::strerror(errno) + ")";
    } else if (!S_ISREG(st.st_mode)) {
        problem = S_ISDIR(st.st_mode)    ? "is a folder, not a level file"
                  : S_ISFIFO(st.st_mode) ? "is a pipe, not a regular file"
                  : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "is a device, not a regular file"
                                                               : "is not a regular file";
    } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxLevelFileBytes) {
        problem = "is " + std::to_string(st.st_size) + " bytes, larger than the " +
                  std::to_string(kMaxLevelFileBytes) + " a level file may be";
    } else {
        // Read one byte past the cap, in case the file grows between the check and the read.
        text.resize(kMaxLevelFileBytes + 1);
        std::size_t got = 0;
        // One read may deliver fewer bytes than asked for, so the loop goes on until the end of
        // the file (0) or a full buffer. A call interrupted by a signal is simply repeated.
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = std::string("cannot be read (") + std::strerror(errno) + ")";
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        // Cuts the buffer to what was read. A full buffer means the cap plus one byte, which the
        // next test turns into an error; a file of exactly the cap passes.
        text.resize(got);
        if (problem.empty() && got > kMaxLevelFileBytes)
            problem = "is larger than the " + std::to_string(kMaxLevelFileBytes) + " bytes a level file may be";
    }
    ::close(fd);
    // The branches above set problem instead of returning, so the descriptor is closed for each of
    // them before the result goes back.
    return problem;
}

// Runs from cheap to specific: size, structure, document, shape, then rules. The name does two
// jobs: it starts each error message, and checkNamed takes the expected slot from it, so passing
// another name can change the outcome.
LoadResult parseLevelText(const std::string& text, const std::string& name) {
    LoadResult result;
    // Callers can hand in text that did not come through readLevelBytes, so the bound is applied
    // here as well.
    if (text.size() > kMaxLevelFileBytes) {
        result.error = name + ": is larger than the " + std::to_string(kMaxLevelFileBytes) +
                       " bytes a level file may be";
        return result;
    }
    StructureCheck structure;
    // False means either a syntax error or a handler that refused to go on; both leave their
    // reason in structure.error. Text after the end of the document counts as a syntax error.
    if (!json::sax_parse(text, &structure)) {
        result.error = name + ": " + (structure.error.empty() ? "not valid JSON" : structure.error);
        return result;
    }
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {  // the first pass has seen the same text: not expected
        result.error = name + ": not valid JSON (" + withoutExceptionTag(e.what()) + ")";
        return result;
    }
    Reader reader(name);
    // The level is filled in place, and checkNamed runs only when the read succeeded, so the rules
    // do not see a half-read level.
    if (!readLevel(reader, doc, result.level)) {
        result.error = reader.error();
    } else if (auto problem = checkNamed(result.level, name)) {
        result.error = name + ": " + problem->field + ": " + problem->problem;
    }
    // An error may leave fields already read in the level; resetting it means a failed result
    // carries an empty level and not a partial one.
    if (!result.error.empty()) result.level = LevelData{};
    return result;
}

LoadResult loadLevelFile(const std::filesystem::path& file) {
    std::string text;
    if (std::string problem = readLevelBytes(file, text); !problem.empty())
        return LoadResult{{}, file.string() + ": " + problem};
    // The full path is passed so that errors show where the file lies; checkNamed strips the
    // folders itself.
    return parseLevelText(text, file.string());
}

}  // namespace ct::leveldata
