/*
 * Turns strings into textures through SDL_ttf and caches them by size, face, wrap width,
 * alignment, colour and text. get() answers from the cache, renders on a miss, or hands back the
 * text's previous texture while its size is changing. Both that choice and the ageing of textures
 * count frames by endFrame(), which therefore runs once after each frame's get() calls. The cache
 * owns the textures: a pointer from get() holds until endFrame() drops its entry.
 */
#include "frontend/sdl/text_renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "engine/log/log.h"
#include "frontend/sdl/draw.h"

namespace ct::sdl {
namespace {

constexpr long kKeepFrames = 240;  // a text texture not drawn for this many frames is dropped
// ... one of at most this many pixels after this many (a popup's labels: drawn again the same
// when it opens again, and their tinted copies with them)
constexpr long kSmallArea = 512L * 512L;
constexpr long kKeepSmallFrames = 1800;
constexpr const char* kSystemFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};

bool isFile(const std::string& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

// "DejaVuSans.ttf" gives "DejaVuSans-Bold.ttf" in the same folder. An empty result (another
// extension, or no such file) makes font() embolden the regular face.
std::string boldSibling(const std::string& regular) {
    std::filesystem::path p(regular);
    if (p.extension() != ".ttf") return {};
    std::string bold = (p.parent_path() / (p.stem().string() + "-Bold.ttf")).string();
    return isFile(bold) ? bold : std::string();
}

}  // namespace

// The first candidate that is a regular file wins, and `out` is written only then. Whether SDL_ttf
// can load it shows later, in open().
bool findFonts(const std::string& explicitPath, FontFiles& out, std::string& error) {
    std::string tried;
    auto take = [&](const std::string& path, const char* why) {
        if (path.empty()) return false;
        if (isFile(path)) {
            out.regular = path;
            out.bold = boldSibling(path);
            return true;
        }
        tried += (tried.empty() ? "" : ", ") + path + " (" + why + ")";
        // A missing system path only goes into `error`; one that was asked for is also logged, as
        // the search then falls through to another font.
        if (std::string_view(why) != "system") log::warn("text: no font file " + path + " (" + why + ")");
        return false;
    };
    if (take(explicitPath, "font option")) return true;
    const char* env = std::getenv("CT_FONT");
    if (env && take(env, "CT_FONT")) return true;
    for (const char* p : kSystemFonts)
        if (take(p, "system")) return true;
    error = "no font found (tried " + tried + "): install fonts-dejavu-core, or point CT_FONT at a .ttf file";
    return false;
}

std::unique_ptr<TextRenderer> TextRenderer::open(SDL_Renderer* renderer, const std::string& fontPath,
                                                 std::string& error) {
    // Later failures can simply return: the destructor undoes what was done, and ttfStarted_ keeps
    // it from calling TTF_Quit without a successful TTF_Init.
    std::unique_ptr<TextRenderer> t(new TextRenderer());
    if (!findFonts(fontPath, t->files_, error)) return nullptr;
    if (TTF_Init() != 0) {  // counted: each open pairs with the TTF_Quit in the destructor
        error = std::string("cannot start SDL_ttf: ") + TTF_GetError();
        return nullptr;
    }
    t->ttfStarted_ = true;
    t->renderer_ = renderer;
    // Shows that the regular face loads and yields the line height per point: a line skip of 117
    // at 100 points gives 1.17. The floor of 0.5 keeps pointSizeFor() from dividing by zero.
    TTF_Font* probe = t->font(100, false);
    if (!probe) {
        error = "cannot load the font " + t->files_.regular + ": " + TTF_GetError();
        return nullptr;
    }
    t->lineSkipPerPoint_ = std::max(0.5f, float(TTF_FontLineSkip(probe)) / 100.f);
    log::info("text: font " + t->files_.regular + (t->files_.bold.empty() ? " (bold drawn from it)" : ""));
    return t;
}

// The renderer must still exist here, since the textures belong to it. Fonts are closed before
// TTF_Quit.
TextRenderer::~TextRenderer() {
    for (auto& [key, t] : cache_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    for (Face& f : faces_)
        if (f.font) TTF_CloseFont(f.font);
    if (ttfStarted_) TTF_Quit();
}

// The font returned is shared: the next call for the same face may resize it, so finish with it
// first. A face that failed to open is not tried again.
TTF_Font* TextRenderer::font(int pointSize, bool bold) {
    // One font per face, set to each size asked: opening the file anew for each size (a label
    // growing with its card asks for a new one every few frames) cost 0.3-0.6 ms a size.
    Face& face = faces_[bold ? 1 : 0];
    if (!face.font && !face.failed) {
        const std::string& file = bold && !files_.bold.empty() ? files_.bold : files_.regular;
        face.font = TTF_OpenFont(file.c_str(), pointSize);
        if (!face.font) {
            log::error("text: cannot open " + file + ": " + TTF_GetError());
            face.failed = true;
            return nullptr;
        }
        if (bold && files_.bold.empty()) TTF_SetFontStyle(face.font, TTF_STYLE_BOLD);
        face.size = pointSize;
    }
    if (face.font && face.size != pointSize) {
        if (TTF_SetFontSize(face.font, pointSize) != 0) {
            log::error(std::string("text: cannot set the font size: ") + TTF_GetError());
            return nullptr;
        }
        face.size = pointSize;
    }
    return face.font;
}

// With 1.17 per point, a line height of 28 px comes to 23.9 and is rendered at 24 points.
int TextRenderer::pointSizeFor(float lineHeightPx) const {
    return std::clamp(int(std::lround(lineHeightPx / lineSkipPerPoint_)), 4, 512);
}

int TextRenderer::measure(const std::string& text, float lineHeightPx, bool bold) {
    TTF_Font* f = font(pointSizeFor(lineHeightPx), bold);
    int w = 0, h = 0;
    if (!f || text.empty() || TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

const TextTexture* TextRenderer::get(const std::string& text, float lineHeightPx, bool bold, int wrapWidthPx,
                                     TextHAlign align, std::uint32_t rgb) {
    if (text.empty()) return nullptr;
    const int pt = pointSizeFor(lineHeightPx);
    wrapWidthPx = std::max(0, wrapWidthPx);
    // The text comes last, so that slashes inside it cannot be confused with the separators.
    std::string key = std::to_string(pt) + (bold ? "b" : "r") + std::to_string(wrapWidthPx) + "/" +
                      std::to_string(int(align)) + "/" + std::to_string(rgb & 0xFFFFFF) + "/" + text;
    // Leaves out the size and the exact wrap width, which may both change as a label grows;
    // otherwise each step would look like a new text with no previous texture.
    Track& track = tracks_[std::string(bold ? "b" : "r") + std::to_string(int(align)) + "/" + std::to_string(rgb & 0xFFFFFF) +
                           (wrapWidthPx > 0 ? "/w/" : "//") + text];
    if (track.frame != frame_) {  // a frame recorded twice asks twice: the first decides
        // Drawn at 20 points on frame 9 and 22 on frame 10, a text is changing; at 22 again on
        // frame 11 it is not, and gets its own texture.
        track.changing = track.frame == frame_ - 1 && track.pointSize != pt;
        track.frame = frame_;
        track.pointSize = pt;
    }
    auto it = cache_.find(key);
    if (it == cache_.end() && track.changing)
        if (auto standIn = cache_.find(track.last); standIn != cache_.end() && standIn->second.texture &&
                                                    std::abs(standIn->second.pointSize - pt) * 5 <= pt) {
            // (Within a fifth of the size: scaled further it would look blurred, so it is rendered.)
            standIn->second.lastUsed = frame_;
            // track.last stays as it was, so the next size is compared with the size really
            // rendered and small steps cannot add up: a 20-point texture serves 22 or 25 points,
            // but not 26.
            return &standIn->second;
        }
    if (it == cache_.end()) {
        TextTexture t;
        t.lineHeight = lineHeightPx;
        t.pointSize = pt;
        if (TTF_Font* f = font(pt, bold)) {
            TTF_SetFontWrappedAlign(f, align == TextHAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                       : align == TextHAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                    : TTF_WRAPPED_ALIGN_LEFT);
            const SDL_Color fg{Uint8(rgb >> 16 & 0xFF), Uint8(rgb >> 8 & 0xFF), Uint8(rgb & 0xFF), 255};
            SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), fg, Uint32(wrapWidthPx));
            if (s) {
                t.texture = SDL_CreateTextureFromSurface(renderer_, s);
                t.width = s->w;
                t.height = s->h;
                SDL_FreeSurface(s);
                if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
                t.id = newTextureId();
            } else {
                log::warn(std::string("text: cannot render \"") + text.substr(0, 40) +
                          "\": " + TTF_GetError());
            }
        }
        // A failed render is stored too, with a null texture, so it is not tried and logged again
        // on every frame that asks for it.
        it = cache_.emplace(std::move(key), t).first;
    }
    it->second.lastUsed = frame_;
    track.last = it->first;
    return it->second.texture ? &it->second : nullptr;
}

void TextRenderer::endFrame() {
    ++frame_;
    // get() compares only with the frame just before, so older tracks have nothing left to tell.
    std::erase_if(tracks_, [&](const auto& t) { return t.second.frame < frame_ - 2; });
    for (auto it = cache_.begin(); it != cache_.end();) {
        // 300 x 40 pixels count as small and stay for 1800 idle frames; 1024 x 512 exceed the
        // limit and go after 240.
        const bool small = long(it->second.width) * long(it->second.height) <= kSmallArea;
        if (frame_ - it->second.lastUsed > (small ? kKeepSmallFrames : kKeepFrames)) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace ct::sdl
