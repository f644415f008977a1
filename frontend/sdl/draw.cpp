/*
 * Records a frame's drawing as a list of commands and plays them back one at a time on an SDL
 * renderer. A frame starts with a reset, then the clip is set and sprites are added; they are
 * turned into pixel rectangles, texture parts or triangles and pass through one gate, which
 * applies the current clip and drops what cannot be seen. Commands carry their own clip, bounds
 * and opaque area, so they can be replayed for just a region of the screen. Radial slices keep
 * their triangles in a shared vertex list, so their commands are good only until the next reset.
 */
#include "frontend/sdl/draw.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "frontend/sdl/sprite_textures.h"

namespace ct::sdl {
namespace {

constexpr float kPi = 3.14159265f;

// Clamping comes first, because a value outside 0 to 1 would not fit the byte; 0.5 becomes 128.
Uint8 channel(float v) {
    return Uint8(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}
SDL_Color toSdl(glm::vec4 c) {
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

// The whole texture's rectangle when its sprite rectangle covers `dst`.
Quad expand(const SpriteTexture& t, Quad dst) {
    // Margins are fractions of the texture. With 0.1 on the left and right, a sprite 80 wide at x
    // = 100 needs a texture 100 wide at x = 90. The tiny floor avoids a division by zero when the
    // margins take up everything.
    const float sw = std::max(1e-6f, 1.f - t.left - t.right), sh = std::max(1e-6f, 1.f - t.top - t.bottom);
    const float w = dst.w / sw, h = dst.h / sh;
    return {dst.x - t.left * w, dst.y - t.top * h, w, h};
}

bool empty(const SDL_Rect& r) {
    return r.w <= 0 || r.h <= 0;
}

SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out{0, 0, 0, 0};
    if (!SDL_IntersectRect(&a, &b, &out)) return {0, 0, 0, 0};
    return out;
}

// The pixels a rectangle of floats touches.
SDL_Rect outer(float x0, float y0, float x1, float y1) {
    // Rounds outwards: from 10.2 to 12.5 gives left 10 and width 3.
    const int l = int(std::floor(x0)), t = int(std::floor(y0));
    return {l, t, int(std::ceil(x1)) - l, int(std::ceil(y1)) - t};
}

bool whole(float v) {
    return v == std::floor(v);
}

// A stretched copy much bigger than the pixels it may touch (a stand-in picture spread over a
// background many windows big) is cut to the texels that land inside `limit`, one more on each side
// for smoothing: SDL's software renderer would otherwise scale the whole of it, into a temporary as
// big as the destination when that runs off the target. False when it is not worth cutting.
bool cutToClip(const DrawCmd& c, const SDL_Rect& limit, SDL_Rect& src, SDL_FRect& dst) {
    if (double(c.dst.w) * double(c.dst.h) < 2.0 * double(limit.w) * double(limit.h)) return false;
    // A source without a width stands for the whole texture, so its size is asked from SDL and its
    // offset is taken as zero.
    int tw = c.src.w, th = c.src.h, tx = c.src.x, ty = c.src.y;
    if (tw <= 0 && SDL_QueryTexture(c.texture, nullptr, nullptr, &tw, &th) != 0) return false;
    if (c.src.w <= 0) tx = ty = 0;
    if (tw <= 0 || th <= 0 || c.dst.w <= 0.f || c.dst.h <= 0.f) return false;
    const float sx = float(tw) / c.dst.w, sy = float(th) / c.dst.h;  // texels per pixel
    // Works out one axis. For 400 texels spread over 4000 pixels from -1000, with a limit of 0 to
    // 1000, s is 0.1 and the texels kept are 99 to 201, the extra one on each side included.
    auto span = [](float d0, float dl, float l0, float ll, float s, int texels, int& t0, int& t1) {
        t0 = std::clamp(int(std::floor((std::max(d0, l0) - d0) * s)) - 1, 0, texels);
        t1 = std::clamp(int(std::ceil((std::min(d0 + dl, l0 + ll) - d0) * s)) + 1, 0, texels);
        return t1 > t0;
    };
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!span(c.dst.x, c.dst.w, float(limit.x), float(limit.w), sx, tw, x0, x1) ||
        !span(c.dst.y, c.dst.h, float(limit.y), float(limit.h), sy, th, y0, y1))
        return false;
    src = {tx + x0, ty + y0, x1 - x0, y1 - y0};
    // Placed from the texel edges just chosen, not from the limit, so the scale stays the same and
    // the picture does not shift. In the example above, texels 99 to 201 go to x = -10, 1020
    // pixels wide.
    dst = {c.dst.x + float(x0) / sx, c.dst.y + float(y0) / sy, float(x1 - x0) / sx, float(y1 - y0) / sy};
    return true;
}

}  // namespace

// Rounds the edges rather than the size, so quads that share an edge still meet without a gap or
// overlap: 10.4 to 15.7 becomes 10 to 16, and a neighbour starting at 15.7 starts at 16. A quad
// thinner than a pixel may end up with no width.
Quad snapped(Quad q) {
    const float x0 = std::round(q.x), y0 = std::round(q.y);
    return {x0, y0, std::max(0.f, std::round(q.x + q.w) - x0), std::max(0.f, std::round(q.y + q.h) - y0)};
}

// Counts up from 1, leaving 0 for commands without a texture. The counter is atomic, so threads
// making textures at the same time get different ids.
std::uint64_t newTextureId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

void DrawList::reset(int screenW, int screenH) {
    w_ = screenW;
    h_ = screenH;
    clip_ = {0, 0, w_, h_};
    cmds_.clear();
    vertices_.clear();
}

// Replaces the clip instead of narrowing it; null brings back the whole screen. Commands already
// recorded keep the clip they were given.
void DrawList::setClip(const SDL_Rect* clip) {
    const SDL_Rect screen{0, 0, w_, h_};
    clip_ = clip ? intersect(*clip, screen) : screen;
}

void DrawList::narrowClip(const SDL_Rect& r) {
    clip_ = intersect(clip_, r);
}

// The gate every command goes through. Bounds are cut to the clip before the opaque inner part is
// cut to the bounds, so inner never reaches outside what is drawn. False means that nothing was
// stored, and callers with data of their own to undo must look at it.
bool DrawList::push(DrawCmd c) {
    c.clip = clip_;
    c.bounds = intersect(c.bounds, clip_);
    c.inner = intersect(c.inner, c.bounds);
    if (empty(c.bounds) || c.colour.a == 0) return false;
    cmds_.push_back(c);
    return true;
}

// Needs at least one vertex, as the first one starts the range.
SDL_Rect DrawList::boundsOf(const SDL_Vertex* v, int n) const {
    float x0 = v[0].position.x, x1 = x0, y0 = v[0].position.y, y1 = y0;
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, v[i].position.x), x1 = std::max(x1, v[i].position.x);
        y0 = std::min(y0, v[i].position.y), y1 = std::max(y1, v[i].position.y);
    }
    // A pixel of slack: the rasteriser's edge rule is its own.
    return outer(x0 - 1.f, y0 - 1.f, x1 + 1.f, y1 + 1.f);
}

// Turns a sprite into a Fill when there is no texture and into a Copy otherwise. `dst` is where
// the sprite rectangle goes; a texture with margins is drawn larger, so that its inner part lands
// there.
void DrawList::sprite(const void* owner, int part, const SpriteTexture* texture, Quad dst, glm::vec4 colour,
                      bool flipX, bool flipY, float angle) {
    DrawCmd c;
    c.owner = owner;
    c.part = part;
    c.colour = toSdl(colour);
    if (c.colour.a == 0 || dst.w <= 0.f || dst.h <= 0.f) return;
    // Turned sprites keep their fractions, as their edges do not follow the pixel grid anyway.
    // Snapping can shrink a thin sprite to nothing, hence the second size test.
    if (angle == 0.f) dst = snapped(dst);
    if (dst.w <= 0.f || dst.h <= 0.f) return;
    if (!texture) {
        c.kind = DrawCmd::Kind::Fill;
        c.dst = {dst.x, dst.y, dst.w, dst.h};
        c.blend = c.colour.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
        c.cover = c.colour.a == 255;
        c.bounds = outer(dst.x, dst.y, dst.x + dst.w, dst.y + dst.h);
        push(c);
        return;
    }
    Quad full = expand(*texture, dst);
    if (angle == 0.f) {
        // A texture made at this size is copied 1:1; rounding must not make it a pixel off.
        full = snapped(full);
        // (A card resampled for one frame of its animation may be a pixel or two off: 1:1 still.)
        const float slack = texture->topLeftPart ? 3.f : 1.f;
        // A texture 101 wide whose rectangle came out as 100 is drawn at 101, which avoids a
        // rescale that would blur it and cost time.
        if (std::abs(full.w - float(texture->width)) <= slack &&
            std::abs(full.h - float(texture->height)) <= slack) {
            full.w = float(texture->width);
            full.h = float(texture->height);
        }
    }
    c.kind = DrawCmd::Kind::Copy;
    c.texture = texture->texture;
    c.textureId = texture->id;
    // Only this corner of the texture holds the picture. Otherwise the source is left unset, which
    // `run` reads as the whole texture.
    if (texture->topLeftPart) c.src = {0, 0, texture->width, texture->height};
    c.dst = {full.x, full.y, full.w, full.h};
    c.flip = std::uint8_t((flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0));
    // An opaque picture at full alpha needs no blending: a plain copy is much cheaper in software.
    const bool opaque = texture->opaque && c.colour.a == 255;
    c.blend = opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    c.angle = angle;
    if (angle == 0.f) {
        c.cover = opaque && whole(full.x) && whole(full.y);
        c.bounds = outer(full.x, full.y, full.x + full.w, full.y + full.h);
        if (!c.cover && c.colour.a == 255 && texture->innerW > 0 && texture->innerH > 0) {
            // The whole pixels inside the opaque texels, wherever the copy's scaling puts them.
            const float sx = full.w / float(texture->width), sy = full.h / float(texture->height);
            // Rounded inwards and then one pixel more, so smoothed edge pixels are never counted
            // as opaque. At scale 1, with full.x = 20, innerX = 8 and innerW = 48, the span is 29
            // to 75.
            const int l = int(std::ceil(full.x + float(texture->innerX) * sx)) + 1;
            const int t = int(std::ceil(full.y + float(texture->innerY) * sy)) + 1;
            const int r = int(std::floor(full.x + float(texture->innerX + texture->innerW) * sx)) - 1;
            const int b = int(std::floor(full.y + float(texture->innerY + texture->innerH) * sy)) - 1;
            if (r > l && b > t) c.inner = {l, t, r - l, b - t};
        }
    } else {
        // Turned around the sprite rectangle's centre, which a margin may move off the texture's.
        c.centre = {dst.x + dst.w * 0.5f - full.x, dst.y + dst.h * 0.5f - full.y};
        const float a = angle * kPi / 180.f, cs = std::cos(a), sn = std::sin(a);
        const float cx = full.x + c.centre.x, cy = full.y + c.centre.y;
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        // Turns the four corners about the pivot to find the box around them. With y growing
        // downwards a positive angle is clockwise, the same sense as SDL's.
        for (float u : {0.f, 1.f})
            for (float v : {0.f, 1.f}) {
                const float px = full.x + u * full.w - cx, py = full.y + v * full.h - cy;
                const float x = cx + px * cs - py * sn, y = cy + px * sn + py * cs;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        c.bounds = outer(x0 - 1.f, y0 - 1.f, x1 + 1.f, y1 + 1.f);
    }
    push(c);
}

// The u and v values are fractions of the sprite rectangle, not of the texture with its margins.
// For a sprite 200 wide at x = 100, u from 0.25 to 0.5 draws x from 150 to 200. Values outside 0
// to 1 are clamped, and an empty range draws nothing.
void DrawList::spritePart(const void* owner, int part, const SpriteTexture* texture, Quad dst,
                          glm::vec4 colour, float u0, float v0, float u1, float v1) {
    u0 = std::clamp(u0, 0.f, 1.f), u1 = std::clamp(u1, 0.f, 1.f);
    v0 = std::clamp(v0, 0.f, 1.f), v1 = std::clamp(v1, 0.f, 1.f);
    if (u1 <= u0 || v1 <= v0) return;
    dst = snapped(dst);
    const Quad cut = snapped({dst.x + dst.w * u0, dst.y + dst.h * v0, dst.w * (u1 - u0), dst.h * (v1 - v0)});
    if (!texture) {
        sprite(owner, part, nullptr, cut, colour);
        return;
    }
    if (cut.w <= 0.f || cut.h <= 0.f) return;
    // Only the sprite rectangle's part is drawn: a margin (a panel's shadow) is cut off with it.
    const Quad full = expand(*texture, dst);
    const float sx = float(texture->width) / full.w, sy = float(texture->height) / full.h;
    DrawCmd c;
    c.owner = owner;
    c.part = part;
    c.kind = DrawCmd::Kind::Copy;
    c.colour = toSdl(colour);
    c.texture = texture->texture;
    c.textureId = texture->id;
    // Maps the cut back to texels of the expanded texture. The minimum of 1 matters for narrow
    // cuts: a source width of 0 would make `run` copy the whole texture.
    c.src = {int(std::lround((cut.x - full.x) * sx)), int(std::lround((cut.y - full.y) * sy)),
             std::max(1, int(std::lround(cut.w * sx))), std::max(1, int(std::lround(cut.h * sy)))};
    c.dst = {cut.x, cut.y, cut.w, cut.h};
    const bool opaque = texture->opaque && c.colour.a == 255;
    c.blend = opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    c.cover = opaque;
    c.bounds = outer(cut.x, cut.y, cut.x + cut.w, cut.y + cut.h);
    push(c);
}

// Draws the part of a sprite swept from `startDegrees` (0 is up), as triangles around the centre.
// Nothing is drawn at 0, and a full sweep becomes an ordinary sprite, which can be copied without
// triangles.
void DrawList::spriteRadial(const void* owner, int part, const SpriteTexture* texture, Quad dst,
                            glm::vec4 colour, float amount, float startDegrees, bool clockwise) {
    amount = std::clamp(amount, 0.f, 1.f);
    if (amount <= 0.f) return;
    if (amount >= 1.f) {
        sprite(owner, part, texture, dst, colour);
        return;
    }
    const SDL_Color c = toSdl(colour);
    if (c.a == 0) return;
    const Quad full = texture ? expand(*texture, dst) : dst;
    const float cx = dst.x + dst.w * 0.5f, cy = dst.y + dst.h * 0.5f;
    // The sweep reaches the rectangle's corners: a radius of half the diagonal covers them, and
    // points beyond the rectangle are pulled back onto its edge.
    const float radius = 0.5f * std::hypot(dst.w, dst.h);
    auto vertex = [&](float x, float y) {
        SDL_Vertex v{};
        v.position = {x, y};
        v.color = c;
        v.tex_coord = {(x - full.x) / full.w, (y - full.y) / full.h};
        return v;
    };
    auto edgePoint = [&](float degrees) {
        const float a = degrees * kPi / 180.f;
        float dx = std::sin(a) * radius, dy = -std::cos(a) * radius;
        // Shrinks the offset until it touches the nearer edge. In a 100 × 100 rectangle the radius
        // is 70.7, so straight up is scaled by 0.707 to land 50 above the centre, while a corner
        // direction is left as it is.
        const float k = std::min(std::abs(dx) > 1e-6f ? dst.w * 0.5f / std::abs(dx) : 1e9f,
                                 std::abs(dy) > 1e-6f ? dst.h * 0.5f / std::abs(dy) : 1e9f);
        dx *= std::min(k, 1.f), dy *= std::min(k, 1.f);
        return vertex(cx + dx, cy + dy);
    };
    // The slice's outline: its two edges and every corner of the rectangle in between.
    std::vector<float> angles{0.f};
    const float sweep = amount * 360.f;
    // Corner directions from the centre (a non-square rectangle's are not at 45°), up = 0, clockwise.
    const float cornerAngle = std::atan2(dst.w, dst.h) * 180.f / kPi;
    // For 200 × 100 these are about 63.4, 116.6, 243.4 and 296.6 degrees.
    const float corners[4] = {cornerAngle, 180.f - cornerAngle, 180.f + cornerAngle, 360.f - cornerAngle};
    for (float corner : corners) {
        float rel = clockwise ? corner - startDegrees : startDegrees - corner;
        // Brings the angle into 0 to 360 even when the difference is negative: a corner at 63.4
        // with a clockwise start at 90 gives -26.6, which becomes 333.4.
        rel = std::fmod(std::fmod(rel, 360.f) + 360.f, 360.f);
        // Without the corners in between, a triangle would cut straight across them. A quarter of
        // a square from the top has angles 0, 45 and 90, so two triangles.
        if (rel > 0.f && rel < sweep) angles.push_back(rel);
    }
    angles.push_back(sweep);
    std::sort(angles.begin(), angles.end());
    DrawCmd cmd;
    cmd.owner = owner;
    cmd.part = part;
    cmd.kind = DrawCmd::Kind::Geometry;
    cmd.colour = c;  // the vertices carry the tint
    cmd.texture = texture ? texture->texture : nullptr;
    cmd.textureId = texture ? texture->id : 0;
    // An index rather than a pointer, because the vertex list may move as it grows.
    cmd.firstVertex = int(vertices_.size());
    const SDL_Vertex centre = vertex(cx, cy);
    for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
        const float a0 = clockwise ? startDegrees + angles[i] : startDegrees - angles[i];
        const float a1 = clockwise ? startDegrees + angles[i + 1] : startDegrees - angles[i + 1];
        vertices_.push_back(centre);
        vertices_.push_back(edgePoint(a0));
        vertices_.push_back(edgePoint(a1));
    }
    cmd.vertexCount = int(vertices_.size()) - cmd.firstVertex;
    cmd.bounds = boundsOf(&vertices_[std::size_t(cmd.firstVertex)], cmd.vertexCount);
    // A rejected slice takes its vertices back out; they are still the last ones in the list, so
    // cutting the end is enough.
    if (!push(cmd)) vertices_.resize(std::size_t(cmd.firstVertex));
}

// Marks the new command as live. The count is compared because `sprite` may add nothing, and the
// mark would then fall on an earlier, unrelated command.
void DrawList::piece(const void* owner, int part, const SpriteTexture& texture, Quad dst, glm::vec4 colour) {
    const std::size_t before = cmds_.size();
    sprite(owner, part, &texture, dst, colour);
    if (cmds_.size() > before) cmds_.back().live = true;
}

// Plays one command inside both `clip` and the clip it was recorded with. It needs the vertices of
// the same frame, and it leaves the renderer's clip rectangle set.
void DrawList::run(SDL_Renderer* r, const DrawCmd& c, const SDL_Rect& clip) const {
    const SDL_Rect limit = intersect(clip, c.clip);
    if (empty(limit)) return;
    SDL_RenderSetClipRect(r, &limit);
    switch (c.kind) {
        case DrawCmd::Kind::Fill: {
            SDL_SetRenderDrawBlendMode(r, c.blend);
            SDL_SetRenderDrawColor(r, c.colour.r, c.colour.g, c.colour.b, c.colour.a);
            SDL_RenderFillRectF(r, &c.dst);
            break;
        }
        case DrawCmd::Kind::Copy: {
            // Tint, alpha and blend mode stay on an SDL texture between copies, so they are set
            // each time; another command may have used the same texture differently.
            SDL_SetTextureColorMod(c.texture, c.colour.r, c.colour.g, c.colour.b);
            SDL_SetTextureAlphaMod(c.texture, c.colour.a);
            SDL_SetTextureBlendMode(c.texture, c.blend);
            const SDL_Rect* src = c.src.w > 0 ? &c.src : nullptr;
            SDL_Rect cutSrc;
            SDL_FRect cutDst;
            // Cutting assumes that screen and texture run the same way, so turned or flipped
            // copies are sent whole.
            if (c.angle == 0.f && c.flip == SDL_FLIP_NONE && cutToClip(c, limit, cutSrc, cutDst))
                SDL_RenderCopyF(r, c.texture, &cutSrc, &cutDst);
            else if (c.angle == 0.f && c.flip == SDL_FLIP_NONE)
                SDL_RenderCopyF(r, c.texture, src, &c.dst);
            else
                SDL_RenderCopyExF(r, c.texture, src, &c.dst, c.angle, &c.centre, SDL_RendererFlip(c.flip));
            break;
        }
        case DrawCmd::Kind::Geometry: {
            if (c.texture) {
                // The vertices already carry the tint, so a tint left by an earlier copy must be
                // cleared or it would be applied as well.
                SDL_SetTextureColorMod(c.texture, 255, 255, 255);
                SDL_SetTextureAlphaMod(c.texture, 255);
                SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
            } else {
                SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
            }
            // No index list: each three vertices in a row form one triangle, the order in which
            // `spriteRadial` stores them.
            SDL_RenderGeometry(r, c.texture, &vertices_[std::size_t(c.firstVertex)], c.vertexCount, nullptr,
                               0);
            break;
        }
    }
}

}  // namespace ct::sdl
