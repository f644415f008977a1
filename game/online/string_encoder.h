#pragma once
// StringEncoder: the short codes of the online match. Room codes are six random decimal digits
// (leading zeros kept: a code is text, never a number); a 128-bit GUID also has a reversible
// 22-character URL-safe form. All operations are static and share one process-wide random source.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/component.h"

namespace ct {

// A GUID as its text form reads: the 8-4-4-4-12 groups, first group as a 32-bit number, second and
// third as 16-bit numbers, the last 16 digits as 8 bytes in written order.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // The 16 bytes in the mixed-endian layout of common GUID structures: each of the first three
    // groups least significant byte first, then data4 as written.
    std::array<std::uint8_t, 16> toByteArray() const;
    static Guid fromByteArray(const std::array<std::uint8_t, 16>& bytes);
    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lowercase.
    std::string toString() const;
    // 32 hex digits, bare or hyphenated 8-4-4-4-12, optionally in {} or (); either case.
    // Throws std::invalid_argument naming the problem.
    static Guid parse(std::string_view text);
    friend bool operator==(const Guid&, const Guid&) = default;
};

class StringEncoder : public Component {
    CT_COMPONENT(StringEncoder)
public:
    // `length` random characters, each '0'..'9'. Throws std::invalid_argument for a negative length.
    static std::string GetBase36(std::int32_t length);
    // As GetBase36, drawing from 62 characters (digits, then A-Z, then a-z). No game code uses it.
    static std::string GetBase62(std::int32_t length);
    // The GUID's 22-character URL-safe Base64 form.
    static std::string Encode(const Guid& guid);
    // Back from Encode's form. Throws std::invalid_argument for text that is not Base64 after the
    // replacements or that does not hold exactly 16 bytes.
    static Guid Decode(std::string_view encoded);
    // Encode of a GUID given as text (Guid::parse's forms); throws for anything else.
    static std::string encodeThis(std::string_view _stringToEncode);
    // Decode, written as lowercase hyphenated text; throws as Decode.
    static std::string decodeThis(std::string_view _decodeThis);

    // Writes 200 sample four-digit codes to the log (a diagnostic of the random source).
    void start() override;
};

}  // namespace ct
