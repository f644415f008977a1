#pragma once
// Records the user interface over the cameras' picture into the frame's DrawList: root canvases by
// sorting order, and inside each its graphics (Image, Text) in hierarchy order, plus the caret of
// the field being edited. Each graphic records under its own component as owner (the frame cache
// redraws it only when it changes); a new kind of graphic gets a draw function of its own here.
// The big pictures of hidden screens (a popup's card) are asked for ahead, so they are painted
// before the screen opens.
#include <unordered_map>

#include <glm/vec4.hpp>

namespace ct {
class World;
class Canvas;
class Image;
class Text;
}  // namespace ct

namespace ct::sdl {

class DrawList;
class SpriteTextures;
class TextRenderer;

class UiPainter {
public:
    UiPainter(SpriteTextures& sprites, TextRenderer& text) : sprites_(sprites), text_(text) {}

    // Records every root canvas of a screenW × screenH frame into `out`.
    void draw(World& world, DrawList& out, int screenW, int screenH, double seconds);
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
    void prefetchHidden(const Canvas& canvas, int screenW, int screenH);

    DrawList* out_ = nullptr;  // during draw()
    SpriteTextures& sprites_;
    TextRenderer& text_;
    std::unordered_map<const Text*, TextPlace> placed_;  // this frame's texts, for the caret
    int drawn_ = 0;
    long frames_ = 0;
    bool walkAgain_ = false;  // the last walk over hidden screens started or uploaded a picture
};

}  // namespace ct::sdl
