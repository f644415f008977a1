#pragma once
// Full-colour game items: the gem currency, stars, locks, confetti pieces and the tutorial hand.
#include "frontend/sdl/art/image.h"

namespace ct::art {

// A faceted blue-to-purple gem (the currency) on a transparent square.
Image gem(int sizePx);
// A rounded golden star.
Image star(int sizePx);
// A golden padlock with a steel shackle (locked levels and store items).
Image lock(int sizePx);

inline constexpr int kConfettiVariants = 30;  // 5 shapes × 6 colours
// One confetti piece: variant % 5 picks the shape (strip, square, disc, ribbon, star) and
// variant / 5 the colour. The particle system spins and tints them.
Image confetti(int variant, int sizePx = 24);
// The same piece turned clockwise on screen by `degrees` about the image's centre (drawn turned,
// not resampled: as sharp as the upright one).
Image confetti(int variant, int sizePx, float degrees);

// A cartoon hand pointing up-left with the index finger; the fingertip is at handFingertip.
Image hand(int sizePx);
// Where the fingertip lies in a hand image, as fractions of its size (0..1 from the top-left).
struct FingertipPoint {
    float x = 0.f, y = 0.f;
};
FingertipPoint handFingertip();

}  // namespace ct::art
