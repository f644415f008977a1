/*
 * Turns a Ticket into a token and back, and supplies the secret, clock and ids that tickets need.
 * A token is the encoded ticket followed by a 32-byte HMAC-SHA256 over exactly those bytes.
 * Verifying recomputes that MAC first and parses the body only once it matches, then checks the
 * expiry. Both sides must hold the same secret, since nothing in the token says which one signed
 * it.
 */
#include "rooms/server/ticket.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "rooms/protocol/messages.h"

namespace ct::rooms {

namespace {

// Tickets travel as a MessagePack array like every message; this type byte is never on the wire
// on its own, only inside a RedeemTicket's token.
struct TicketBody {
    static constexpr MsgType kType = static_cast<MsgType>(241);
    Ticket t;
    // One routine serves both encode and decode, so the order of these calls is the wire format.
    // Moving or adding a field makes tokens unreadable between nodes built with different versions
    // of it.
    template <class IO> void io(IO& f) {
        f.enumeration(t.kind, Ticket::Kind::Create);
        f.u8(t.op);
        f.str(t.id, kMaxNameBytes);
        f.str(t.room, kMaxNameBytes);
        f.str(t.userId, kMaxNameBytes);
        f.str(t.node, kMaxNameBytes);
        f.str(t.appVersion, kMaxNameBytes);
        f.str(t.reservation, kMaxNameBytes);
        f.str(t.options, kMaxTicketBytes);
        f.str(t.rejoinToken, kMaxNameBytes);
        // The 64-bit expiry travels as two 32-bit halves: 0x18000000005 goes as 0x180 and 5. When
        // encoding, joining them again leaves the value as it was; when decoding, the halves just
        // read replace it.
        std::uint32_t hi = std::uint32_t(t.expiresAtMs >> 32), lo = std::uint32_t(t.expiresAtMs);
        f.u32(hi);
        f.u32(lo);
        t.expiresAtMs = (std::uint64_t(hi) << 32) | lo;
    }
};

constexpr std::size_t kMacBytes = 32;

std::string mac(const std::string& secret, const std::uint8_t* data, std::size_t size) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), secret.data(), int(secret.size()), data, size, out, &len);
    return std::string(reinterpret_cast<const char*>(out), len);
}

}  // namespace

std::string TicketSigner::sign(const Ticket& t) const {
    const Bytes body = encode(TicketBody{t});
    std::string token(body.begin(), body.end());
    token += mac(secret_, body.data(), body.size());
    return token;
}

std::optional<Ticket> TicketSigner::verify(const std::string& token, std::uint64_t nowMs, std::string& why) const {
    // Also keeps the subtraction below from wrapping; a token of exactly 32 bytes has no body and
    // is refused.
    if (token.size() <= kMacBytes) return why = "not a ticket", std::nullopt;
    const std::size_t bodySize = token.size() - kMacBytes;
    const auto* data = reinterpret_cast<const std::uint8_t*>(token.data());
    const std::string expected = mac(secret_, data, bodySize);
    // The length test comes first so the comparison never reads past a short MAC. CRYPTO_memcmp
    // takes the same time wherever the bytes differ.
    if (expected.size() != kMacBytes || CRYPTO_memcmp(expected.data(), data + bodySize, kMacBytes) != 0)
        return why = "the ticket's signature does not hold", std::nullopt;
    auto frame = parseFrame(std::span<const std::uint8_t>(data, bodySize), why);
    if (!frame) return std::nullopt;
    TicketBody body;
    if (!decode(*frame, body, why)) return std::nullopt;
    // The last millisecond still counts: a ticket expiring at 5000 passes at 5000 and fails at
    // 5001. No record of ids is kept here, so the same token verifies again until then.
    if (body.t.expiresAtMs < nowMs) return why = "the ticket has expired", std::nullopt;
    return body.t;
}

bool loadTicketSecret(const std::string& path, std::string& secret, std::string& error) {
    return loadSecretFile(path, "ticket secret", 16, secret, error);
}

bool loadSecretFile(const std::string& path, const std::string& what, std::size_t minBytes, std::string& secret,
                    std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot read the " + what + " file " + path, false;
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // For " ab\n" first is 1 and last is 2, so two characters remain. Text of whitespace alone
    // finds no first character and becomes empty. The minimum length applies to what is left after
    // trimming.
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (text.size() < minBytes)
        return error = text.empty() ? "the " + what + " file " + path + " is empty"
                                    : "the " + what + " in " + path + " is shorter than " + std::to_string(minBytes) + " bytes",
               false;
    secret = std::move(text);
    return true;
}

std::uint64_t wallClockMs() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
}

std::string randomId(const char* prefix, std::size_t bytes) {
    static thread_local std::random_device device;
    static const char* hex = "0123456789abcdef";
    std::string out = prefix;
    for (std::size_t i = 0; i < bytes; ++i) {
        // Each byte becomes two hex digits, 0xaf giving "af", so 12 bytes add 24 characters to the
        // prefix.
        const unsigned b = device() & 0xff;
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace ct::rooms
