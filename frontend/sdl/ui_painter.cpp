#include "frontend/sdl/ui_painter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "frontend/sdl/draw.h"
#include "frontend/sdl/sprite_names.h"
#include "frontend/sdl/sprite_textures.h"
#include "frontend/sdl/text_renderer.h"

namespace ct::sdl {
namespace {

// Radial fill origins as angles from straight up, clockwise: bottom, right, top, left.
float radialStart(int origin) {
    // The remainder of a negative number is negative in C++, so 4 is added and the remainder taken
    // again: -1 becomes 3.
    switch (((origin % 4) + 4) % 4) {
        case 0:
            return 180.f;
        case 1:
            return 90.f;
        case 2:
            return 0.f;
        default:
            return 270.f;
    }
}

constexpr long kPrefetchEvery = 16;  // frames between walks over the hidden screens

// A colour as 0xRRGGBB, each channel rounded to 8 bits as the draw list does.
std::uint32_t rgbOf(glm::vec4 c) {
    auto ch = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

// A graphic's layout rect: its own RectTransform, else the nearest one above (an object without one
// passes its parent's rect through).
const RectTransform* layoutOf(const Graphic& g) {
    for (const GameObject* o = &g.gameObject(); o; o = o->parent())
        if (const RectTransform* rt = o->getComponent<RectTransform>()) return rt;
    return nullptr;
}

}  // namespace

void UiPainter::draw(World& world, DrawList& out, int screenW, int screenH, double seconds) {
    drawn_ = 0;
    placed_.clear();
    out_ = &out;
    const std::vector<Canvas*> roots = Canvas::roots(world);
    for (Canvas* canvas : roots) drawCanvas(*canvas, screenW, screenH);
    // A walk over the hidden screens now and then keeps their pictures painted and alive; while a
    // walk still finds pictures to start or upload (one a frame), the next frame walks again, so a
    // menu's popups have their cards within a few frames rather than one per 16.
    if (frames_++ % kPrefetchEvery == 0 || walkAgain_) {
        for (Canvas* canvas : roots) prefetchHidden(*canvas, screenW, screenH);
        walkAgain_ = sprites_.prefetchBusy();
    }
    drawCaret(world, screenH, seconds);
    out.setClip(nullptr);
    out_ = nullptr;
}

void UiPainter::drawCanvas(const Canvas& canvas, int screenW, int screenH) {
    // A canvas on a camera stays inside that camera's visible viewport (one half of a split screen).
    if (canvas.worldCamera) {
        const glm::vec4 r = canvas.pixelRect();
        const int x0 = std::max(0, int(std::lround(r.x))),
                  x1 = std::min(screenW, int(std::lround(r.x + r.z)));
        const int y0 = std::max(0, int(std::lround(r.y))),
                  y1 = std::min(screenH, int(std::lround(r.y + r.w)));
        // A viewport that lies wholly off the screen leaves nothing to clip to, so the whole
        // canvas is skipped.
        if (x1 <= x0 || y1 <= y0) return;
        // The clip's top is the distance from the screen's top to the viewport's upper edge: on a
        // 960 px screen, y from 0 to 480 gives top 480 and height 480.
        const SDL_Rect clip{x0, screenH - y1, x1 - x0, y1 - y0};
        out_->setClip(&clip);
    } else {
        out_->setClip(nullptr);
    }
    // Kept so that each masked graphic can put the canvas's own clip back afterwards.
    const SDL_Rect canvasClip = out_->clip();
    for (Graphic* g : canvas.graphics()) {
        // Inside a scroll view's mask: skipped when scrolled out of sight, clipped at its edges.
        const std::optional<glm::vec4> visible = visibleRectOf(g->gameObject());
        if (visible) {
            const RectTransform* rt = layoutOf(*g);
            if (!rt || visible->z < 0.5f || visible->w < 0.5f) continue;
            const glm::vec4 r = rt->screenRect();
            // Rects that only touch the mask's edge count as outside.
            if (r.x >= visible->x + visible->z || r.x + r.z <= visible->x || r.y >= visible->y + visible->w ||
                r.y + r.w <= visible->y)
                continue;
            // Rounds outwards so partly covered edge pixels stay visible: 10.4 to 20.2 becomes 10
            // to 21.
            const int x0 = int(std::floor(visible->x)), x1 = int(std::ceil(visible->x + visible->z));
            const int y0 = int(std::floor(visible->y)), y1 = int(std::ceil(visible->y + visible->w));
            out_->narrowClip(SDL_Rect{x0, screenH - y1, x1 - x0, y1 - y0});
        }
        if (auto* image = dynamic_cast<Image*>(g))
            drawImage(*image, screenH);
        else if (auto* text = dynamic_cast<Text*>(g))
            drawText(*text, screenH);
        // Without this, the mask would also cut the graphics that follow it in the canvas.
        if (visible) out_->setClip(&canvasClip);
    }
}

void UiPainter::prefetchHidden(const Canvas& canvas, int screenW, int screenH) {
    for (const Image* image : canvas.gameObject().getComponentsInChildren<Image>(true)) {
        if (image->gameObject().activeInHierarchy() || !image->enabled()) continue;
        const RectTransform* rt = layoutOf(*image);
        if (!rt) continue;
        glm::vec4 rect = rt->screenRect();
        const std::optional<SpriteName> name = parseSpriteName(image->sprite);
        // A picture wider or taller than the screen is painted for the part shown, when shown.
        if (!name || rect.z < 1.f || rect.w < 1.f || rect.z > float(screenW) + 1.f || rect.w > float(screenH) + 1.f)
            continue;
        if (image->preserveAspect && isSquareShape(name->shape)) rect.z = rect.w = std::min(rect.z, rect.w);
        sprites_.prefetch(*name, rect.z, rect.w, rgbOf(image->drawColor()));
    }
}

void UiPainter::drawImage(const Image& image, int screenH) {
    const RectTransform* rt = layoutOf(image);
    if (!rt) return;
    glm::vec4 rect = rt->screenRect();
    if (rect.z < 0.5f || rect.w < 0.5f) return;
    const std::optional<SpriteName> name = parseSpriteName(image.sprite);
    if (!name) {
        sprites_.get(image.sprite, rect.z, rect.w);  // reports the unknown name once
        return;
    }
    if (image.preserveAspect && isSquareShape(name->shape)) {
        const float side = std::min(rect.z, rect.w);
        rect = {rect.x + (rect.z - side) * 0.5f, rect.y + (rect.w - side) * 0.5f, side, side};
    }
    glm::vec4 colour = image.drawColor();
    const SpriteTexture* tex = sprites_.get(*name, rect.z, rect.w, false, nullptr, rgbOf(colour));
    if (tex && tex->tinted) colour = {1.f, 1.f, 1.f, colour.a};
    const Quad q = fromBottomLeft(rect, float(screenH));
    switch (image.fillMethod) {
        case FillMethod::Horizontal:
        case FillMethod::Vertical: {
            const glm::vec4 f = image.filledRect(rect);
            const float u0 = (f.x - rect.x) / rect.z, u1 = (f.x + f.z - rect.x) / rect.z;
            const float v0 = (rect.y + rect.w - (f.y + f.w)) / rect.w, v1 = (rect.y + rect.w - f.y) / rect.w;
            out_->spritePart(&image, 0, tex, q, colour, u0, v0, u1, v1);
            break;
        }
        case FillMethod::Radial360:
            out_->spriteRadial(&image, 0, tex, q, colour, image.fillAmount, radialStart(image.fillOrigin),
                               image.fillClockwise);
            break;
        case FillMethod::None:
            out_->sprite(&image, 0, tex, q, colour, false, false, -rt->screenRotationDegrees());
            break;
    }
    ++drawn_;
}

void UiPainter::drawText(const Text& text, int screenH) {
    const RectTransform* rt = layoutOf(text);
    if (!rt || text.text.empty()) return;
    const glm::vec4 rect = rt->screenRect();
    const float lineHeight = text.drawnLineHeight(*rt);
    if (lineHeight < 1.f) return;
    const int h = horizontalIndex(text.align), v = verticalIndex(text.align);
    const TextHAlign align = h == 0 ? TextHAlign::Left : h == 1 ? TextHAlign::Center : TextHAlign::Right;
    const glm::vec4 colour = text.drawColor();
    const TextTexture* t = text_.get(text.text, lineHeight, text.bold, text.wrap ? std::max(1, int(rect.z)) : 0,
                                     align, rgbOf(colour));
    if (!t) return;
    const float top = float(screenH) - (rect.y + rect.w);  // SDL y of the rect's top edge
    // A texture rendered at another size stands in while the text's size animates: drawn scaled.
    const float k = t->pointSize != text_.pointSizeFor(lineHeight) && t->lineHeight > 0.f ? lineHeight / t->lineHeight : 1.f;
    const float tw = k == 1.f ? float(t->width) : std::round(float(t->width) * k);
    const float th = k == 1.f ? float(t->height) : std::round(float(t->height) * k);
    const float x = h == 0 ? rect.x : h == 1 ? rect.x + (rect.z - tw) * 0.5f : rect.x + rect.z - tw;
    const float y = v == 0 ? top : v == 1 ? top + (rect.w - th) * 0.5f : top + rect.w - th;
    // Whole pixels keep glyphs sharp: the texture is drawn at its own size.
    const Quad q{std::round(x), std::round(y), tw, th};
    SpriteTexture plain;
    plain.texture = t->texture;
    plain.id = t->id;
    plain.width = t->width;
    plain.height = t->height;
    out_->sprite(&text, 0, &plain, q, {1.f, 1.f, 1.f, colour.a}, false, false, -rt->screenRotationDegrees());
    placed_[&text] = {q.x, q.y, lineHeight, int(tw)};
    ++drawn_;
}

void UiPainter::drawCaret(World& world, int screenH, double seconds) {
    UiSystem* ui = world.findService<UiSystem>();
    InputField* field = ui ? ui->focused() : nullptr;
    if (!field || std::fmod(seconds, 1.0) >= 0.55) return;  // blinks about once a second
    Text* shown = field->textComponent.get();
    if (!shown) return;
    const RectTransform* rt = layoutOf(*shown);
    if (!rt) return;
    const float lineHeight = shown->drawnLineHeight(*rt);
    const int prefix = text_.measure(field->text.substr(0, field->caret()), lineHeight, shown->bold);
    float x = 0.f, y = 0.f;
    auto it = placed_.find(shown);
    if (it != placed_.end()) {
        x = it->second.x + float(prefix);
        y = it->second.y;
    } else {
        // Empty text: the caret stands where the first letter would.
        const glm::vec4 rect = rt->screenRect();
        const int h = horizontalIndex(shown->align), v = verticalIndex(shown->align);
        const float top = float(screenH) - (rect.y + rect.w);
        x = h == 0 ? rect.x : h == 1 ? rect.x + rect.z * 0.5f : rect.x + rect.z;
        y = v == 0 ? top : v == 1 ? top + (rect.w - lineHeight) * 0.5f : top + rect.w - lineHeight;
    }
    const float width = std::max(1.f, std::round(lineHeight * 0.06f));
    out_->sprite(field, 1, nullptr, {std::round(x), std::round(y + lineHeight * 0.1f), width, lineHeight * 0.8f},
                 shown->drawColor());
}

}  // namespace ct::sdl
