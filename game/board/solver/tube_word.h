#pragma once
// One tube packed in 32 bits, the unit the search stores and compares:
//   bits 0..19  four 5-bit slots, bottom slot in the lowest bits
//   bits 20..22 candy count 0..4
//   bit 23      "dealt full": four of one colour that no add has made sorted yet (the rules do not count
//               such a tube until it has been touched; taking a candy out clears the bit)
// Unused slots are zero, so equal tubes have equal words and sorting words orders a state canonically.
#include <cstdint>

namespace ct::solver::tubeword {

using Word = std::uint32_t;

inline constexpr int kCountShift = 20;
inline constexpr Word kSlotsMask = (Word{1} << kCountShift) - 1;
inline constexpr Word kDealtFull = Word{1} << 23;
inline constexpr Word kAllSlots = 0x8421;  // one 1-bit per slot: colour * kAllSlots fills four slots

inline int count(Word w) {
    return static_cast<int>((w >> kCountShift) & 7);
}
inline int at(Word w, int slot) {
    return static_cast<int>((w >> (5 * slot)) & 31);
}  // slot 0 = bottom
inline int top(Word w) {
    return at(w, count(w) - 1);
}
inline bool dealtFull(Word w) {
    return (w & kDealtFull) != 0;
}

inline Word push(Word w, int color) {
    const int n = count(w);
    return (w & kSlotsMask) | (static_cast<Word>(color) << (5 * n)) |
           (static_cast<Word>(n + 1) << kCountShift);
}

inline Word pop(Word w) {
    const int n = count(w) - 1;
    const Word slots = w & kSlotsMask & ~(Word{31} << (5 * n));
    return slots | (static_cast<Word>(n) << kCountShift);  // also clears kDealtFull
}

// Four of one colour, made so by an add: the rules' "sorted".
inline bool sorted(Word w) {
    return (w >> kCountShift) == 4 && (w & kSlotsMask) == static_cast<Word>(at(w, 0)) * kAllSlots;
}

// Length of the bottom run of one colour (0 for an empty tube).
inline int bottomRun(Word w) {
    const int n = count(w);
    if (n == 0) return 0;
    const int b = at(w, 0);
    int r = 1;
    while (r < n && at(w, r) == b) ++r;
    return r;
}

}  // namespace ct::solver::tubeword
