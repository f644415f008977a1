#pragma once
// The frame as a list of drawing commands. The scene and UI painters record what they draw here
// (in drawing order, each command tagged with who drew it), and the frame cache (frame_cache.h)
// then draws the list: what did not change since the last frame comes from its cached picture.
//
// Rectangles here are in SDL's convention: pixels with the origin at the top left (the engine's
// screen origin is at the bottom left). Unturned sprites are snapped to whole pixels: a texture
// made at the drawn size is then copied 1:1, never stretched (and smoothed) by a fraction of a pixel.
#include <SDL_blendmode.h>
#include <SDL_rect.h>
#include <SDL_render.h>

#include <cstdint>
#include <vector>

#include <glm/vec4.hpp>

namespace ct::sdl {

struct SpriteTexture;

struct Quad {
    float x = 0.f, y = 0.f, w = 0.f, h = 0.f;
};

// The engine's screen rectangle (x, y, w, h; origin bottom left) as a Quad on a screen `height` tall.
inline Quad fromBottomLeft(glm::vec4 r, float height) {
    return {r.x, height - r.y - r.w, r.z, r.w};
}
// `q` with its edges moved to the nearest whole pixels (a sprite that moves keeps its size).
Quad snapped(Quad q);

// Identity of a texture's pixels: a texture made later never reuses an earlier one's number, even
// at the same address.
std::uint64_t newTextureId();

struct DrawCmd {
    enum class Kind : std::uint8_t { Fill, Copy, Geometry };
    Kind kind = Kind::Fill;
    bool live = false;   // changes every frame (particles): drawn anew each frame, never cached
    bool cover = false;  // paints every pixel of `bounds` opaque: whatever lies under it is hidden
    SDL_Rect inner{};    // not a cover, but paints these pixels opaque (a card's face); w 0: none
    std::uint8_t flip = SDL_FLIP_NONE;
    const void* owner = nullptr;  // the component that drew it; with `part`, unique in a frame
    int part = 0;
    SDL_Rect clip{};    // the pixels it may touch
    SDL_Rect bounds{};  // the pixels it touches (inside clip); never empty
    SDL_Texture* texture = nullptr;
    std::uint64_t textureId = 0;
    SDL_Rect src{};  // part of the texture (Copy); w == 0: all of it
    SDL_FRect dst{};
    SDL_Color colour{255, 255, 255, 255};
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    float angle = 0.f;  // degrees clockwise on screen about `centre` (relative to dst)
    SDL_FPoint centre{};
    int firstVertex = 0, vertexCount = 0;  // Geometry: triangles in DrawList::vertices()
};

class DrawList {
public:
    // Empties the list for a frame of screenW × screenH pixels.
    void reset(int screenW, int screenH);
    int width() const { return w_; }
    int height() const { return h_; }

    // Where the following commands may draw; `nullptr`: the whole screen.
    void setClip(const SDL_Rect* clip);
    const SDL_Rect& clip() const { return clip_; }
    // Narrows the clip to its overlap with `r` (a scroll view inside a canvas); save clip() first
    // and setClip() it back afterwards.
    void narrowClip(const SDL_Rect& r);

    // `texture` drawn so that its sprite rectangle (the texture without its margins) covers `dst`,
    // tinted by `colour`; a null texture fills `dst` with the colour. `angle` turns it clockwise on
    // screen, degrees, around the centre of `dst`.
    void sprite(const void* owner, int part, const SpriteTexture* texture, Quad dst, glm::vec4 colour,
                bool flipX = false, bool flipY = false, float angle = 0.f);
    // Only the part [u0, u1] × [v0, v1] of the sprite's rectangle (fractions, v from the top), the
    // texture cut to match: horizontal and vertical fills.
    void spritePart(const void* owner, int part, const SpriteTexture* texture, Quad dst, glm::vec4 colour,
                    float u0, float v0, float u1, float v1);
    // The pie slice of the sprite that starts at `startDegrees` (0 = up, clockwise positive) and
    // sweeps `amount` (0..1) of a full turn, clockwise or not: radial fills.
    void spriteRadial(const void* owner, int part, const SpriteTexture* texture, Quad dst, glm::vec4 colour,
                      float amount, float startDegrees, bool clockwise);

    // A small sprite that changes every frame (a particle): drawn anew each frame, never cached.
    void piece(const void* owner, int part, const SpriteTexture& texture, Quad dst, glm::vec4 colour);

    const std::vector<DrawCmd>& commands() const { return cmds_; }
    const std::vector<SDL_Vertex>& vertices() const { return vertices_; }

    // Draws one command, limited to `clip` (inside the command's own clip).
    void run(SDL_Renderer* r, const DrawCmd& c, const SDL_Rect& clip) const;

private:
    bool push(DrawCmd c);  // false when it would touch no pixel
    SDL_Rect boundsOf(const SDL_Vertex* v, int n) const;

    int w_ = 0, h_ = 0;
    SDL_Rect clip_{};
    std::vector<DrawCmd> cmds_;
    std::vector<SDL_Vertex> vertices_;
};

}  // namespace ct::sdl
