#include "frontend/sdl/sprite_textures.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/log/log.h"
#include "frontend/sdl/art/art.h"
#include "frontend/sdl/sprite_names.h"

namespace ct::sdl {
namespace {

constexpr long kKeepFrames = 240;  // a texture not drawn for this many frames is dropped

// Icon names the scenes use besides the art library's own ("music-note", "gear", ...).
constexpr std::array<std::pair<std::string_view, art::Icon>, 10> kIconAliases{{
    {"music", art::Icon::MusicNote},
    {"music-on", art::Icon::MusicNote},
    {"sound", art::Icon::SpeakerOn},
    {"mute", art::Icon::SpeakerMuted},
    {"vibrate", art::Icon::Vibration},
    {"settings", art::Icon::Gear},
    {"reset", art::Icon::Restart},
    {"next", art::Icon::Skip},
    {"store", art::Icon::Shop},
    {"online", art::Icon::Globe},
}};

bool findIcon(std::string_view name, art::Icon& out) {
    for (int i = 0; i < art::kIconCount; ++i)
        if (art::iconName(art::Icon(i)) == name) {
            out = art::Icon(i);
            return true;
        }
    for (const auto& [alias, icon] : kIconAliases)
        if (alias == name) {
            out = icon;
            return true;
        }
    return false;
}

// A white anti-aliased disc filling the square.
art::Image disc(int side) {
    art::Image img = art::blankImage(side, side);
    const float c = float(side) * 0.5f, r = c - 0.5f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float d = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c) - r;
            const float cov = std::clamp(0.5f - d, 0.f, 1.f);
            std::uint8_t* p = &img.rgba[(std::size_t(y) * side + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = std::uint8_t(std::lround(cov * 255.f));
        }
    return img;
}

// Keeps the shading but drops the hue, brightened so the lightest pixel is white: the tint then
// gives the colour.
void whiten(art::Image& img) {
    int top = 1;
    for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4)
        if (img.rgba[i + 3] > 0)
            top = std::max(top, int(std::max({img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]})));
    for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
        const int l = std::max({img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]});
        const auto v = std::uint8_t(std::min(255, l * 255 / top));
        img.rgba[i] = img.rgba[i + 1] = img.rgba[i + 2] = v;
    }
}

struct Generated {
    art::Image image;
    art::PixelRect body;  // the part the sprite rectangle covers; empty = all of it
};

Generated generate(const SpriteName& n, int w, int h) {
    const int side = std::max(w, h);
    Generated g;
    switch (n.shape) {
        case SpriteShape::Rect:
            break;
        case SpriteShape::Candy:
            g.image = art::candy(n.colour, side, n.variant % art::kCandySkinCount);
            break;
        case SpriteShape::Tube:
            g.image = art::tube(w, h);
            break;
        case SpriteShape::TubeFront:
            g.image = art::tubeFront(w, h);
            break;
        case SpriteShape::Confetti:
            g.image = art::confetti(n.variant, side);
            break;
        case SpriteShape::Hand:
            g.image = art::hand(side);
            break;
        case SpriteShape::Gem:
            g.image = art::gem(side);
            break;
        case SpriteShape::Star:
            g.image = art::star(side);
            break;
        case SpriteShape::Lock:
            g.image = art::lock(side);
            break;
        case SpriteShape::Icon: {
            art::Icon icon{};
            if (findIcon(n.icon, icon))
                g.image = art::icon(icon, side);
            else
                log::warn("sprites: no icon named \"" + n.icon + "\": drawn as nothing");
            break;
        }
        case SpriteShape::Panel: {
            // Near-white so the tint sets the colour and the gradient still reads.
            const int radius = std::max(2, int(float(std::min(w, h)) * 0.28f));
            g.image = art::panel(w, h, radius, art::fromHex(0xFFFFFF), art::fromHex(0xD6D6DE));
            g.body = art::panelBody(w, h);
            break;
        }
        case SpriteShape::Circle:
            g.image = disc(side);
            break;
        case SpriteShape::Background:
            g.image = art::background(w, h, art::fromHex(0xFFD9EC), art::fromHex(0xB9E6FF));
            break;
        case SpriteShape::Spinner:
            g.image = art::loadingSpinner(side);
            break;
    }
    return g;
}

}  // namespace

SpriteTextures::~SpriteTextures() {
    for (auto& [key, t] : cache_)
        if (t.texture) SDL_DestroyTexture(t.texture);
}

const SpriteTexture* SpriteTextures::get(std::string_view name, float wPx, float hPx) {
    std::optional<SpriteName> parsed = parseSpriteName(name);
    if (!parsed) {
        if (unknown_.insert(std::string(name)).second)
            log::warn("sprites: no generator for sprite \"" + std::string(name) + "\": drawn as nothing");
        return nullptr;
    }
    return get(*parsed, wPx, hPx);
}

const SpriteTexture* SpriteTextures::get(const SpriteName& name, float wPx, float hPx, bool white) {
    if (name.shape == SpriteShape::Rect) return nullptr;
    int w = 0, h = 0;
    if (isSquareShape(name.shape)) {
        w = h = sizeBucket(std::max(std::abs(wPx), std::abs(hPx)));
    } else {
        const float aspect = aspectBucket(std::abs(wPx) / std::max(std::abs(hPx), 1e-3f));
        const int big = sizeBucket(std::max(std::abs(wPx), std::abs(hPx)));
        w = aspect >= 1.f ? big : std::max(1, int(std::lround(float(big) * aspect)));
        h = aspect >= 1.f ? std::max(1, int(std::lround(float(big) / aspect))) : big;
    }
    std::string key = std::to_string(int(name.shape)) + '/' + std::to_string(name.colour) + '/' +
                      std::to_string(name.variant) + '/' + name.icon + '@' + std::to_string(w) + 'x' +
                      std::to_string(h) + (white ? "w" : "");
    auto it = cache_.find(key);
    if (it == cache_.end()) {
        Generated g = generate(name, w, h);
        SpriteTexture t;
        if (!g.image.empty()) {
            if (white) whiten(g.image);
            t.width = g.image.width;
            t.height = g.image.height;
            t.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                          t.width, t.height);
            if (t.texture) {
                // Converted once to the frame's own layout: the software renderer then blits it directly.
                std::vector<std::uint8_t> argb(g.image.rgba.size());
                SDL_ConvertPixels(t.width, t.height, SDL_PIXELFORMAT_RGBA32, g.image.rgba.data(), t.width * 4,
                                  SDL_PIXELFORMAT_ARGB8888, argb.data(), t.width * 4);
                SDL_UpdateTexture(t.texture, nullptr, argb.data(), t.width * 4);
                SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
                bytes_ += g.image.rgba.size();
            } else {
                log::error(std::string("sprites: cannot create a texture: ") + SDL_GetError());
            }
            if (g.body.width > 0.f && g.body.height > 0.f) {
                t.left = g.body.x / float(t.width);
                t.top = g.body.y / float(t.height);
                t.right = 1.f - (g.body.x + g.body.width) / float(t.width);
                t.bottom = 1.f - (g.body.y + g.body.height) / float(t.height);
            }
        }
        ++generated_;
        it = cache_.emplace(std::move(key), t).first;
    }
    it->second.lastUsed = frame_;
    return it->second.texture ? &it->second : nullptr;
}

void SpriteTextures::endFrame() {
    ++frame_;
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            if (it->second.texture) {
                SDL_DestroyTexture(it->second.texture);
                bytes_ -= std::size_t(it->second.width) * std::size_t(it->second.height) * 4;
            }
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace ct::sdl
