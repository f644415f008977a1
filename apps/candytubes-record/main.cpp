// candytubes-record: makes and checks the bot's recordings. `record` plays levels through the game's
// record mode with a scripted player (solver moves, a human pace, a few mistakes) and saves what the
// level recorded; `verify` replays every recording of a folder with the bot and requires that it
// solves its level. CLI11 stays in this file.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "apps/candytubes-record/pace_model.h"
#include "apps/candytubes-record/scripted_player.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "game/board/level_builder.h"
#include "game/board/level_controller.h"
#include "game/board/leveldata/level_file.h"
#include "game/bot/bot_screen.h"
#include "game/bot/level_by_number.h"
#include "game/bot/recording_check.h"
#include "game/bot/recordings_file.h"

namespace fs = std::filesystem;
using namespace ct;

namespace {

// Side 1's race levels (race-a-*.json): the bot's levels in a race.
std::vector<fs::path> sideOneRaceFiles(const fs::path& levels) {
    // The error_code overload turns a folder that cannot be opened into an empty list instead of
    // an exception; recordLevels reports that case itself.
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(levels, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("race-a-", 0) == 0 && e.path().extension() == ".json") files.push_back(e.path());
    }
    // Directory order is unspecified; sorting makes every run visit the levels in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", s);
    return buf;
}

struct RecordOptions {
    fs::path levels, out;
    std::vector<int> numbers;  // empty: every side-1 race level
    int takes = 3;
    std::vector<std::string> paces{"quick", "average", "slow"};  // take k plays at paces[k % size]
    std::uint64_t seed = 2026;
    int fps = 60;
};

// Screen for a level: race levels are laid out for half a portrait screen (9:8), offline ones 9:16.
void sizeScreen(World& world, const leveldata::LevelData& level) {
    // The height is the same for both kinds and only the width changes: 1080/960 is 9:8 and
    // 540/960 is 9:16.
    world.screenHeight = 960;
    world.screenWidth = level.kind == leveldata::LevelKind::Race ? 1080 : 540;
}

// Plays all takes of one level in one world, then reads the saved file back and compares its
// contents with the takes that were solved. Returns 0 only when every take was solved and the file
// agrees, otherwise 1.
int recordOne(const RecordOptions& o, const leveldata::LevelData& level) {
    const int number = level.levelNumber;
    const fs::path file = o.out / recordingsFileName(number);
    std::error_code ec;
    fs::remove(file, ec);  // made afresh: the takes of this run only
    BotScreen screen;
    std::string error;
    if (!screen.prepare({BoardPlay::Record, o.out}, number, error)) {
        std::cerr << "candytubes-record: " << error << "\n";
        return 1;
    }
    World world;
    sizeScreen(world, level);
    // The lambda captures level and screen by reference, so both must outlive the scene. Declaring
    // screen before world ensures that for screen, since locals are destroyed in reverse order.
    world.registerScene("Recording", [&](World& w) {
        LevelController& lc = buildLevel(w, level);
        screen.addTo(w, lc);
    });
    // The command line holds fps within 10 to 240, so the division is defined and a frame lasts
    // between about 4 ms and 100 ms.
    const float dt = 1.f / float(o.fps);
    int failures = 0;
    for (int take = 1; take <= o.takes; ++take) {
        // Loading the scene again gives each take a fresh board, and with it a new controller,
        // which is why lc is looked up inside the loop rather than kept.
        world.loadSceneNow("Recording");
        world.step(dt);  // the level starts: input opens, the recording opens
        auto* lc = world.findObjectOfType<LevelController>();
        if (!lc) {
            std::cerr << "candytubes-record: level " << number << " built no level controller\n";
            return 1;
        }
        // The command line limits takes to 50, below the step of 101, so within a run no two level
        // and take pairs share a seed. With seed 2026, level 1 and take 1 this is 2026006078 + 101
        // + 1 = 2026006180.
        const std::uint64_t seed =
            o.seed * 1'000'003ull + std::uint64_t(number) * 101ull + std::uint64_t(take);
        // The paces take turns: with the default three, takes 1, 2 and 3 are quick, average and
        // slow, and take 4 is quick again. The list must not be empty, or the remainder would
        // divide by zero.
        const std::string& paceName = o.paces[std::size_t(take - 1) % o.paces.size()];
        double factor = 1.0;
        for (const record::NamedPace& p : record::kPaces)
            if (paceName == p.name) factor = p.factor;
        // scaled stretches the medians but leaves the spreads and the 0.25 s minimum pause alone.
        // At the slow pace's 2.5 the median pause before a drop grows from 0.38 to 0.95 s.
        record::TakeSummary s =
            record::playLevel(world, *lc, record::PaceModel{}.scaled(factor), record::PlayerHabits{}, seed, dt);
        world.step(dt);
        // A level without a certificate shows 0 here, which stands for unknown, not for a solution
        // of no moves.
        const int shortest = level.certified ? level.certified->moves : 0;
        std::cout << recordingName(number) << " take " << take << " (" << paceName << " pace): "
                  << (s.solved ? "solved" : "NOT solved")
                  << " in " << s.moves << " moves (shortest " << shortest << "), " << s.presses << " taps, "
                  << s.refusedDrops << " refused drop(s), " << s.wrongPicks << " wrong pick(s) put back, "
                  << s.detours << " detour(s), last tap at " << seconds(s.seconds) << " s"
                  << (s.error.empty() ? "" : " — " + s.error) << "\n";
        if (!s.solved) ++failures;
    }
    // Reading the file from disk checks what was really saved, not what the player reported.
    RecordingsLoad saved = loadRecordingsFile(file);
    if (!saved.ok()) {
        std::cerr << "candytubes-record: " << saved.error << "\n";
        return 1;
    }
    const BotRecordingsData* entry = saved.data.find(number);
    const int kept = entry ? int(entry->Recordings.size()) : 0;
    // Only solved takes are expected in the file: with 3 takes and 1 unsolved, it must hold 2.
    if (kept != o.takes - failures) {
        std::cerr << "candytubes-record: " << file.string() << " holds " << kept << " recordings, expected "
                  << (o.takes - failures) << "\n";
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

// Loads every level before recording the first, so a bad level or an unknown number ends the run
// before any existing recordings file has been removed.
int recordLevels(const RecordOptions& o) {
    std::vector<leveldata::LevelData> levels;
    if (o.numbers.empty()) {
        for (const fs::path& f : sideOneRaceFiles(o.levels)) {
            leveldata::LoadResult r = leveldata::loadLevelFile(f);
            if (!r.ok()) {
                std::cerr << "candytubes-record: " << r.error << "\n";
                return 1;
            }
            levels.push_back(std::move(r.level));
        }
        if (levels.empty()) {
            std::cerr << "candytubes-record: no race-a-*.json levels in " << o.levels.string() << "\n";
            return 1;
        }
    }
    for (int n : o.numbers) {
        LevelByNumber found = findLevelByNumber(o.levels, n);
        if (!found.ok()) {
            std::cerr << "candytubes-record: " << found.error << "\n";
            return 1;
        }
        levels.push_back(std::move(found.level));
    }
    // Combining with |= lets the remaining levels be recorded after a failure while keeping the 1.
    // A number listed twice is recorded twice, the second pass replacing the first one's file.
    int status = 0;
    for (const auto& level : levels) status |= recordOne(o, level);
    return status;
}

// The mistakes a recording shows: drops a full tube refused (PLACED, then at once PUTBACK) and candies
// lifted and put straight back (PICKED, then PUTBACK on the same tube).
struct Mistakes {
    int refused = 0, putBack = 0;
};
Mistakes mistakesIn(const Recording& r) {
    Mistakes m;
    using Kind = BotAction::TapAction;
    // Looks at neighbouring pairs, hence the start at 1; a recording of none or one action has no
    // pair and counts no mistakes.
    for (std::size_t i = 1; i < r.Actions.size(); ++i) {
        const BotAction& a = r.Actions[i - 1];
        const BotAction& b = r.Actions[i];
        if (b.tapAction != Kind::PUTBACK) continue;
        // The exact comparison with 0 decides: PICKED, PLACED, then PUTBACK after 0 s is one
        // refused drop, while a PUTBACK half a second after a PLACED is not counted.
        if (a.tapAction == Kind::PLACED && b.TappedAfterSeconds == 0.f) ++m.refused;
        if (a.tapAction == Kind::PICKED && a.CylinderIdTapped == b.CylinderIdTapped) ++m.putBack;
    }
    return m;
}

struct VerifyOptions {
    fs::path levels, recordings;
    int minPerRaceLevel = 0;
    bool requireMistakes = false;  // every recording shows a refused drop and a put-back
};

// Failures are counted and printed rather than ending the run, so one pass shows all of them; only
// recordings that cannot be loaded stop it at once.
int verify(const VerifyOptions& o) {
    RecordingsLoad store = loadRecordingsDir(o.recordings);
    if (!store.ok()) {
        std::cerr << "candytubes-record: " << store.error << "\n";
        return 1;
    }
    int failures = 0, replays = 0;
    // This Actions holds one entry per level, each with its recordings; the Actions inside a
    // Recording are the single taps.
    for (const BotRecordingsData& entry : store.data.Actions) {
        const int number = *levelOfRecordingName(entry.name);  // the loader checked the name
        LevelByNumber level = findLevelByNumber(o.levels, number);
        if (!level.ok()) {
            std::cout << entry.name << ": FAILED: " << level.error << "\n";
            ++failures;
            continue;
        }
        for (std::size_t i = 0; i < entry.Recordings.size(); ++i) {
            ReplayOutcome r = replayOnLevel(level.level, entry.Recordings[i]);
            const Mistakes mistakes = mistakesIn(entry.Recordings[i]);
            ++replays;
            // Finishing is not enough: a replay that completes the level twice fails as well.
            const bool ok = r.completed && r.completions == 1;
            std::cout << entry.name << " recording " << (i + 1) << " (" << level.file.filename().string()
                      << "): " << (ok ? "solved" : "FAILED: not solved") << ", " << r.moves << " moves, "
                      << mistakes.refused << " refused drop(s), " << mistakes.putBack << " put-back(s), "
                      << (r.completed ? "bot finishes " + seconds(r.solvedAfter) + " s after the start"
                                      : std::string("bot never finishes"))
                      << " (recorded " << seconds(r.recordedSeconds) << " s)"
                      << (r.completions > 1 ? ", completed more than once" : "") << "\n";
            if (!ok) ++failures;
            if (o.requireMistakes && (mistakes.refused == 0 || mistakes.putBack == 0)) {
                std::cout << entry.name << " recording " << (i + 1)
                          << ": FAILED: a recording needs a refused drop and a put-back\n";
                ++failures;
            }
        }
    }
    if (o.minPerRaceLevel > 0) {
        // Goes through the levels rather than the store, since a level without any recordings has
        // no entry for the loop above to visit.
        for (const fs::path& f : sideOneRaceFiles(o.levels)) {
            leveldata::LoadResult r = leveldata::loadLevelFile(f);
            if (!r.ok()) {
                std::cout << "FAILED: " << r.error << "\n";
                ++failures;
                continue;
            }
            const BotRecordingsData* entry = store.data.find(r.level.levelNumber);
            const int have = entry ? int(entry->Recordings.size()) : 0;
            if (have < o.minPerRaceLevel) {
                std::cout << f.filename().string() << ": FAILED: " << have << " recordings of "
                          << recordingName(r.level.levelNumber) << ", needs at least " << o.minPerRaceLevel
                          << "\n";
                ++failures;
            }
        }
    }
    std::cout << replays << " recordings replayed, " << failures << " failure(s)\n";
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Makes and checks the bot's recorded games.", "candytubes-record"};
    cli.require_subcommand(1);
    const fs::path data = CT_SOURCE_DATA_DIR;

    RecordOptions rec;
    rec.levels = data / "levels";
    rec.out = data / "recordings";
    auto* recordCmd = cli.add_subcommand("record",
                                         "Play levels through record mode with a scripted player and save "
                                         "the recordings (default: every race-a "
                                         "level, the bot's side)");
    recordCmd->add_option("--levels", rec.levels, "Level folder")->check(CLI::ExistingDirectory);
    recordCmd->add_option("--out", rec.out,
                          "Recordings folder; LevelN.json is made afresh for each level played");
    recordCmd->add_option("--level", rec.numbers, "Level number to record (repeatable; any list)");
    recordCmd->add_option("--takes", rec.takes, "Games per level")->check(CLI::Range(1, 50));
    // Paces given on the command line replace the default three: --paces slow makes every take
    // slow.
    recordCmd->add_option("--paces", rec.paces, "Paces of the takes in turn (quick, average, slow)")
        ->check(CLI::IsMember({"quick", "average", "slow"}))
        ->capture_default_str();
    recordCmd->add_option("--seed", rec.seed, "Seed of the player's pace and mistakes");
    recordCmd->add_option("--fps", rec.fps, "Frames per second of the headless game")
        ->check(CLI::Range(10, 240));

    VerifyOptions ver;
    ver.levels = data / "levels";
    ver.recordings = data / "recordings";
    auto* verifyCmd = cli.add_subcommand(
        "verify",
        "Replay every recording with the bot on its level; fail unless each one solves it exactly once");
    verifyCmd->add_option("--levels", ver.levels, "Level folder")->check(CLI::ExistingDirectory);
    verifyCmd->add_option("--recordings", ver.recordings, "Recordings folder");
    verifyCmd->add_option("--min-per-race-level", ver.minPerRaceLevel,
                          "Also fail when a race-a level has fewer recordings than this");
    verifyCmd->add_flag("--require-mistakes", ver.requireMistakes,
                        "Also fail a recording that shows no refused drop or no candy put back");

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help counts as success. A bad command line gives 2, which keeps it apart from the 1 of a
        // failed recording or check.
        return cli.exit(e) == 0 ? 0 : 2;
    }
    log::setConsoleLevel(log::Level::Warn);
    // One subcommand is required, so if it is not record it must be verify.
    if (*recordCmd) return recordLevels(rec);
    return verify(ver);
}
