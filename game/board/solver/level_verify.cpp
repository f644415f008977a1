/*
 * Checks a folder of levels and stops at the first problem, which it reports together with the
 * file concerned. The three lists are loaded first, because the later stages compare levels across
 * them. Each certificate is then replayed against its own level, and offline and race A puzzles
 * are compared with those already seen. Race B is instead matched level by level with race A,
 * equal in layout but disjoint in ball ids. Last, the stored index is compared with one rebuilt
 * from the folder, and only a run that passes all stages sets ok.
 */
#include "game/board/solver/level_verify.h"

#include "game/board/leveldata/level_index.h"

#include <map>
#include <set>

#include "game/board/leveldata/level_list.h"
#include "game/board/solver/level_puzzle.h"
#include "game/board/solver/rules.h"
#include "game/board/solver/search.h"
#include "game/board/solver/symmetry.h"

namespace ct::solver {
namespace {

using leveldata::LevelData;
using leveldata::LevelList;

// List positions count from 0 and level files from 1, so index 0 names level 1.
std::string fileOf(const std::filesystem::path& dir, LevelList list, std::size_t index) {
    return (dir / leveldata::levelFileName(list, static_cast<int>(index) + 1)).string();
}

// Empty when the level's certificate holds, else the reason.
std::string checkLevel(const LevelData& level, const VerifySettings& s, bool& resolved) {
    // Cleared first so that an early return can't leave the caller with a stale true.
    resolved = false;
    if (!level.certified) return "certified: missing";
    const auto& proof = *level.certified;
    const Puzzle puzzle = puzzleOf(level);
    const std::vector<Move> moves = certifiedMoves(level);
    const ReplayResult replayed = replay(puzzle, moves);
    if (!replayed.legal) return "certified.solution: " + replayed.error;
    // This test has to come before the length comparison: with an empty solution both sides there
    // would be 0 and the level would pass.
    if (replayed.completedAt == 0) return "certified.solution: does not complete the level";
    // Moves after the completing one are refused too: a 20-move solution that completes at move 18
    // fails.
    if (replayed.completedAt != static_cast<int>(moves.size()))
        return "certified.solution: completes the level at move " + std::to_string(replayed.completedAt) +
               " of " + std::to_string(moves.size());
    if (proof.lowerBound < 0 || proof.lowerBound > proof.moves) return "certified.lowerBound: above moves";
    if (colorCount(puzzle) <= s.resolveMaxColors) {
        SolveResult fresh = solveExact(puzzle, {s.resolveNodes, 0.0});
        // A search that ends without a proven optimum says nothing against the certificate, so the
        // level still passes but isn't counted as re-solved.
        if (fresh.optimal) {
            const int best = static_cast<int>(fresh.moves.size());
            // Only a claim of optimality has to match. With 14 certified moves and a fresh optimum
            // of 12, the level fails if marked optimal and passes this test if not.
            if (proof.optimal && best != proof.moves)
                return "certified.moves: " + std::to_string(proof.moves) + " is claimed optimal, but " +
                       std::to_string(best) + " moves suffice";
            // A bound can fit under the certified moves and still be wrong: 14 moves with bound 13
            // passed the range check above, but an optimum of 12 disproves it.
            if (proof.lowerBound > best)
                return "certified.lowerBound: " + std::to_string(proof.lowerBound) + " exceeds the optimum " +
                       std::to_string(best);
            resolved = true;
        }
    }
    return {};
}

// Ids are left out of the comparison because the two race sides must differ in them. Tubes and
// candies are compared by position, so the same tubes in another order count as different.
bool sameLayout(const LevelData& a, const LevelData& b) {
    if (a.cylindersToSort != b.cylindersToSort || a.tubes.size() != b.tubes.size() || !(a.camera == b.camera))
        return false;
    for (std::size_t t = 0; t < a.tubes.size(); ++t) {
        const auto& ta = a.tubes[t];
        const auto& tb = b.tubes[t];
        if (!(ta.position == tb.position) || ta.candies.size() != tb.candies.size()) return false;
        for (std::size_t k = 0; k < ta.candies.size(); ++k)
            if (ta.candies[k].color != tb.candies[k].color) return false;
    }
    return true;
}

// The ids the game will use: authored, or numbered in hierarchy order when the level assigns them.
std::set<int> ballIds(const LevelData& level) {
    std::set<int> ids;
    // One counter runs through all tubes in file order. Starting at 1001, tubes of 4 and 4 candies
    // get 1001 to 1004 and 1005 to 1008. When ids are authored instead, a candy without one counts
    // as 0, so such a candy on both sides is a clash.
    int next = level.ballIdStartsAt;
    for (const auto& tube : level.tubes)
        for (const auto& candy : tube.candies)
            ids.insert(level.assignIds ? next++ : candy.ballId.value_or(0));
    return ids;
}

}  // namespace

VerifyReport verifyLevels(const std::filesystem::path& dir, const VerifySettings& s) {
    VerifyReport report;
    std::map<LevelList, std::vector<LevelData>> lists;
    for (LevelList list : {LevelList::Offline, LevelList::RaceA, LevelList::RaceB}) {
        auto loaded = leveldata::loadLevelList(dir, list);
        if (!loaded.ok()) {
            report.error = loaded.error;
            return report;
        }
        lists[list] = std::move(loaded.levels);
    }
    report.offline = static_cast<int>(lists[LevelList::Offline].size());
    report.raceA = static_cast<int>(lists[LevelList::RaceA].size());
    report.raceB = static_cast<int>(lists[LevelList::RaceB].size());
    // Without this an empty offline list would pass, since the loops below would find nothing to
    // check in it. Empty race lists are allowed if both are empty.
    if (report.offline == 0) {
        report.error = dir.string() + ": no offline levels (" +
                       leveldata::levelFileName(LevelList::Offline, 1) + " ...)";
        return report;
    }

    std::map<std::string, std::vector<std::pair<Puzzle, std::string>>> seen;  // layout key -> levels
    for (LevelList list : {LevelList::Offline, LevelList::RaceA, LevelList::RaceB}) {
        for (std::size_t i = 0; i < lists[list].size(); ++i) {
            const LevelData& level = lists[list][i];
            const std::string file = fileOf(dir, list, i);
            bool resolved = false;
            if (std::string problem = checkLevel(level, s, resolved); !problem.empty()) {
                report.error = file + ": " + problem;
                return report;
            }
            // Reading the certificate is valid only here, after checkLevel has returned no problem
            // and so has ruled out a missing one.
            report.optimal += level.certified->optimal;
            report.resolved += resolved;
            if (list == LevelList::RaceB) continue;  // B repeats A by design; compared below
            const Puzzle puzzle = puzzleOf(level);
            // The key only narrows the search, and sameUpToSymmetry decides. The map spans both
            // lists, so a race A level that repeats an offline one is refused as well.
            auto& same = seen[layoutKey(puzzle)];
            for (const auto& [other, otherFile] : same) {
                if (sameUpToSymmetry(other, puzzle)) {
                    report.error =
                        file + ": the same layout as " + otherFile + " (up to tube order and colours)";
                    return report;
                }
            }
            same.emplace_back(puzzle, file);
        }
    }

    const auto& a = lists[LevelList::RaceA];
    const auto& b = lists[LevelList::RaceB];
    // Equal sizes are also what makes indexing b with a's positions valid below.
    if (a.size() != b.size()) {
        report.error = dir.string() + ": race-a holds " + std::to_string(a.size()) + " levels, race-b " +
                       std::to_string(b.size());
        return report;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string file = fileOf(dir, LevelList::RaceB, i);
        if (!sameLayout(a[i], b[i])) {
            report.error = file + ": its layout differs from " + fileOf(dir, LevelList::RaceA, i);
            return report;
        }
        // Ids are compared only within a pair of the same number, so race A level 1 and race B
        // level 2 may share some.
        const auto idsA = ballIds(a[i]);
        for (int id : ballIds(b[i]))
            if (idsA.count(id)) {
                report.error = file + ": ballID " + std::to_string(id) + " is also used on the other side";
                return report;
            }
    }

    // The catalogue the game starts from must describe exactly these files.
    leveldata::IndexResult listed = leveldata::loadLevelIndex(dir);
    if (!listed.ok()) {
        report.error = listed.error;
        return report;
    }
    leveldata::IndexResult actual = leveldata::indexLevelFolder(dir);
    if (!actual.ok()) {
        report.error = actual.error;
        return report;
    }
    const std::string index = (dir / leveldata::kLevelIndexFileName).string();
    for (LevelList list : {LevelList::Offline, LevelList::RaceA, LevelList::RaceB}) {
        const auto& want = actual.index.list(list);
        const auto& have = listed.index.list(list);
        // Entries are compared by position, so the sizes must agree first, and the right entries
        // in the wrong order fail too.
        if (want.size() != have.size()) {
            report.error = index + ": " + leveldata::listName(list) + ": lists " + std::to_string(have.size()) +
                           " levels, the folder holds " + std::to_string(want.size());
            return report;
        }
        for (std::size_t i = 0; i < want.size(); ++i)
            if (want[i] != have[i]) {
                report.error = index + ": " + have[i].file + ": the listed size or hash is not the file's";
                return report;
            }
    }

    report.ok = true;
    const int total = report.offline + report.raceA + report.raceB;
    report.summary = "verified " + std::to_string(total) + " levels (" + std::to_string(report.offline) +
                     " offline, " + std::to_string(report.raceA) + " + " + std::to_string(report.raceB) +
                     " race): all certified solutions complete at their last move, " +
                     std::to_string(report.optimal) + " proven optimal, " + std::to_string(report.resolved) +
                     " re-solved, no duplicates, race lists match, index matches";
    return report;
}

}  // namespace ct::solver
