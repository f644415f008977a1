/*
 * Fits the level into the part of the screen left free by the safe area, chosen UI rects and the
 * ad banner, by enlarging and shifting an orthographic camera. Each late update works from a
 * remembered authored view, not from the camera's current one, since fitting an already fitted
 * view would compound the change every frame. Changes made to the camera by other code between
 * updates are detected against the last written view and carried over to the authored one. Sprites
 * below the camera are resized along with the view.
 */
#include "game/flow/board_framing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/rect_transform.h"
#include "game/board/level_controller.h"
#include "platform/ads/test_ad_views.h"

namespace ct {

namespace {

// The board's drawn width in world x (tubes and candies, not its backdrop), min and max.
glm::vec2 levelSpan(const LevelController& level, float fallback) {
    // Without a sprite that counts, both ends stay at the fallback, giving a span of zero width.
    glm::vec2 span{fallback, fallback};
    bool any = false;
    for (const SpriteRenderer* sr : level.gameObject().getComponentsInChildren<SpriteRenderer>(false)) {
        if (!sr->enabled() || sr->sprite.empty() || sr->sortingOrder <= -1000) continue;
        const float w = sr->size.x * std::abs(sr->transform().lossyScale().x);
        // Moves from the pivot to the middle of the sprite: at x = 1 with width 2 and pivot 0 the
        // middle is 2 and the span 1 to 3. The width uses the absolute scale, so a mirrored sprite
        // does not swap its ends.
        const float x = sr->transform().position().x + (0.5f - sr->pivot.x) * w;
        span = any ? glm::vec2(std::min(span.x, x - w / 2.f), std::max(span.y, x + w / 2.f))
                   : glm::vec2(x - w / 2.f, x + w / 2.f);
        any = true;
    }
    return span;
}

}  // namespace

// Returns the half height and camera centre that show the authored height within the free band of
// pixels. Rects are x, y, width, height, and pixel y is taken to grow in the same direction as
// world y.
ViewFit fitViewInFreeArea(const Camera& cam, const LevelController& level, glm::vec2 centre, float halfHeight,
                          const std::vector<Ref<RectTransform>>& keepClear, bool keepClearOfBanner) {
    World& w = cam.world();
    const glm::vec4 vp = cam.pixelRect();
    const auto [sx, sy, sw, sh] = w.safeRect();
    float y0 = std::max(vp.y, sy), y1 = std::min(vp.y + vp.w, sy + sh);
    const float viewportMid = vp.y + vp.w / 2.f;
    // With less than one pixel to show, the divisions below would blow up, so the authored view
    // comes back unchanged.
    if (y1 - y0 < 1.f || vp.w < 1.f) {
        return {halfHeight, centre};
    }
    // A first scale, used only to find which pixel columns the level covers. Bars can only shrink
    // the band and so raise the final scale, which makes the level narrower than assumed here,
    // never wider.
    float perPixel = 2.f * halfHeight / (y1 - y0);  // world units a pixel, the view filling the shown part
    const glm::vec2 span = levelSpan(level, centre.x);
    const float midX = vp.x + vp.z / 2.f;
    const float x0 = midX + (span.x - centre.x) / perPixel, x1 = midX + (span.y - centre.x) / perPixel;
    // Fixed before any bar is applied, so the side a bar is assigned to does not depend on the
    // order of the list.
    const float mid = (y0 + y1) / 2.f;
    // Cuts the band at a rect that overlaps the level's columns; others are ignored. In a band of
    // 0 to 1000, a rect at y 900 with height 100 has its middle above 500 and lowers the top to
    // 900, while one at y 0 with height 80 raises the bottom to 80.
    auto pushIn = [&](glm::vec4 r) {
        if (r.z <= 0.f || r.w <= 0.f || r.x >= x1 || r.x + r.z <= x0 || r.y >= y1 || r.y + r.w <= y0) return;
        if (r.y + r.w / 2.f > mid)
            y1 = std::min(y1, r.y);
        else
            y0 = std::max(y0, r.y + r.w);
    };
    for (const Ref<RectTransform>& r : keepClear)
        if (r && r->gameObject().activeInHierarchy()) pushIn(r->screenRect());
    if (keepClearOfBanner)
        if (GameObject* strip = w.findByPath(std::string("DontDestroyOnLoad/") + ads::TestAdViews::kBanner + "/Strip");
            strip && strip->activeInHierarchy())
            if (const RectTransform* rt = strip->getComponent<RectTransform>()) pushIn(rt->screenRect());
    if (y1 - y0 < 1.f) {  // nothing left free (a bar across the whole half): show the view as authored
        y0 = std::max(vp.y, sy);
        y1 = std::min(vp.y + vp.w, sy + sh);
    }
    // For a 1000 pixel viewport, half height 5 and a free band of 80 to 900, the scale is 10 /
    // 820, about 0.0122. The half height becomes about 6.1, and the camera moves up by about 0.12
    // because the band's middle, 490, lies 10 pixels below the viewport's.
    perPixel = 2.f * halfHeight / (y1 - y0);
    const float shownMid = (y0 + y1) / 2.f;
    return {perPixel * vp.w / 2.f, {centre.x, centre.y - (shownMid - viewportMid) * perPixel}};
}

void setViewSize(Camera& cam, float orthographicSize) {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(orthographicSize > 0.f) || orthographicSize == cam.orthographicSize) return;
    if (cam.orthographicSize > 0.f) {
        // Child sprites keep their share of the view: going from 5 to 6 multiplies their size by
        // 1.2. A current size of 0 has no ratio, so then only the camera changes.
        const float k = orthographicSize / cam.orthographicSize;
        for (SpriteRenderer* r : cam.gameObject().getComponentsInChildren<SpriteRenderer>(true))
            if (&r->gameObject() != &cam.gameObject()) r->size *= k;
    }
    cam.orthographicSize = orthographicSize;
}

void BoardFraming::lateUpdate() {
    auto* cam = gameObject().getComponent<Camera>();
    const LevelController* lc = level.get();
    // Nothing is recorded until both exist, so the authored view is the one found in the first
    // update that has a camera and a level.
    if (!cam || !lc) return;
    const glm::vec3 at = transform().position();
    if (!authored_) {
        authored_ = true;
        centre_ = {at.x, at.y};
        halfHeight_ = cam->orthographicSize;
    } else {
        // Changed by someone else since: the same change to the authored view (a reframe scales
        // the camera it finds, a move shifts it).
        if (std::abs(cam->orthographicSize - written_.orthographicSize) > 1e-5f && written_.orthographicSize > 0.f)
            halfHeight_ *= cam->orthographicSize / written_.orthographicSize;
        centre_ += glm::vec2(at.x, at.y) - written_.position;
    }
    written_ = fitViewInFreeArea(*cam, *lc, centre_, halfHeight_, keepClear, keepClearOfBanner);
    setViewSize(*cam, written_.orthographicSize);
    // Reads back the size really in use, because setViewSize may refuse one; otherwise the next
    // update would take the difference for an outside change.
    written_.orthographicSize = cam->orthographicSize;
    transform().setPosition({written_.position.x, written_.position.y, at.z});
}

// Reports the authored view, not the fitted one on screen, and only the number of keepClear
// entries.
void BoardFraming::inspect(Inspector& in) const {
    in.field("level", FieldValue::object(level ? &level->gameObject() : nullptr));
    in.field("authoredCentre", FieldValue::of(centre_));
    in.field("authoredHalfHeight", FieldValue::of(halfHeight_));
    in.field("keepClear", FieldValue::of(int(keepClear.size())));
}

}  // namespace ct
