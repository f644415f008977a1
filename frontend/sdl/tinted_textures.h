#pragma once
// Tinted copies of textures for the software renderer. SDL's software blitter blends a tinted
// (colour- or alpha-modulated) copy through a generic per-pixel loop about five times slower than
// an untinted one, and the frame cache redraws the same tinted pictures frame after frame (a list's
// cells as it scrolls, a card under a popup). A picture drawn with the same tint two frames running,
// or more than once in a frame (the level list's discs as it opens), is therefore tinted once into a
// texture of its own and drawn untinted from then on; one drawn once with a tint that changes every
// frame (a fade) keeps being modulated as it is drawn, which is cheaper than a new copy per frame.
// A copy drawn on two frames running (a popup's labels) is kept for a while after its last draw,
// so that the popup opened again draws it untinted from its first frame.
//
// Which commands use a copy depends only on the lists drawn so far, never on what is redrawn, so a
// frame drawn in parts looks exactly like the same frame drawn whole.
#include <cstdint>
#include <unordered_map>

#include "frontend/sdl/draw.h"

namespace ct::sdl {

class TintedTextures {
public:
    // `enabled` false (a GPU renderer, which tints for free): use() never answers a copy.
    TintedTextures(SDL_Renderer* renderer, bool enabled) : renderer_(renderer), enabled_(enabled) {}
    ~TintedTextures();
    TintedTextures(const TintedTextures&) = delete;
    TintedTextures& operator=(const TintedTextures&) = delete;

    // Once per frame, before use(): records which tinted copies the frame's list draws.
    void beginFrame(const DrawList& list);
    // Whether `c` is drawn from a tinted copy this frame (its tint was drawn last frame too, or is
    // drawn more than once in this one).
    bool ready(const DrawCmd& c) const;
    // The tinted copy to draw `c` from (untinted), made now if need be; nullptr: draw `c` as it is.
    // Changes the render target while it makes one: call it before setting the frame's target.
    SDL_Texture* use(const DrawCmd& c);
    // Drops the copies the frame did not draw from, but for steady ones (above) for a while.
    void endFrame();

    int count() const { return int(copies_.size()); }

private:
    struct Key {
        std::uint64_t texture;
        std::uint32_t colour;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::size_t(k.texture * 0x9E3779B97F4A7C15ull) ^ k.colour;
        }
    };
    struct Copy {
        long firstFrame = 0, lastFrame = 0;  // frames its tint was drawn in, without a gap
        int uses = 0;                        // commands drawing it in the last frame
        SDL_Texture* texture = nullptr;      // made on the first use(): null until then
        int w = 0, h = 0;                    // the texture's size
        bool kept(long now) const;           // still kept, though not drawn in the last frame
    };
    static bool tinted(const DrawCmd& c);
    static Key keyOf(const DrawCmd& c);

    SDL_Renderer* renderer_;
    bool enabled_;
    long frame_ = 0;
    std::unordered_map<Key, Copy, KeyHash> copies_;
};

}  // namespace ct::sdl
