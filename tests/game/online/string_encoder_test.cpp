// Room codes and the GUID short form: digits only with leading zeros kept, the mixed-endian byte
// layout, round trips, and clear refusals of bad input.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "game/online/string_encoder.h"

namespace ct {
namespace {

// Checks StringEncoder from two sides: the random code makers GetBase36 and GetBase62, and the
// reversible GUID short form. The random half can only be tested by statistics, so its draw counts
// are large enough that a chance failure is negligible. The GUID half pins one known value byte by
// byte, then shows that other spellings reach the same code, that 2000 generated GUIDs survive the
// round trip, and that malformed text throws std::invalid_argument. The tests share no state and
// can run in any order.
TEST(StringEncoder, RoomCodesAreSixDigitsAndKeepLeadingZeros) {
    bool sawLeadingZero = false;
    std::set<std::string> codes;
    for (int i = 0; i < 5000; ++i) {
        const std::string code = StringEncoder::GetBase36(6);
        ASSERT_EQ(code.size(), 6u) << code;
        for (char c : code) ASSERT_TRUE(c >= '0' && c <= '9') << code;
        sawLeadingZero |= code[0] == '0';
        codes.insert(code);
    }
    EXPECT_TRUE(sawLeadingZero);    // one in ten codes starts with 0 and stays six long
    // About 5000 * 5000 / 2 / 1000000, or 12, repeats are expected, so the bound leaves ample room
    // above chance while still catching a poorly spread generator.
    EXPECT_GT(codes.size(), 4900u);  // a million codes: repeats in 5000 draws are rare
    EXPECT_EQ(StringEncoder::GetBase36(0), "");
}

TEST(StringEncoder, EveryDigitTurnsUpInEveryPlace) {
    // An off-by-one in the draw's bound (never a '9', or one place always the same) would still
    // give six digits and mostly distinct codes; this catches it. Missing one of the 60 cells in
    // 3000 uniform draws has a chance of about 60 * 0.9^3000.
    std::array<std::set<char>, 6> seen;
    for (int i = 0; i < 3000; ++i) {
        const std::string code = StringEncoder::GetBase36(6);
        // Each place keeps its own set; one pooled set would fill up even if a single place were
        // stuck on one digit.
        for (std::size_t k = 0; k < 6; ++k) seen[k].insert(code[k]);
    }
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(seen[k].size(), 10u) << "place " << k;

    std::set<char> wide;
    // 200 codes of 20 characters make 4000 draws over 62 symbols, about 65 for each, so a missing
    // symbol points to the alphabet or the draw's bound.
    for (int i = 0; i < 200; ++i)
        for (char c : StringEncoder::GetBase62(20)) wide.insert(c);
    EXPECT_EQ(wide.size(), 62u);
    EXPECT_EQ(StringEncoder::GetBase62(0), "");
}

TEST(StringEncoder, NegativeLengthsAreRefused) {
    // The smallest int32 has no positive counterpart, so a check that negates the length first
    // would overflow on it.
    for (std::int32_t length : {-1, -6, std::numeric_limits<std::int32_t>::min()}) {
        EXPECT_THROW(StringEncoder::GetBase36(length), std::invalid_argument) << length;
        EXPECT_THROW(StringEncoder::GetBase62(length), std::invalid_argument) << length;
    }
}

TEST(StringEncoder, WorkedExample) {
    const Guid g = Guid::parse("00112233-4455-6677-8899-aabbccddeeff");
    // The first three groups are stored with their low byte first (00112233 becomes 33 22 11 00)
    // and the last two in reading order.
    const std::array<std::uint8_t, 16> bytes{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                             0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    EXPECT_EQ(g.toByteArray(), bytes);
    // Bytes 33 22 11 give "MyIR". The last byte, ff, is left alone after five groups of three: it
    // gives 63, written '_' in place of '/', then 48, 'w', whose low four bits are unused.
    EXPECT_EQ(StringEncoder::Encode(g), "MyIRAFVEd2aImaq7zN3u_w");
    EXPECT_EQ(StringEncoder::Decode("MyIRAFVEd2aImaq7zN3u_w"), g);
    EXPECT_EQ(StringEncoder::decodeThis("MyIRAFVEd2aImaq7zN3u_w"), "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(StringEncoder, AcceptedGuidTextsAllEncodeAlike) {
    for (const char* text : {"00112233-4455-6677-8899-aabbccddeeff", "00112233445566778899AABBCCDDEEFF",
                             "{00112233-4455-6677-8899-AABBCCDDEEFF}", "(00112233-4455-6677-8899-aabbccddeeff)",
                             "{00112233445566778899aabbccddeeff}"}) {
        EXPECT_EQ(StringEncoder::encodeThis(text), "MyIRAFVEd2aImaq7zN3u_w") << text;
    }
}

TEST(StringEncoder, RoundTripsNeverUseUnsafeCharacters) {
    // The fixed seed gives the same 2000 GUIDs on each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    bool sawDash = false, sawUnderscore = false;
    for (int i = 0; i < 2000; ++i) {
        std::array<std::uint8_t, 16> b{};
        for (auto& x : b) x = std::uint8_t(rng());
        const Guid g = Guid::fromByteArray(b);
        const std::string code = StringEncoder::Encode(g);
        ASSERT_EQ(code.size(), 22u);
        ASSERT_EQ(code.find_first_of("+/="), std::string::npos) << code;
        sawDash |= code.find('-') != std::string::npos;
        sawUnderscore |= code.find('_') != std::string::npos;
        ASSERT_EQ(StringEncoder::Decode(code), g) << code;
        ASSERT_EQ(StringEncoder::decodeThis(StringEncoder::encodeThis(g.toString())), g.toString());
    }
    EXPECT_TRUE(sawDash && sawUnderscore);  // the replaced characters came back through Decode
}

TEST(StringEncoder, BadInputIsRefused) {
    struct Case {
        const char* text;
        const char* why;
    };
    // In order: empty text; 21 characters, a length no Base64 text can have; padding, which is not
    // accepted; a character outside the alphabet; 'x' (49), which sets a bit that 'w' (48) leaves
    // clear; and 26 characters, which hold 19 bytes.
    for (const Case& c : {Case{"", "not Base64"}, Case{"MyIRAFVEd2aImaq7zN3u_", "not Base64"},
                          Case{"MyIRAFVEd2aImaq7zN3u_w==", "not Base64"}, Case{"MyIRAFVEd2aImaq7zN3u*w", "not Base64"},
                          Case{"MyIRAFVEd2aImaq7zN3u_x", "unused bits"},
                          Case{"MyIRAFVEd2aImaq7zN3u_wAAAA", "bytes, not 16"}}) {
        // EXPECT_THROW would check only the type; catching the exception lets the test also check
        // that the message gives the right reason.
        try {
            StringEncoder::Decode(c.text);
            ADD_FAILURE() << "accepted '" << c.text << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << c.text << ": " << e.what();
        }
    }
    // Covers wrong digit counts, a non-hex digit at either end, a hyphen one place early, and
    // brackets that are mismatched or left open.
    for (const char* text : {"", "0011223344556677889", "00112233-4455-6677-8899-aabbccddeefg",
                             "0011223-34455-6677-8899-aabbccddeeff", "{00112233-4455-6677-8899-aabbccddeeff)",
                             "{00112233445566778899aabbccddeeff", "g0112233445566778899aabbccddeeff"})
        EXPECT_THROW(StringEncoder::encodeThis(text), std::invalid_argument) << text;
}

}  // namespace
}  // namespace ct
