/*
 * Builds a PNG in memory and can write it to disk. encodePng lays the pixels out as scanlines,
 * wraps them in a zlib stream and puts that between the header and end chunks. Two checksums are
 * involved: Adler-32 over the scanlines, and a CRC-32 for each chunk.
 */
#include "frontend/sdl/art/png.h"

#include <array>
#include <fstream>

#include "engine/log/log.h"

namespace ct::art {
namespace {

// Passing an earlier result as crc continues that checksum, because the inversion at the end is
// undone at the next start.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xffu] ^ (crc >> 8);
    return ~crc;
}

// PNG integers and the Adler-32 are stored high byte first.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// The length counts the data alone, while the CRC covers type and data, so start is taken after
// the length. For IHDR the length is 13 and the CRC runs over 17 bytes. type needs at least four
// characters.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(&out[start], out.size() - start));
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Image& image) {
    if (image.empty()) return {};
    // Raw scanlines, each prefixed with filter type 0.
    const std::size_t stride = std::size_t(image.width) * 4;
    std::vector<std::uint8_t> raw;
    raw.reserve((stride + 1) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const auto* row = image.pixel(0, y);
        raw.insert(raw.end(), row, row + stride);
    }
    // A zlib stream of stored blocks (at most 65535 bytes each) and its Adler-32.
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::uint32_t s1 = 1, s2 = 0;
    for (std::uint8_t b : raw) {
        // Reducing at each byte keeps both sums below 65521, so they cannot overflow however large
        // the image is.
        s1 = (s1 + b) % 65521u;
        s2 = (s2 + s1) % 65521u;
    }
    for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
        // The length field has 16 bits, hence the limit. A 200x200 image has 160200 raw bytes and
        // splits into blocks of 65535, 65535 and 29130.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        // Bit 0 marks the final block, and the zero bits above it mean stored data.
        z.push_back(last ? 1 : 0);
        // Deflate wants the length low byte first, unlike put32, followed by its complement as a
        // check.
        z.push_back(std::uint8_t(n & 0xff));
        z.push_back(std::uint8_t(n >> 8));
        z.push_back(std::uint8_t(~n & 0xff));
        z.push_back(std::uint8_t((~n >> 8) & 0xff));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
        pos += n;
        if (last) break;
    }
    put32(z, (s2 << 16) | s1);

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, std::uint32_t(image.width));
    put32(ihdr, std::uint32_t(image.height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

bool savePng(const Image& image, const std::string& path) {
    const std::vector<std::uint8_t> bytes = encodePng(image);
    std::ofstream f(path, std::ios::binary);
    if (bytes.empty() ||
        !f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
        log::error("savePng: could not write " + path);
        return false;
    }
    return true;
}

}  // namespace ct::art
