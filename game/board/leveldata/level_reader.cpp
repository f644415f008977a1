// Parsing and validation of level files. The first problem found is reported; later checks rely on the
// earlier ones (for example the colour counts on every colour name being valid).
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "game/board/leveldata/colors.h"
#include "game/board/leveldata/level_file.h"

namespace ct::leveldata {
namespace {

using nlohmann::json;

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
            return "a number";
        default:
            return "an unusable value";
    }
}

std::string join(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
}
std::string index(const std::string& parent, std::size_t i) {
    return parent + "[" + std::to_string(i) + "]";
}

// Whole values print without ".0", so a message echoes what the author most likely wrote.
std::string number(double v) {
    if (v == static_cast<double>(static_cast<long long>(v)) && v > -1e15 && v < 1e15)
        return std::to_string(static_cast<long long>(v));
    return json(v).dump();
}

class Reader {
public:
    explicit Reader(std::string name) : name_(std::move(name)) {}

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // Records the first problem only; returns false so that callers can `return r.fail(...)`.
    bool fail(const std::string& path, const std::string& problem) {
        if (error_.empty())
            error_ = name_ + ": " + (path.empty() ? std::string("document") : path) + ": " + problem;
        return false;
    }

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
        return &*it;
    }

    bool readInt(const json& v, const std::string& path, int& out) {
        if (!v.is_number_integer()) return fail(path, "expected a whole number, found " + describe(v));
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
                return fail(path, "out of range");
            out = static_cast<int>(u);
            return true;
        }
        auto s = v.get<std::int64_t>();
        if (s < std::numeric_limits<int>::min() || s > std::numeric_limits<int>::max())
            return fail(path, "out of range");
        out = static_cast<int>(s);
        return true;
    }

    bool readNumber(const json& v, const std::string& path, double& out) {
        if (!v.is_number()) return fail(path, "expected a number, found " + describe(v));
        out = v.get<double>();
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
        if (!v.is_array() || v.size() != 2) return fail(path, "expected [x, y], found " + describe(v));
        return readNumber(v[0], index(path, 0), out.x) && readNumber(v[1], index(path, 1), out.y);
    }

    bool readSlots(const json& v, const std::string& path, std::vector<double>& out) {
        if (!v.is_array()) return fail(path, "expected an array of slot heights, found " + describe(v));
        if (v.size() < kTubeCapacity)
            return fail(path, "holds " + std::to_string(v.size()) + " slot heights, needs at least 4");
        out.clear();
        for (std::size_t i = 0; i < v.size(); ++i) {
            double h = 0;
            if (!readNumber(v[i], index(path, i), h)) return false;
            if (i > 0 && h <= out.back())
                return fail(index(path, i),
                            number(h) + " is not above the slot below it (" + number(out.back()) + ")");
            out.push_back(h);
        }
        return true;
    }

    bool checkLift(double lift, const std::vector<double>& slots, const std::string& path) {
        double top = slots[kTubeCapacity - 1];
        if (lift <= top) return fail(path, number(lift) + " is not above the top slot (" + number(top) + ")");
        return true;
    }

private:
    std::string name_;
    std::string error_;
};

bool readCandy(Reader& r, const json& v, const std::string& path, bool idsRequired, CandyData& out) {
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
    if (const json* id = r.member(v, path, "ballID", idsRequired)) {
        int value = 0;
        if (!r.readInt(*id, join(path, "ballID"), value)) return false;
        out.ballId = value;
    }
    return !r.failed();
}

bool readTube(Reader& r, const json& v, const std::string& path, const LevelData& level, TubeData& out) {
    if (!v.is_object()) return r.fail(path, "expected a tube object, found " + describe(v));
    if (!r.onlyKnownFields(
            v, path, {"position", "CylinderID", "BallsInCylinder", "BallPositions", "pickedBallHeight"}))
        return false;
    const json* pos = r.member(v, path, "position", true);
    if (!pos || !r.readVec2(*pos, join(path, "position"), out.position)) return false;
    if (const json* id = r.member(v, path, "CylinderID", !level.assignIds)) {
        int value = 0;
        if (!r.readInt(*id, join(path, "CylinderID"), value)) return false;
        out.cylinderId = value;
    }
    if (r.failed()) return false;
    if (const json* slots = r.member(v, path, "BallPositions", false)) {
        std::vector<double> heights;
        if (!r.readSlots(*slots, join(path, "BallPositions"), heights)) return false;
        out.ballPositions = std::move(heights);
    }
    if (const json* lift = r.member(v, path, "pickedBallHeight", false)) {
        double h = 0;
        if (!r.readNumber(*lift, join(path, "pickedBallHeight"), h)) return false;
        if (!r.checkLift(h, out.ballPositions ? *out.ballPositions : level.ballPositions,
                         join(path, "pickedBallHeight")))
            return false;
        out.pickedBallHeight = h;
    } else if (out.ballPositions &&
               !r.checkLift(level.pickedBallHeight, *out.ballPositions, join(path, "BallPositions"))) {
        return false;
    }
    const std::string ballsPath = join(path, "BallsInCylinder");
    const json* balls = r.member(v, path, "BallsInCylinder", true);
    if (!balls) return false;
    if (!balls->is_array())
        return r.fail(ballsPath, "expected an array of candies, found " + describe(*balls));
    if (balls->size() > kTubeCapacity)
        return r.fail(ballsPath,
                      "holds " + std::to_string(balls->size()) + " candies, a tube holds at most 4");
    for (std::size_t i = 0; i < balls->size(); ++i) {
        CandyData candy;
        if (!readCandy(r, (*balls)[i], index(ballsPath, i), !level.assignIds, candy)) return false;
        out.candies.push_back(candy);
    }
    return true;
}

bool readCertified(Reader& r, const json& v, std::size_t tubeCount, CertifiedData& out) {
    const std::string path = "certified";
    if (!v.is_object()) return r.fail(path, "expected an object, found " + describe(v));
    if (!r.onlyKnownFields(v, path, {"moves", "optimal", "lowerBound", "solution"})) return false;
    const json* moves = r.member(v, path, "moves", true);
    const json* optimal = r.member(v, path, "optimal", true);
    const json* lower = r.member(v, path, "lowerBound", true);
    const json* solution = r.member(v, path, "solution", true);
    if (r.failed()) return false;
    if (!r.readInt(*moves, "certified.moves", out.moves) ||
        !r.readBool(*optimal, "certified.optimal", out.optimal) ||
        !r.readInt(*lower, "certified.lowerBound", out.lowerBound))
        return false;
    if (out.moves < 0) return r.fail("certified.moves", "must not be negative");
    if (out.lowerBound < 0 || out.lowerBound > out.moves)
        return r.fail("certified.lowerBound", std::to_string(out.lowerBound) + " is outside 0 .. moves (" +
                                                  std::to_string(out.moves) + ")");
    if (out.optimal && out.lowerBound != out.moves)
        return r.fail("certified.lowerBound", "an optimal solution needs lowerBound equal to moves");
    if (!solution->is_array())
        return r.fail("certified.solution", "expected an array of [from, to], found " + describe(*solution));
    for (std::size_t i = 0; i < solution->size(); ++i) {
        const json& step = (*solution)[i];
        const std::string stepPath = index("certified.solution", i);
        if (!step.is_array() || step.size() != 2)
            return r.fail(stepPath, "expected [from, to], found " + describe(step));
        std::array<int, 2> move{};
        for (std::size_t k = 0; k < 2; ++k) {
            if (!r.readInt(step[k], index(stepPath, k), move[k])) return false;
            if (move[k] < 0 || static_cast<std::size_t>(move[k]) >= tubeCount)
                return r.fail(index(stepPath, k), "tube index " + std::to_string(move[k]) +
                                                      " is outside 0 .. " + std::to_string(tubeCount - 1));
        }
        if (move[0] == move[1]) return r.fail(stepPath, "moves a candy onto its own tube");
        out.solution.push_back(move);
    }
    if (static_cast<int>(out.solution.size()) != out.moves)
        return r.fail("certified.solution", "holds " + std::to_string(out.solution.size()) +
                                                " moves, but moves is " + std::to_string(out.moves));
    return true;
}

bool checkIds(Reader& r, const LevelData& level) {
    std::map<int, std::string> tubeIds, ballIds;
    for (std::size_t t = 0; t < level.tubes.size(); ++t) {
        const TubeData& tube = level.tubes[t];
        const std::string tubePath = index("tubes", t);
        if (tube.cylinderId) {
            auto [it, fresh] = tubeIds.emplace(*tube.cylinderId, tubePath);
            if (!fresh)
                return r.fail(join(tubePath, "CylinderID"),
                              std::to_string(*tube.cylinderId) + " is already used by " + it->second);
        }
        for (std::size_t b = 0; b < tube.candies.size(); ++b) {
            if (!tube.candies[b].ballId) continue;
            const std::string ballPath = index(join(tubePath, "BallsInCylinder"), b);
            auto [it, fresh] = ballIds.emplace(*tube.candies[b].ballId, ballPath);
            if (!fresh)
                return r.fail(join(ballPath, "ballID"),
                              std::to_string(*tube.candies[b].ballId) + " is already used by " + it->second);
        }
    }
    return true;
}

bool checkColors(Reader& r, const LevelData& level, double cylindersToSort) {
    int counts[kColorCount] = {};
    int total = 0;
    for (const TubeData& tube : level.tubes)
        for (const CandyData& candy : tube.candies) ++counts[candy.color], ++total;
    if (total == 0) return r.fail("tubes", "the level holds no candies");
    for (int c = 0; c < kColorCount; ++c)
        if (counts[c] % kTubeCapacity != 0)
            return r.fail("tubes", "colour " + colorName(c) + " has " + std::to_string(counts[c]) +
                                       " candies; each colour needs a multiple of 4");
    if (cylindersToSort != static_cast<double>(static_cast<long long>(cylindersToSort)))
        return r.fail("CylindersToSort",
                      number(cylindersToSort) + " is not a whole number, so the level could never complete");
    const int fillable = total / kTubeCapacity;
    if (cylindersToSort < 1 || cylindersToSort > fillable)
        return r.fail("CylindersToSort", number(cylindersToSort) + " is outside 1 .. " +
                                             std::to_string(fillable) + " (the candies fill " +
                                             std::to_string(fillable) + " tubes)");
    return true;
}

bool readLevel(Reader& r, const json& doc, LevelData& level) {
    if (!doc.is_object()) return r.fail("", "expected a level object, found " + describe(doc));
    if (!r.onlyKnownFields(doc, "",
                           {"format", "Levelnumber", "kind", "CylindersToSort", "assignIds", "cylIdStartsAt",
                            "ballIdStartsAt", "ballDraggingSpeed", "camera", "BallPositions",
                            "pickedBallHeight", "tubes", "certified"}))
        return false;
    const json* format = r.member(doc, "", "format", true);
    if (!format || !r.readInt(*format, "format", level.format)) return false;
    if (level.format != kFormatVersion)
        return r.fail("format", "version " + std::to_string(level.format) + " is not supported (expected 1)");

    const json* number = r.member(doc, "", "Levelnumber", true);
    if (!number || !r.readInt(*number, "Levelnumber", level.levelNumber)) return false;
    if (level.levelNumber < 1) return r.fail("Levelnumber", "must be 1 or more");

    const json* kind = r.member(doc, "", "kind", true);
    std::string kindText;
    if (!kind || !r.readString(*kind, "kind", kindText)) return false;
    if (kindText == "offline")
        level.kind = LevelKind::Offline;
    else if (kindText == "race")
        level.kind = LevelKind::Race;
    else
        return r.fail("kind", "\"" + kindText + "\" is neither \"offline\" nor \"race\"");

    const json* toSort = r.member(doc, "", "CylindersToSort", true);
    double cylindersToSort = 0;
    if (!toSort || !r.readNumber(*toSort, "CylindersToSort", cylindersToSort)) return false;

    level.assignIds = false;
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
    if (level.ballDraggingSpeed <= 0) return r.fail("ballDraggingSpeed", "must be above 0");

    const json* camera = r.member(doc, "", "camera", true);
    if (!camera) return false;
    if (!camera->is_object()) return r.fail("camera", "expected an object, found " + describe(*camera));
    if (!r.onlyKnownFields(*camera, "camera", {"position", "orthographicSize"})) return false;
    const json* camPos = r.member(*camera, "camera", "position", true);
    if (!camPos || !r.readVec2(*camPos, "camera.position", level.camera.position)) return false;
    const json* size = r.member(*camera, "camera", "orthographicSize", true);
    if (!size || !r.readNumber(*size, "camera.orthographicSize", level.camera.orthographicSize)) return false;
    if (level.camera.orthographicSize <= 0) return r.fail("camera.orthographicSize", "must be above 0");

    const json* slots = r.member(doc, "", "BallPositions", true);
    if (!slots || !r.readSlots(*slots, "BallPositions", level.ballPositions)) return false;
    const json* lift = r.member(doc, "", "pickedBallHeight", true);
    if (!lift || !r.readNumber(*lift, "pickedBallHeight", level.pickedBallHeight)) return false;
    if (!r.checkLift(level.pickedBallHeight, level.ballPositions, "pickedBallHeight")) return false;

    const json* tubes = r.member(doc, "", "tubes", true);
    if (!tubes) return false;
    if (!tubes->is_array()) return r.fail("tubes", "expected an array of tubes, found " + describe(*tubes));
    if (tubes->empty()) return r.fail("tubes", "the level has no tubes");
    for (std::size_t i = 0; i < tubes->size(); ++i) {
        TubeData tube;
        if (!readTube(r, (*tubes)[i], index("tubes", i), level, tube)) return false;
        level.tubes.push_back(std::move(tube));
    }
    if (!checkIds(r, level) || !checkColors(r, level, cylindersToSort)) return false;
    level.cylindersToSort = static_cast<int>(cylindersToSort);

    if (const json* cert = r.member(doc, "", "certified", false)) {
        CertifiedData certified;
        if (!readCertified(r, *cert, level.tubes.size(), certified)) return false;
        level.certified = std::move(certified);
    }
    return true;
}

}  // namespace

LoadResult parseLevelText(const std::string& text, const std::string& name) {
    LoadResult result;
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {  // bad syntax, and numbers too large to hold
        std::string what = e.what();
        if (auto pos = what.find("] "); what.rfind("[json.exception", 0) == 0 && pos != std::string::npos)
            what = what.substr(pos + 2);
        result.error = name + ": not valid JSON (" + what + ")";
        return result;
    }
    Reader reader(name);
    if (!readLevel(reader, doc, result.level)) {
        result.error = reader.error();
        result.level = LevelData{};
    }
    return result;
}

LoadResult loadLevelFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return LoadResult{{}, file.string() + ": cannot be opened"};
    std::ostringstream text;
    text << in.rdbuf();
    return parseLevelText(text.str(), file.string());
}

}  // namespace ct::leveldata
