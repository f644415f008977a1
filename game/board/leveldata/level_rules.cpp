/*
 * Checks the values of a decoded level against the game's rules and translates between level file
 * names, list positions and level numbers. checkLevelRules runs the checks from cheap single
 * values to whole-board ones, passing one Rules object through them; the first failure is kept and
 * ends the run. The order matters, because later checks index arrays and dereference values that
 * earlier ones have proved in range. checkLevelSlot is separate: it compares a level with the slot
 * that slotOfFileName reads from its name. Both return an empty optional when the level passes, or
 * else a field path and a message.
 */
#include "game/board/leveldata/level_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "game/board/leveldata/colors.h"

namespace ct::leveldata {
namespace {

// No prefix here begins another, so a file name can match at most one list. slotOfFileName and
// listOfFileName rely on that when they settle on the first match.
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

// Offline positions double as level numbers, so their limit is the top of the offline number
// range; both race lists share one limit.
int maxPosition(LevelList list) {
    return list == LevelList::Offline ? kMaxOfflineNumber : kMaxRaceLevels;
}

// An empty parent yields the bare key, so a top-level field gets no leading dot.
std::string join(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
}
// Indices in messages count from 0, so tubes[3] is the fourth tube.
std::string index(const std::string& parent, std::size_t i) {
    return parent + "[" + std::to_string(i) + "]";
}
std::string range(double lo, double hi) {
    return formatNumber(lo) + " .. " + formatNumber(hi);
}

// Collects the first broken rule; every check returns false once one is found, so that callers can
// chain them with &&.
class Rules {
public:
    // Later failures leave the stored problem alone. Returning false lets a check write "return
    // r.fail(...)" and stop its caller's && chain in one step.
    bool fail(std::string field, std::string problem) {
        if (!problem_) problem_ = RuleProblem{std::move(field), std::move(problem)};
        return false;
    }
    // Moves the problem out, so call it once, after the last check.
    std::optional<RuleProblem> result() { return std::move(problem_); }

    // Both ends are allowed. The test asks whether v is inside rather than outside, so NaN, for
    // which every ordering comparison is false, falls through to the failure. A level number of 0
    // offline gives "0 is outside 1 .. 999999 (offline levels)".
    bool within(double v, double lo, double hi, const std::string& field, const char* what = nullptr) {
        if (v >= lo && v <= hi) return true;
        return fail(field, formatNumber(v) + " is outside " + range(lo, hi) + (what ? std::string(" ") + what : ""));
    }
    // An int converts to double exactly, so sharing the double version loses nothing.
    bool within(int v, int lo, int hi, const std::string& field, const char* what = nullptr) {
        return within(static_cast<double>(v), static_cast<double>(lo), static_cast<double>(hi), field, what);
    }
    // x is reported as element [0] and y as element [1] of the field, and y is looked at once x
    // has passed.
    bool point(const Vec2& p, const std::string& field) {
        return within(p.x, -kMaxCoordinate, kMaxCoordinate, index(field, 0)) &&
               within(p.y, -kMaxCoordinate, kMaxCoordinate, index(field, 1));
    }

    // Accepts a list of kTubeCapacity to kMaxSlots finite heights in strictly rising order. Equal
    // neighbours fail too: 0, 1, 1, 2 is reported at index 2.
    bool slots(const std::vector<double>& heights, const std::string& field) {
        if (heights.size() < static_cast<std::size_t>(kTubeCapacity))
            return fail(field, "holds " + std::to_string(heights.size()) + " slot heights, needs at least 4");
        if (heights.size() > static_cast<std::size_t>(kMaxSlots))
            return fail(field, "holds " + std::to_string(heights.size()) + " slot heights, at most " +
                                   std::to_string(kMaxSlots) + " are allowed");
        for (std::size_t i = 0; i < heights.size(); ++i) {
            // The range test comes before the comparison with the slot below, so a NaN height is
            // rejected here; "heights[i] <= heights[i - 1]" would be false for it and let it pass.
            if (!within(heights[i], -kMaxHeight, kMaxHeight, index(field, i))) return false;
            if (i > 0 && heights[i] <= heights[i - 1])
                return fail(index(field, i), formatNumber(heights[i]) + " is not above the slot below it (" +
                                                 formatNumber(heights[i - 1]) + ")");
        }
        return true;
    }

    // Needs a list that slots() has accepted, since it reads the entry at kTubeCapacity - 1
    // without a size check. That entry is the highest one a candy can rest in; a longer list may
    // have entries above it, and the lift is not compared with those.
    bool lift(double height, const std::vector<double>& slots, const std::string& field) {
        const double top = slots[kTubeCapacity - 1];
        if (height <= top)
            return fail(field, formatNumber(height) + " is not above the top slot (" + formatNumber(top) + ")");
        return within(height, -kMaxHeight, kMaxHeight, field);
    }

private:
    std::optional<RuleProblem> problem_;
};

// The two ranges leave a gap at 1000000: offline numbers end at 999999 and race numbers run from
// 1000001 to 1000099.
bool checkLevelNumber(Rules& r, const LevelData& level) {
    if (level.kind == LevelKind::Race)
        return r.within(level.levelNumber, kRaceLevelBase + 1, kRaceLevelBase + kMaxRaceLevels, "Levelnumber",
                        "(race levels are numbered from 1000001, apart from the offline ones)");
    return r.within(level.levelNumber, 1, kMaxOfflineNumber, "Levelnumber", "(offline levels)");
}

// Checks one tube on its own; comparisons between tubes come later. It expects the level's own
// BallPositions and pickedBallHeight to have passed already, because a tube without its own values
// falls back to them.
bool checkTube(Rules& r, const LevelData& level, const TubeData& tube, const std::string& path) {
    if (!r.point(tube.position, join(path, "position"))) return false;
    if (tube.cylinderId && !r.within(*tube.cylinderId, 0, kMaxId, join(path, "CylinderID"))) return false;
    // Binding the reference reads no element, so it may come before the tube's own list is checked
    // on the next line. lift() must stay after that check.
    const std::vector<double>& slots = tube.ballPositions ? *tube.ballPositions : level.ballPositions;
    if (tube.ballPositions && !r.slots(*tube.ballPositions, join(path, "BallPositions"))) return false;
    // The lift is tested against the slots this tube really uses. If the tube overrides just the
    // slots, the level's lift has to clear them, and the fault is reported on the tube's
    // BallPositions, the value that differs. If it overrides neither, checkLevelRules has already
    // tested the level's pair.
    if (tube.pickedBallHeight) {
        if (!r.lift(*tube.pickedBallHeight, slots, join(path, "pickedBallHeight"))) return false;
    } else if (tube.ballPositions && !r.lift(level.pickedBallHeight, slots, join(path, "BallPositions"))) {
        return false;
    }
    const std::string balls = join(path, "BallsInCylinder");
    if (tube.candies.size() > static_cast<std::size_t>(kTubeCapacity))
        return r.fail(balls, "holds " + std::to_string(tube.candies.size()) + " candies, a tube holds at most 4");
    for (std::size_t b = 0; b < tube.candies.size(); ++b) {
        const CandyData& candy = tube.candies[b];
        // checkCandies uses the colour as an array index with no test of its own, so an
        // out-of-range colour must stop here.
        if (candy.color < 0 || candy.color >= kColorCount)
            return r.fail(join(index(balls, b), "BallColor"), "colour " + std::to_string(candy.color) +
                                                                   " is outside c_1 .. c_31");
        // An id that is present must be in range even when assignIds is set; the flag merely
        // allows it to be absent.
        if (candy.ballId && !r.within(*candy.ballId, 0, kMaxId, join(index(balls, b), "ballID"))) return false;
        if (!level.assignIds && !candy.ballId) return r.fail(join(index(balls, b), "ballID"), "missing");
    }
    if (!level.assignIds && !tube.cylinderId) return r.fail(join(path, "CylinderID"), "missing");
    return true;
}

// Tube ids and candy ids are kept in separate maps, so a tube and a candy may share a number, but
// two tubes or two candies may not. Candies are compared across the whole level, not per tube.
bool checkIds(Rules& r, const LevelData& level) {
    std::map<int, std::string> tubeIds, ballIds;
    for (std::size_t t = 0; t < level.tubes.size(); ++t) {
        const TubeData& tube = level.tubes[t];
        const std::string tubePath = index("tubes", t);
        if (tube.cylinderId) {
            // emplace leaves an existing entry untouched and returns it, so it->second is the path
            // of the first holder, which the message names.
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

// Colour counts, the completion count, a first move, and no tube that starts looking sorted.
bool checkCandies(Rules& r, const LevelData& level) {
    // Indexing by candy.color is valid because checkTube has passed for every tube.
    int counts[kColorCount] = {};
    int total = 0;
    for (const TubeData& tube : level.tubes)
        for (const CandyData& candy : tube.candies) ++counts[candy.color], ++total;
    if (total == 0) return r.fail("tubes", "the level holds no candies");
    // Unused colours pass, as 0 is a multiple of 4; a colour with 6 candies fails.
    for (int c = 0; c < kColorCount; ++c)
        if (counts[c] % kTubeCapacity != 0)
            return r.fail("tubes", "colour " + colorName(c) + " has " + std::to_string(counts[c]) +
                                       " candies; each colour needs a multiple of 4");
    // Exact, since each colour count is now known to be a multiple of 4: 12 candies fill 3 tubes,
    // so CylindersToSort may be 1, 2 or 3.
    const int fillable = total / kTubeCapacity;
    if (level.cylindersToSort < 1 || level.cylindersToSort > fillable)
        return r.fail("CylindersToSort", std::to_string(level.cylindersToSort) + " is outside 1 .. " +
                                             std::to_string(fillable) + " (the candies fill " +
                                             std::to_string(fillable) + " tubes)");
    const bool roomSomewhere = std::any_of(level.tubes.begin(), level.tubes.end(), [](const TubeData& t) {
        return t.candies.size() < static_cast<std::size_t>(kTubeCapacity);
    });
    // A tube with room is enough: with at least four candies and at most four to a tube, another tube
    // holds a candy to move into it.
    if (!roomSomewhere) return r.fail("tubes", "every tube is full, so no move is possible");
    for (std::size_t t = 0; t < level.tubes.size(); ++t) {
        const auto& c = level.tubes[t].candies;
        // The size test comes first so that c[0] exists when the colours are compared; empty tubes
        // are skipped by it.
        if (c.size() == static_cast<std::size_t>(kTubeCapacity) &&
            std::all_of(c.begin(), c.end(), [&](const CandyData& k) { return k.color == c[0].color; }))
            return r.fail(index("tubes", t), "starts with four of one colour (it would look sorted but never count)");
    }
    return true;
}

// Each tube's base and its lifted candy lie inside the view the level is authored for; a window of
// another shape only shows more.
bool checkView(Rules& r, const LevelData& level) {
    const double aspect = level.kind == LevelKind::Race ? kRaceAspect : kOfflineAspect;
    // orthographicSize is half the visible height, so the width follows from the aspect: a size of
    // 8 shows 4.5 units either side of the centre offline and 9 in a race.
    const double halfH = level.camera.orthographicSize;
    const double halfW = halfH * aspect;
    const Vec2 c = level.camera.position;
    for (std::size_t t = 0; t < level.tubes.size(); ++t) {
        const TubeData& tube = level.tubes[t];
        // The same fallback as in checkTube: the tube's own lift if it has one, else the level's.
        const double lift = tube.pickedBallHeight.value_or(level.pickedBallHeight);
        const Vec2 p = tube.position;
        // The lower edge is tested against the tube's base and the upper edge against the base
        // plus the lift. Lying exactly on an edge passes.
        if (std::abs(p.x - c.x) > halfW || p.y < c.y - halfH || p.y + lift > c.y + halfH)
            return r.fail(join(index("tubes", t), "position"),
                          "[" + formatNumber(p.x) + ", " + formatNumber(p.y) + "] with its lift of " +
                              formatNumber(lift) + " is outside the camera's view (x " +
                              range(c.x - halfW, c.x + halfW) + ", y " + range(c.y - halfH, c.y + halfH) + ")");
    }
    return true;
}

// No two tubes' glasses overlap: a press on either would land on whichever the ray meets first.
bool checkOverlap(Rules& r, const LevelData& level) {
    // Starting b after a visits each pair once; the later tube is the one reported.
    for (std::size_t a = 0; a < level.tubes.size(); ++a)
        for (std::size_t b = a + 1; b < level.tubes.size(); ++b) {
            const Vec2 p = level.tubes[a].position, q = level.tubes[b].position;
            // All glasses are the same size, so comparing base positions is enough: two overlap
            // when they are too close on both axes. Bases at (0, 0) and (0.5, 4) overlap; (0, 0)
            // and (0.5, 4.4) just touch and pass.
            if (std::abs(p.x - q.x) < kTubeWidth && std::abs(p.y - q.y) < kTubeHeight)
                return r.fail(join(index("tubes", b), "position"),
                              "[" + formatNumber(q.x) + ", " + formatNumber(q.y) + "] overlaps tube " +
                                  std::to_string(a) + " at [" + formatNumber(p.x) + ", " + formatNumber(p.y) +
                                  "] (tubes need " + formatNumber(kTubeWidth) + " apart across or " +
                                  formatNumber(kTubeHeight) + " apart up and down)");
        }
    return true;
}

// Checks that the certificate is consistent in itself, without replaying the moves on the board.
// tubeCount must be at least 1, or the "tubeCount - 1" in the message would wrap around.
bool checkCertified(Rules& r, const CertifiedData& proof, std::size_t tubeCount) {
    if (!r.within(proof.moves, 0, kMaxSolutionMoves, "certified.moves")) return false;
    if (proof.lowerBound < 0 || proof.lowerBound > proof.moves)
        return r.fail("certified.lowerBound", std::to_string(proof.lowerBound) + " is outside 0 .. moves (" +
                                                  std::to_string(proof.moves) + ")");
    if (proof.optimal && proof.lowerBound != proof.moves)
        return r.fail("certified.lowerBound", "an optimal solution needs lowerBound equal to moves");
    // The extra bound caps the work on an overlong list. Such a list still fails below, because
    // moves is at most kMaxSolutionMoves.
    for (std::size_t i = 0; i < proof.solution.size() && i <= static_cast<std::size_t>(kMaxSolutionMoves); ++i) {
        const auto& move = proof.solution[i];
        const std::string stepPath = index("certified.solution", i);
        for (std::size_t k = 0; k < 2; ++k)
            if (move[k] < 0 || static_cast<std::size_t>(move[k]) >= tubeCount)
                return r.fail(index(stepPath, k), "tube index " + std::to_string(move[k]) + " is outside 0 .. " +
                                                      std::to_string(tubeCount - 1));
        if (move[0] == move[1]) return r.fail(stepPath, "moves a candy onto its own tube");
    }
    // Runs after the steps, so a bad step is reported in preference to a wrong length.
    if (proof.solution.size() != static_cast<std::size_t>(proof.moves))
        return r.fail("certified.solution", "holds " + std::to_string(proof.solution.size()) +
                                                " moves, but moves is " + std::to_string(proof.moves));
    return true;
}

}  // namespace

std::string formatNumber(double v) {
    // Below 1e15 the cast to long long cannot overflow, and the isfinite test keeps NaN and
    // infinity away from it.
    if (std::isfinite(v) && std::abs(v) < 1e15 && v == std::trunc(v))
        return std::to_string(static_cast<long long>(v));
    return nlohmann::json(v).dump();  // shortest text that reads back exactly; null for NaN and inf
}

// Reads the position, then rebuilds the name from it and demands an exact match. "level-007.json"
// gives 7 and is accepted; "level-7.json" also gives 7, but rebuilds as "level-007.json" and is
// refused.
std::optional<LevelSlot> slotOfFileName(std::string_view name) {
    for (LevelList list : {LevelList::Offline, LevelList::RaceA, LevelList::RaceB}) {
        const std::string_view pre = prefix(list);
        // The 5 is the length of ".json". Requiring more than prefix and ending leaves at least
        // one character for the digits and keeps the subtraction below from wrapping.
        if (name.size() <= pre.size() + 5 || name.substr(0, pre.size()) != pre) continue;
        const std::string_view digits = name.substr(pre.size(), name.size() - pre.size() - 5);
        // Six digits reach 999999, the highest offline number, and keep the sum below from
        // overflowing an int.
        if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        int position = 0;
        for (char c : digits) position = position * 10 + (c - '0');
        // The comparison with the rebuilt name also checks the ".json" ending, which is cut off
        // above without being looked at.
        if (position < 1 || position > maxPosition(list) || levelFileName(list, position) != name)
            return std::nullopt;
        return LevelSlot{list, position};
    }
    return std::nullopt;
}

std::optional<LevelList> listOfFileName(std::string_view name) {
    // The size test must come first: with a shorter name, size() - 5 would wrap and substr would
    // throw.
    if (name.size() < 5 || name.substr(name.size() - 5) != ".json") return std::nullopt;
    // Whatever stands between prefix and ending is ignored, so "level-abc.json" counts as offline
    // here although slotOfFileName refuses it.
    for (LevelList list : {LevelList::Offline, LevelList::RaceA, LevelList::RaceB})
        if (name.substr(0, std::string_view(prefix(list)).size()) == prefix(list)) return list;
    return std::nullopt;
}

bool looksLikeLevelFileName(std::string_view name) { return listOfFileName(name).has_value(); }

std::string levelFileName(LevelList list, int position) {
    char buf[32];
    // The widths are minimums: position 7 becomes "007" offline and "07" in a race, while 1000 is
    // written in full.
    std::snprintf(buf, sizeof buf, list == LevelList::Offline ? "%s%03d.json" : "%s%02d.json", prefix(list),
                  position);
    return buf;
}

// Position 3 of either race list gives 1000003, so a level number alone does not tell the two
// lists apart.
int levelNumberOf(LevelSlot slot) {
    return slot.list == LevelList::Offline ? slot.position : kRaceLevelBase + slot.position;
}

int listPosition(const LevelData& level) {
    return level.kind == LevelKind::Race ? level.levelNumber - kRaceLevelBase : level.levelNumber;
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

std::optional<RuleProblem> checkLevelRules(const LevelData& level) {
    // Values of the level itself come first, as the tube checks fall back on them; slots must
    // precede lift, which indexes the list. The dragging speed's lower limit of 1e-6 turns away
    // zero and negative values.
    Rules r;
    // With another format version nothing else is judged, so the version is the problem reported.
    if (level.format != kFormatVersion)
        r.fail("format", "version " + std::to_string(level.format) + " is not supported (expected 1)");
    else if (checkLevelNumber(r, level) && r.within(level.cylIdStartsAt, 0, kMaxId, "cylIdStartsAt") &&
             r.within(level.ballIdStartsAt, 0, kMaxId, "ballIdStartsAt") &&
             r.within(level.ballDraggingSpeed, 1e-6, kMaxDraggingSpeed, "ballDraggingSpeed") &&
             r.point(level.camera.position, "camera.position") &&
             r.within(level.camera.orthographicSize, kMinOrthographicSize, kMaxOrthographicSize,
                      "camera.orthographicSize") &&
             r.slots(level.ballPositions, "BallPositions") &&
             r.lift(level.pickedBallHeight, level.ballPositions, "pickedBallHeight")) {
        if (level.tubes.empty())
            r.fail("tubes", "the level has no tubes");
        else if (level.tubes.size() > static_cast<std::size_t>(kMaxTubes))
            r.fail("tubes", "holds " + std::to_string(level.tubes.size()) + " tubes, at most " +
                                std::to_string(kMaxTubes) + " are allowed");
        // The results of the fail calls above are dropped, so the count is tested again here to
        // keep the loop and the board checks from running on a bad tube list.
        bool tubesOk = level.tubes.size() <= static_cast<std::size_t>(kMaxTubes) && !level.tubes.empty();
        for (std::size_t t = 0; tubesOk && t < level.tubes.size(); ++t)
            tubesOk = checkTube(r, level, level.tubes[t], index("tubes", t));
        // These need every tube to have passed, above all checkCandies with its colour index. The
        // certificate is optional, and a level without one passes.
        if (tubesOk && checkIds(r, level) && checkCandies(r, level) && checkView(r, level) && checkOverlap(r, level) &&
            level.certified)
            checkCertified(r, *level.certified, level.tubes.size());
    }
    return r.result();
}

std::optional<RuleProblem> checkLevelSlot(const LevelData& level, LevelSlot slot) {
    const LevelKind want = listKind(slot.list);
    // The kind is compared first, so a race level in an offline file is reported as the wrong kind
    // rather than as a wrong number.
    if (level.kind != want)
        return RuleProblem{"kind", std::string("\"") + kindName(level.kind) + "\" in " +
                                       (slot.list == LevelList::Offline ? "an " : "a ") + listName(slot.list) +
                                       " file, expected \"" + kindName(want) + "\""};
    // Completes the match: "race-a-03.json" must hold level 1000003.
    if (level.levelNumber != levelNumberOf(slot))
        return RuleProblem{"Levelnumber", std::to_string(level.levelNumber) + " does not match the file name, " +
                                              levelFileName(slot.list, slot.position) + " holds level " +
                                              std::to_string(levelNumberOf(slot))};
    return std::nullopt;
}

}  // namespace ct::leveldata
