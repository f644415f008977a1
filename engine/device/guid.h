#pragma once
// Random 128-bit identifiers (version 4 UUIDs) and their text form.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ct {

using GuidBytes = std::array<std::uint8_t, 16>;

// Stamps random bytes as a version 4 UUID: version nibble 4, variant bits 10.
GuidBytes stampV4(GuidBytes random);
// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" in lower-case hex, bytes in order.
std::string guidText(const GuidBytes& bytes);
// True for the text form of a version 4 UUID (either case).
bool isGuidV4Text(std::string_view text);

}  // namespace ct
