#pragma once
// The load test's churn mode (bench_rooms_load --churn): clients that keep arriving, playing a
// while and vanishing, against a real candytubes-rooms process.
#include <string>

namespace ct::rooms::bench {

// True when the command line asks for the churn mode.
bool wantsChurn(int argc, char** argv);
// Runs it; the exit code of the program.
int runChurn(int argc, char** argv, const std::string& serverPath);

}  // namespace ct::rooms::bench
