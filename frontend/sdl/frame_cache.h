#pragma once
// Draws a frame's DrawList, redrawing only what changed since the last frame.
//
// The commands split in two: live ones (particles, and whatever they overlap that is drawn after
// them) are drawn anew every frame; the rest are kept as a picture in a texture the size of the
// screen. Each frame the rest is compared with the last frame's, command by command (by who drew
// it): where one moved, changed, appeared, went or changed places in the drawing order, its old
// and new rectangles are redrawn in the picture, everything else stays. Commands hidden under a
// later opaque one (a camera's clear under an opaque background) are skipped.
//
// A dirty rectangle is drawn from the last opaque command that covers it (a scroll view's backdrop
// hides the screen and card behind it), and pictures drawn with the same tint frame after frame are
// drawn from tinted copies (tinted_textures.h); a command that turns to its copy is redrawn once, so
// the picture is always what the same frame drawn whole would be.
//
// When the target still holds the last frame (the window's own pixels in software, the frame
// texture otherwise), only the redrawn rectangles and those where pieces are or were are copied
// from the picture, and the commands over pieces (a popup's dimming and card over confetti) are
// drawn again there only, in tiles, rather than whole every frame; else all of it.
//
// In software, a big translucent fill (a popup's dimming) is blended by blend_fill.h rather than by
// SDL, same pixels: in place in the window's pixels, or read from the picture and written back.
// Given the window's pixels and with nothing live this frame, they are the picture: the changes
// (and where last frame's live commands drew) are drawn straight into them, and the picture is
// refreshed from them when pieces come.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "frontend/sdl/draw.h"
#include "frontend/sdl/tinted_textures.h"

namespace ct::sdl {

struct FrameStats {
    int commands = 0, live = 0, hidden = 0;  // of the last frame
    long redrawnPixels = 0;                  // repainted in the picture
    long copiedPixels = 0;                   // copied from the picture to the target
    long ownFillPixels = 0;                  // blended by blendFill rather than by SDL
    long unblendedFacePixels = 0;            // of cards' opaque faces, copied without blending
    bool full = false;                       // the whole picture was redrawn
    int underCover = 0;                      // commands not drawn in a rectangle an opaque one covers
    int fromTintedCopies = 0;                // commands drawn from a tinted copy of their picture
};

class FrameCache {
public:
    // `format`: the pixel format of the picture (the window's, so copying it is a plain copy).
    FrameCache(SDL_Renderer* renderer, std::uint32_t format);
    ~FrameCache();
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    // Draws `list` into `target` (nullptr: the window). `targetKept`: the target still holds
    // what the last draw left there. `targetPixels`: the surface a software renderer draws into
    // when `target` is nullptr (the window's), if it may be written directly; may be null.
    void draw(const DrawList& list, SDL_Texture* target, bool targetKept, SDL_Surface* targetPixels = nullptr);
    // The next draw redraws and copies everything.
    void invalidate() { valid_ = false; }
    const FrameStats& stats() const { return stats_; }
    // The rectangles of the target the last draw changed (disjoint, on the screen): all a window
    // needs to be sent of the frame.
    const std::vector<SDL_Rect>& changed() const { return restore_; }

private:
    struct Key {
        const void* owner;
        int part;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.owner) * 31u + std::size_t(k.part);
        }
    };
    void resize(int w, int h);  // a new size: the picture is dropped and nothing kept is valid
    bool ensurePicture(int w, int h);
    void remember(const DrawList& list);
    void classify(const DrawList& list);
    void findDirty(const DrawList& list);
    bool sameLook(const DrawCmd& now, const DrawList& list, const DrawCmd& before) const;
    void run(const DrawList& list, const DrawCmd& c, const SDL_Rect& clip);
    bool fillOwn(const DrawCmd& c, const SDL_Rect& clip);
    void runCopy(const DrawList& list, const DrawCmd& c, const SDL_Rect& clip);

    SDL_Renderer* renderer_;
    std::uint32_t format_;
    SDL_Texture* picture_ = nullptr;
    int w_ = 0, h_ = 0;
    bool valid_ = false;   // the picture (or the window, when behind_) holds the last frame's cached commands
    bool behind_ = false;  // the last frames were drawn straight into the window: the picture lags
    bool hadLive_ = false;  // the last frame drew live commands
    void tilesOf(const std::vector<SDL_Rect>& rects, int screenW, int screenH);
    // This frame: indices into the list of the cached and the live commands. Live ones are the
    // pieces (live themselves) and the commands drawn over them ("over": a dimming, a card).
    std::vector<int> cached_, live_;
    std::vector<bool> liveIsPiece_;
    std::vector<SDL_Rect> dirty_, restore_, liveRects_, pieceRects_;
    // The last frame's cached commands (and their vertices), for comparing.
    std::vector<DrawCmd> before_;
    std::vector<bool> beforeCopy_;  // ... drawn from a tinted copy
    std::vector<SDL_Vertex> beforeVertices_;
    std::unordered_map<Key, int, KeyHash> beforeIndex_;
    std::vector<SDL_Rect> beforePieces_;  // where last frame's pieces drew
    // The last frame's commands drawn over pieces: where one changes, it is drawn again there.
    struct Over {
        DrawCmd cmd;
        bool copy = false;  // drawn from a tinted copy
    };
    std::unordered_map<Key, Over, KeyHash> beforeOver_;
    std::vector<std::uint8_t> tiles_;  // scratch: tiles to bring up to date
    std::vector<SDL_Rect> rim_;        // scratch: a card's face and the bands around it
    FrameStats stats_;
    TintedTextures tints_;
    bool ownFills_;                       // software: big translucent fills through blendFill
    SDL_Surface* targetPixels_ = nullptr;  // this draw's
    std::unique_ptr<std::uint32_t[]> scratch_;  // a fill's pixels read from the picture (screen-sized)
};

}  // namespace ct::sdl
