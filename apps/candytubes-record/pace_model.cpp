#include "apps/candytubes-record/pace_model.h"

#include <algorithm>
#include <cmath>

namespace ct::record {

double Pace::draw(double median, double sigma) {
    // Box–Muller on our own uniform draws, so a seed gives the same recordings with any standard library.
    const double u1 = std::max(1e-9, double(random_.unit()));
    const double u2 = double(random_.unit());
    const double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    const double v = median * std::exp(sigma * normal);
    return std::max(m_.minPause, std::clamp(v, median / m_.maxFactor, median * m_.maxFactor));
}

}  // namespace ct::record
