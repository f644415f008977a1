#pragma once
// Generated textures for sprite names, made on first use at a resolution matched to the size they
// are drawn at and kept while they are drawn. Two kinds:
//   - bucketed sizes (see sprite_names.h): a sprite whose size animates reuses one texture, scaled;
//   - the exact drawn size, made once a sprite has kept its size for a frame: drawn 1:1, which is
//     sharper and, in the software renderer, several times cheaper than a scaled, blended copy.
// A big window resize brings new (sharper) textures; the old ones are dropped when unused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

struct SDL_Renderer;
struct SDL_Texture;

namespace ct::sdl {

struct SpriteName;

// A texture and the part of it that a sprite's rectangle covers (a panel's shadow lies outside
// its body): margins as fractions of the texture's width and height.
struct SpriteTexture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    float left = 0.f, top = 0.f, right = 0.f, bottom = 0.f;
    bool opaque = false;  // every pixel opaque: drawn without blending when untinted alpha
    bool exact = false;   // made at the size it is drawn at
    long lastUsed = 0;
};

class SpriteTextures {
public:
    explicit SpriteTextures(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~SpriteTextures();
    SpriteTextures(const SpriteTextures&) = delete;
    SpriteTextures& operator=(const SpriteTextures&) = delete;

    // The texture for sprite `name` drawn wPx × hPx large; nullptr for a plain rectangle (fill it
    // with the tint) or a name no generator knows (logged once).
    const SpriteTexture* get(std::string_view name, float wPx, float hPx);
    // The same, parsed already. `white` makes a greyscale copy for tinting (particles).
    const SpriteTexture* get(const SpriteName& name, float wPx, float hPx, bool white = false);
    // Once per frame: drops textures that have not been drawn for a while.
    void endFrame();

    std::size_t count() const { return cache_.size(); }
    std::size_t bytes() const { return bytes_; }
    long generated() const { return generated_; }  // textures made so far (tests, benchmarks)

private:
    SpriteTexture make(const SpriteName& name, int w, int h, bool white, bool exact);

    SDL_Renderer* renderer_;
    std::unordered_map<std::string, SpriteTexture> cache_;
    std::unordered_map<std::string, long> wanted_;  // exact sizes not made yet: frame of the last ask
    double exactBudgetMs_ = 0.0;                    // time left this frame for exact-size textures
    std::unordered_set<std::string> unknown_;       // names already reported
    std::size_t bytes_ = 0;
    long frame_ = 0;
    long generated_ = 0;
};

}  // namespace ct::sdl
