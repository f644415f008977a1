#include "frontend/sdl/scene_painter.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/sprite_renderer.h"
#include "frontend/sdl/draw.h"
#include "frontend/sdl/sprite_names.h"
#include "frontend/sdl/sprite_textures.h"

namespace ct::sdl {
namespace {

template <class F>
void walkActive(const GameObject& o, F&& visit) {
    if (!o.activeSelf() || o.destroyed()) return;
    visit(o);
    for (const auto& child : o.children()) walkActive(*child, visit);
}

// Confetti pieces are tinted by each particle's colour, and drawn at the nearest of a few turns.
// Particle rotation is counter-clockwise in the world, the pictures turn clockwise on screen.
SpriteName confettiPiece(int variant, float rotationDegrees) {
    SpriteName n;
    n.shape = SpriteShape::Confetti;
    n.variant = ((variant % 5) + 5) % 5;
    const int turn = int(std::lround(-rotationDegrees * float(kConfettiTurns) / 360.f));
    n.turn = ((turn % kConfettiTurns) + kConfettiTurns) % kConfettiTurns;
    return n;
}

}  // namespace

void ScenePainter::gather(World& world) {
    items_.clear();
    for (GameObject* root : world.roots())
        walkActive(*root, [&](const GameObject& o) {
            for (const auto& c : o.components()) {
                if (!c->isActiveAndEnabled()) continue;
                if (auto* s = dynamic_cast<SpriteRenderer*>(c.get())) {
                    if (!s->sprite.empty()) items_.push_back({s->sortingOrder, o.layer, s, nullptr});
                } else if (auto* p = dynamic_cast<ParticleSystem*>(c.get())) {
                    if (!p->particles().empty()) items_.push_back({p->sortingOrder, o.layer, nullptr, p});
                }
            }
        });
    std::stable_sort(items_.begin(), items_.end(),
                     [](const Item& a, const Item& b) { return a.order < b.order; });
}

void ScenePainter::draw(World& world, DrawList& out, int screenW, int screenH) {
    drawn_ = 0;
    gather(world);
    const std::vector<Camera*> cameras = Camera::all(world);
    for (std::size_t i = 0; i < cameras.size(); ++i) drawCamera(*cameras[i], int(i), out, screenW, screenH);
    out.setClip(nullptr);
}

void ScenePainter::drawCamera(const Camera& camera, int part, DrawList& out, int screenW, int screenH) {
    const glm::vec4 px = camera.pixelRect();
    // Only the on-screen part of the viewport is drawn; the rest of its view is simply not seen.
    const int x0 = std::max(0, int(std::lround(px.x))), x1 = std::min(screenW, int(std::lround(px.x + px.z)));
    const int y0 = std::max(0, int(std::lround(px.y))), y1 = std::min(screenH, int(std::lround(px.y + px.w)));
    if (x1 <= x0 || y1 <= y0 || camera.orthographicSize <= 0.f) return;
    const SDL_Rect clip{x0, screenH - y1, x1 - x0, y1 - y0};
    out.setClip(&clip);
    if (camera.clearColor)
        out.sprite(&camera, 0, nullptr, {float(clip.x), float(clip.y), float(clip.w), float(clip.h)},
                   glm::vec4(glm::vec3(camera.backgroundColor), 1.f));
    // `part`, the camera's place in the drawing order, tells apart a sprite that two cameras draw.

    const float ppu = px.w / (2.f * camera.orthographicSize);  // pixels per world unit
    const float H = float(screenH);
    auto visible = [&](const Quad& q) {
        return q.x < float(x1) && q.x + q.w > float(x0) && q.y < H - float(y0) && q.y + q.h > H - float(y1);
    };
    for (const Item& item : items_) {
        if (!(camera.cullingMask & (1 << (item.layer & 31)))) continue;
        if (const SpriteRenderer* s = item.sprite) {
            const Transform& t = s->transform();
            const glm::vec3 at = camera.worldToScreenPoint(t.position());
            const glm::vec3 scale = t.lossyScale();
            const float w = s->size.x * scale.x * ppu, h = s->size.y * scale.y * ppu;
            // A negative scale mirrors the sprite about its pivot.
            const float left = at.x - s->pivot.x * w, right = at.x + (1.f - s->pivot.x) * w;
            const float bottom = at.y - s->pivot.y * h, top = at.y + (1.f - s->pivot.y) * h;
            const Quad q =
                snapped({std::min(left, right), H - std::max(top, bottom), std::abs(w), std::abs(h)});
            if (q.w < 1.f || q.h < 1.f || !visible(q)) continue;
            // A big sprite mostly outside the viewport (a background wide enough for any window)
            // needs a picture of the part that shows only.
            PixelWindow shown;
            if (std::max(q.w, q.h) > 1024.f && !s->flipX && w > 0.f && h > 0.f) {
                const int vx0 = std::max(int(q.x), x0), vx1 = std::min(int(q.x + q.w), x1);
                const int vy0 = std::max(int(q.y), screenH - y1),
                          vy1 = std::min(int(q.y + q.h), screenH - y0);
                if (vx1 > vx0 && vy1 > vy0) shown = {vx0 - int(q.x), vy0 - int(q.y), vx1 - vx0, vy1 - vy0};
            }
            const std::optional<SpriteName> name = parseSpriteName(s->sprite);
            const SpriteTexture* tex =
                name ? textures_.get(*name, q.w, q.h, false, shown.w > 0 ? &shown : nullptr)
                     : textures_.get(s->sprite, q.w, q.h);  // reports the unknown name once
            if (!tex && s->sprite != "square") continue;    // unknown names draw nothing
            out.sprite(s, part, tex, q, s->color, (w < 0.f) != s->flipX, h < 0.f);
            ++drawn_;
        } else if (const ParticleSystem* ps = item.particles) {
            int index = 0;
            for (const Particle& p : ps->particles()) {
                ++index;
                const glm::vec3 at = camera.worldToScreenPoint(p.position);
                // Drawn at its size's bucket, so that its picture is copied 1:1.
                const float side = float(sizeBucket(p.size * ppu));
                const Quad q{at.x - side * 0.5f, H - at.y - side * 0.5f, side, side};
                if (p.size * ppu < 0.5f || p.color.a <= 0.f || !visible(q)) continue;
                const SpriteTexture* tex =
                    textures_.get(confettiPiece(p.variant, p.rotation), side, side, true);
                if (tex) out.piece(ps, (part << 16) + index, *tex, q, p.color);
                ++drawn_;
            }
        }
    }
}

}  // namespace ct::sdl
