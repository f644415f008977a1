// The candy colours must stay tellable apart, and every colour must have its own readable symbol.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frontend/sdl/art/palette.h"
#include "frontend/sdl/art/symbols.h"

namespace ct::art {
namespace {

// Tests that the candy colours and symbols are easy to tell apart. toLab converts a colour to CIE
// Lab, deltaE2000 turns two Lab values into one perceptual distance, and deltaE chains the two;
// the hue and lightness test reads the Lab values directly. Symbols are judged by pixel counts
// over the alpha of a rendered image. The reference pairs guard deltaE2000 alone, so a change to
// toLab shifts the other colour tests without failing that one.
struct Lab {
    double L, a, b;
};

// Takes sRGB channels in 0..1 and ignores alpha. White gives x, y and z of about 1, so L is 100
// and a and b are close to 0.
Lab toLab(Rgba c) {
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double r = lin(c.r), g = lin(c.g), b = lin(c.b);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) {
        // The cube root is too steep near zero, so a straight line takes over at and below
        // 216/24389; at t = 0 it gives 16/116, which makes L 0 for black.
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

// CIEDE2000 colour difference.
double deltaE2000(Lab p, Lab q) {
    const double kPi = 3.14159265358979323846;
    auto rad = [&](double d) { return d * kPi / 180.0; };
    auto deg = [&](double r) { return r * 180.0 / kPi; };
    const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b), cm = (c1 + c2) / 2.0;
    // Stretches the a axis for near-grey colours: g is 0.5 at zero chroma and fades towards 0 as
    // the mean chroma rises far past 25.
    const double g = 0.5 * (1.0 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
    const double a1 = (1.0 + g) * p.a, a2 = (1.0 + g) * q.a;
    const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
    auto hue = [&](double b, double a) {
        double h = deg(std::atan2(b, a));
        return h < 0 ? h + 360.0 : h;
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    double dh = 0.0;
    // A grey has no hue, so dh stays 0 when either chroma is 0. Otherwise the difference takes the
    // short way round: 350 to 10 gives -340, then 20.
    if (c1p * c2p != 0.0) {
        dh = h2 - h1;
        if (dh > 180.0) dh -= 360.0;
        if (dh < -180.0) dh += 360.0;
    }
    const double dL = q.L - p.L, dC = c2p - c1p, dH = 2.0 * std::sqrt(c1p * c2p) * std::sin(rad(dh / 2.0));
    const double lm = (p.L + q.L) / 2.0, cmp = (c1p + c2p) / 2.0;
    double hm = h1 + h2;
    if (c1p * c2p != 0.0) {
        // The mean must lie on the short arc too: hues 350 and 10 are 340 apart and sum to 360, so
        // the result is 0, not 180.
        if (std::abs(h1 - h2) <= 180.0)
            hm = (h1 + h2) / 2.0;
        else
            hm = (h1 + h2 < 360.0) ? (h1 + h2 + 360.0) / 2.0 : (h1 + h2 - 360.0) / 2.0;
    }
    const double t = 1.0 - 0.17 * std::cos(rad(hm - 30.0)) + 0.24 * std::cos(rad(2.0 * hm)) +
                     0.32 * std::cos(rad(3.0 * hm + 6.0)) - 0.20 * std::cos(rad(4.0 * hm - 63.0));
    const double dTheta = 30.0 * std::exp(-std::pow((hm - 275.0) / 25.0, 2.0));
    const double rc = 2.0 * std::sqrt(std::pow(cmp, 7) / (std::pow(cmp, 7) + std::pow(25.0, 7)));
    // Lightness differences count fully around 50 and less towards the ends: sl is 1 at a mean of
    // 50 and about 1.75 at 100.
    const double sl = 1.0 + 0.015 * std::pow(lm - 50.0, 2.0) / std::sqrt(20.0 + std::pow(lm - 50.0, 2.0));
    const double sc = 1.0 + 0.045 * cmp, sh = 1.0 + 0.015 * cmp * t;
    const double rt = -std::sin(rad(2.0 * dTheta)) * rc;
    return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) +
                     rt * (dC / sc) * (dH / sh));
}

double deltaE(Rgba x, Rgba y) {
    return deltaE2000(toLab(x), toLab(y));
}

TEST(Palette, DeltaE2000MatchesPublishedPairs) {
    // Reference pairs from Sharma, Wu and Dalal's CIEDE2000 test data.
    EXPECT_NEAR(deltaE2000({50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}), 2.0425, 1e-4);
    // The second hue is about 332.5 against 0, so this pair needs both wraps: dh becomes about
    // -27.5 and the mean hue about 346.
    EXPECT_NEAR(deltaE2000({50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}), 27.1492, 1e-4);
    EXPECT_NEAR(deltaE2000({2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}), 0.9082, 1e-4);
}

TEST(Palette, EveryPairOfCandyColoursIsClearlyApart) {
    double worst = 1e9;
    std::string pair;
    for (int i = 0; i < kCandyColorCount; ++i)
        for (int j = i + 1; j < kCandyColorCount; ++j) {
            const double d = deltaE(candyDisplayColor(i), candyDisplayColor(j));
            if (d < worst) {
                worst = d;
                pair = std::string(candyColorName(i)) + " / " + std::string(candyColorName(j));
            }
        }
    EXPECT_GE(worst, 14.0) << "closest pair: " << pair;
}

TEST(Palette, FirstTenColoursReadAsTheBoardsColourTable) {
    // The board's own table for c_1..c_10 (black, blue, gold, green, cyan, orange, magenta, red,
    // white, yellow): a candy must show the same hue as its entry, c_1 must be the darkest candy and
    // c_9 the lightest.
    const Rgba board[10] = {
        {0, 0, 0, 1},         {0, 0, 1, 1},          {0.8018868f, 0.6550971f, 0.2836864f, 1},
        {0, 1, 0, 1},         {0, 1, 0.9604409f, 1}, {1, 0.6931069f, 0, 1},
        {1, 0, 0.782177f, 1}, {1, 0, 0, 1},          {1, 1, 1, 1},
        {1, 1, 0, 1}};
    auto hue = [](Lab c) { return std::atan2(c.b, c.a) * 180.0 / 3.14159265358979; };
    for (int i = 0; i < 10; ++i) {
        const Lab want = toLab(board[i]), got = toLab(candyDisplayColor(i));
        if (std::hypot(want.a, want.b) < 20.0) continue;  // black and white: checked by lightness below
        double diff = std::abs(hue(want) - hue(got));
        // atan2 angles run from -180 to 180, so 170 and -170 differ by 340 at first and must fold
        // to 20.
        diff = std::min(diff, 360.0 - diff);
        EXPECT_LT(diff, 20.0) << "c_" << i + 1 << " (" << candyColorName(i) << ")";
    }
    // Runs over the whole palette, not just the first ten, so a colour added later must also fall
    // strictly between c_1 and c_9 in lightness.
    for (int j = 0; j < kCandyColorCount; ++j) {
        if (j != 0) {
            EXPECT_LT(toLab(candyDisplayColor(0)).L, toLab(candyDisplayColor(j)).L) << candyColorName(j);
        }
        if (j != 8) {
            EXPECT_GT(toLab(candyDisplayColor(8)).L, toLab(candyDisplayColor(j)).L) << candyColorName(j);
        }
    }
}

TEST(Palette, SymbolToneContrastsWithItsCandy) {
    for (int i = 0; i < kCandyColorCount; ++i)
        EXPECT_GE(deltaE(candyDisplayColor(i), candySymbolColor(i)), 30.0) << candyColorName(i);
}

TEST(Palette, OutOfRangeIsTransparentAndNameless) {
    for (int bad : {-1, kCandyColorCount, 1000}) {
        EXPECT_EQ(candyDisplayColor(bad).a, 0.f);
        EXPECT_TRUE(candyColorName(bad).empty());
    }
}

// Symbol masks at a small size: what a player sees on a 48-pixel candy.
std::vector<bool> mask(int index, int size) {
    const Image img = symbolImage(index, size, {1, 1, 1, 1});
    std::vector<bool> m(std::size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) m[std::size_t(y) * size + x] = img.alphaAt(x, y) >= 128;
    return m;
}

TEST(Symbols, EverySymbolIsADifferentShape) {
    constexpr int kSize = 24;
    std::vector<std::vector<bool>> masks;
    for (int i = 0; i < kSymbolCount; ++i) masks.push_back(mask(i, kSize));
    for (int i = 0; i < kSymbolCount; ++i)
        for (int j = i + 1; j < kSymbolCount; ++j) {
            // either counts the union of the two masks and differ the pixels in just one of them:
            // 40 of 200 gives 0.2 and passes. Two empty masks give 0/0, a NaN, which fails the
            // check.
            int either = 0, differ = 0;
            for (std::size_t k = 0; k < masks[i].size(); ++k) {
                either += masks[i][k] || masks[j][k];
                differ += masks[i][k] != masks[j][k];
            }
            // At least a fifth of the inked area must differ (shapes, not just sizes, apart).
            EXPECT_GE(double(differ) / either, 0.2) << symbolName(i) << " vs " << symbolName(j);
        }
}

TEST(Symbols, EverySymbolHasInkAndStaysInsideItsSquare) {
    constexpr int kSize = 40;
    for (int i = 0; i < kSymbolCount; ++i) {
        const Image img = symbolImage(i, kSize, {1, 1, 1, 1});
        // ink counts pixels at least half opaque and needs 200 of 1600, while edge counts even the
        // faintest alpha, so soft outlines must not reach the border either.
        int ink = 0, edge = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                ink += img.alphaAt(x, y) >= 128;
                if (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1) edge += img.alphaAt(x, y) > 0;
            }
        EXPECT_GE(ink, kSize * kSize / 8) << symbolName(i);
        EXPECT_EQ(edge, 0) << symbolName(i) << " touches the border";
    }
}

}  // namespace
}  // namespace ct::art
