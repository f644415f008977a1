// The seeded random stream and the identifiers drawn from it.
#include "engine/device/guid.h"
#include "engine/device/random_source.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

namespace ct {
namespace {

TEST(RandomSource, SameSeedSameStreamOtherSeedOtherStream) {
    RandomSource a(42), b(42), c(43);
    // Two streams may give the same number now and then, so one difference in 50 rounds is enough.
    bool differs = false;
    for (int i = 0; i < 50; ++i) {
        const int x = a.rangeInt(0, 1 << 30);
        EXPECT_EQ(x, b.rangeInt(0, 1 << 30));
        differs |= x != c.rangeInt(0, 1 << 30);
        // a and b must make the same calls in the same order, as each call moves the stream on.
        // The equal floats and bytes show that these draws depend on the seed too.
        EXPECT_EQ(a.range(-3.f, 3.f), b.range(-3.f, 3.f));
        EXPECT_EQ(a.guidBytes(), b.guidBytes());
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.seed(), 42u);
}

// Recorded runs replay only while the mapping from seed to draws stays put: change these on purpose only.
TEST(RandomSource, SeededDrawsAreFixedAcrossBuilds) {
    // The float comes after the six integers from the same stream, so its expected value also
    // depends on how much those draws consume. Reordering the calls would change it.
    RandomSource r(12345);
    std::vector<int> ints;
    for (int i = 0; i < 6; ++i) ints.push_back(r.rangeInt(0, 10));
    EXPECT_EQ(ints, (std::vector<int>{6, 1, 5, 4, 6, 5}));
    EXPECT_FLOAT_EQ(r.range(0.f, 0.5f), 0.0419436693f);
}

TEST(RandomSource, DrawsStayInTheirRanges) {
    RandomSource r(1);
    std::set<int> seen;
    for (int i = 0; i < 5000; ++i) {
        // The upper end is excluded, so the possible values are -2 to 3. The float ranges below
        // may reach both of their ends.
        const int v = r.rangeInt(-2, 4);
        ASSERT_GE(v, -2);
        ASSERT_LT(v, 4);
        seen.insert(v);
        const float f = r.range(0.f, 0.5f);
        ASSERT_GE(f, 0.f);
        ASSERT_LE(f, 0.5f);
        // Bounds given in the wrong order are accepted, and the result still lies between them.
        const float reversed = r.range(1.f, -1.f);
        ASSERT_GE(reversed, -1.f);
        ASSERT_LE(reversed, 1.f);
        const float u = r.unit();
        ASSERT_GE(u, 0.f);
        ASSERT_LE(u, 1.f);
    }
    // All six values must turn up in the 5000 draws, which catches a range that is one short at
    // either end.
    EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1, 2, 3}));
    EXPECT_EQ(r.rangeInt(5, 5), 5);  // an empty range gives its lower end
    EXPECT_EQ(r.rangeInt(5, 2), 5);
    EXPECT_EQ(r.range(2.5f, 2.5f), 2.5f);
    for (int i = 0; i < 100; ++i) {
        // The width is 2^32 - 1, which does not fit in an int, so computing it as INT_MAX -
        // INT_MIN in int would overflow.
        const int wide = r.rangeInt(INT_MIN, INT_MAX);
        ASSERT_LT(wide, INT_MAX);
    }
}

TEST(RandomSource, RangeEndsAreBothReachable) {
    // With a tiny range every one of the 2^24 + 1 steps rounds onto one of two floats, so both show up.
    RandomSource r(3);
    // No float lies between 1 and its nextafter, so each draw has to be exactly lo or hi.
    const float lo = 1.f, hi = std::nextafter(1.f, 2.f);
    std::set<float> seen;
    for (int i = 0; i < 1000 && seen.size() < 2; ++i) seen.insert(r.range(lo, hi));
    EXPECT_EQ(seen, (std::set<float>{lo, hi}));
}

TEST(Guid, VersionAndVariantBitsAreSet) {
    RandomSource r;
    std::set<std::string> texts;
    for (int i = 0; i < 1000; ++i) {
        GuidBytes b = r.guidBytes();
        // The upper half of byte 6 holds the version, 4. The top two bits of byte 8 hold the
        // variant, binary 10, which reads as 2 after the shift.
        ASSERT_EQ(b[6] >> 4, 4);
        ASSERT_EQ(b[8] >> 6, 2);
        std::string t = guidText(b);
        ASSERT_TRUE(isGuidV4Text(t)) << t;
        texts.insert(t);
    }
    // With 122 random bits in each identifier, a repeat among 1000 would point to a broken source
    // and not to chance.
    EXPECT_EQ(texts.size(), 1000u);
}

TEST(Guid, TextIsLowerCaseHexInByteOrder) {
    // Bytes print from first to last in groups of 4, 2, 2, 2 and 6, with no swapping: 0x12, 0x3e,
    // 0x45, 0x67 become 123e4567.
    const GuidBytes b = {0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x42, 0xd3,
                         0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0xff};
    EXPECT_EQ(guidText(b), "123e4567-e89b-42d3-a456-4266141740ff");
    GuidBytes ones;
    ones.fill(0xff);
    // Stamping changes only the version and variant bits: from all ones, byte 6 becomes 4f and
    // byte 8 becomes bf. From all zeros they become 40 and 80.
    EXPECT_EQ(guidText(stampV4(ones)), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(guidText(stampV4(GuidBytes{})), "00000000-0000-4000-8000-000000000000");
}

TEST(Guid, TextCheckAcceptsOnlyVersion4) {
    // Either letter case passes. Missing hyphens, a letter that is no hex digit and one digit too
    // many each fail on their own, as do a wrong version and a wrong variant.
    const std::pair<const char*, bool> cases[] = {
        {"123e4567-e89b-42d3-a456-426614174000", true},   {"123E4567-E89B-42D3-B456-426614174000", true},
        {"123e4567-e89b-12d3-a456-426614174000", false},  // version 1
        {"123e4567-e89b-42d3-c456-426614174000", false},  // wrong variant
        {"123e4567e89b42d3a456426614174000", false},      {"123e4567-e89b-42d3-a456-42661417400g", false},
        {"123e4567-e89b-42d3-a456-4266141740001", false}, {"", false},
    };
    for (auto [text, ok] : cases) EXPECT_EQ(isGuidV4Text(text), ok) << text;
}

}  // namespace
}  // namespace ct
