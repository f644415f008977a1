#pragma once
// Drawing steps shared by the scene and UI painters. Rectangles here are in SDL's convention:
// pixels with the origin at the top left (the engine's screen origin is at the bottom left).
#include <cstdint>
#include <map>
#include <vector>

#include <glm/vec4.hpp>

struct SDL_Renderer;

namespace ct::sdl {

struct SpriteTexture;

struct Quad {
    float x = 0.f, y = 0.f, w = 0.f, h = 0.f;
};

// The engine's screen rectangle (x, y, w, h; origin bottom left) as a Quad on a screen `height` tall.
inline Quad fromBottomLeft(glm::vec4 r, float height) {
    return {r.x, height - r.y - r.w, r.z, r.w};
}

// Draws `texture` so that its sprite rectangle (the texture without its margins) covers `dst`,
// tinted by `colour`; a null texture fills `dst` with the colour. `angle` turns it clockwise on
// screen, degrees, around the centre of `dst`.
void drawSprite(SDL_Renderer* r, const SpriteTexture* texture, Quad dst, glm::vec4 colour, bool flipX = false,
                bool flipY = false, float angle = 0.f);
// Draws only the part [u0, u1] × [v0, v1] of the sprite's rectangle (fractions, v from the top),
// the texture cut to match: horizontal and vertical fills.
void drawSpritePart(SDL_Renderer* r, const SpriteTexture* texture, Quad dst, glm::vec4 colour, float u0,
                    float v0, float u1, float v1);
// Draws the pie slice of the sprite that starts at `startDegrees` (0 = up, clockwise positive)
// and sweeps `amount` (0..1) of a full turn, clockwise or not: radial fills.
void drawSpriteRadial(SDL_Renderer* r, const SpriteTexture* texture, Quad dst, glm::vec4 colour, float amount,
                      float startDegrees, bool clockwise);

// Many small turned sprites (particles) drawn as textured triangles, one call per texture:
// cheaper than turning each one on its own.
class SpriteBatch {
public:
    // Adds `texture` over `dst`, tinted, turned clockwise by `angle` degrees about its centre.
    void add(const SpriteTexture& texture, Quad dst, glm::vec4 colour, float angle);
    // Draws everything added, then empties the batch.
    void flush(SDL_Renderer* r);

private:
    struct Vertex {
        float x, y, u, v;
        std::uint8_t r, g, b, a;
    };
    std::map<const SpriteTexture*, std::vector<Vertex>> byTexture_;
};

}  // namespace ct::sdl
