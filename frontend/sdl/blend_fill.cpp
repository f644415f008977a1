/*
 * Blends one colour over rows of 32-bit pixels in place. With SSE2 a row is done four pixels at a
 * time and the scalar lambda finishes what is left; otherwise the lambda does the whole row. Both
 * paths must round alike, or the last columns would differ from the rest.
 */
#include "frontend/sdl/blend_fill.h"

#include <SDL_pixels.h>

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ct::sdl {

bool blendFill(void* pixels, int pitch, std::uint32_t format, int w, int h, const SDL_Color& colour) {
    const bool withAlpha = format == SDL_PIXELFORMAT_ARGB8888;
    if (!withAlpha && format != SDL_PIXELFORMAT_RGB888) return false;
    if (w <= 0 || h <= 0) return true;
    // As SDL: the colour is premultiplied by its alpha, then each channel of a pixel becomes
    // x·(255-a)/255 + that, every division rounding down; a pixel without alpha gets 0 there.
    const unsigned a = colour.a, inva = 255u - a;
    // Listed from the lowest byte of the pixel up. With alpha 128, a red of 200 adds 100, and a
    // pixel's red of 50 keeps 50·127/255 = 24, giving 124. The two parts are at most 255-a and a,
    // so a channel cannot carry into the next.
    const unsigned add[4] = {colour.b * a / 255u, colour.g * a / 255u, colour.r * a / 255u, withAlpha ? a : 0u};
    const unsigned keep = withAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
    auto one = [&](std::uint32_t p) {
        std::uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned x = (p >> (8 * k)) & 0xFFu;
            out |= std::uint32_t(x * inva / 255u + add[k]) << (8 * k);
        }
        return out & keep;
    };
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(pixels) + std::ptrdiff_t(y) * pitch);
        int x = 0;
#if defined(__SSE2__)
        // Four pixels at a time in 16-bit lanes; n / 255 for n < 65536 is (n · 0x8081) >> 23.
        const __m128i zero = _mm_setzero_si128(), vinva = _mm_set1_epi16(short(inva)),
                      magic = _mm_set1_epi16(short(0x8081)),
                      vadd = _mm_setr_epi16(short(add[0]), short(add[1]), short(add[2]), short(add[3]),
                                            short(add[0]), short(add[1]), short(add[2]), short(add[3])),
                      vkeep = _mm_set1_epi32(int(keep));
        for (; x + 4 <= w; x += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), vinva);
            __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), vinva);
            // The high half of the product is a shift by 16, and 7 more make 23: 50·127 = 6350
            // becomes 24, as in the scalar path.
            lo = _mm_add_epi16(_mm_srli_epi16(_mm_mulhi_epu16(lo, magic), 7), vadd);
            hi = _mm_add_epi16(_mm_srli_epi16(_mm_mulhi_epu16(hi, magic), 7), vadd);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_and_si128(_mm_packus_epi16(lo, hi), vkeep));
        }
#endif
        for (; x < w; ++x) row[x] = one(row[x]);
    }
    return true;
}

}  // namespace ct::sdl
