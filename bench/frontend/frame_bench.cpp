// Frame time of the SDL window for a typical game screen: 40 sprites (background, four tubes with
// their fronts, 28 candies, items), 20 widgets (buttons with labels, toggles, an input field,
// counters) and text, at 540×960. Prints the median, 99th percentile and worst frame of the front
// end's render (draw + present) and of the whole frame, then the process's peak memory.
//   ct_frontend_bench [--frames N] [--confetti] [--software|--accelerated] [--screenshot FILE]
// Needs a display: run it through run.sh (Xvfb) or with SDL_VIDEODRIVER=offscreen.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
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
#include "bench/frontend/bench_window.h"
#include "frontend/sdl/sdl_frontend.h"

namespace {

using Clock = std::chrono::steady_clock;

// Running totals for the summary line main prints. sprites grows in sprite(), widgets in image()
// and label(), so widgets counts Image and Text components, not the objects widget() makes: a
// button with its label adds two, the six buttons twelve.
int sprites = 0, widgets = 0;

// The name serves as both object name and sprite key. The component is returned so that a caller
// can change it afterwards, as build does to give each candy its own sprite.
ct::SpriteRenderer& sprite(ct::World& w, const char* name, glm::vec3 at, glm::vec2 size, int order) {
    ct::GameObject& o = w.createObject(name);
    o.transform().localPosition = at;
    auto& s = o.addComponent<ct::SpriteRenderer>();
    s.sprite = name;
    s.size = size;
    s.sortingOrder = order;
    ++sprites;
    return s;
}

// Both anchors are the same point, a fraction of the parent's area, so sizeDelta is the widget's
// whole size rather than a margin around a stretched area.
ct::GameObject& widget(ct::World& w, ct::GameObject& parent, glm::vec2 anchor, glm::vec2 size) {
    ct::GameObject& o = w.createObject("Widget", &parent);
    ct::RectTransform& rt = ct::rectTransformOf(o);
    rt.anchorMin = rt.anchorMax = anchor;
    rt.sizeDelta = size;
    return o;
}

ct::Image& image(ct::GameObject& o, const char* name, glm::vec4 colour) {
    auto& i = o.addComponent<ct::Image>();
    i.sprite = name;
    i.color = colour;
    ++widgets;
    return i;
}

// Takes its area from the parent, so no size is passed. The text is no raycast target, which
// leaves pointer hits to the button or field beneath it.
ct::Text& label(ct::World& w, ct::GameObject& parent, const std::string& text, float size) {
    ct::GameObject& o = w.createObject("Label", &parent);
    ct::rectTransformOf(o).stretch();
    auto& t = o.addComponent<ct::Text>();
    t.text = text;
    t.fontSize = size;
    t.color = {1, 1, 1, 1};
    t.bold = true;
    t.raycastTarget = false;
    ++widgets;
    return t;
}

// Borrowed pointers to what main changes each frame. The world owns the components, so these hold
// only while it lives and the objects are not destroyed.
struct Screen {
    std::vector<ct::SpriteRenderer*> candies;
    ct::Text* counter = nullptr;
};

// Fills the world and returns the handles main animates. The lambda writes to s by reference, and
// s is complete only once the batch has run it.
Screen build(ct::World& w, bool confetti) {
    Screen s;
    w.batch([&] {
        ct::GameObject& cam = w.createObject("Camera");
        cam.transform().localPosition = {0, 0, -10};
        // The size of 8 is half the background's height of 16, and the background's 9 by 16 has
        // the proportions of a 540x960 window.
        cam.addComponent<ct::Camera>().orthographicSize = 8.f;
        sprite(w, "background", {0, 0, 0}, {9.f, 16.f}, -10);
        for (int t = 0; t < 4; ++t) {
            // Tube centres fall at x = -3, -1, 1 and 3.
            const float x = -3.f + 2.f * float(t);
            // Sorting orders sandwich the candies: tube 0, candies 1, tube front 2.
            sprite(w, "tube", {x, 1.f, 0}, {1.4f, 5.4f}, 0);
            for (int c = 0; c < 7; ++c) {
                // Four candies in the tube, three more lifted above it or waiting on the shelf.
                const std::string name =
                    "candy/" + std::to_string((t * 7 + c) % 31) + "/" + std::to_string(t % 7);
                // Candies 0 to 3 stack from y = -1 up to 2.45 in steps of 1.15; candies 4 to 6 sit
                // side by side at y = 4.6, at x - 0.6, x and x + 0.6.
                const glm::vec3 at = c < 4 ? glm::vec3(x, -1.f + 1.15f * float(c), 0)
                                           : glm::vec3(x - 0.6f + 0.6f * float(c - 4), 4.6f, 0);
                // Created under a shared object name, then given its own sprite. t * 7 + c runs
                // from 0 to 27, below the modulus of 31, so all 28 candies have different sprite
                // names.
                auto& candy = sprite(w, "candy", at, {1.1f, 1.1f}, 1);
                candy.sprite = name;
                s.candies.push_back(&candy);
            }
            sprite(w, "tube-front", {x, 1.f, 0}, {1.4f, 5.4f}, 2);
        }
        sprite(w, "gem", {-3.2f, 6.4f, 0}, {0.8f, 0.8f}, 3);
        sprite(w, "star", {3.2f, 6.4f, 0}, {0.8f, 0.8f}, 3);
        sprite(w, "hand", {1.2f, -0.6f, 0}, {1.6f, 1.6f}, 4);
        if (confetti) {
            ct::GameObject& fx = w.createObject("Confetti");
            fx.transform().localPosition = {0, -2, 0};
            fx.addComponent<ct::ParticleSystem>();
        }

        ct::GameObject& canvas = w.createObject("Canvas");
        canvas.addComponent<ct::Canvas>();
        ct::rectTransformOf(canvas);
        const char* names[] = {"Play", "Levels", "Store", "Online", "Skip", "Reset"};
        for (int b = 0; b < 6; ++b) {
            // Two columns by three rows, filled from the lowest anchor: b = 0 lands at (0.25,
            // 0.07), b = 5 at (0.75, 0.23).
            ct::GameObject& button =
                widget(w, canvas, {0.25f + 0.5f * float(b % 2), 0.07f + 0.08f * float(b / 2)}, {460, 130});
            image(button, "panel", {0.2f + 0.1f * float(b), 0.6f, 0.9f - 0.1f * float(b), 1});
            button.addComponent<ct::Button>();
            label(w, button, names[b], 56);
        }
        for (int t = 0; t < 2; ++t) {
            ct::GameObject& toggle = widget(w, canvas, {0.1f + 0.8f * float(t), 0.93f}, {130, 130});
            image(toggle, "panel", {0.95f, 0.55f, 0.2f, 1});
            ct::GameObject& mark = widget(w, toggle, {0.5f, 0.5f}, {90, 90});
            auto& icon = image(mark, t ? "icon/vibration" : "icon/music-note", {1, 1, 1, 1});
            // The toggle's graphic is the icon on the child object, not the panel behind it.
            toggle.addComponent<ct::Toggle>().graphic = &icon;
        }
        ct::GameObject& field = widget(w, canvas, {0.5f, 0.31f}, {700, 110});
        image(field, "panel", {1, 1, 1, 1});
        auto& input = field.addComponent<ct::InputField>();
        ct::Text& shown = label(w, field, "", 48);
        shown.color = {0.2f, 0.2f, 0.25f, 1};
        // The text component is connected before setText, so the field already has somewhere to
        // show its content.
        input.textComponent = &shown;
        input.setText("Room 123456");
        ct::GameObject& title = widget(w, canvas, {0.5f, 0.86f}, {900, 140});
        label(w, title, "Level 12", 96);
        ct::GameObject& gems = widget(w, canvas, {0.5f, 0.93f}, {400, 90});
        image(gems, "", {0, 0, 0, 0.35f});
        // Kept because main rewrites this text during the run.
        s.counter = &label(w, gems, "0", 64);
        ct::GameObject& help = widget(w, canvas, {0.5f, 0.37f}, {900, 120});
        label(w, help, "Tap a tube, then another to move the top candy", 40).bold = false;
    });
    return s;
}

using ct::bench::percentile;

}  // namespace

// Exits with 64 on bad arguments and 2 when no window opens. A failed screenshot is only reported
// and leaves the exit code at 0.
int main(int argc, char** argv) {
    ct::log::setConsoleLevel(ct::log::Level::Warn);
    int frames = 600;
    bool confetti = false;
    std::string shot;
    ct::SdlOptions options;
    options.audio = false;
    options.softwareRenderer = true;
    for (int i = 1; i < argc; ++i) {
        // A --frames without a value fails this test and falls through to the usage message. A
        // value that is not a number reads as 0 and is raised to 1 frame.
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--confetti"))
            confetti = true;
        else if (!std::strcmp(argv[i], "--accelerated"))
            options.softwareRenderer = false;
        else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc)
            shot = argv[++i];
        else if (!std::strcmp(argv[i], "--software"))
            options.softwareRenderer = true;
        else {
            std::fprintf(
                stderr,
                "usage: %s [--frames N] [--confetti] [--software|--accelerated] [--screenshot FILE]\n",
                argv[0]);
            return 64;
        }
    }
    ct::World world;
    std::string error;
    auto window = ct::createSdlFrontend(options, error);
    if (!window) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    Screen screen = build(world, confetti);

    std::vector<double> renderMs, frameMs;
    const int warmup = 30;  // textures are generated in the first frames
    // Warm-up frames do the full work and are only left out of the samples: with 600 frames the
    // loop runs 630 times. The candies' shift flips sign each frame, so they stay around their
    // places; those with i % 3 == 0 don't move.
    for (int f = 0; f < warmup + frames; ++f) {
        const auto t0 = Clock::now();
        window->pollEvents(world);
        // Something changes every frame, as in play: candies bob, the gem counter counts.
        for (std::size_t i = 0; i < screen.candies.size(); ++i)
            screen.candies[i]->transform().localPosition.x += (f % 2 ? 0.01f : -0.01f) * float(i % 3);
        // A new number every sixth frame, so the label's text changes on some frames and not on
        // others: f = 6 shows 1, f = 12 shows 2.
        if (f % 6 == 0) screen.counter->text = std::to_string(f / 6);
        world.step(1.f / 60.f);
        // Splits the frame: events, changes and step lie before t1, drawing and presenting after
        // it.
        const auto t1 = Clock::now();
        window->render(world);
        const auto t2 = Clock::now();
        if (f < warmup) continue;
        renderMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        frameMs.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
    // Taken after the loop, so it adds nothing to the frame times, but before getrusage, so its
    // memory can count towards the peak.
    if (!shot.empty() && !window->screenshot(shot, error)) std::fprintf(stderr, "%s\n", error.c_str());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The size comes from the world, not from the options, which leave it at its default. The
    // particle count is fixed text, not read from the particle system.
    std::printf("screen: %d sprites, %d widgets%s, %dx%d, %s renderer, %d frames\n", sprites, widgets,
                confetti ? ", 120 confetti particles" : "", world.screenWidth, world.screenHeight,
                options.softwareRenderer ? "software" : "accelerated", frames);
    // percentile sorts its own copy, so the samples can be reused. For 600 samples the median is
    // index 300, p99 index 593, and a fraction of 1.0 gives the slowest frame.
    std::printf("render (draw + present): median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                percentile(renderMs, 0.5), percentile(renderMs, 0.99), percentile(renderMs, 1.0));
    std::printf("whole frame (events + step + render): median %.3f ms, p99 %.3f ms\n",
                percentile(frameMs, 0.5), percentile(frameMs, 0.99));
    // Linux reports ru_maxrss in kilobytes, hence the single division by 1024.
    std::printf("peak memory (maxrss): %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
