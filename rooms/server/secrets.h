#pragma once
// Secrets and names nobody may predict: rejoin tokens, generated user ids and room names come
// straight from the operating system's random source, each draw unrelated to any other output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ct::rooms {

// `bytes` random bytes from getrandom(), as lowercase hex after `prefix`. Never fails: the call
// blocks only until the system's pool is first seeded, at boot.
std::string randomHex(std::size_t bytes, std::string_view prefix = {});
// 32 random bits from the same source (seeds of the matchmaking choice).
std::uint32_t randomSeed();
// Compares a presented secret with the stored one in time that does not depend on where they differ.
bool sameSecret(std::string_view presented, std::string_view stored);

}  // namespace ct::rooms
