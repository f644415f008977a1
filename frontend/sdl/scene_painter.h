#pragma once
// Draws what the world's cameras see: each camera, by depth, clears the visible part of its
// viewport and draws the sprites and particles of the layers it shows, by sorting order and then
// hierarchy order.
#include <vector>

#include "frontend/sdl/draw.h"

struct SDL_Renderer;

namespace ct {
class World;
class Camera;
class SpriteRenderer;
class ParticleSystem;
}  // namespace ct

namespace ct::sdl {

class SpriteTextures;

class ScenePainter {
public:
    ScenePainter(SDL_Renderer* renderer, SpriteTextures& textures)
        : renderer_(renderer), textures_(textures) {}

    // Draws every camera into the current target of a screenW × screenH frame, black where none
    // clears; leaves the clip off.
    void draw(World& world, int screenW, int screenH);
    int lastDrawn() const { return drawn_; }  // sprites and particles drawn in the last frame

private:
    struct Item {
        int order = 0;
        int layer = 0;
        SpriteRenderer* sprite = nullptr;
        ParticleSystem* particles = nullptr;
    };
    void gather(World& world);
    void drawCamera(const Camera& camera, int screenW, int screenH);

    SDL_Renderer* renderer_;
    SpriteTextures& textures_;
    std::vector<Item> items_;  // kept between frames for its capacity
    SpriteBatch batch_;
    int drawn_ = 0;
};

}  // namespace ct::sdl
