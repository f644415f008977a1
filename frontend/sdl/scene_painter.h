#pragma once
// Records what the world's cameras see into the frame's DrawList: each camera, by depth, clears
// the visible part of its viewport and draws the sprites and particles of the layers it shows, by
// sorting order and then hierarchy order.
#include <vector>

#include "frontend/sdl/draw.h"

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
    explicit ScenePainter(SpriteTextures& textures) : textures_(textures) {}

    // Records every camera of a screenW × screenH frame into `out` (black where none clears: the
    // frame cache's backdrop).
    void draw(World& world, DrawList& out, int screenW, int screenH);
    int lastDrawn() const { return drawn_; }  // sprites and particles drawn in the last frame

private:
    struct Item {
        int order = 0;
        int layer = 0;
        SpriteRenderer* sprite = nullptr;
        ParticleSystem* particles = nullptr;
    };
    void gather(World& world);
    void drawCamera(const Camera& camera, int part, DrawList& out, int screenW, int screenH);

    SpriteTextures& textures_;
    std::vector<Item> items_;  // kept between frames for its capacity
    int drawn_ = 0;
};

}  // namespace ct::sdl
