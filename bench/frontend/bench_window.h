#pragma once
// What the window benchmarks share: window sizes from the command line, a window of a size on SDL's
// software (or accelerated) renderer, and percentiles of frame times.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/sdl/sdl_frontend.h"

namespace ct::bench {

struct Size {
    int w = 0, h = 0;
};

// "540x960".
inline bool parseSize(const char* s, Size& out) {
    return std::sscanf(s, "%dx%d", &out.w, &out.h) == 2 && out.w > 0 && out.h > 0;
}

// A silent window of `size`; nullptr, with the reason on stderr, when none opens.
inline std::unique_ptr<Frontend> openWindow(Size size, bool software) {
    SdlOptions sdl;
    sdl.audio = false;
    sdl.softwareRenderer = software;
    sdl.width = size.w;
    sdl.height = size.h;
    std::string error;
    auto window = createSdlFrontend(sdl, error);
    if (!window) std::fprintf(stderr, "%s\n", error.c_str());
    return window;
}

// The p-th fraction (0..1) of `v`, nearest rank.
inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// The process's peak resident memory so far, in megabytes.
inline long peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

}  // namespace ct::bench
