/*
 * Draws bytes from the kernel through one helper that fills the whole buffer or ends the process,
 * and builds hex strings and seeds from them; secrets are compared separately, without stopping at
 * a difference.
 */
#include "rooms/server/secrets.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace ct::rooms {

namespace {
void fill(unsigned char* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = getrandom(out + got, n - got, 0);
        // A call may return fewer bytes than asked, so the next one continues at got.
        if (r > 0) got += std::size_t(r);
        else if (errno != EINTR) std::abort();  // no secrets without a random source
    }
}
}  // namespace

std::string randomHex(std::size_t bytes, std::string_view prefix) {
    static constexpr char kDigits[] = "0123456789abcdef";
    unsigned char buf[64];
    std::string out(prefix);
    while (bytes > 0) {
        const std::size_t n = bytes < sizeof buf ? bytes : sizeof buf;
        fill(buf, n);
        for (std::size_t i = 0; i < n; ++i) {
            // High nibble first: byte 0x3f becomes "3f", so 8 bytes add 16 characters after the
            // prefix.
            out.push_back(kDigits[buf[i] >> 4]);
            out.push_back(kDigits[buf[i] & 15]);
        }
        bytes -= n;
    }
    return out;
}

std::uint32_t randomSeed() {
    unsigned char b[4];
    fill(b, sizeof b);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

bool sameSecret(std::string_view presented, std::string_view stored) {
    if (presented.size() != stored.size()) return false;
    unsigned char diff = 0;
    // One differing bit stays set in diff to the end; two empty views match.
    for (std::size_t i = 0; i < stored.size(); ++i) diff |= static_cast<unsigned char>(presented[i] ^ stored[i]);
    return diff == 0;
}

}  // namespace ct::rooms
