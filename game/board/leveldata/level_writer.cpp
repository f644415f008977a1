// Writes level files by hand rather than through a generic pretty printer, so that a tube stays on one or
// two lines and a solution reads as rows of moves. Numbers use the shortest text that reads back exactly.
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "game/board/leveldata/colors.h"
#include "game/board/leveldata/level_file.h"

namespace ct::leveldata {
namespace {

// The JSON library's dump keeps ".0" on whole values, so 3.0 becomes 3.0 and not 3, and it turns
// NaN or infinity into null; a numeric field therefore needs a finite value.
std::string num(double v) {
    return nlohmann::json(v).dump();
}
std::string vec2(const Vec2& v) {
    std::string out = "[";
    out.append(num(v.x)).append(", ").append(num(v.y)).append("]");
    return out;
}

// The separator goes before each entry except the first, so an empty list gives "[]" and no comma
// is left at the end.
std::string numbers(const std::vector<double>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) out.append(i ? ", " : "").append(num(values[i]));
    return out + "]";
}

// The colour name goes between the quotes without escaping, so it has to be free of quotes and
// backslashes.
std::string candies(const std::vector<CandyData>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += i ? ", " : "";
        out.append("{\"BallColor\": \"").append(colorName(list[i].color)).append("\"");
        // Tests presence, not value: an id of 0 is still written, and an unset one leaves the key
        // out.
        if (list[i].ballId) out.append(", \"ballID\": ").append(std::to_string(*list[i].ballId));
        out += "}";
    }
    return out + "]";
}

}  // namespace

const char* kindName(LevelKind kind) {
    return kind == LevelKind::Race ? "race" : "offline";
}

// Builds the whole text in memory. The fields before "tubes" end with their own comma, while what
// follows "tubes" is optional and has to bring its comma along, because JSON allows none before a
// closing brace.
std::string formatLevelText(const LevelData& level) {
    std::ostringstream o;
    o << "{\n";
    o << "  \"format\": " << level.format << ",\n";
    o << "  \"Levelnumber\": " << level.levelNumber << ",\n";
    o << "  \"kind\": \"" << kindName(level.kind) << "\",\n";
    o << "  \"CylindersToSort\": " << level.cylindersToSort << ",\n";
    o << "  \"assignIds\": " << (level.assignIds ? "true" : "false")
      << ", \"cylIdStartsAt\": " << level.cylIdStartsAt << ", \"ballIdStartsAt\": " << level.ballIdStartsAt
      << ",\n";
    o << "  \"ballDraggingSpeed\": " << num(level.ballDraggingSpeed) << ",\n";
    o << "  \"camera\": {\"position\": " << vec2(level.camera.position)
      << ", \"orthographicSize\": " << num(level.camera.orthographicSize) << "},\n";
    o << "  \"BallPositions\": " << numbers(level.ballPositions) << ",\n";
    o << "  \"pickedBallHeight\": " << num(level.pickedBallHeight) << ",\n";
    o << "  \"tubes\": [";
    for (std::size_t t = 0; t < level.tubes.size(); ++t) {
        const TubeData& tube = level.tubes[t];
        // The comma that ends one tube is written when the next begins, so the last tube has none.
        o << (t ? ",\n" : "\n") << "    {\"position\": " << vec2(tube.position);
        if (tube.cylinderId) o << ", \"CylinderID\": " << *tube.cylinderId;
        if (tube.ballPositions) o << ", \"BallPositions\": " << numbers(*tube.ballPositions);
        if (tube.pickedBallHeight) o << ", \"pickedBallHeight\": " << num(*tube.pickedBallHeight);
        o << ",\n     \"BallsInCylinder\": " << candies(tube.candies) << "}";
    }
    o << "\n  ]";
    if (level.certified) {
        const CertifiedData& c = level.certified.value();
        o << ",\n  \"certified\": {\"moves\": " << c.moves
          << ", \"optimal\": " << (c.optimal ? "true" : "false") << ", \"lowerBound\": " << c.lowerBound
          << ",\n                \"solution\": [";
        for (std::size_t i = 0; i < c.solution.size(); ++i) {
            // Twelve moves to a row: the break comes before moves 12, 24 and so on, counted from
            // 0, so 25 moves make rows of 12, 12 and 1.
            if (i) o << (i % 12 == 0 ? ",\n                             " : ", ");
            o << "[" << c.solution[i][0] << ", " << c.solution[i][1] << "]";
        }
        o << "]}";
    }
    o << "\n}\n";
    return o.str();
}

// Returns an empty string on success, otherwise the path with a message. Binary mode keeps "\n" as
// one byte on every platform.
std::string saveLevelFile(const LevelData& level, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return file.string() + ": cannot be written";
    out << formatLevelText(level);
    // Closing flushes the buffer, so a full disk may show only here; the stream has to be tested
    // after this call, not before.
    out.close();
    if (!out) return file.string() + ": write failed";
    return {};
}

}  // namespace ct::leveldata
