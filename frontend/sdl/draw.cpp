#include "frontend/sdl/draw.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frontend/sdl/sprite_textures.h"

namespace ct::sdl {
namespace {

Uint8 channel(float v) {
    return Uint8(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}
SDL_Color toSdl(glm::vec4 c) {
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

// The whole texture's rectangle when its sprite rectangle covers `dst`.
Quad expand(const SpriteTexture& t, Quad dst) {
    const float sw = std::max(1e-6f, 1.f - t.left - t.right), sh = std::max(1e-6f, 1.f - t.top - t.bottom);
    const float w = dst.w / sw, h = dst.h / sh;
    return {dst.x - t.left * w, dst.y - t.top * h, w, h};
}

void tint(const SpriteTexture& t, SDL_Color c) {
    SDL_SetTextureColorMod(t.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t.texture, c.a);
    // An opaque picture at full alpha needs no blending: a plain copy is much cheaper in software.
    SDL_SetTextureBlendMode(t.texture, t.opaque && c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

}  // namespace

void drawSprite(SDL_Renderer* r, const SpriteTexture* texture, Quad dst, glm::vec4 colour, bool flipX,
                bool flipY, float angle) {
    const SDL_Color c = toSdl(colour);
    if (c.a == 0 || dst.w <= 0.f || dst.h <= 0.f) return;
    if (!texture) {
        SDL_SetRenderDrawBlendMode(r, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
        const SDL_FRect f{dst.x, dst.y, dst.w, dst.h};
        SDL_RenderFillRectF(r, &f);
        return;
    }
    const Quad full = expand(*texture, dst);
    const SDL_FRect f{full.x, full.y, full.w, full.h};
    tint(*texture, c);
    const int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
    if (angle == 0.f && flip == 0) {
        SDL_RenderCopyF(r, texture->texture, nullptr, &f);
    } else {
        // Turn around the sprite rectangle's centre, which a margin may move off the texture's.
        const SDL_FPoint centre{dst.x + dst.w * 0.5f - full.x, dst.y + dst.h * 0.5f - full.y};
        SDL_RenderCopyExF(r, texture->texture, nullptr, &f, angle, &centre, SDL_RendererFlip(flip));
    }
}

void drawSpritePart(SDL_Renderer* r, const SpriteTexture* texture, Quad dst, glm::vec4 colour, float u0,
                    float v0, float u1, float v1) {
    u0 = std::clamp(u0, 0.f, 1.f), u1 = std::clamp(u1, 0.f, 1.f);
    v0 = std::clamp(v0, 0.f, 1.f), v1 = std::clamp(v1, 0.f, 1.f);
    if (u1 <= u0 || v1 <= v0) return;
    const Quad part{dst.x + dst.w * u0, dst.y + dst.h * v0, dst.w * (u1 - u0), dst.h * (v1 - v0)};
    if (!texture) {
        drawSprite(r, nullptr, part, colour);
        return;
    }
    const SDL_Color c = toSdl(colour);
    if (c.a == 0) return;
    // Only the sprite rectangle's part is drawn: a margin (a panel's shadow) is cut off with it.
    const Quad full = expand(*texture, dst);
    const float sx = float(texture->width) / full.w, sy = float(texture->height) / full.h;
    const SDL_Rect src{int(std::lround((part.x - full.x) * sx)), int(std::lround((part.y - full.y) * sy)),
                       std::max(1, int(std::lround(part.w * sx))),
                       std::max(1, int(std::lround(part.h * sy)))};
    const SDL_FRect f{part.x, part.y, part.w, part.h};
    tint(*texture, c);
    SDL_RenderCopyF(r, texture->texture, &src, &f);
}

void drawSpriteRadial(SDL_Renderer* r, const SpriteTexture* texture, Quad dst, glm::vec4 colour, float amount,
                      float startDegrees, bool clockwise) {
    amount = std::clamp(amount, 0.f, 1.f);
    if (amount <= 0.f) return;
    if (amount >= 1.f) {
        drawSprite(r, texture, dst, colour);
        return;
    }
    const SDL_Color c = toSdl(colour);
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
        const float a = degrees * 3.14159265f / 180.f;
        float dx = std::sin(a) * radius, dy = -std::cos(a) * radius;
        const float k = std::min(std::abs(dx) > 1e-6f ? dst.w * 0.5f / std::abs(dx) : 1e9f,
                                 std::abs(dy) > 1e-6f ? dst.h * 0.5f / std::abs(dy) : 1e9f);
        dx *= std::min(k, 1.f), dy *= std::min(k, 1.f);
        return vertex(cx + dx, cy + dy);
    };
    // The slice's outline: its two edges and every corner of the rectangle in between.
    std::vector<float> angles{0.f};
    const float sweep = amount * 360.f;
    // Corner directions from the centre (a non-square rectangle's are not at 45°), up = 0, clockwise.
    const float cornerAngle = std::atan2(dst.w, dst.h) * 180.f / 3.14159265f;  // from up, clockwise
    const float corners[4] = {cornerAngle, 180.f - cornerAngle, 180.f + cornerAngle, 360.f - cornerAngle};
    for (float corner : corners) {
        float rel = clockwise ? corner - startDegrees : startDegrees - corner;
        rel = std::fmod(std::fmod(rel, 360.f) + 360.f, 360.f);
        if (rel > 0.f && rel < sweep) angles.push_back(rel);
    }
    angles.push_back(sweep);
    std::sort(angles.begin(), angles.end());
    std::vector<SDL_Vertex> verts;
    verts.reserve(angles.size() * 3);
    const SDL_Vertex centre = vertex(cx, cy);
    for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
        const float a0 = clockwise ? startDegrees + angles[i] : startDegrees - angles[i];
        const float a1 = clockwise ? startDegrees + angles[i + 1] : startDegrees - angles[i + 1];
        verts.push_back(centre);
        verts.push_back(edgePoint(a0));
        verts.push_back(edgePoint(a1));
    }
    if (texture) {
        // The vertices carry the tint.
        SDL_SetTextureColorMod(texture->texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture->texture, 255);
        SDL_SetTextureBlendMode(texture->texture, SDL_BLENDMODE_BLEND);
    }
    SDL_RenderGeometry(r, texture ? texture->texture : nullptr, verts.data(), int(verts.size()), nullptr, 0);
}

void SpriteBatch::add(const SpriteTexture& texture, Quad dst, glm::vec4 colour, float angle) {
    const SDL_Color c = toSdl(colour);
    if (c.a == 0 || !texture.texture) return;
    const Quad full = expand(texture, dst);
    const float cx = dst.x + dst.w * 0.5f, cy = dst.y + dst.h * 0.5f;
    const float a = angle * 3.14159265f / 180.f, cs = std::cos(a), sn = std::sin(a);
    auto corner = [&](float u, float v) {
        const float px = full.x + u * full.w - cx, py = full.y + v * full.h - cy;
        return Vertex{cx + px * cs - py * sn, cy + px * sn + py * cs, u, v, c.r, c.g, c.b, c.a};
    };
    const Vertex tl = corner(0, 0), tr = corner(1, 0), br = corner(1, 1), bl = corner(0, 1);
    std::vector<Vertex>& out = byTexture_[&texture];
    out.insert(out.end(), {tl, tr, br, tl, br, bl});
}

void SpriteBatch::flush(SDL_Renderer* r) {
    for (auto& [texture, verts] : byTexture_) {
        if (verts.empty()) continue;
        SDL_SetTextureColorMod(texture->texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture->texture, 255);
        SDL_SetTextureBlendMode(texture->texture, SDL_BLENDMODE_BLEND);
        const int stride = int(sizeof(Vertex));
        SDL_RenderGeometryRaw(r, texture->texture, &verts[0].x, stride,
                              reinterpret_cast<const SDL_Color*>(&verts[0].r), stride, &verts[0].u, stride,
                              int(verts.size()), nullptr, 0, 0);
        verts.clear();
    }
}

}  // namespace ct::sdl
