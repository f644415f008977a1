#include "frontend/sdl/frame_cache.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "frontend/sdl/blend_fill.h"

namespace ct::sdl {
namespace {

constexpr int kMaxDirty = 48;             // more rectangles than this: their bounding box
constexpr double kFullRedrawShare = 0.8;  // dirty area above this share of the screen: all of it
constexpr int kTile = 32;                 // pixels: the grid in which pieces' surroundings are redrawn
constexpr long kOwnFill = 4096;           // pixels: a smaller fill is left to SDL (a 32-px tile of the pieces)
constexpr long kPlainFace = 1024;         // pixels: a smaller part of a card's face is copied blended, whole

long area(const SDL_Rect& r) {
    return r.w > 0 && r.h > 0 ? long(r.w) * long(r.h) : 0;
}

bool overlaps(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Unlike overlaps(), a shared edge or corner counts: {0,0,10,10} and {10,0,5,5} touch but have no
// pixel in common.
bool touches(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// An empty rectangle adds nothing, so a running box can start as all zeros without being pulled
// towards the origin.
SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    if (area(a) == 0) return b;
    if (area(b) == 0) return a;
    SDL_Rect out;
    SDL_UnionRect(&a, &b, &out);
    return out;
}

// The pixels a command paints opaque: all of it (a cover) or its face (a card's); empty: none.
const SDL_Rect& opaquePart(const DrawCmd& c) {
    return c.cover ? c.bounds : c.inner;
}

// `d` in pieces: its part inside `in`, and the bands of it around that.
void splitAt(const SDL_Rect& d, const SDL_Rect& in, std::vector<SDL_Rect>& out) {
    SDL_Rect mid{0, 0, 0, 0};
    if (!SDL_IntersectRect(&d, &in, &mid)) {
        out.push_back(d);
        return;
    }
    out.push_back(mid);
    if (mid.y > d.y) out.push_back({d.x, d.y, d.w, mid.y - d.y});
    if (mid.y + mid.h < d.y + d.h) out.push_back({d.x, mid.y + mid.h, d.w, d.y + d.h - mid.y - mid.h});
    if (mid.x > d.x) out.push_back({d.x, mid.y, mid.x - d.x, mid.h});
    if (mid.x + mid.w < d.x + d.w) out.push_back({mid.x + mid.w, mid.y, d.x + d.w - mid.x - mid.w, mid.h});
}

bool sameRect(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Joins rectangles that overlap or touch until none do; many small ones become their bounding box.
void merge(std::vector<SDL_Rect>& rects) {
    // Empty rectangles go first, so that they neither count towards the limit nor join others.
    std::erase_if(rects, [](const SDL_Rect& r) { return area(r) == 0; });
    if (int(rects.size()) > kMaxDirty) {
        SDL_Rect box = rects[0];
        for (const SDL_Rect& r : rects) box = unite(box, r);
        rects.assign(1, box);
        return;
    }
    // The scan starts over after each join, because the grown rectangle may now reach one it was
    // already compared with. Each join removes an entry, so the loop ends. No two survivors
    // overlap, which lets draw() add up their areas without counting a pixel twice.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < rects.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j)
                if (touches(rects[i], rects[j])) {
                    rects[i] = unite(rects[i], rects[j]);
                    rects.erase(rects.begin() + long(j));
                    joined = true;
                    break;
                }
    }
}

// Marks, in `keep`, the members of a longest strictly increasing subsequence of `seq`.
void longestIncreasing(const std::vector<int>& seq, std::vector<bool>& keep) {
    keep.assign(seq.size(), false);
    std::vector<int> tails, tailIndex, previous(seq.size(), -1);
    for (std::size_t i = 0; i < seq.size(); ++i) {
        // tails[k] is the smallest value that can end an increasing run of k + 1 members, so it
        // stays sorted and can be searched by halves. For {2, 0, 1}, 0 replaces 2 and 1 is
        // appended; walking back through `previous` from 1 marks 0 and 1.
        const auto at = std::lower_bound(tails.begin(), tails.end(), seq[i]);
        const std::size_t k = std::size_t(at - tails.begin());
        if (at == tails.end()) {
            tails.push_back(seq[i]);
            tailIndex.push_back(int(i));
        } else {
            *at = seq[i];
            tailIndex[k] = int(i);
        }
        previous[i] = k > 0 ? tailIndex[k - 1] : -1;
    }
    for (int i = tailIndex.empty() ? -1 : tailIndex.back(); i >= 0; i = previous[std::size_t(i)])
        keep[std::size_t(i)] = true;
}

}  // namespace

namespace {
bool softwareRenderer(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}
}  // namespace

FrameCache::FrameCache(SDL_Renderer* renderer, std::uint32_t format)
    : renderer_(renderer), format_(format), tints_(renderer, softwareRenderer(renderer)),
      ownFills_(softwareRenderer(renderer)) {}

FrameCache::~FrameCache() {
    // The renderer is only borrowed, and must outlive the cache: SDL frees a renderer's textures
    // along with it.
    if (picture_) SDL_DestroyTexture(picture_);
}

void FrameCache::resize(int w, int h) {
    if (w == w_ && h == h_) return;
    if (picture_) SDL_DestroyTexture(picture_);
    picture_ = nullptr;
    w_ = w;
    h_ = h;
    scratch_.reset();
    valid_ = false;
}

bool FrameCache::ensurePicture(int w, int h) {
    resize(w, h);
    if (picture_) return true;
    picture_ = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!picture_)  // an exotic format the renderer cannot target: its own default
        picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (picture_) SDL_SetTextureBlendMode(picture_, SDL_BLENDMODE_NONE);
    return picture_ != nullptr;
}

void FrameCache::classify(const DrawList& list) {
    const std::vector<DrawCmd>& cmds = list.commands();
    const long screen = long(list.width()) * long(list.height());
    std::vector<bool> hidden(cmds.size(), false);
    for (std::size_t j = 0; j < cmds.size(); ++j) {
        const SDL_Rect& cover = opaquePart(cmds[j]);
        if (area(cover) * 16 < screen) continue;  // only big covers are worth it
        for (std::size_t i = 0; i < j; ++i)
            if (!hidden[i] && contains(cover, cmds[i].bounds)) hidden[i] = true;
    }
    cached_.clear();
    live_.clear();
    liveIsPiece_.clear();
    liveRects_.clear();
    pieceRects_.clear();
    SDL_Rect liveBox{0, 0, 0, 0};
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        const DrawCmd& c = cmds[i];
        if (hidden[i]) {
            ++stats_.hidden;
            continue;
        }
        // Drawn after a live command that it overlaps: it must be drawn over it, so live too.
        bool live = c.live;
        if (!live && area(liveBox) > 0 && overlaps(liveBox, c.bounds))
            live = std::any_of(liveRects_.begin(), liveRects_.end(),
                               [&](const SDL_Rect& r) { return overlaps(r, c.bounds); });
        if (!live) {
            cached_.push_back(int(i));
            continue;
        }
        live_.push_back(int(i));
        liveIsPiece_.push_back(c.live);
        if (c.live) pieceRects_.push_back(c.bounds);
        liveRects_.push_back(c.bounds);
        liveBox = unite(liveBox, c.bounds);
    }
}

// Compares everything that affects the pixels except owner and part, which the caller has matched
// already. The texture is compared by id, as an address may be reused. firstVertex may differ:
// vertices are compared by value, each in its own frame's array.
bool FrameCache::sameLook(const DrawCmd& now, const DrawList& list, const DrawCmd& before) const {
    if (now.kind != before.kind || now.flip != before.flip || now.textureId != before.textureId ||
        now.blend != before.blend || !sameRect(now.clip, before.clip) ||
        !sameRect(now.bounds, before.bounds) || !sameRect(now.src, before.src) || now.dst.x != before.dst.x ||
        now.dst.y != before.dst.y || now.dst.w != before.dst.w || now.dst.h != before.dst.h ||
        now.angle != before.angle || now.centre.x != before.centre.x || now.centre.y != before.centre.y ||
        now.colour.r != before.colour.r || now.colour.g != before.colour.g ||
        now.colour.b != before.colour.b || now.colour.a != before.colour.a ||
        now.vertexCount != before.vertexCount)
        return false;
    for (int v = 0; v < now.vertexCount; ++v) {
        const SDL_Vertex& a = list.vertices()[std::size_t(now.firstVertex + v)];
        const SDL_Vertex& b = beforeVertices_[std::size_t(before.firstVertex + v)];
        if (a.position.x != b.position.x || a.position.y != b.position.y || a.tex_coord.x != b.tex_coord.x ||
            a.tex_coord.y != b.tex_coord.y || a.color.r != b.color.r || a.color.g != b.color.g ||
            a.color.b != b.color.b || a.color.a != b.color.a)
            return false;
    }
    return true;
}

void FrameCache::findDirty(const DrawList& list) {
    dirty_.clear();
    const SDL_Rect screen{0, 0, list.width(), list.height()};
    if (!valid_) {
        dirty_.push_back(screen);
        return;
    }
    const std::vector<DrawCmd>& cmds = list.commands();
    std::vector<bool> matched(before_.size(), false);
    std::vector<int> order;    // for each command found in the last frame: its place there
    std::vector<int> ordered;  // ... and its index in the list now
    for (int i : cached_) {
        const DrawCmd& c = cmds[std::size_t(i)];
        auto it = beforeIndex_.find({c.owner, c.part});
        if (it == beforeIndex_.end() || matched[std::size_t(it->second)]) {
            dirty_.push_back(c.bounds);  // new (or a second command under one name)
            continue;
        }
        const DrawCmd& b = before_[std::size_t(it->second)];
        matched[std::size_t(it->second)] = true;
        if (!sameLook(c, list, b) || tints_.ready(c) != beforeCopy_[std::size_t(it->second)]) {
            dirty_.push_back(b.bounds);
            dirty_.push_back(c.bounds);
        }
        order.push_back(it->second);
        ordered.push_back(i);
    }
    for (std::size_t k = 0; k < before_.size(); ++k)
        if (!matched[k]) dirty_.push_back(before_[k].bounds);  // gone
    // Commands that changed places in the drawing order: the others keep theirs.
    std::vector<bool> kept;
    longestIncreasing(order, kept);
    for (std::size_t k = 0; k < order.size(); ++k)
        if (!kept[k]) {
            dirty_.push_back(before_[std::size_t(order[k])].bounds);
            dirty_.push_back(cmds[std::size_t(ordered[k])].bounds);
        }
}

// A big translucent fill of whole pixels, blended here: in the window's pixels where it draws
// into them, else read from the picture, blended and written back (two plain copies and the blend
// cost less than SDL's blending alone). False: left to SDL.
bool FrameCache::fillOwn(const DrawCmd& c, const SDL_Rect& clip) {
    if (c.kind != DrawCmd::Kind::Fill || c.texture || c.blend != SDL_BLENDMODE_BLEND || c.colour.a == 0 ||
        c.colour.a == 255)
        return false;
    const SDL_FRect& f = c.dst;
    const float far = 1e7f;  // beyond this the whole-pixel test would overflow an int
    if (!(std::abs(f.x) < far && std::abs(f.y) < far && std::abs(f.w) < far && std::abs(f.h) < far) ||
        float(int(f.x)) != f.x || float(int(f.y)) != f.y || float(int(f.w)) != f.w || float(int(f.h)) != f.h)
        return false;  // SDL's own rounding of the edges then
    const SDL_Rect dst{int(f.x), int(f.y), int(f.w), int(f.h)};
    SDL_Rect limit{0, 0, 0, 0}, at{0, 0, 0, 0};
    if (!SDL_IntersectRect(&clip, &c.clip, &limit) || !SDL_IntersectRect(&limit, &dst, &at) || area(at) < kOwnFill)
        return false;
    SDL_Texture* into = SDL_GetRenderTarget(renderer_);
    if (into == picture_ && picture_) {
        if (!contains(SDL_Rect{0, 0, w_, h_}, at)) return false;
        Uint32 format = 0;
        if (SDL_QueryTexture(picture_, &format, nullptr, nullptr, nullptr) != 0 ||
            (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888))
            return false;
        // Made once for the whole screen and never cleared: growing a vector band by band zeroed
        // and faulted in megabytes on the frame a bigger popup opened.
        if (!scratch_) scratch_.reset(new std::uint32_t[std::size_t(w_) * std::size_t(h_)]);
        if (SDL_RenderReadPixels(renderer_, &at, format, scratch_.get(), at.w * 4) != 0) return false;
        blendFill(scratch_.get(), at.w * 4, format, at.w, at.h, c.colour);
        SDL_UpdateTexture(picture_, &at, scratch_.get(), at.w * 4);
    } else if (!into && targetPixels_) {
        SDL_Surface* s = targetPixels_;
        const SDL_Rect whole{0, 0, s->w, s->h};
        if (!contains(whole, at) || (s->format->format != SDL_PIXELFORMAT_RGB888 &&
                                     s->format->format != SDL_PIXELFORMAT_ARGB8888))
            return false;
        SDL_RenderFlush(renderer_);
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
        blendFill(static_cast<Uint8*>(s->pixels) + std::ptrdiff_t(at.y) * s->pitch + std::ptrdiff_t(at.x) * 4, s->pitch,
                  s->format->format, at.w, at.h, c.colour);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    } else {
        return false;
    }
    stats_.ownFillPixels += area(at);
    return true;
}

void FrameCache::run(const DrawList& list, const DrawCmd& c, const SDL_Rect& clip) {
    if (ownFills_ && fillOwn(c, clip)) return;
    SDL_Texture* copy = tints_.use(c);
    if (!copy) {
        runCopy(list, c, clip);
        return;
    }
    DrawCmd plain = c;
    plain.texture = copy;
    plain.colour = {255, 255, 255, 255};
    runCopy(list, plain, clip);
    ++stats_.fromTintedCopies;
}

// A card copied 1:1 in software: its opaque face without blending (a plain copy costs a fraction
// of a blended one, and blending an opaque texel gives the texel), the soft rim around it blended.
void FrameCache::runCopy(const DrawList& list, const DrawCmd& c, const SDL_Rect& clip) {
    SDL_Rect limit{0, 0, 0, 0}, face{0, 0, 0, 0};
    const SDL_Color& k = c.colour;
    const bool oneToOne = c.kind == DrawCmd::Kind::Copy && c.texture && c.blend == SDL_BLENDMODE_BLEND &&
                          area(c.inner) > 0 && c.angle == 0.f && c.flip == SDL_FLIP_NONE &&
                          (k.r & k.g & k.b & k.a) == 255 && float(int(c.dst.x)) == c.dst.x &&
                          float(int(c.dst.y)) == c.dst.y;
    if (!ownFills_ || !oneToOne || !SDL_IntersectRect(&clip, &c.clip, &limit) ||
        !SDL_IntersectRect(&limit, &c.inner, &face) || area(face) < kPlainFace) {
        list.run(renderer_, c, clip);
        return;
    }
    int tw = c.src.w, th = c.src.h;
    if (tw <= 0 && SDL_QueryTexture(c.texture, nullptr, nullptr, &tw, &th) != 0) tw = th = 0;
    if (float(tw) != c.dst.w || float(th) != c.dst.h) {  // stretched: smoothing blurs the face's edge
        list.run(renderer_, c, clip);
        return;
    }
    DrawCmd plain = c;
    plain.blend = SDL_BLENDMODE_NONE;
    list.run(renderer_, plain, face);
    std::vector<SDL_Rect>& rim = rim_;
    rim.clear();
    splitAt(limit, face, rim);
    for (std::size_t i = 1; i < rim.size(); ++i) list.run(renderer_, c, rim[i]);  // [0] is the face
    stats_.unblendedFacePixels += area(face);
}

// restore_ = the tiles the rectangles touch, as disjoint rectangles: runs along each row of tiles,
// a run joined with the one below it when they span the same tiles.
void FrameCache::tilesOf(const std::vector<SDL_Rect>& rects, int screenW, int screenH) {
    const int cols = (screenW + kTile - 1) / kTile, rows = (screenH + kTile - 1) / kTile;
    tiles_.assign(std::size_t(cols) * std::size_t(rows), 0);
    for (const SDL_Rect& r : rects) {
        if (area(r) == 0) continue;
        const int c0 = std::max(0, r.x / kTile), c1 = std::min(cols - 1, (r.x + r.w - 1) / kTile);
        const int r0 = std::max(0, r.y / kTile), r1 = std::min(rows - 1, (r.y + r.h - 1) / kTile);
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x) tiles_[std::size_t(y) * cols + x] = 1;
    }
    restore_.clear();
    std::vector<int> open;  // index in restore_ of the run ending on the row above, by its first column; -1: none
    std::vector<int> next(std::size_t(cols), -1);
    open.assign(std::size_t(cols), -1);
    for (int y = 0; y < rows; ++y) {
        std::fill(next.begin(), next.end(), -1);
        for (int x = 0; x < cols;) {
            if (!tiles_[std::size_t(y) * cols + x]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < cols && tiles_[std::size_t(y) * cols + end]) ++end;
            const int px = x * kTile, pw = std::min(screenW, end * kTile) - px;
            const int py = y * kTile, ph = std::min(screenH, (y + 1) * kTile) - py;
            const int above = open[std::size_t(x)];
            if (above >= 0 && restore_[std::size_t(above)].w == pw) {
                restore_[std::size_t(above)].h += ph;
                next[std::size_t(x)] = above;
            } else {
                restore_.push_back({px, py, pw, ph});
                next[std::size_t(x)] = int(restore_.size()) - 1;
            }
            x = end;
        }
        std::swap(open, next);
    }
}

void FrameCache::draw(const DrawList& list, SDL_Texture* target, bool targetKept, SDL_Surface* targetPixels) {
    targetPixels_ = target ? nullptr : targetPixels;
    const std::vector<DrawCmd>& cmds = list.commands();
    const SDL_Rect screen{0, 0, list.width(), list.height()};
    stats_ = {};
    stats_.commands = int(cmds.size());
    tints_.beginFrame(list);
    classify(list);
    stats_.live = int(live_.size());
    // With nothing live on screen, the window's own pixels are the picture: the changes are drawn
    // straight into them (and where last frame's live commands drew), and the picture is brought
    // up to date only once pieces come (copying it to the window cost about 0.8 ms a full frame at
    // 1080x1920, and a dimming in it is read back and written again).
    const bool direct = ownFills_ && !target && targetPixels_ && live_.empty();
    const bool wasLive = hadLive_;
    hadLive_ = !live_.empty();
    if (behind_ && !targetKept) valid_ = false;  // what the window kept is gone
    if (direct) {
        resize(list.width(), list.height());
        if (!targetKept) valid_ = false;
        behind_ = true;
    } else if (!ensurePicture(list.width(), list.height())) {
        // No picture to keep: everything straight into the target, every frame.
        SDL_SetRenderTarget(renderer_, target);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        for (const DrawCmd& c : cmds) run(list, c, screen);
        SDL_RenderSetClipRect(renderer_, nullptr);
        stats_.full = true;
        restore_.assign(1, screen);
        valid_ = behind_ = false;
        tints_.endFrame();
        return;
    } else if (behind_) {
        // The window holds the last frame: it becomes the picture again.
        behind_ = false;
        const SDL_Surface* s = targetPixels_;
        Uint32 format = 0;
        SDL_RenderFlush(renderer_);
        if (!valid_ || !s || s->w != w_ || s->h != h_ || SDL_QueryTexture(picture_, &format, nullptr, nullptr, nullptr) != 0 ||
            format != s->format->format || SDL_UpdateTexture(picture_, nullptr, s->pixels, s->pitch) != 0)
            valid_ = false;
    }
    findDirty(list);
    if (direct && wasLive) {
        // The window holds last frame's pieces and what was drawn over them: drawn again from the
        // commands kept there.
        dirty_.insert(dirty_.end(), beforePieces_.begin(), beforePieces_.end());
        for (const auto& [key, o] : beforeOver_) dirty_.push_back(o.cmd.bounds);
    }
    merge(dirty_);
    long dirtyArea = 0;
    for (const SDL_Rect& d : dirty_) dirtyArea += area(d);
    if (dirtyArea > long(kFullRedrawShare * double(area(screen)))) dirty_.assign(1, screen);
    stats_.full = dirty_.size() == 1 && sameRect(dirty_[0], screen);
    // A big card's face splits the rectangles it crosses: inside it, nothing under the card is drawn.
    const SDL_Rect* face = nullptr;
    for (int i : cached_) {
        const DrawCmd& c = cmds[std::size_t(i)];
        if (!c.cover && area(c.inner) * 16 >= area(screen) && (!face || area(c.inner) > area(*face))) face = &c.inner;
    }
    if (face) {
        std::vector<SDL_Rect> pieces;
        for (const SDL_Rect& d : dirty_) splitAt(d, *face, pieces);
        dirty_.swap(pieces);
    }

    // Repaint the picture where it changed.
    SDL_SetRenderTarget(renderer_, direct ? target : picture_);
    for (const SDL_Rect& d : dirty_) {
        stats_.redrawnPixels += area(d);
        // Drawing starts at the last opaque command that covers the rectangle: nothing before it
        // shows there. Pixels no command paints are black.
        std::size_t first = cached_.size();
        while (first > 0) {
            if (contains(opaquePart(cmds[std::size_t(cached_[first - 1])]), d)) break;
            --first;
        }
        if (first == 0) {
            SDL_RenderSetClipRect(renderer_, &d);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderFillRect(renderer_, &d);
        } else {
            --first;
        }
        for (std::size_t k = 0; k < cached_.size(); ++k) {
            const DrawCmd& c = cmds[std::size_t(cached_[k])];
            if (!overlaps(c.bounds, d)) continue;
            if (k < first)
                ++stats_.underCover;
            else
                run(list, c, d);
        }
    }

    if (direct) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        restore_.clear();
        for (const SDL_Rect& d : dirty_) {
            SDL_Rect at{0, 0, 0, 0};
            if (SDL_IntersectRect(&d, &screen, &at)) restore_.push_back(at);
        }
        beforeOver_.clear();
        remember(list);
        return;
    }

    // Bring the target up to date: where the picture changed, where pieces are or were, and where
    // a command drawn over them changed. Those rectangles, in tiles, are copied from the picture
    // and the live commands drawn again there (a piece is inside them whole).
    SDL_SetRenderTarget(renderer_, target);
    SDL_RenderSetClipRect(renderer_, nullptr);
    restore_.clear();
    bool all = !targetKept || !valid_ || stats_.full;
    // From this live command on, each is drawn once over the whole screen (the pieces the screen
    // is in cover it all, and a stretched card drawn piece by piece would cost more than whole).
    std::size_t whole = live_.size();
    if (!all) {
        std::vector<SDL_Rect> changed = dirty_;
        changed.insert(changed.end(), pieceRects_.begin(), pieceRects_.end());
        changed.insert(changed.end(), beforePieces_.begin(), beforePieces_.end());
        std::unordered_map<Key, Over, KeyHash> over;
        for (std::size_t k = 0; k < live_.size(); ++k) {
            if (liveIsPiece_[k]) continue;
            const DrawCmd& c = cmds[std::size_t(live_[k])];
            const bool copy = tints_.ready(c);
            auto it = beforeOver_.find({c.owner, c.part});
            if (it == beforeOver_.end()) {
                changed.push_back(c.bounds);
            } else {
                if (!sameLook(c, list, it->second.cmd) || copy != it->second.copy) {
                    changed.push_back(c.bounds);
                    changed.push_back(it->second.cmd.bounds);
                }
                beforeOver_.erase(it);
            }
            over.emplace(Key{c.owner, c.part}, Over{c, copy});
        }
        for (const auto& [key, o] : beforeOver_) changed.push_back(o.cmd.bounds);  // no longer drawn over pieces
        beforeOver_ = std::move(over);
        tilesOf(changed, screen.w, screen.h);
        long restoreArea = 0;
        for (const SDL_Rect& r : restore_) restoreArea += area(r);
        all = restoreArea > long(kFullRedrawShare * double(area(screen)));
    } else {
        beforeOver_.clear();
        for (std::size_t k = 0; k < live_.size(); ++k)
            if (!liveIsPiece_[k]) {
                const DrawCmd& c = cmds[std::size_t(live_[k])];
                beforeOver_.emplace(Key{c.owner, c.part}, Over{c, tints_.ready(c)});
            }
    }
    if (all) {
        // The whole screen, in pieces around the face of a big card drawn over the pieces.
        restore_.clear();
        const SDL_Rect* face = nullptr;
        for (std::size_t k = 0; k < live_.size(); ++k) {
            const SDL_Rect& in = cmds[std::size_t(live_[k])].inner;
            if (!liveIsPiece_[k] && area(in) * 16 >= area(screen) && (!face || area(in) > area(*face))) {
                face = &in;
                whole = k;
            }
        }
        if (face)
            splitAt(screen, *face, restore_);
        else
            restore_.push_back(screen);
    }
    for (const SDL_Rect& r : restore_) {
        SDL_Rect at{0, 0, 0, 0};
        if (!SDL_IntersectRect(&r, &screen, &at)) continue;
        SDL_RenderCopy(renderer_, picture_, &at, &at);
        stats_.copiedPixels += area(at);
    }
    // In each tile, what is drawn over the pieces starts at the last of it that paints the whole
    // tile opaque (a card's face over the dimming).
    std::vector<std::size_t> firstIn(restore_.size(), 0);
    for (std::size_t t = 0; t < firstIn.size(); ++t)
        for (std::size_t k = live_.size(); k-- > 0;)
            if (!liveIsPiece_[k] && contains(opaquePart(cmds[std::size_t(live_[k])]), restore_[t])) {
                firstIn[t] = k;
                break;
            }
    for (std::size_t k = 0; k < live_.size(); ++k) {
        const DrawCmd& c = cmds[std::size_t(live_[k])];
        if (liveIsPiece_[k] || k >= whole) {
            run(list, c, screen);
            continue;
        }
        for (std::size_t t = 0; t < restore_.size(); ++t)
            if (k >= firstIn[t] && overlaps(restore_[t], c.bounds)) run(list, c, restore_[t]);
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    remember(list);
}

// This frame's cached commands, to compare the next frame's with.
void FrameCache::remember(const DrawList& list) {
    const std::vector<DrawCmd>& cmds = list.commands();
    before_.clear();
    beforeCopy_.clear();
    beforeIndex_.clear();
    for (int i : cached_) {
        beforeIndex_.emplace(Key{cmds[std::size_t(i)].owner, cmds[std::size_t(i)].part}, int(before_.size()));
        before_.push_back(cmds[std::size_t(i)]);
        beforeCopy_.push_back(tints_.ready(cmds[std::size_t(i)]));
    }
    beforeVertices_ = list.vertices();
    beforePieces_ = pieceRects_;
    valid_ = true;
    tints_.endFrame();
}

}  // namespace ct::sdl
