/*
 * Draws random codes, and converts 128-bit GUIDs between text, bytes and a 22-character form.
 * Encoding runs from parse through toByteArray and base64 to a character swap and a cut; decoding
 * undoes those steps in reverse. Malformed text ends in std::invalid_argument instead of a partial
 * result. toByteArray and fromByteArray must keep the same byte order, since it decides which
 * characters a GUID's code has. The random draws share one generator behind a mutex and play no
 * part in the GUID conversions.
 */
#include "game/online/string_encoder.h"

#include <chrono>
#include <mutex>
#include <random>
#include <stdexcept>

#include "engine/log/log.h"

namespace ct {
namespace {

// The class's static state: made on first use, kept until the process ends.
struct EncoderState {
    std::u16string base62chars = u"0123456789";  // ten characters, in spite of the name
    std::string wideAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::mt19937_64 random{std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count())};
    std::mutex lock;  // draws are serialised should anything call from another thread
};

EncoderState& state() {
    // A function-local static is initialised once even if several threads arrive together, so the
    // mutex inside it is ready before anyone locks it.
    static EncoderState s;
    return s;
}

// `bound` picks the alphabet as well as the range: 10 uses the digits, any other value indexes
// wideAlphabet and so must not exceed its 62 characters. `what` only names the caller in the error
// text.
std::string drawCode(std::int32_t length, int bound, const char* what) {
    // Checked before reserve, where a negative length cast to size_t would become enormous. Zero
    // passes and gives an empty string.
    if (length < 0)
        throw std::invalid_argument(std::string(what) + ": length must be zero or more, got " + std::to_string(length));
    EncoderState& s = state();
    std::string out;
    out.reserve(std::size_t(length));
    // Held for the whole loop, as the generator's state changes with each draw.
    std::lock_guard guard(s.lock);
    // Both ends of this distribution are inclusive, hence bound - 1 as the last valid index.
    std::uniform_int_distribution<int> pick(0, bound - 1);
    for (std::int32_t i = 0; i < length; ++i) {
        const int r = pick(s.random);
        out.push_back(bound == 10 ? char(s.base62chars[std::size_t(r)]) : s.wideAlphabet[std::size_t(r)]);
    }
    return out;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Sixteen bytes give 5 groups of 4 characters, then 2 characters and the fill: 24 in all.
std::string base64(const std::array<std::uint8_t, 16>& bytes) {
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        // Takes six bits at a time from the top. Bytes 4D 61 6E split into 19, 22, 5 and 46, which
        // give "TWFu".
        for (int k = 3; k >= 0; --k) out.push_back(kBase64[(v >> (6 * k)) & 63]);
    }
    // 16 = 5 * 3 + 1: one byte left, two characters and "==".
    const std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    out.push_back(kBase64[(v >> 18) & 63]);
    // Only two data bits remain here, followed by four zero bits, so the last character before the
    // fill is one of A, Q, g or w.
    out.push_back(kBase64[(v >> 12) & 63]);
    out += "==";
    return out;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard Base64 with "=" fill, strictly: whole quartets, fill only at the end, unused bits zero.
std::string unbase64(const std::string& text) {
    if (text.size() % 4 != 0) throw std::invalid_argument("not Base64: length " + std::to_string(text.size()) + " is not a multiple of 4");
    std::string out;
    for (std::size_t q = 0; q < text.size(); q += 4) {
        const bool last = q + 4 == text.size();
        int fill = 0;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[q + k];
            if (c == '=') {
                // Fill may stand only third or fourth in the last quartet: one character carries 6
                // bits, too few for a byte.
                if (!last || k < 2) throw std::invalid_argument("not Base64: '=' at position " + std::to_string(q + k));
                ++fill;
                // Fill still shifts v, so the first byte ends up in bits 16 to 23 however many
                // fill characters follow.
                v <<= 6;
                continue;
            }
            if (fill > 0) throw std::invalid_argument("not Base64: data after '=' at position " + std::to_string(q + k));
            const int d = base64Value(c);
            if (d < 0) throw std::invalid_argument("not Base64: bad character at position " + std::to_string(q + k));
            v = v << 6 | std::uint32_t(d);
        }
        // Two fills leave one byte of data and one fill leaves two; the bits below must be zero,
        // so that each byte string has a single accepted spelling. "QQ==" passes as one byte,
        // while "QR==" sets an unused bit and is refused.
        if ((fill == 2 && (v & 0xFFFF) != 0) || (fill == 1 && (v & 0xFF) != 0))
            throw std::invalid_argument("not Base64: unused bits set before the fill");
        out.push_back(char(v >> 16));
        if (fill < 2) out.push_back(char(v >> 8));
        if (fill < 1) out.push_back(char(v));
    }
    return out;
}

void replaceAll(std::string& s, char from, char to) {
    for (char& c : s)
        if (c == from) c = to;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::array<std::uint8_t, 16> Guid::toByteArray() const {
    std::array<std::uint8_t, 16> b{};
    // Lowest byte first: data1 0x00112233 becomes 33 22 11 00.
    for (int i = 0; i < 4; ++i) b[std::size_t(i)] = std::uint8_t(data1 >> (8 * i));
    b[4] = std::uint8_t(data2);
    b[5] = std::uint8_t(data2 >> 8);
    b[6] = std::uint8_t(data3);
    b[7] = std::uint8_t(data3 >> 8);
    for (std::size_t i = 0; i < 8; ++i) b[8 + i] = data4[i];
    return b;
}

Guid Guid::fromByteArray(const std::array<std::uint8_t, 16>& b) {
    Guid g;
    g.data1 = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    g.data2 = std::uint16_t(b[4] | b[5] << 8);
    g.data3 = std::uint16_t(b[6] | b[7] << 8);
    for (std::size_t i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
    return g;
}

std::string Guid::toString() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string digits;
    // Writes a fixed number of digits, highest first, so leading zeros stay: 0xab with 4 nibbles
    // gives "00ab".
    auto put = [&digits](std::uint64_t v, int nibbles) {
        for (int k = nibbles - 1; k >= 0; --k) digits.push_back(kHex[(v >> (4 * k)) & 15]);
    };
    put(data1, 8);
    digits.push_back('-');
    put(data2, 4);
    digits.push_back('-');
    put(data3, 4);
    digits.push_back('-');
    // data4 spans two text groups: its first two bytes form the fourth, the other six the last.
    put(data4[0], 2);
    put(data4[1], 2);
    digits.push_back('-');
    for (std::size_t i = 2; i < 8; ++i) put(data4[i], 2);
    return digits;
}

Guid Guid::parse(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && (body.front() == '{' || body.front() == '(')) {
        const char close = body.front() == '{' ? '}' : ')';
        // The size test catches a lone opening bracket, which would otherwise make the length in
        // substr wrap around.
        if (body.size() < 2 || body.back() != close) throw std::invalid_argument("not a GUID: unbalanced brackets");
        body = body.substr(1, body.size() - 2);
    }
    std::string hex;
    if (body.size() == 36) {
        for (std::size_t i = 0; i < body.size(); ++i) {
            const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
            // One comparison catches both errors: a missing hyphen at a group boundary and a stray
            // one anywhere else.
            if (hyphenPlace != (body[i] == '-'))
                throw std::invalid_argument("not a GUID: expected 8-4-4-4-12 groups of hex digits");
            if (!hyphenPlace) hex.push_back(body[i]);
        }
    } else if (body.size() == 32) {
        hex = std::string(body);
    } else {
        throw std::invalid_argument("not a GUID: expected 32 hex digits, got " + std::to_string(body.size()) + " characters");
    }
    std::array<std::uint8_t, 16> written{};  // in the order the digits are written
    for (std::size_t i = 0; i < 16; ++i) {
        const int hi = hexValue(hex[2 * i]), lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) throw std::invalid_argument("not a GUID: a character is not a hex digit");
        written[i] = std::uint8_t(hi << 4 | lo);
    }
    Guid g;
    // Text has the highest byte first, so fromByteArray cannot be used here: "00112233" must give
    // 0x00112233, and it would give 0x33221100.
    g.data1 = std::uint32_t(written[0]) << 24 | std::uint32_t(written[1]) << 16 | std::uint32_t(written[2]) << 8 | written[3];
    g.data2 = std::uint16_t(written[4] << 8 | written[5]);
    g.data3 = std::uint16_t(written[6] << 8 | written[7]);
    for (std::size_t i = 0; i < 8; ++i) g.data4[i] = written[8 + i];
    return g;
}

std::string StringEncoder::GetBase36(std::int32_t length) { return drawCode(length, 10, "GetBase36"); }
std::string StringEncoder::GetBase62(std::int32_t length) { return drawCode(length, 62, "GetBase62"); }

std::string StringEncoder::Encode(const Guid& guid) {
    std::string s = base64(guid.toByteArray());
    replaceAll(s, '/', '_');
    replaceAll(s, '+', '-');
    // Drops the "==", which is the same for every 16-byte value and which Decode puts back.
    return s.substr(0, 22);
}

Guid StringEncoder::Decode(std::string_view encoded) {
    std::string s(encoded);
    replaceAll(s, '_', '/');
    replaceAll(s, '-', '+');
    // Text that still carries its own fill fails: 24 characters plus 2 is no multiple of 4.
    s += "==";
    const std::string bytes = unbase64(s);
    // Valid Base64 of another length gets this far: 18 characters decode to 13 bytes and are
    // refused here.
    if (bytes.size() != 16)
        throw std::invalid_argument("not a GUID code: decodes to " + std::to_string(bytes.size()) + " bytes, not 16");
    std::array<std::uint8_t, 16> b{};
    for (std::size_t i = 0; i < 16; ++i) b[i] = std::uint8_t(bytes[i]);
    return Guid::fromByteArray(b);
}

std::string StringEncoder::encodeThis(std::string_view _stringToEncode) { return Encode(Guid::parse(_stringToEncode)); }
std::string StringEncoder::decodeThis(std::string_view _decodeThis) { return Decode(_decodeThis).toString(); }

void StringEncoder::start() {
    std::string line;
    for (int i = 0; i < 200; ++i) {
        line += GetBase36(4);
        // Breaks the line after every twentieth code, giving ten rows.
        line.push_back(i % 20 == 19 ? '\n' : ' ');
    }
    log::debug("StringEncoder sample codes:\n" + line);
}

}  // namespace ct
