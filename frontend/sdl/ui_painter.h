#pragma once
// Draws the user interface over the cameras' picture: root canvases by sorting order, and inside
// each its graphics (Image, Text) in hierarchy order, plus the caret of the field being edited.
#include <unordered_map>

#include <glm/vec4.hpp>

struct SDL_Renderer;

namespace ct {
class World;
class Canvas;
class Image;
class Text;
}  // namespace ct

namespace ct::sdl {

class SpriteTextures;
class TextRenderer;

class UiPainter {
public:
    UiPainter(SDL_Renderer* renderer, SpriteTextures& sprites, TextRenderer& text)
        : renderer_(renderer), sprites_(sprites), text_(text) {}

    // Draws every root canvas into the current target of a screenW × screenH frame.
    void draw(World& world, int screenW, int screenH, double seconds);
    int lastDrawn() const { return drawn_; }  // graphics drawn in the last frame

private:
    struct TextPlace {
        float x = 0.f, y = 0.f, lineHeight = 0.f;  // top left of the drawn text (SDL pixels)
        int width = 0;
    };
    void drawCanvas(const Canvas& canvas, int screenW, int screenH);
    void drawImage(const Image& image, int screenH);
    void drawText(const Text& text, int screenH);
    void drawCaret(World& world, int screenH, double seconds);

    SDL_Renderer* renderer_;
    SpriteTextures& sprites_;
    TextRenderer& text_;
    std::unordered_map<const Text*, TextPlace> placed_;  // this frame's texts, for the caret
    int drawn_ = 0;
};

}  // namespace ct::sdl
