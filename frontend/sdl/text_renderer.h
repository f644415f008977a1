#pragma once
// Text as textures, through SDL_ttf. Strings are rendered once at their exact pixel size, in the
// colour they are drawn with: a tinted copy blends several times slower in software, and a label
// that grows with its card (the level-complete panel's) is new pixels every frame, which no tinted
// copy could be kept for. A label in another colour (a pressed button) is a texture of its own.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace ct::sdl {

enum class TextHAlign { Left, Center, Right };

struct TextTexture {
    SDL_Texture* texture = nullptr;
    std::uint64_t id = 0;  // newTextureId()
    int width = 0, height = 0;  // pixels
    int pointSize = 0;          // the font size it was rendered at (pointSizeFor())
    float lineHeight = 0.f;     // ... for this line height: a stand-in for another size is drawn scaled
    long lastUsed = 0;
};

// Where the font files are: an explicit path, else $CT_FONT, else DejaVu Sans from the system.
// The bold face is the same name with "-Bold" before ".ttf" when that file exists.
struct FontFiles {
    std::string regular, bold;  // bold may be empty: the regular face is emboldened
};
// Finds the fonts, or says which paths were tried in `error`.
bool findFonts(const std::string& explicitPath, FontFiles& out, std::string& error);

class TextRenderer {
public:
    // Opens SDL_ttf and the fonts; nullptr with `error` set when no font can be loaded.
    static std::unique_ptr<TextRenderer> open(SDL_Renderer* renderer, const std::string& fontPath,
                                              std::string& error);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // `text` whose lines are `lineHeightPx` apart, wrapped at `wrapWidthPx` (0: only at newlines),
    // wrapped lines aligned by `align`, in colour `rgb` (0xRRGGBB; draw it untinted); nullptr for an
    // empty string or a failed render (logged). A text whose size changes from frame to frame (a
    // label growing with its card) gets its last texture, rendered at a size within a fifth of the
    // one asked, to draw scaled to its `lineHeight`, until it keeps a size for two frames: rendering
    // it anew every frame of the animation cost up to a few ms a frame.
    const TextTexture* get(const std::string& text, float lineHeightPx, bool bold, int wrapWidthPx,
                           TextHAlign align = TextHAlign::Left, std::uint32_t rgb = 0xFFFFFF);
    // The font size a line height is rendered at: a texture of another size is a stand-in.
    int pointSizeFor(float lineHeightPx) const;
    // Width in pixels of `text` on one line at that line height (caret placement).
    int measure(const std::string& text, float lineHeightPx, bool bold);
    // Once per frame: drops textures that have not been drawn for a while.
    void endFrame();
    std::size_t count() const { return cache_.size(); }

private:
    TextRenderer() = default;
    TTF_Font* font(int pointSize, bool bold);

    SDL_Renderer* renderer_ = nullptr;
    FontFiles files_;
    float lineSkipPerPoint_ = 1.17f;  // measured from the regular face at open
    struct Face {
        TTF_Font* font = nullptr;
        int size = 0;  // the point size it is set to
        bool failed = false;
    };
    Face faces_[2];  // regular, bold
    std::unordered_map<std::string, TextTexture> cache_;
    // Per text (its string, face, alignment, colour, wrapped or not): the size asked for on the last
    // frame it was drawn, and the key of its last texture.
    struct Track {
        long frame = -1;
        int pointSize = 0;
        bool changing = false;
        std::string last;
    };
    std::unordered_map<std::string, Track> tracks_;
    long frame_ = 0;
    bool ttfStarted_ = false;
};

}  // namespace ct::sdl
