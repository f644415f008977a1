#pragma once
// Sprite names as scene data writes them ("candy/3/0", "tube", "icon/music", ...) and the texture
// sizes they are generated at. Pure: no SDL, so the rules are testable without a window.
#include <optional>
#include <string>
#include <string_view>

namespace ct::sdl {

enum class SpriteShape {
    Rect,       // "" or "square": a plain rectangle in the tint colour, no texture
    Candy,      // "candy/<colour 0..30>/<skin>" ("candy/<colour>" = skin 0)
    Tube,       // "tube": the glass behind the candies
    TubeFront,  // "tube-front": the glossy layer over them
    Confetti,   // "confetti/<n>"
    Hand,
    Gem,
    Star,
    Lock,
    Icon,        // "icon/<name>"
    Panel,       // "panel": a rounded button or popup body, tinted
    Circle,      // "circle": a plain white disc, tinted
    Background,  // "background": the soft full-screen gradient
    Spinner,     // "spinner": the loading ring
};

struct SpriteName {
    SpriteShape shape = SpriteShape::Rect;
    int colour = 0;    // candy colour 0..30
    int variant = 0;   // candy skin, confetti piece
    int turn = 0;      // confetti: turned clockwise by turn × 360° / kConfettiTurns (drawn, not scaled)
    std::string icon;  // icon name
};

// Steps of a full turn that confetti pieces are drawn at: each step its own (small) picture, copied
// as it is, which costs far less than turning a picture on the fly in software.
inline constexpr int kConfettiTurns = 32;

// The parsed name, or nothing for a name no generator knows (the caller logs it once).
std::optional<SpriteName> parseSpriteName(std::string_view name);

// True for shapes drawn into a square image whatever rectangle they are stretched over.
bool isSquareShape(SpriteShape shape);

// Texture side for a sprite drawn `px` pixels large: a step of a quarter octave at or above px
// (clamped to 8..2048), so textures are reused while sizes wobble and regenerated after a big resize.
int sizeBucket(float px);
// Aspect ratio (width / height) rounded to 1/24 octave: textures of near-equal shapes are shared.
float aspectBucket(float aspect);

}  // namespace ct::sdl
