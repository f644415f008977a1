#include "frontend/sdl/sprite_textures.h"

#include <functional>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "engine/log/log.h"
#include "frontend/sdl/art/art.h"
#include "frontend/sdl/draw.h"
#include "frontend/sdl/sprite_names.h"
#include "frontend/sdl/work_pool.h"

namespace ct::sdl {
namespace {

constexpr long kKeepFrames = 240;       // a texture not drawn for this many frames is dropped
constexpr long kKeepSmallFrames = 1800;  // ... one smaller than what is painted ahead (a popup's icons)
constexpr double kExactBudgetMs = 6.0;  // time per frame for making exact-size textures (no pool)
constexpr int kMaxExact = 4096;         // longest side made at the exact size (a wide background)
constexpr int kFullBucket = 1024;       // longest side of a bucket painted at full resolution
// A card's bucket is what a popup's first frames wait for while its exact picture is painted in
// the background: it is halved until its longer side is at most this (a quarter of the time per
// halving), as it stands in for the few frames of the opening only.
constexpr int kFullPanelBucket = 512;
constexpr int kMinTintedSide = 128;
constexpr int kPrefetchesInFlight = 2;
constexpr long kMinResampledArea = 64L * 64L;  // a smaller growing card is stretched: cheap either way
constexpr long kMinPrefetchArea = 256L * 256L;  // smaller pictures are quick to paint when first seen  // a card's exact picture this big on both sides carries its tint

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

// The screen background, a picture as big as the screen or bigger (or the part of it in `win`):
// drawn in bands side by side.
art::Image background(int w, int h, PixelWindow win) {
    const art::Rgba top = art::fromHex(0xFFD9EC), bottom = art::fromHex(0xB9E6FF);
    if (win.w <= 0 || win.h <= 0) win = {0, 0, w, h};
    auto band = [&](int y0, int y1) {
        return art::background(w, h, top, bottom, win.x, y0, win.x + win.w, y1);
    };
    const int bands = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    if (bands == 1 || long(win.w) * long(win.h) < 256L * 1024L) return band(win.y, win.y + win.h);
    std::vector<art::Image> parts(static_cast<std::size_t>(bands));
    std::vector<std::thread> painters;
    for (int b = 0; b < bands; ++b)
        painters.emplace_back([&, b] {
            parts[std::size_t(b)] = band(win.y + win.h * b / bands, win.y + win.h * (b + 1) / bands);
        });
    for (std::thread& t : painters) t.join();
    art::Image img = art::blankImage(win.w, win.h);
    std::size_t at = 0;
    for (const art::Image& part : parts) {
        if (part.rgba.size() > img.rgba.size() - at) return band(win.y, win.y + win.h);  // a band failed
        std::copy(part.rgba.begin(), part.rgba.end(), img.rgba.begin() + std::ptrdiff_t(at));
        at += part.rgba.size();
    }
    return img;
}

// Shapes whose generator can draw a part of the picture alone.
bool drawsInPart(SpriteShape shape) {
    return shape == SpriteShape::Background;
}

// The smallest box holding every pixel that is not fully clear (w == 0: none is).
PixelWindow opaqueBox(const art::Image& img) {
    int x0 = img.width, y0 = img.height, x1 = 0, y1 = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.pixel(x, y)[3] != 0) {
                x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
            }
    return x1 > x0 && y1 > y0 ? PixelWindow{x0, y0, x1 - x0, y1 - y0} : PixelWindow{};
}

// A large rectangle of fully opaque pixels around the picture's centre (a card's face inside its
// rounded corners and shadow); w == 0: none. What lies under it on screen need not be drawn.
PixelWindow opaqueInside(const art::Image& img) {
    auto solid = [&](int y, int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            if (img.pixel(x, y)[3] != 255) return false;
        return true;
    };
    const int cy = img.height / 2;
    int x0 = img.width / 2, x1 = x0;
    while (x0 > 0 && img.pixel(x0 - 1, cy)[3] == 255) --x0;
    while (x1 < img.width && img.pixel(x1, cy)[3] == 255) ++x1;
    PixelWindow best;
    // Narrower spans reach further up and down past rounded corners: the largest of a few.
    for (int inset : {0, 1, 2, 4, 8, 12, 16, 24}) {
        const int a = x0 + (x1 - x0) * inset / 100, b = x1 - (x1 - x0) * inset / 100;
        if (b - a < 2 || !solid(cy, a, b)) continue;
        int y0 = cy, y1 = cy + 1;
        while (y0 > 0 && solid(y0 - 1, a, b)) --y0;
        while (y1 < img.height && solid(y1, a, b)) ++y1;
        if (long(b - a) * long(y1 - y0) > long(best.w) * long(best.h)) best = {a, y0, b - a, y1 - y0};
    }
    return best;
}

art::Image cropped(const art::Image& img, const PixelWindow& box) {
    art::Image out = art::blankImage(box.w, box.h);
    for (int y = 0; y < box.h; ++y)
        std::copy_n(img.pixel(box.x, box.y + y), std::size_t(box.w) * 4,
                    &out.rgba[std::size_t(y) * box.w * 4]);
    return out;
}

// What names a picture in the cache, before its size.
std::string baseKey(const SpriteName& n, bool white) {
    return std::to_string(int(n.shape)) + '/' + std::to_string(n.colour) + '/' + std::to_string(n.variant) +
           '/' + std::to_string(n.turn) + '/' + n.icon + (white ? "w@" : "@");
}

struct Generated {
    art::Image image;
    art::PixelRect body;  // the part the sprite rectangle covers; empty = all of it
};

// The part of a w x h picture that the sprite's rectangle covers; empty = all of it.
art::PixelRect bodyOf(SpriteShape shape, int w, int h) {
    return shape == SpriteShape::Panel ? art::panelBody(w, h) : art::PixelRect{};
}

Generated generate(const SpriteName& n, int w, int h, PixelWindow part = {}) {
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
            g.image = art::confetti(n.variant, side, float(n.turn) * 360.f / float(kConfettiTurns));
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
            g.body = bodyOf(n.shape, w, h);
            break;
        }
        case SpriteShape::Circle:
            g.image = disc(side);
            break;
        case SpriteShape::Background:
            g.image = background(w, h, part);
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
    resized_.clear();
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

SpriteTextures::Pixels SpriteTextures::paint(const SpriteName& name, int w, int h, bool white, bool exact,
                                             PixelWindow part, std::uint32_t tint) {
    if (!drawsInPart(name.shape) || part.w <= 0 || part.h <= 0) part = {};
    // The drawn rectangle is the body: an exact picture is grown by its margin (which depends on
    // the size). The size is found first, so the picture is painted once.
    int gw = w, gh = h;
    if (exact) {
        art::PixelRect body = bodyOf(name.shape, w, h);
        for (int i = 0; i < 4 && body.width > 0.f && body.height > 0.f &&
                        (int(std::lround(body.width)) != w || int(std::lround(body.height)) != h);
             ++i) {
            const int W = gw + w - int(std::lround(body.width)), H = gh + h - int(std::lround(body.height));
            if (W <= 0 || H <= 0 || W > 4096 || H > 4096) break;
            gw = W, gh = H;
            body = bodyOf(name.shape, gw, gh);
        }
    }
    Generated g = generate(name, gw, gh, gw == w && gh == h ? part : PixelWindow{});
    Pixels p;
    p.exact = exact;
    if (g.image.empty()) return p;
    if (white) {
        whiten(g.image);
        // A particle is drawn anew (blended, and restored behind) every frame: only the pixels it
        // covers are kept, the clear border is cut off.
        if (part.w <= 0 && g.body.width <= 0.f && g.image.width == w && g.image.height == h) {
            part = opaqueBox(g.image);
            if (part.w > 0 && (part.w < w || part.h < h))
                g.image = cropped(g.image, part);
            else
                part = {};
        }
    }
    if (tint != kNoTint) {
        // As the renderer's colour modulation does it, so the picture looks the same either way.
        const int m[3] = {int(tint >> 16 & 0xFF), int(tint >> 8 & 0xFF), int(tint & 0xFF)};
        for (std::size_t i = 0; i + 3 < g.image.rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c) g.image.rgba[i + c] = std::uint8_t(g.image.rgba[i + c] * m[c] / 255);
        p.tinted = true;
        p.tint = tint;
    }
    p.width = g.image.width;
    p.height = g.image.height;
    p.opaque = true;
    for (std::size_t i = 3; i < g.image.rgba.size() && p.opaque; i += 4) p.opaque = g.image.rgba[i] == 255;
    if (!p.opaque && !white && name.shape == SpriteShape::Panel && std::min(w, h) >= kMinTintedSide) {
        const PixelWindow in = opaqueInside(g.image);
        p.innerX = in.x, p.innerY = in.y, p.innerW = in.w, p.innerH = in.h;
    }
    // (A bucket only when big, a popup's card: it stands in resampled. Small ones, a list's cells,
    // would only cost memory.)
    p.resizable = !white && name.shape == SpriteShape::Panel && (exact || long(w) * long(h) >= kMinPrefetchArea);
    if (part.w > 0) {
        // The part inside the whole rectangle: margins that reach outside the picture.
        p.left = -float(part.x) / float(part.w);
        p.top = -float(part.y) / float(part.h);
        p.right = -float(w - part.x - part.w) / float(part.w);
        p.bottom = -float(h - part.y - part.h) / float(part.h);
    } else if (g.body.width > 0.f && g.body.height > 0.f) {
        p.left = g.body.x / float(p.width);
        p.top = g.body.y / float(p.height);
        p.right = 1.f - (g.body.x + g.body.width) / float(p.width);
        p.bottom = 1.f - (g.body.y + g.body.height) / float(p.height);
    }
    // Converted once to the frame's own layout: the software renderer then blits it directly.
    p.argb.resize(g.image.rgba.size());
    SDL_ConvertPixels(p.width, p.height, SDL_PIXELFORMAT_RGBA32, g.image.rgba.data(), p.width * 4,
                      SDL_PIXELFORMAT_ARGB8888, p.argb.data(), p.width * 4);
    return p;
}

SpriteTexture SpriteTextures::upload(Pixels&& p) {
    SpriteTexture t;
    t.exact = p.exact;
    t.tinted = p.tinted;
    t.tint = p.tint;
    t.innerX = p.innerX, t.innerY = p.innerY, t.innerW = p.innerW, t.innerH = p.innerH;
    ++generated_;
    if (p.argb.empty()) return t;
    t.width = p.width;
    t.height = p.height;
    t.left = p.left, t.top = p.top, t.right = p.right, t.bottom = p.bottom;
    t.opaque = p.opaque;
    t.texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
    if (!t.texture) {
        log::error(std::string("sprites: cannot create a texture: ") + SDL_GetError());
        return t;
    }
    SDL_UpdateTexture(t.texture, nullptr, p.argb.data(), t.width * 4);
    bytes_ += p.argb.size();
    // A card (its ribbons and buttons too) keeps its pixels to be resampled from while it grows or
    // shrinks.
    if (p.resizable) t.argb = std::make_shared<const std::vector<std::uint8_t>>(std::move(p.argb));
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    t.id = newTextureId();
    return t;
}

SpriteTexture SpriteTextures::make(const SpriteName& name, int w, int h, bool white, bool exact) {
    return upload(paint(name, w, h, white, exact));
}

const SpriteTexture* SpriteTextures::takeIfReady(const std::string& key, bool wait) {
    auto p = pending_.find(key);
    if (p == pending_.end()) return nullptr;
    p->second.asked = frame_;
    if (!wait && p->second.pixels.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return nullptr;
    if (wait && pool_) pool_->help(p->second.pixels);
    SpriteTexture t = upload(p->second.pixels.get());
    pending_.erase(p);
    auto it = cache_.insert_or_assign(key, t).first;
    it->second.lastUsed = frame_;
    return it->second.texture ? &it->second : nullptr;
}

const SpriteTexture* SpriteTextures::get(const SpriteName& name, float wPx, float hPx, bool white,
                                         const PixelWindow* shown, std::uint32_t tint) {
    if (name.shape == SpriteShape::Rect) return nullptr;
    const std::uint32_t drawnTint = tint;  // what it is drawn with; `tint` below: what an exact picture carries
    const bool square = isSquareShape(name.shape);
    const std::string base = baseKey(name, white);
    auto use = [&](std::unordered_map<std::string, SpriteTexture>::iterator it) -> const SpriteTexture* {
        it->second.lastUsed = frame_;
        return it->second.texture ? &it->second : nullptr;
    };

    auto [kind, newKind] = lastDrawn_.emplace(base, frame_);
    const bool recentlyDrawn = !newKind && kind->second >= frame_ - 2;
    kind->second = frame_;

    // The exact size, once it has been asked for on an earlier frame (a size that changes every
    // frame, as in a bounce, never gets there and keeps using its bucket). Tinted particles are
    // turned and scaled whatever their texture: they keep to buckets.
    const int ew = int(std::lround(std::abs(wPx))), eh = int(std::lround(std::abs(hPx)));
    // The limit is on the pixels painted: a background many times the window (a race side's) is
    // painted for the part the window shows, at its exact size, instead of stretching a bucket
    // across the screen on every repaint.
    PixelWindow part;
    if (!white && shown && drawsInPart(name.shape) && shown->w > 0 && shown->h > 0 && (shown->w < ew || shown->h < eh))
        part = *shown;
    const int paintW = part.w > 0 ? part.w : ew, paintH = part.h > 0 ? part.h : eh;
    if (!white && ew >= 1 && eh >= 1 && paintW <= kMaxExact && paintH <= kMaxExact && (!square || ew == eh)) {
        tint = tintFor(name, ew, eh, tint);
        std::string key = exactKey(base, ew, eh, part, tint);
        auto it = cache_.find(key);
        if (it != cache_.end()) return use(it);
        if (pending_.count(key)) {
            if (const SpriteTexture* t = takeIfReady(key, false)) return t;
            if (collecting_ && pending_.at(key).needed) return nullptr;  // finishCollect() brings it
        } else {
            auto [asked, fresh] = wanted_.emplace(key, frame_);
            const bool steady = !fresh && asked->second == frame_ - 1;  // asked for on the frame before too
            asked->second = frame_;
            // A big picture seen for the first time (a new screen's background) is made at its size
            // at once: a stretched stand-in of that size costs more to draw than several frames'
            // worth. One that changes size (its kind was drawn a frame ago) waits to be steady.
            const bool firstSight = fresh && collecting_ && std::max(ew, eh) > kFullBucket && !recentlyDrawn;
            if ((steady || firstSight) && pool_) {
                wanted_.erase(asked);
                const SpriteName n = name;
                auto job = [n, ew, eh, part, tint] { return paint(n, ew, eh, false, true, part, tint); };
                pending_.emplace(key, Pending{pool_->submit(job, firstSight), frame_, firstSight});
                if (firstSight) return nullptr;  // finishCollect() brings it
            } else if (steady && exactBudgetMs_ > 0.0) {
                const auto t0 = std::chrono::steady_clock::now();
                SpriteTexture t = upload(paint(name, ew, eh, white, true, part, tint));
                exactBudgetMs_ -=
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                wanted_.erase(asked);
                return use(cache_.insert_or_assign(std::move(key), t).first);
            }
        }
    }

    // A big picture's bucket (one whose size is changing) is painted at half its size: it stands in
    // for a few frames only, and a quarter of the pixels is made sooner.
    float side = std::max(std::abs(wPx), std::abs(hPx));
    if (name.shape == SpriteShape::Panel)
        while (side > float(kFullPanelBucket)) side *= 0.5f;
    else if (side > float(kFullBucket))
        side *= 0.5f;
    int w = 0, h = 0;
    const float aspect = square ? 1.f : aspectBucket(std::abs(wPx) / std::max(std::abs(hPx), 1e-3f));
    // The picture's size for a bucket of its longer side.
    auto bucketSize = [&](int big, int& bw, int& bh) {
        bw = aspect >= 1.f ? big : std::max(1, int(std::lround(float(big) * aspect)));
        bh = aspect >= 1.f ? std::max(1, int(std::lround(float(big) / aspect))) : big;
    };
    const int big = sizeBucket(side);
    bucketSize(big, w, h);
    std::string key = base + std::to_string(w) + 'x' + std::to_string(h);
    auto it = cache_.find(key);
    if (name.shape == SpriteShape::Panel && !white) {
        // A card that grows or shrinks (a popup's scale-in) is drawn from the exact picture of the
        // same card made already (painted ahead while the popup was hidden), stretched, rather
        // than waiting for a bucket of each size it passes through.
        const float want = std::abs(wPx) / std::max(std::abs(hPx), 1e-3f);
        auto nearest = cache_.end();
        float best = 0.f;
        for (auto c = cache_.begin(); c != cache_.end(); ++c) {
            const SpriteTexture& t = c->second;
            if (!t.exact || !t.texture || (t.tinted && t.tint != tint) || c->first.compare(0, base.size(), base) != 0)
                continue;
            const float bw = float(t.width) * (1.f - t.left - t.right), bh = float(t.height) * (1.f - t.top - t.bottom);
            const float scale = std::abs(wPx) / std::max(bw, 1.f);
            // Resampled (pixels kept), it serves from a quarter of its size up: a card scaling in from
            // small would otherwise wait for a bucket at each of its first sizes.
            const float lowest = t.argb ? 0.25f : 0.5f;
            if (bh < 1.f || std::abs(bw / bh - want) > 0.02f * want || scale < lowest || scale > 2.f) continue;
            const float score = std::abs(std::log(scale));
            if (nearest == cache_.end() || score < best) nearest = c, best = score;
        }
        if (nearest != cache_.end()) {
            // Resampled to this frame's size and copied 1:1: a stretched copy of a card this big
            // costs the software blitter several times as much.
            const int rw = int(std::lround(std::abs(wPx))), rh = int(std::lround(std::abs(hPx)));
            if (nearest->second.argb && pool_ && rw > 0 && rh > 0 && long(rw) * long(rh) >= kMinResampledArea)
                if (const SpriteTexture* t = resized(nearest->second, nearest->first, rw, rh, drawnTint)) {
                    use(nearest);  // the source stays while it is resampled from
                    return t;
                }
            if (it == cache_.end() && !pending_.count(key)) return use(nearest);
        }
        // A card's bucket standing in while its exact picture is painted (a popup opened before
        // its card was painted ahead): resampled to the size drawn, tint and all, and copied 1:1.
        // SDL stretched and tinted it at 10-25 ms a frame at 1080x1920.
        const int rw = int(std::lround(std::abs(wPx))), rh = int(std::lround(std::abs(hPx)));
        if (it != cache_.end() && it->second.argb && pool_ && rw > 0 && rh > 0 &&
            long(rw) * long(rh) >= kMinResampledArea)
            if (const SpriteTexture* t = resized(it->second, it->first, rw, rh, drawnTint)) {
                use(it);
                return t;
            }
    }
    if (it != cache_.end()) return use(it);
    if (collecting_ && pool_) {
        auto keyOf = [&](const SpriteName& n) {
            return baseKey(n, white) + std::to_string(w) + 'x' + std::to_string(h);
        };
        // Starts painting `k` unless it is under way; `needed`: this frame waits for it.
        auto start = [&](const SpriteName& n, const std::string& k, bool needed) {
            if (cache_.count(k)) return;
            auto p = pending_.find(k);
            if (p == pending_.end()) {
                auto job = [n, w, h, white] { return paint(n, w, h, white, false); };
                p = pending_.emplace(k, Pending{pool_->submit(job, needed), frame_, needed}).first;
            }
            if (needed) {
                p->second.asked = frame_;  // finishCollect() waits for it
                p->second.needed = true;
            }
        };
        if (pending_.count(key))
            if (const SpriteTexture* t = takeIfReady(key, false)) return t;
        if (name.shape == SpriteShape::Confetti) {
            // A spinning piece soon needs every turn of its size: all of them are painted in the
            // background, and meanwhile it is drawn at the nearest turn that is ready. Only a size
            // with no turn ready yet waits for the turn asked for.
            const SpriteTexture* nearest = nullptr;
            for (int d = 1; d <= kConfettiTurns / 2 && !nearest; ++d)
                for (int sign : {1, -1}) {
                    SpriteName n = name;
                    n.turn = ((name.turn + sign * d) % kConfettiTurns + kConfettiTurns) % kConfettiTurns;
                    auto it = cache_.find(keyOf(n));
                    if (it != cache_.end() && it->second.texture) {
                        nearest = use(it);
                        break;
                    }
                }
            start(name, key, nearest == nullptr);
            for (int turn = 0; turn < kConfettiTurns; ++turn) {
                SpriteName n = name;
                n.turn = turn;
                start(n, keyOf(n), false);
            }
            return nearest;  // nullptr: drawn once finishCollect() has made it
        }
        if (name.shape == SpriteShape::Gem && recentlyDrawn) {
            // A pulsing gem (the level-complete count) asks for a new size every frame or two: the
            // nearest size made already stands in, scaled, while this one is painted.
            const int step = int(std::lround(std::log2(float(big) / 8.f) * 4.f));
            for (int d = 1; d <= 4; ++d)
                for (int sign : {-1, 1}) {
                    const int near = std::clamp(int(std::ceil(8.f * std::exp2(float(step + sign * d) / 4.f) - 1e-3f)), 8, 2048);
                    int nw = 0, nh = 0;
                    bucketSize(near, nw, nh);
                    auto it = cache_.find(base + std::to_string(nw) + 'x' + std::to_string(nh));
                    if (near != big && it != cache_.end() && it->second.texture) {
                        start(name, key, false);
                        return use(it);
                    }
                }
        }
        start(name, key, true);
        return nullptr;  // drawn once finishCollect() has made it
    }
    if (pending_.count(key)) return takeIfReady(key, true);
    return use(cache_.emplace(std::move(key), make(name, w, h, white, false)).first);
}

namespace {

// `src` (sw x sh ARGB rows) resampled bilinearly to tw x th into `out` (rows `pitch` bytes apart),
// as bands: the function paints rows [y0, y1). The columns' taps are worked out once; each row
// blends two source rows, then the columns. `tint` (0xRRGGBB; white: none) is multiplied in as
// SDL's colour modulation does it, so the picture is drawn untinted.
std::function<void(int, int)> bilinearBands(std::shared_ptr<const std::vector<std::uint8_t>> src, int sw, int sh,
                                            int tw, int th, void* out, int pitch, std::uint32_t tint) {
    auto cols = std::make_shared<std::vector<std::pair<int, int>>>(std::size_t(tw));  // first tap, weight of the second (0..256)
    for (int x = 0; x < tw; ++x) {
        const float u = std::clamp((float(x) + 0.5f) * float(sw) / float(tw) - 0.5f, 0.f, float(sw - 1));
        const int u0 = std::min(int(u), sw - 2 < 0 ? 0 : sw - 2);
        (*cols)[std::size_t(x)] = {u0, sw > 1 ? int((u - float(u0)) * 256.f) : 0};
    }
    return [src = std::move(src), cols, sw, sh, tw, th, out, pitch, tint](int y0, int y1) {
        const std::uint32_t tr = tint >> 16 & 0xFF, tg = tint >> 8 & 0xFF, tb = tint & 0xFF;
        const std::uint32_t* in = reinterpret_cast<const std::uint32_t*>(src->data());
        std::vector<std::uint32_t> mixed(std::size_t(sw) * 2);  // a row blended, channels pairwise in 16 bits
        for (int y = y0; y < y1; ++y) {
            const float v = std::clamp((float(y) + 0.5f) * float(sh) / float(th) - 0.5f, 0.f, float(sh - 1));
            const int v0 = std::min(int(v), sh - 2 < 0 ? 0 : sh - 2), v1 = std::min(v0 + 1, sh - 1);
            const std::uint32_t b = std::uint32_t((v - float(v0)) * 256.f), nb = 256 - b;
            const std::uint32_t* r0 = in + std::size_t(v0) * sw;
            const std::uint32_t* r1 = in + std::size_t(v1) * sw;
            for (int x = 0; x < sw; ++x) {  // 8.8 fixed point, even and odd channels apart
                const std::uint32_t p = r0[x], q = r1[x];
                mixed[2 * x] = (((p & 0x00FF00FF) * nb + (q & 0x00FF00FF) * b) >> 8) & 0x00FF00FF;
                mixed[2 * x + 1] = ((((p >> 8) & 0x00FF00FF) * nb + ((q >> 8) & 0x00FF00FF) * b) >> 8) & 0x00FF00FF;
            }
            std::uint32_t* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out) + std::ptrdiff_t(y) * pitch);
            for (int x = 0; x < tw; ++x) {
                const auto [u0, a] = (*cols)[std::size_t(x)];
                const int u1 = std::min(u0 + 1, sw - 1);
                const std::uint32_t na = 256 - std::uint32_t(a), wa = std::uint32_t(a);
                const std::uint32_t even = ((mixed[2 * u0] * na + mixed[2 * u1] * wa) >> 8) & 0x00FF00FF;
                const std::uint32_t odd = ((mixed[2 * u0 + 1] * na + mixed[2 * u1 + 1] * wa) >> 8) & 0x00FF00FF;
                row[x] = even | (odd << 8);
            }
            if (tint != 0xFFFFFF)
                for (int x = 0; x < tw; ++x) {
                    const std::uint32_t p = row[x];
                    row[x] = (p & 0xFF000000u) | ((p >> 16 & 0xFF) * tr / 255) << 16 | ((p >> 8 & 0xFF) * tg / 255) << 8 |
                             (p & 0xFF) * tb / 255;
                }
        }
    };
}

}  // namespace

void SpriteTextures::Resized::finishAhead() {
    for (std::future<void>& j : ahead) j.wait();
    ahead.clear();
}

SpriteTextures::Resized::~Resized() {
    finishAhead();
    if (shown.texture) SDL_DestroyTexture(shown.texture);
    if (spare) SDL_DestroyTexture(spare);
}

SpriteTexture SpriteTextures::resizedLook(const SpriteTexture& from, int tw, int th, std::uint32_t bake) {
    SpriteTexture t = from;
    if (bake != kNoTint) {
        t.tinted = true;
        t.tint = bake;
    }
    t.argb.reset();
    t.topLeftPart = true;
    t.width = tw, t.height = th;
    t.innerX = int(std::ceil(float(from.innerX) * float(tw) / float(from.width))) + 1;
    t.innerY = int(std::ceil(float(from.innerY) * float(th) / float(from.height))) + 1;
    t.innerW = int(std::floor(float(from.innerX + from.innerW) * float(tw) / float(from.width))) - 1 - t.innerX;
    t.innerH = int(std::floor(float(from.innerY + from.innerH) * float(th) / float(from.height))) - 1 - t.innerY;
    if (t.innerW <= 0 || t.innerH <= 0) t.innerW = t.innerH = 0;
    return t;
}

const SpriteTexture* SpriteTextures::resized(const SpriteTexture& from, const std::string& key, int w, int h,
                                             std::uint32_t tint) {
    // A card whose picture does not carry the tint it is drawn with (a ribbon or button too thin for
    // a tinted picture of its own) gets it in the resampling: a tinted copy blends several times
    // slower, and each frame's size is new pixels that no tinted copy could be kept for.
    const std::uint32_t bake = from.tinted ? kNoTint : tint;
    // The same margins around a body of w x h.
    const float bodyW = float(from.width) * (1.f - from.left - from.right);
    const float bodyH = float(from.height) * (1.f - from.top - from.bottom);
    auto textureSize = [&](int bw, int bh, int& tw, int& th) {
        tw = std::max(1, int(std::lround(float(from.width) * float(bw) / bodyW)));
        th = std::max(1, int(std::lround(float(from.height) * float(bh) / bodyH)));
    };
    int tw = 0, th = 0;
    textureSize(w, h, tw, th);
    if (tw > kMaxExact || th > kMaxExact) return nullptr;
    Resized& slot = resized_[bake == kNoTint ? key : key + '#' + std::to_string(bake)];
    slot.bake = bake;
    if (slot.shown.texture && slot.shown.width == tw && slot.shown.height == th && slot.madeFrom == from.id) {
        slot.shown.lastUsed = frame_;
        return &slot.shown;
    }
    // This frame's body size, for guessing the next (a frame asks again when it is recorded twice).
    if (slot.sizes.empty() || slot.sizes.back().frame != frame_) slot.sizes.push_back({frame_, w, h});
    if (slot.sizes.size() > 3) slot.sizes.erase(slot.sizes.begin());
    // Painted a frame ahead, at the size guessed for this one: taken if it is within two pixels (the
    // card is drawn at the picture's own size, 1:1, for this one frame of its animation).
    if (!slot.ahead.empty()) {
        const bool hit = slot.aheadFrom == from.id && std::abs(slot.aheadBody[0] - w) <= 2 &&
                         std::abs(slot.aheadBody[1] - h) <= 2;
        for (std::future<void>& j : slot.ahead) pool_->help(j, true);
        slot.ahead.clear();
        if (hit) {
            std::swap(slot.shown.texture, slot.spare);
            SDL_Texture* texture = slot.shown.texture;
            slot.shown = resizedLook(from, slot.aheadSize[0], slot.aheadSize[1], bake);
            slot.shown.texture = texture;
            slot.shown.id = newTextureId();
            slot.shown.lastUsed = frame_;
            slot.madeFrom = from.id;
            ++generated_;
            ++aheadUsed_;
            startAhead(slot, from);
            return &slot.shown;
        }
    }
    // Textures made once for the whole animation (one shown, one painted ahead): a new one per size
    // would be allocated and cleared every frame, which costs more than the resampling.
    if (!slot.shown.texture || slot.capW < tw || slot.capH < th) {
        if (slot.shown.texture) SDL_DestroyTexture(slot.shown.texture);
        if (slot.spare) SDL_DestroyTexture(slot.spare);
        slot.spare = nullptr;
        slot.capW = std::min(kMaxExact, std::max(tw, from.width + from.width / 8));
        slot.capH = std::min(kMaxExact, std::max(th, from.height + from.height / 8));
        slot.shown.texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, slot.capW, slot.capH);
        if (!slot.shown.texture) {
            resized_.erase(bake == kNoTint ? key : key + '#' + std::to_string(bake));
            return nullptr;
        }
        SDL_SetTextureBlendMode(slot.shown.texture, SDL_BLENDMODE_BLEND);
    }
    SDL_Texture* texture = slot.shown.texture;
    SpriteTexture t = resizedLook(from, tw, th, bake);
    t.texture = texture;
    void* out = nullptr;
    int pitch = 0;
    const SDL_Rect area{0, 0, tw, th};
    if (SDL_LockTexture(texture, &area, &out, &pitch) != 0) return nullptr;
    // Straight into the texture, in bands on the pool (the frame waits for them).
    const auto band = bilinearBands(from.argb, from.width, from.height, tw, th, out, pitch, bake);
    const int parts = std::clamp(pool_->threads() + 1, 1, 8);
    std::vector<std::future<void>> jobs;
    for (int i = 1; i < parts; ++i)
        jobs.push_back(pool_->submit([band, i, parts, th] { band(th * i / parts, th * (i + 1) / parts); }, true));
    band(0, th / parts);
    for (std::future<void>& j : jobs) pool_->help(j);
    SDL_UnlockTexture(texture);
    t.id = newTextureId();  // new pixels: whatever was drawn from the texture before is not these
    t.lastUsed = frame_;
    ++generated_;
    slot.shown = t;
    slot.madeFrom = from.id;
    startAhead(slot, from);
    return &slot.shown;
}

void SpriteTextures::startAhead(Resized& slot, const SpriteTexture& from) {
    // The next frame's size guessed from the last ones (a smooth tween: the size's own change
    // changes little from one frame to the next).
    const auto& z = slot.sizes;
    if (z.size() < 2 || z.back().frame != frame_ || z[z.size() - 2].frame != frame_ - 1) return;
    auto guess = [&](int a, int b, int c, bool three) { return three ? 3 * c - 3 * b + a : 2 * c - b; };
    const bool three = z.size() == 3 && z[0].frame == frame_ - 2;
    const Resized::Size& c = z.back();
    const Resized::Size& b = z[z.size() - 2];
    const Resized::Size& a = three ? z[0] : b;
    const int w = guess(a.w, b.w, c.w, three), h = guess(a.h, b.h, c.h, three);
    if ((w == c.w && h == c.h) || w < 1 || h < 1) return;  // it has stopped: nothing to paint ahead
    const float bodyW = float(from.width) * (1.f - from.left - from.right);
    const float bodyH = float(from.height) * (1.f - from.top - from.bottom);
    const int tw = std::max(1, int(std::lround(float(from.width) * float(w) / bodyW)));
    const int th = std::max(1, int(std::lround(float(from.height) * float(h) / bodyH)));
    if (tw > slot.capW || th > slot.capH) return;
    if (!slot.spare) {
        slot.spare = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, slot.capW,
                                       slot.capH);
        if (!slot.spare) return;
        SDL_SetTextureBlendMode(slot.spare, SDL_BLENDMODE_BLEND);
    }
    void* out = nullptr;
    int pitch = 0;
    const SDL_Rect area{0, 0, tw, th};
    if (SDL_LockTexture(slot.spare, &area, &out, &pitch) != 0) return;
    // The software renderer's lock hands out the texture's own pixels and its unlock does nothing:
    // the pool fills them while this frame is drawn from the other texture.
    SDL_UnlockTexture(slot.spare);
    const auto band = bilinearBands(from.argb, from.width, from.height, tw, th, out, pitch, slot.bake);
    const int parts = std::clamp(pool_->threads(), 1, 8);
    for (int i = 0; i < parts; ++i)
        slot.ahead.push_back(pool_->submitAhead([band, i, parts, th] { band(th * i / parts, th * (i + 1) / parts); }));
    slot.aheadBody[0] = w, slot.aheadBody[1] = h;
    slot.aheadSize[0] = tw, slot.aheadSize[1] = th;
    slot.aheadFrom = from.id;
}

std::string SpriteTextures::exactKey(const std::string& base, int w, int h, const PixelWindow& part,
                                     std::uint32_t tint) {
    std::string key = base + std::to_string(w) + 'x' + std::to_string(h) + '=';
    if (tint != kNoTint) key += '#' + std::to_string(tint);
    if (part.w > 0)
        key += std::to_string(part.x) + ',' + std::to_string(part.y) + ',' + std::to_string(part.w) + ',' +
               std::to_string(part.h);
    return key;
}

std::uint32_t SpriteTextures::tintFor(const SpriteName& name, int w, int h, std::uint32_t tint) {
    // Only big cards: a small picture's modulated copy is cheap, and a tint per colour costs memory.
    return name.shape == SpriteShape::Panel && std::min(w, h) >= kMinTintedSide ? tint : kNoTint;
}

void SpriteTextures::prefetch(const SpriteName& name, float wPx, float hPx, std::uint32_t tint) {
    const int ew = int(std::lround(std::abs(wPx))), eh = int(std::lround(std::abs(hPx)));
    if (!pool_ || name.shape == SpriteShape::Rect || long(ew) * long(eh) < kMinPrefetchArea || ew > kMaxExact ||
        eh > kMaxExact || (isSquareShape(name.shape) && ew != eh))
        return;
    tint = tintFor(name, ew, eh, tint);
    std::string key = exactKey(baseKey(name, false), ew, eh, {}, tint);
    if (auto it = cache_.find(key); it != cache_.end()) {
        it->second.lastUsed = frame_;
        return;
    }
    if (auto p = pending_.find(key); p != pending_.end()) {
        p->second.asked = frame_;
        // Uploaded now, not on the frame that shows it; one a frame, as each costs a few ms.
        if (!uploadedAhead_ && takeIfReady(key, false)) uploadedAhead_ = true;
        return;
    }
    if (prefetched_) return;  // one a frame: the pool stays free for what the screen needs now
    // At most two painted ahead at once: each holds a few of a card's pictures in flight (tens of MB
    // at 1080x1920), and a menu's cards all started together took the process past 180 MB.
    int inFlight = 0;
    for (auto& [k, p] : pending_)
        inFlight += !p.needed && p.pixels.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    if (inFlight >= kPrefetchesInFlight) {
        waitingAhead_ = true;  // the walk comes back next frame
        return;
    }
    prefetched_ = true;
    wanted_.erase(key);
    const SpriteName n = name;
    auto job = [n, ew, eh, tint] { return paint(n, ew, eh, false, true, {}, tint); };
    pending_.emplace(std::move(key), Pending{pool_->submit(job, false), frame_, false});
}

void SpriteTextures::collect() {
    collecting_ = pool_ != nullptr;
}

bool SpriteTextures::finishCollect() {
    if (!collecting_) return false;
    collecting_ = false;
    bool any = false;
    std::vector<std::string> waiting;
    for (auto& [key, p] : pending_)
        if (p.asked == frame_ && p.needed) waiting.push_back(key);
    for (const std::string& key : waiting) {
        takeIfReady(key, true);
        any = true;
    }
    return any;
}

bool SpriteTextures::settle() {
    std::vector<std::string> waiting;
    for (auto& [key, p] : pending_)
        if (p.asked >= frame_ - 1) waiting.push_back(key);
    for (const std::string& key : waiting) takeIfReady(key, true);
    return !waiting.empty();
}

void SpriteTextures::endFrame() {
    ++frame_;
    exactBudgetMs_ = kExactBudgetMs;
    prefetched_ = false;
    uploadedAhead_ = false;
    waitingAhead_ = false;
    std::erase_if(wanted_, [&](const auto& w) { return w.second < frame_ - 1; });
    std::erase_if(lastDrawn_, [&](const auto& k) { return k.second < frame_ - 2; });
    // Pictures nobody has asked for in a while (a size that did not hold) are thrown away when done.
    std::erase_if(pending_, [&](auto& p) {
        return frame_ - p.second.asked > kKeepFrames &&
               p.second.pixels.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // A resampled card is a size of its animation: the next frame wants another.
    std::erase_if(resized_, [&](auto& r) { return frame_ - r.second.shown.lastUsed > 2; });
    for (auto it = cache_.begin(); it != cache_.end();) {
        const bool small = long(it->second.width) * long(it->second.height) < kMinPrefetchArea;
        if (frame_ - it->second.lastUsed > (small ? kKeepSmallFrames : kKeepFrames)) {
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
