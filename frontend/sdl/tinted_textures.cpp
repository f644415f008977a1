/*
 * Counts how often each pair of texture and tint is drawn, and from that decides which draws get a
 * texture with the tint already multiplied in. beginFrame() advances the frame number and counts
 * the whole list, ready() and use() answer from those counts, and endFrame() discards what has
 * lapsed, so they must run in that order.
 */
#include "frontend/sdl/tinted_textures.h"

#include <SDL.h>

namespace ct::sdl {
namespace {

// A copy drawn on two frames running or more (a popup's label) outlives its last draw this many
// frames, if it is no bigger than kKeptArea: the popup opened again draws it from the copy at once.
constexpr long kKeepFrames = 1800;
constexpr long kKeptArea = 512L * 512L;

}  // namespace

// Drawn on frames 10 and 11, a copy is kept up to frame 1811. One drawn on a single frame, however
// often, is not.
bool TintedTextures::Copy::kept(long now) const {
    return texture && lastFrame > firstFrame && now - lastFrame <= kKeepFrames && long(w) * long(h) <= kKeptArea;
}

TintedTextures::~TintedTextures() {
    for (auto& [key, copy] : copies_)
        if (copy.texture) SDL_DestroyTexture(copy.texture);
}

bool TintedTextures::tinted(const DrawCmd& c) {
    const SDL_Color& k = c.colour;
    // The AND of the four bytes is 255 only if each of them is 255, that is, for opaque white.
    return c.kind == DrawCmd::Kind::Copy && c.texture && !c.live && (k.r & k.g & k.b & k.a) != 255;
}

TintedTextures::Key TintedTextures::keyOf(const DrawCmd& c) {
    const SDL_Color& k = c.colour;
    // Goes by id, not by pointer, as the address of a destroyed texture can be reused for another
    // picture.
    return {c.textureId, std::uint32_t(k.r) << 24 | std::uint32_t(k.g) << 16 | std::uint32_t(k.b) << 8 | k.a};
}

void TintedTextures::beginFrame(const DrawList& list) {
    ++frame_;
    if (!enabled_) return;
    for (const DrawCmd& c : list.commands()) {
        if (!tinted(c)) continue;
        auto [it, added] = copies_.try_emplace(keyOf(c));
        Copy& copy = it->second;
        if (added) {
            copy.firstFrame = frame_;
        } else if (copy.lastFrame < frame_ - 1 && copy.kept(frame_)) {  // back after a while
            // firstFrame keeps its old value, so ready() accepts the copy at once.
            copy.uses = 0;
        } else if (copy.lastFrame < frame_ - 1) {  // not drawn in between: starts again
            copy.firstFrame = frame_;
            copy.uses = 0;
            if (copy.texture) SDL_DestroyTexture(copy.texture);
            copy.texture = nullptr;
        } else if (copy.lastFrame < frame_) {
            // First draw of this frame; further ones skip every branch and only add to `uses`.
            copy.uses = 0;
        }
        copy.lastFrame = frame_;
        ++copy.uses;
    }
}

bool TintedTextures::ready(const DrawCmd& c) const {
    if (!enabled_ || !tinted(c)) return false;
    auto it = copies_.find(keyOf(c));
    // The list was counted beforehand, so even the first of two equal draws gets the copy.
    return it != copies_.end() && (it->second.firstFrame < frame_ || it->second.uses > 1);
}

SDL_Texture* TintedTextures::use(const DrawCmd& c) {
    if (!ready(c)) return nullptr;
    Copy& copy = copies_.find(keyOf(c))->second;
    if (copy.texture) return copy.texture;
    Uint32 format = 0;
    int access = 0, w = 0, h = 0;
    if (SDL_QueryTexture(c.texture, &format, &access, &w, &h) != 0) return nullptr;
    copy.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!copy.texture) return nullptr;
    copy.w = w;
    copy.h = h;
    SDL_ScaleMode scale = SDL_ScaleModeLinear;
    if (SDL_GetTextureScaleMode(c.texture, &scale) == 0) SDL_SetTextureScaleMode(copy.texture, scale);
    // A plain copy through the tint: colour and alpha both multiplied in, nothing blended.
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, copy.texture);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetTextureColorMod(c.texture, c.colour.r, c.colour.g, c.colour.b);
    SDL_SetTextureAlphaMod(c.texture, c.colour.a);
    // Overwrites the new texture, whose pixels are undefined until now, and stores the alpha
    // itself: 255 under a tint alpha of 128 becomes 128.
    SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer_, c.texture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, target);
    return copy.texture;
}

void TintedTextures::endFrame() {
    for (auto it = copies_.begin(); it != copies_.end();) {
        // A tint drawn this frame stays even without a texture, so that the next frame can
        // recognise it.
        if (it->second.lastFrame < frame_ && !it->second.kept(frame_)) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = copies_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace ct::sdl
