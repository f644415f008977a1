// candytubes-levels: the level tool. Generates the shipped levels from a seed, verifies a level folder,
// solves one level and draws one level in the terminal.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "game/board/leveldata/level_file.h"
#include "game/board/leveldata/level_index.h"
#include "game/board/leveldata/level_list.h"
#include "game/board/solver/level_generator.h"
#include "game/board/solver/level_picture.h"
#include "game/board/solver/level_puzzle.h"
#include "game/board/solver/level_verify.h"
#include "game/board/solver/search.h"

namespace fs = std::filesystem;
using namespace ct;

namespace {

// Exit codes, shared with the game: a level file the game refuses makes both exit kBadInput.
constexpr int kOk = 0;
constexpr int kCannotWrite = 1;  // generate: the output could not be written
constexpr int kBadInput = 2;     // a bad level file or folder, or a bad command line
constexpr int kUnsolved = 3;     // solve: no solution within the budget (the file itself is fine)

constexpr const char* kExitCodes =
    "Exit codes: 0 done; 1 generate could not write its output; 2 bad input: a level file or folder "
    "that breaks the level rules, or a bad command line (candytubes exits 2 for the same files); "
    "3 solve found no solution within its budget.\n";

// Prints the loader's own message and hands back an empty optional on failure, so solve and show
// need only one test to turn a refused file into kBadInput.
std::optional<leveldata::LevelData> load(const std::string& file) {
    leveldata::LoadResult r = leveldata::loadLevelFile(file);
    if (!r.ok()) {
        std::cerr << r.error << "\n";
        return std::nullopt;
    }
    return std::move(r.level);
}

// The catalogue of the folder's files as they are now.
std::string writeIndex(const fs::path& dir) {
    // Both steps report failure as text and success as an empty string. The exit code is left to
    // the caller: generate makes a failure kCannotWrite, the index command makes it kBadInput.
    leveldata::IndexResult index = leveldata::indexLevelFolder(dir);
    if (!index.ok()) return index.error;
    return leveldata::saveLevelIndex(dir, index.index);
}

// Old level files are deleted only after the generator has returned, and the index is built only
// after every new file is written. A failed write returns early and leaves the files written so
// far in place.
int generate(const solver::GeneratorSettings& settings, const fs::path& out) {
    std::error_code ec;
    fs::create_directories(out, ec);
    // The outcome is judged by whether the folder is there, not by ec: a folder that already
    // existed passes, while a path that names a plain file is refused.
    if (!fs::is_directory(out)) {
        std::cerr << out.string() << ": cannot create the folder\n";
        return kCannotWrite;
    }
    auto levels =
        solver::generateLevels(settings, [](const std::string& line) { std::cerr << line << "\n"; });
    // Replace the lists as a whole, so that a smaller count leaves no stale files behind.
    for (const auto& entry : fs::directory_iterator(out)) {
        if (leveldata::looksLikeLevelFileName(entry.path().filename().string())) fs::remove(entry.path());
    }
    auto write = [&](const std::vector<leveldata::LevelData>& list, leveldata::LevelList kind) {
        for (const auto& level : list) {
            // The name comes from the list kind and the level's own position, not from a loop
            // count, so file and content agree whatever order the list is in.
            const std::string error = leveldata::saveLevelFile(
                level, out / leveldata::levelFileName(kind, leveldata::listPosition(level)));
            if (!error.empty()) {
                std::cerr << error << "\n";
                return false;
            }
        }
        return true;
    };
    // The || chain stops at the first list that fails, so later lists and the index are not
    // written after an error.
    if (!write(levels.offline, leveldata::LevelList::Offline) ||
        !write(levels.raceA, leveldata::LevelList::RaceA) ||
        !write(levels.raceB, leveldata::LevelList::RaceB))
        return kCannotWrite;
    // writeIndex reads the folder as it stands, so it has to follow the last level file; run
    // earlier, it would catalogue an incomplete set.
    if (std::string error = writeIndex(out); !error.empty()) {
        std::cerr << error << "\n";
        return kCannotWrite;
    }
    for (const auto& line : levels.report) std::cout << line << "\n";
    std::cout << "wrote " << levels.offline.size() << " offline and " << levels.raceA.size() << " + "
              << levels.raceB.size() << " race levels to " << out.string() << "\n";
    return kOk;
}

// A data/levels folder under the working directory wins; otherwise the path fixed at build time
// through CT_SOURCE_DATA_DIR is used, so the tool does not depend on where it is started.
fs::path defaultLevelDir() {
    if (fs::is_directory("data/levels")) return "data/levels";
    return fs::path(CT_SOURCE_DATA_DIR) / "levels";
}

int verify(const std::string& dirArg, const solver::VerifySettings& settings) {
    // An empty argument means that no folder was named on the command line.
    const fs::path dir = dirArg.empty() ? defaultLevelDir() : fs::path(dirArg);
    solver::VerifyReport report = solver::verifyLevels(dir, settings);
    if (!report.ok) {
        std::cerr << "verify failed: " << report.error << "\n";
        return kBadInput;
    }
    std::cout << report.summary << "\n";
    return kOk;
}

void printMoves(const std::vector<solver::Move>& moves) {
    for (std::size_t i = 0; i < moves.size(); ++i)
        std::printf("%4zu. %d -> %d\n", i + 1, moves[i].from, moves[i].to);
}

int solve(const std::string& file, std::uint64_t budgetNodes, double weight, double seconds) {
    auto level = load(file);
    if (!level) return kBadInput;
    const solver::Puzzle puzzle = solver::puzzleOf(*level);
    const solver::SolveBudget budget{budgetNodes, seconds};
    // Any positive weight selects the weighted search; 0, the value when --weighted is not given,
    // selects the exact one.
    const solver::SolveResult r = weight > 0
                                      ? solver::solveWeighted(puzzle, static_cast<float>(weight), budget)
                                      : solver::solveExact(puzzle, budget);
    // Tested before r.solved, because a puzzle the solver reports an error for is bad input, while
    // a search that merely ran out of budget is kUnsolved.
    if (!r.error.empty()) {
        std::cerr << file << ": " << r.error << "\n";
        return kBadInput;
    }
    if (!r.solved) {
        std::printf("%s: no solution within the budget; lower bound %d (%.3f s, %llu states expanded)\n",
                    file.c_str(), r.lowerBound, r.elapsedSeconds,
                    static_cast<unsigned long long>(r.nodesExpanded));
        return kUnsolved;
    }
    // Without proof the two bounds bracket the answer: a printed upper bound of 24 with a lower
    // bound of 21 means that the shortest solution has between 21 and 24 moves. Both cases return
    // kOk, as a solution was found.
    if (r.optimal)
        std::printf("%s: shortest solution, %zu moves", file.c_str(), r.moves.size());
    else
        std::printf("%s: not proven shortest: upper bound %zu, lower bound %d", file.c_str(), r.moves.size(),
                    r.lowerBound);
    std::printf(" (%.3f s, %llu states expanded, %llu stored)\n", r.elapsedSeconds,
                static_cast<unsigned long long>(r.nodesExpanded),
                static_cast<unsigned long long>(r.nodesStored));
    printMoves(r.moves);
    return kOk;
}

int show(const std::string& file) {
    auto level = load(file);
    if (!level) return kBadInput;
    std::cout << solver::levelPicture(*level);
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"candytubes-levels: generate, verify, solve and show Candy Tubes level files"};
    // Exactly one subcommand must be given; the dispatch at the end of main relies on it.
    app.require_subcommand(1);

    // add_option binds variables by reference, so parsing writes straight into gen, and its
    // initial values serve as the defaults shown in the help.
    solver::GeneratorSettings gen;
    std::string outDir;
    auto* g = app.add_subcommand("generate",
                                 "generate the offline and race levels from a seed (same seed, same bytes)");
    g->add_option("--seed", gen.seed, "random seed")->required();
    g->add_option("--out", outDir, "folder to write the level files to")->required();
    g->add_option("--count", gen.offlineCount, "number of offline levels")
        ->capture_default_str()
        ->check(CLI::Range(1, 10000));
    g->add_option("--race", gen.raceCount, "levels in each race list")
        ->capture_default_str()
        ->check(CLI::Range(0, 99));
    g->add_option("--candidates", gen.candidatesPerLevel, "deals ranked per level")
        ->capture_default_str()
        ->check(CLI::Range(1, 100));
    g->add_option("--max-colors", gen.maxColors, "cap the colours per level (quick trial runs)")
        ->capture_default_str()
        ->check(CLI::Range(2, 31));
    g->add_option("--jobs", gen.jobs, "worker threads (the output does not depend on it)")
        ->capture_default_str()
        ->check(CLI::Range(1, 64));

    std::string verifyDir;
    solver::VerifySettings ver;
    auto* v = app.add_subcommand(
        "verify", "check a level folder (default: data/levels); exits 2 naming the bad file and field");
    v->add_option("dir", verifyDir, "level folder");
    v->add_option("--resolve-colors", ver.resolveMaxColors, "re-solve levels with at most this many colours")
        ->capture_default_str();
    v->add_option("--resolve-nodes", ver.resolveNodes, "search budget for each re-solve")
        ->capture_default_str();

    std::string solveFile;
    // The default is taken from SolveBudget itself, so the help text and the search cannot drift
    // apart.
    std::uint64_t budgetNodes = solver::SolveBudget{}.maxNodes;
    double weight = 0, seconds = 0;
    auto* s = app.add_subcommand("solve", "print a shortest solution, or an upper and a proven lower bound");
    s->add_option("file", solveFile, "level file")->required();
    s->add_option("--budget-nodes", budgetNodes, "states the exact search may store")->capture_default_str();
    s->add_option("--weighted", weight,
                  "weighted search with this weight (>= 1) instead of the exact search");
    s->add_option("--seconds", seconds, "also stop after this many seconds (0 = no limit)");

    std::string showFile;
    auto* sh = app.add_subcommand("show", "draw a level as text: tubes side by side, top candy at the top");
    sh->add_option("file", showFile, "level file")->required();

    std::string indexDir;
    auto* ix = app.add_subcommand(
        "index", "write the folder's index.json (the catalogue the game starts from) from its level files");
    ix->add_option("dir", indexDir, "level folder")->required();

    app.footer(kExitCodes);
    // A request for help also arrives as a ParseError, with exit code 0. CLI11 has its own numbers
    // for real errors, so every nonzero one is folded into kBadInput to keep to the documented
    // codes.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);  // prints help, or the error
        return code == 0 ? kOk : kBadInput;
    }
    if (g->parsed()) return generate(gen, outDir);
    if (v->parsed()) return verify(verifyDir, ver);
    if (s->parsed()) return solve(solveFile, budgetNodes, weight, seconds);
    if (sh->parsed()) return show(showFile);
    // An index that cannot be made or saved counts as bad input here; kCannotWrite is kept for
    // generate.
    if (ix->parsed()) {
        if (std::string error = writeIndex(indexDir); !error.empty()) {
            std::cerr << error << "\n";
            return kBadInput;
        }
        return kOk;
    }
    // require_subcommand(1) keeps control from getting here with the present subcommands; one
    // added without a dispatch line above would end as an error rather than as success.
    return kBadInput;
}
