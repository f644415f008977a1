// candytubes: the game. Parses the command line and hands over to launch().
#include <CLI/CLI.hpp>

#include <cstdint>
#include <iostream>
#include <vector>

#include "apps/candytubes/launch.h"

// Binds the options to fields of one LaunchConfig, lets CLI11 parse and check them, and returns
// the exit code of launch(). Two values go through locals first: the seed, because its field is
// optional, and the safe area, because it has to be compared with the parsed screen size. Checks
// that need only the text of one option run inside parse; server lists and scene names are checked
// again in launch(). A bad command line ends with status 2, before any data folder is touched.
int main(int argc, char** argv) {
    ct::LaunchConfig c;
    std::uint64_t seed = 0;
    CLI::App cli{"Candy Tubes: sort the candies, four of a colour to a tube.", "candytubes"};
    cli.set_version_flag("--version", std::string("candytubes ") + CT_VERSION);
    // CLI11 takes a non-empty string from a check as the error text and an empty one as a pass. An
    // empty folder is refused because runGame reads an empty dataDir as the default folder, so an
    // unset shell variable would silently pick the player's own data.
    cli.add_option("--data-dir", c.dataDir,
                   "Folder for the settings store and device id "
                   "(default: $XDG_DATA_HOME/candytubes or ~/.local/share/candytubes). One game saves into "
                   "a folder at a time: a second game started on it plays without saving, says so on screen, and takes "
                   "over saving (the best of both games' progress) once the first one quits")
        ->check([](const std::string& s) -> std::string {
            return s.empty() ? "must name a folder (leave the option out for the default)" : "";
        });
    cli.add_flag("--headless", c.app.headless,
                 "No window and no sound device; a virtual clock of 1/fps per frame");
    // Either this or --headless turns off real time and browser launches in runGame, but only
    // --headless skips the window.
    cli.add_flag(
        "--driver", c.app.driver,
        "Play through JSON lines on stdin/stdout (see engine/app/README.md); time moves only on step");
    auto* seedOpt = cli.add_option("--seed", seed, "Seed every random draw (reproducible runs)");
    cli.add_option("--fps", c.app.fps, "Frames per second")->default_val(60)->check(CLI::Range(1, 1000));
    cli.add_option("--frames", c.app.frames, "Headless without --driver: run this many frames, then exit")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--server", c.server, "Room server as host:port, or a service's nodes host:port,host:port,... tried in order (default: localhost, else one in-process)")
        ->check([](const std::string& s) -> std::string {
            auto colon = s.rfind(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == s.size() ||
                s.find_first_not_of("0123456789", colon + 1) != std::string::npos || s.size() - colon > 6)
                return "expected host:port, e.g. 127.0.0.1:7777";
            return {};
        });
    cli.add_option("--ads", c.ads, "Test ads from a local ad network: fill, fail (every load fails) or off (no network)")
        ->default_val("fill")
        ->check(CLI::IsMember({"fill", "fail", "off"}));
    cli.add_option("--ad-fill-rate", c.adFillRate, "With --ads fill: the share of ad loads that fill, 0 to 1")
        ->default_val(1.0)
        ->check(CLI::Range(0.0, 1.0));
    cli.add_option("--ad-delay", c.adDelay,
                   "Seconds from an ad request to its answer (virtual seconds in headless runs)")
        ->default_val(1.0)
        ->check(CLI::Range(0.0, 600.0));
    // runGame returns before it prepares the data folder or opens the store, so the report can run
    // without creating anything.
    cli.add_flag("--analytics-report", c.analyticsReport,
                 "Print the level funnel of <data-dir>/analytics.jsonl (starts, completions, failures, drop) and exit");
    cli.add_option("--assets", c.assets,
                   "The shipped data/ folder (default: $CANDYTUBES_ASSETS, else found near the executable)");
    // The pointer is kept for the exclusion on --record-level. Zero is refused because in
    // LaunchConfig it means that no level was asked for.
    auto* levelOpt = cli.add_option("--level", c.level, "Start on level N of the board screen (default: level 1); race levels by number too (1000001 = race level 1)")
                         ->check(CLI::PositiveNumber);
    cli.add_flag("--bot", c.bot,
                 "The bot plays the board screen's level (any level by number, race levels too) from a recorded "
                 "game; race levels are wide: add --width 1080");
    // CLI11 looks up an excluded option by name at once and throws if it is unknown, so --bot has
    // to be declared above this.
    cli.add_option("--record-level", c.recordLevel,
                   "Record your games on level N for the bot: each solved game is added to "
                   "<assets>/recordings/LevelN.json and the level starts over")
        ->check(CLI::PositiveNumber)
        ->excludes(levelOpt)
        ->excludes("--bot");
    cli.add_option("--reachability", c.reachability, "Report this network reachability: none, carrier or lan")
        ->check(CLI::IsMember({"none", "carrier", "lan"}));
    cli.add_flag("--demo", c.demo, "Start on the engine's demo scene");
    // Scenes are registered only in launch(), so an unknown name passes here and stops the start
    // there. It wins over --demo, because runGame applies it last.
    cli.add_option("--scene", c.scene,
                   "Start on this scene instead of Boot (the loading bar): main (the menu), OfflineGameplay "
                   "(the offline levels from the saved level), OnlineGameplay, Rematch, LevelBoard, Demo");
    cli.add_option("--font", c.font, "TrueType font for text (default: DejaVu Sans found on the system)")
        ->check(CLI::ExistingFile);
    cli.add_option("--width", c.width, "Screen width in pixels: the window's, or the headless screen's")
        ->default_val(540)
        ->check(CLI::Range(160, 8192));
    cli.add_option("--height", c.height, "Screen height in pixels: the window's, or the headless screen's")
        ->default_val(960)
        ->check(CLI::Range(160, 8192));
    // Stays empty unless the option is given, which is how the code after parsing tells the two
    // cases apart.
    std::vector<int> safeArea;
    cli.add_option("--safe-area", safeArea,
                   "T,R,B,L: pixels along the top, right, bottom and left edges that a notch, rounded "
                   "corners or system bars cover; every screen keeps its controls out of them")
        ->delimiter(',')
        ->expected(4)
        ->check(CLI::Range(0, 4096));
    cli.footer(
        "Exit status 2: it could not start: a bad command line, an unusable data folder, or a level file that "
        "breaks the level rules (the files for which `candytubes-levels verify` also exits 2).\n"
        "Exit status 3: it ran, but some settings could not be saved (disk full, read-only, locked, or a "
        "second game on the data folder); a line on stderr says which.\n");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version as exceptions too, with code 0; its own error codes
        // are all folded into 2.
        int code = cli.exit(e);  // prints help, the version or the error
        return code == 0 ? 0 : 2;
    }
    // Tests whether the option was given, not its value, so --seed 0 fixes the seed as well.
    if (*seedOpt) c.seed = seed;
    if (safeArea.size() == 4) {
        // Compared after parsing because --width and --height may come later on the command line.
        // At the default height of 960, top 500 and bottom 460 add up to 960 and are refused; one
        // pixel less passes.
        if (safeArea[0] + safeArea[2] >= c.height || safeArea[1] + safeArea[3] >= c.width) {
            std::cerr << "--safe-area: the insets leave no screen (" << c.width << "x" << c.height << ")\n";
            return 2;
        }
        for (int i = 0; i < 4; ++i) c.safeArea[std::size_t(i)] = safeArea[std::size_t(i)];
    }
    return ct::launch(c);
}
