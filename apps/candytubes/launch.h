#pragma once
// Starts the game from parsed command-line options: data directory and settings store, device,
// scenes, front end, then the frame loop. Kept apart from main.cpp so CLI11 stays in one file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/app/app.h"

namespace ct {

struct LaunchConfig {
    AppOptions app;
    std::string dataDir;                // empty: the default user data folder
    std::optional<std::uint64_t> seed;  // fixes every random draw
    std::string server;                 // host:port of the room server; empty: the default
    std::string ads = "fill";           // fill | fail | off
    double adFillRate = 1.0;            // with ads "fill": the share of ad loads that fill, 0..1
    double adDelay = 1.0;               // seconds from an ad request to its answer (world clock)
    bool analyticsReport = false;       // print the level funnel of the analytics file, then exit
    std::string assets;                 // the shipped data/ folder; empty: searched for
    int level = 0;                      // open this level on a plain board screen; 0: normal start
    bool bot = false;                   // the bot plays that level (a recorded game of it)
    int recordLevel = 0;                // record games on this level into data/recordings; 0: off
    std::string reachability;           // none | carrier | lan; empty: ask the network interfaces
    bool demo = false;                  // start on the engine's demo scene whatever the game registers
    std::string scene;                  // start on this registered scene (e.g. OfflineGameplay); empty: the default
    std::string font;                   // TrueType font for the window's text; empty: DejaVu Sans from the system
    int width = 540, height = 960;      // window size in pixels
    std::array<int, 4> safeArea{0, 0, 0, 0};  // pixels kept free: top, right, bottom, left
};

// Runs the game; returns the process exit code (2: it could not start, 3: some settings could not be
// saved; each with a line on stderr).
int launch(const LaunchConfig& config);

}  // namespace ct
