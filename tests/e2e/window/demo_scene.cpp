/*
 * Fills a world with one fixed picture: sprites seen by two cameras that share the window, and a
 * canvas of widgets over them. Small helpers make an object, set its usual fields and return a
 * reference, through which build() adds components or changes what is special. Each camera looks
 * at its own group of sprites, some placed where a layer mask, a viewport edge or the UI hides
 * them. Parts that another component points to, such as the toggle's mark and the field's texts,
 * are made before they are linked. The pixel positions assume a 540×960 window.
 */
#include "tests/e2e/window/demo_scene.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_build.h"

namespace ct::demo {
namespace {

constexpr int kHiddenLayer = 5;

SpriteRenderer& sprite(World& w, const char* name, const char* spriteName, glm::vec3 at, glm::vec4 colour,
                       glm::vec2 size = {1.f, 1.f}) {
    GameObject& o = w.createObject(name);
    o.transform().localPosition = at;
    auto& s = o.addComponent<SpriteRenderer>();
    s.sprite = spriteName;
    s.color = colour;
    s.size = size;
    return s;
}

Camera& camera(World& w, const char* name, glm::vec3 at, ViewRect rect, float size, glm::vec4 background,
               float depth) {
    GameObject& o = w.createObject(name);
    o.transform().localPosition = at;
    auto& c = o.addComponent<Camera>();
    c.rect = rect;
    c.orthographicSize = size;
    c.backgroundColor = background;
    c.depth = depth;
    return c;
}

// A UI object under `parent` pinned at anchor `a` (fractions of the parent), size in reference units.
GameObject& widget(World& w, const char* name, GameObject& parent, glm::vec2 a, glm::vec2 size,
                   glm::vec2 pivot = {0.5f, 0.5f}, glm::vec2 offset = {0.f, 0.f}) {
    // With both anchors on one point the rect does not stretch with its parent, so size is its
    // real size. Banner, with anchor and pivot at the top left, offset (40, -40) and size 200×100,
    // covers 40 to 240 units across and 40 to 140 down: pixels 20 to 120 and 20 to 70.
    GameObject& o = w.createObject(name, &parent);
    RectTransform& rt = rectTransformOf(o);
    rt.anchorMin = rt.anchorMax = a;
    rt.pivot = pivot;
    rt.sizeDelta = size;
    rt.anchoredPosition = offset;
    return o;
}

Text& label(World& w, const char* name, GameObject& parent, const std::string& s, float fontSize,
            glm::vec4 colour, bool bold) {
    return ui::label(ui::fill(w, name, parent), s, fontSize, colour, bold);
}

}  // namespace

void build(World& w) {
    // One batch for the whole scene, so the fields set after each addComponent are in place by the
    // time the components wake.
    w.batch([&] {
        // Top camera: the upper half of the screen, 96 px per unit (2.5 units half-height on 480 px).
        Camera& top =
            camera(w, "TopCamera", {0, 0, -10}, {0.f, 0.5f, 1.f, 0.5f}, 2.5f, {0.1f, 0.12f, 0.3f, 1}, 0);
        // 1 << 5 is 32, and ~ keeps every other layer. Hidden lies well inside this camera's view,
        // so the mask alone keeps it out.
        top.cullingMask = ~(1 << kHiddenLayer);
        sprite(w, "Red", "square", {-1.5f, 0, 0}, {1, 0, 0, 1});
        sprite(w, "Hidden", "square", {-1.5f, -1.5f, 0}, {0, 1, 1, 1}).gameObject().layer = kHiddenLayer;
        // Its centre falls 270 - 1.77 * 96 ≈ 100 px across and 240 - 1.875 * 96 = 60 px down,
        // inside the banner's pixels.
        sprite(w, "UnderBanner", "square", {-1.77f, 1.875f, 0}, {1, 1, 1, 1},
               {0.4f, 0.4f});  // the UI covers it
        sprite(w, "Candy", "candy/7/0", {-0.3f, 0.8f, 0}, {1, 1, 1, 1});
        sprite(w, "Tube", "tube", {-0.3f, -0.9f, 0}, {1, 1, 1, 1}, {0.7f, 1.9f});
        GameObject& fx = w.createObject("Confetti");
        fx.transform().localPosition = {-2.2f, -2.f, 0};
        auto& ps = fx.addComponent<ParticleSystem>();
        ps.burstCount = 12;
        ps.repeatEvery = 0.f;
        // Without speed or gravity, and with so long a lifetime, the particles stay where they
        // appeared, so the picture does not depend on when it is taken.
        ps.speedMin = ps.speedMax = 0.f;
        ps.gravity = 0.f;
        ps.lifetime = 1000.f;
        ps.emitArea = {0.5f, 0.4f};

        // Lower camera: its viewport starts half a screen below the window, so only the upper half
        // of its view shows, in the lower half of the window. It looks at x = 100.
        camera(w, "LowerCamera", {100, 0, -10}, {0.f, -0.5f, 1.f, 1.f}, 5.f, {0.3f, 0.1f, 0.2f, 1}, 1);
        // The lower camera shows 10 units over 960 px, again 96 px per unit, with y = 0 on the
        // window's bottom edge and y = 5 on its middle. Green is thus 240 px above the bottom. At
        // x = 100 these sprites are far outside the top camera's view, about 2.8 units to each
        // side.
        sprite(w, "Green", "square", {100, 2.5f, 0}, {0, 1, 0, 1});
        sprite(w, "Blue", "square", {100, -2.5f, 0}, {0, 0, 1, 1});       // in the hidden half
        sprite(w, "Straddling", "square", {101.5f, 0, 0}, {1, 0, 1, 1});  // across the window's bottom edge
        sprite(w, "AcrossTheTop", "square", {98.5f, 5.f, 0},
               {1, 0.5f, 0, 1});  // pokes into the top camera's half
        sprite(w, "Gem", "gem", {98.6f, 3.6f, 0}, {1, 1, 1, 1});

        // The canvas: 1080×1920 reference units, so 0.5 px per unit at 540×960.
        GameObject& canvasObj = w.createObject("Canvas");
        canvasObj.addComponent<Canvas>();
        // Called for its effect, with the result unused: the widgets below are anchored in the
        // canvas's rect.
        rectTransformOf(canvasObj);

        GameObject& banner = widget(w, "Banner", canvasObj, {0, 1}, {200, 100}, {0, 1}, {40, -40});
        banner.addComponent<Image>().color = {1, 1, 0, 1};

        GameObject& title = widget(w, "Title", canvasObj, {1, 1}, {560, 100}, {1, 1}, {-40, -40});
        label(w, "Label", title, "Candy Tubes", 64, {1, 1, 1, 1}, true);

        GameObject& play = widget(w, "PlayButton", canvasObj, {0.78f, 0.78f}, {360, 140});
        auto& playImage = play.addComponent<Image>();
        playImage.sprite = "panel";
        playImage.color = {0.2f, 0.7f, 0.3f, 1};
        play.addComponent<Button>();
        label(w, "Label", play, "Play", 60, {1, 1, 1, 1}, true);

        GameObject& toggle = widget(w, "MusicToggle", canvasObj, {0.78f, 0.66f}, {120, 120});
        auto& back = toggle.addComponent<Image>();
        back.sprite = "panel";
        back.color = {0.9f, 0.5f, 0.2f, 1};
        GameObject& check = widget(w, "Check", toggle, {0.5f, 0.5f}, {80, 80});
        auto& mark = check.addComponent<Image>();
        mark.sprite = "icon/music-note";
        auto& t = toggle.addComponent<Toggle>();
        t.graphic = &mark;

        GameObject& field = widget(w, "NameField", canvasObj, {0.78f, 0.57f}, {380, 90});
        field.addComponent<Image>().sprite = "panel";
        auto& input = field.addComponent<InputField>();
        Text& shown = label(w, "Text", field, "", 44, {0.2f, 0.2f, 0.25f, 1}, false);
        shown.align = TextAlign::MiddleLeft;
        Text& hint = label(w, "Placeholder", field, "Your name", 44, {0.5f, 0.5f, 0.55f, 1}, false);
        hint.align = TextAlign::MiddleLeft;
        input.textComponent = &shown;
        input.placeholder = &hint;
        // Comes last, when both texts are already linked to the field. They fill the same rect,
        // one over the other.
        input.setText("Player 1");

        GameObject& timer = widget(w, "Timer", canvasObj, {0.93f, 0.66f}, {70, 70});
        auto& ring = timer.addComponent<Image>();
        ring.sprite = "circle";
        ring.color = {1, 0.85f, 0.2f, 1};
        ring.fillMethod = FillMethod::Radial360;
        ring.fillOrigin = 2;
        ring.fillAmount = 0.7f;

        GameObject& bar = widget(w, "LoadingBar", canvasObj, {0.5f, 0.52f}, {400, 30});
        auto& fill = bar.addComponent<Image>();
        fill.color = {0.3f, 0.9f, 1.f, 1};
        fill.fillMethod = FillMethod::Horizontal;
        // Half of 400 units, so 100 of the bar's 200 px are filled; the ring above stands at 0.7
        // of a turn, 252 degrees.
        fill.fillAmount = 0.5f;
    });
}

}  // namespace ct::demo
