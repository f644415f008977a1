// The front end in this process, drawing with SDL's offscreen driver (no X server needed): input
// events from SDL's queue reach the engine's Input in bottom-left pixels; texture and text caches.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "frontend/sdl/art/art.h"
#include "frontend/sdl/draw.h"
#include "frontend/sdl/sdl_frontend.h"
#include "frontend/sdl/sprite_names.h"
#include "frontend/sdl/sprite_textures.h"
#include "frontend/sdl/text_renderer.h"
#include "frontend/sdl/ui_painter.h"
#include "frontend/sdl/work_pool.h"

namespace {

// A streaming sprite texture's pixels, row by row (empty if it cannot be locked).
std::vector<Uint32> pixelsOf(const ct::sdl::SpriteTexture& t) {
    void* px = nullptr;
    int pitch = 0;
    const SDL_Rect all{0, 0, t.width, t.height};
    std::vector<Uint32> out;
    if (SDL_LockTexture(t.texture, &all, &px, &pitch) != 0) return out;
    for (int y = 0; y < t.height; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(px) + std::ptrdiff_t(y) * pitch);
        out.insert(out.end(), row, row + t.width);
    }
    SDL_UnlockTexture(t.texture);
    return out;
}

// Drives a whole front end through SDL's own queue: a test builds events, frame() pushes them,
// pollEvents() turns them into the world's input and one step runs on it. Tests then read the
// input state, or render and check the screenshot written to disk. Each test gets a fresh world
// and window, so the first frame() is also the one that brings the window size into the world.
// Rendering must come before a screenshot.
class OffscreenWindow : public ::testing::Test {
protected:
    // The driver is set before the front end is created because SDL reads SDL_VIDEODRIVER when its
    // video subsystem starts.
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ct::SdlOptions o;
        o.audio = false;
        o.softwareRenderer = true;
        window = ct::createSdlFrontend(o, error);
        // A fatal failure in SetUp stops the test body from running, so the tests use window
        // without checking it for null.
        ASSERT_NE(window, nullptr) << error;
    }
    // Pushes the events, lets the window poll them and steps one frame.
    bool frame(std::initializer_list<SDL_Event> events) {
        // The loop variable is a copy because the list's elements are const, while SDL_PushEvent
        // takes a non-const pointer; SDL copies the event into its queue.
        for (SDL_Event e : events) SDL_PushEvent(&e);
        // Polling comes before the step so that the step sees this frame's events. Tests read the
        // pressed and released flags after frame() returns, so the step must not clear them.
        const bool open = window->pollEvents(world);
        world.step(1.f / 60.f);
        return open;
    }
    // Coordinates are window pixels counted from the top left, as SDL reports them. The default
    // `which` stands for an ordinary mouse; SDL_TOUCH_MOUSEID marks an event SDL made from a
    // touch.
    static SDL_Event mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.which = which;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // SDL gives finger positions as fractions of the window, 0 to 1 from the top left, not as
    // pixels. The id is fixed so that a later release belongs to the same touch as the press.
    static SDL_Event finger(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = 7;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    static SDL_Event key(SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        return e;
    }
    ct::World world;
    std::string error;
    // Declared last and so destroyed first, while the world it was polled with still exists.
    std::unique_ptr<ct::Frontend> window;
};

TEST_F(OffscreenWindow, SetsTheScreenSizeFromTheWindow) {
    frame({});
    EXPECT_EQ(world.screenWidth, 540);
    EXPECT_EQ(world.screenHeight, 960);
}

TEST_F(OffscreenWindow, FollowsAResizedWindow) {
    SDL_Window* sdlWindow = nullptr;
    // The front end does not hand out its SDL window, so it is looked up by id. SDL numbers
    // windows from 1, and the scan takes the first live one instead of relying on a fixed id.
    for (Uint32 id = 1; id < 1000 && !sdlWindow; ++id) sdlWindow = SDL_GetWindowFromID(id);
    ASSERT_NE(sdlWindow, nullptr);
    frame({});
    SDL_SetWindowSize(sdlWindow, 360, 640);
    // The new size reaches the world only through another poll, hence a second frame after the
    // resize.
    frame({});
    EXPECT_EQ(world.screenWidth, 360);
    EXPECT_EQ(world.screenHeight, 640);
    window->render(world);
    const std::string file = ::testing::TempDir() + "resized.png";
    ASSERT_TRUE(window->screenshot(file, error)) << error;
    // Reading the file back checks the size of the picture really drawn, which could lag behind
    // the size the world reports.
    SDL_Surface* png = IMG_Load(file.c_str());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->w, 360);
    EXPECT_EQ(png->h, 640);
    SDL_FreeSurface(png);
    std::remove(file.c_str());
    // Pointer positions follow the new height.
    frame({mouse(SDL_MOUSEBUTTONDOWN, 10, 40)});
    // 640 - 40 = 600; a conversion still using the old height would give 920.
    EXPECT_EQ(ct::input(world).pointerPosition(), glm::vec2(10, 600));
}

TEST_F(OffscreenWindow, MouseButtonIsThePointerWithTheOriginAtTheBottomLeft) {
    frame({mouse(SDL_MOUSEBUTTONDOWN, 100, 200)});
    ct::Input& in = ct::input(world);
    EXPECT_TRUE(in.pointerDown());
    // The y axis is flipped against the window height: 960 - 200 = 760 here, and 960 - 940 = 20
    // for the release.
    EXPECT_EQ(in.pointerPosition(), glm::vec2(100, 760));
    frame({mouse(SDL_MOUSEBUTTONUP, 110, 940)});
    EXPECT_TRUE(in.pointerUp());
    EXPECT_EQ(in.pointerPosition(), glm::vec2(110, 20));
}

TEST_F(OffscreenWindow, TouchIsThePointerInPixelsAndItsMouseEchoIsIgnored) {
    // SDL repeats a touch as a mouse event; counted twice, the press would be seen twice.
    frame({finger(SDL_FINGERDOWN, 0.25f, 0.25f), mouse(SDL_MOUSEBUTTONDOWN, 135, 240, SDL_TOUCH_MOUSEID)});
    ct::Input& in = ct::input(world);
    EXPECT_TRUE(in.pointerDown());
    // 0.25 of 540 is 135 across; 0.25 of 960 is 240 down from the top, which is 960 - 240 = 720
    // from the bottom.
    EXPECT_EQ(in.pointerPosition(), glm::vec2(135, 720));
    frame({mouse(SDL_MOUSEBUTTONUP, 135, 240, SDL_TOUCH_MOUSEID)});
    EXPECT_TRUE(in.pointerHeld()) << "the echoed release must not end the touch";
    frame({finger(SDL_FINGERUP, 0.5f, 0.5f)});
    EXPECT_TRUE(in.pointerUp());
    EXPECT_EQ(in.pointerPosition(), glm::vec2(270, 480));
}

TEST_F(OffscreenWindow, KeysAndTypedTextReachInput) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // SDL's text event holds a small fixed array of UTF-8; this string takes three bytes and the
    // terminator, so it fits.
    std::strcpy(text.text.text, "é!");
    frame({key(SDLK_ESCAPE), key(SDLK_BACKSPACE), key(SDLK_RETURN), key(SDLK_a), text});
    ct::Input& in = ct::input(world);
    EXPECT_TRUE(in.backPressed());
    // Escape shows up both as backPressed() and as a key, and the order of the presses is kept.
    // The letter key adds nothing here: printable characters arrive through the text event, so a
    // letter counted in both places would be typed twice.
    EXPECT_EQ(in.keys(), (std::vector<ct::Key>{ct::Key::Back, ct::Key::Backspace, ct::Key::Enter}));
    EXPECT_EQ(in.textInput(), "é!");
}

TEST_F(OffscreenWindow, ClosingTheWindowEndsTheLoop) {
    EXPECT_TRUE(frame({}));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The result is what pollEvents() returned; frame() still steps the world once after the quit
    // event.
    EXPECT_FALSE(frame({quit}));
}

// A screenshot right after a scene's first frame shows its pictures at their exact sizes, not the
// stand-ins drawn while those are still being painted: here the background, pixel for pixel.
TEST_F(OffscreenWindow, AScreenshotShowsThePictureSettled) {
    frame({});
    world.batch([&] {
        ct::GameObject& cam = world.createObject("Camera");
        cam.transform().localPosition = {0, 0, -10};
        // The orthographic size is half the view's height, so 16 units span 960 pixels: 60 pixels
        // per unit, which makes the 9 by 16 sprite 540 by 960.
        cam.addComponent<ct::Camera>().orthographicSize = 8.f;
        auto& bg = world.createObject("Background").addComponent<ct::SpriteRenderer>();
        bg.sprite = "background";
        bg.size = {9.f, 16.f};  // the whole 540x960 window
    });
    frame({});
    window->render(world);
    const std::string file = ::testing::TempDir() + "settled.png";
    ASSERT_TRUE(window->screenshot(file, error)) << error;
    SDL_Surface* png = IMG_Load(file.c_str());
    ASSERT_NE(png, nullptr);
    // RGBA32 fixes the byte order in memory as R, G, B, A on any machine, which the comparison
    // below relies on when it indexes bytes.
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(png);
    ASSERT_NE(shot, nullptr);
    // The expected picture comes from calling the painter directly with the window's size, so the
    // two colours must match those the front end uses for this sprite name.
    const ct::art::Image want =
        ct::art::background(540, 960, ct::art::fromHex(0xFFD9EC), ct::art::fromHex(0xB9E6FF));
    ASSERT_EQ(shot->w, want.width);
    ASSERT_EQ(shot->h, want.height);
    // Counts differing channels, not pixels, so one wrong pixel can add up to three. Alpha is left
    // out.
    int differ = 0;
    for (int y = 0; y < shot->h; ++y) {
        // Rows are stepped by pitch because SDL may pad them beyond four bytes per pixel.
        const auto* row = static_cast<const std::uint8_t*>(shot->pixels) + std::ptrdiff_t(y) * shot->pitch;
        for (int x = 0; x < shot->w; ++x)
            for (int c = 0; c < 3; ++c) differ += row[x * 4 + c] != want.pixel(x, y)[c];
    }
    SDL_FreeSurface(shot);
    EXPECT_EQ(differ, 0);
}

TEST_F(OffscreenWindow, ScreenshotNeedsAFrame) {
    std::string why;
    EXPECT_FALSE(window->screenshot("/tmp/never.png", why));
    EXPECT_NE(why.find("no frame"), std::string::npos) << why;
    window->render(world);
    // A frame exists by now, so this failure comes from the path, and the message must name it.
    EXPECT_FALSE(window->screenshot("/nonexistent-dir/shot.png", why));
    EXPECT_NE(why.find("/nonexistent-dir/shot.png"), std::string::npos) << why;
}

TEST(DisplayProblem, OnlyNoDisplayAndNoDriverIsAnError) {
    struct Case {
        // Null stands for an unset variable and must be treated like an empty one; any one of the
        // three being set is enough to report no problem.
        const char *display, *wayland, *driver;
        bool problem;
    };
    for (const Case& c :
         {Case{nullptr, nullptr, nullptr, true}, Case{"", "", "", true}, Case{":99", nullptr, nullptr, false},
          Case{nullptr, "wayland-0", nullptr, false}, Case{nullptr, nullptr, "offscreen", false}}) {
        const std::string why = ct::displayProblem(c.display, c.wayland, c.driver);
        EXPECT_EQ(!why.empty(), c.problem)
            << (c.display ? c.display : "-") << " " << (c.driver ? c.driver : "-");
        if (c.problem) {
            // The message has to offer both ways out: running without a window, or under a virtual
            // X server.
            EXPECT_NE(why.find("--headless"), std::string::npos);
            EXPECT_NE(why.find("xvfb-run"), std::string::npos);
        }
    }
}

// Sprite textures and text drawn into a plain surface: no window at all.
class SoftwareSurface : public ::testing::Test {
protected:
    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
    }
    // The software renderer draws into the surface, so it goes first. Texture caches are locals of
    // the test bodies and are gone before this runs, while their renderer is still alive.
    void TearDown() override {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

TEST_F(SoftwareSurface, SpriteTexturesFollowTheDrawnSizeInBucketsAndAreDroppedWhenUnused) {
    ct::sdl::SpriteTextures textures(renderer);
    const ct::sdl::SpriteTexture* a = textures.get("candy/3/1", 60, 60);
    ASSERT_NE(a, nullptr);
    EXPECT_GE(a->width, 60);
    EXPECT_EQ(textures.get("candy/3/1", 62, 61), a) << "a small wobble reuses the texture";
    const ct::sdl::SpriteTexture* big = textures.get("candy/3/1", 240, 240);
    ASSERT_NE(big, nullptr);
    EXPECT_GE(big->width, 240);
    EXPECT_EQ(textures.generated(), 2);
    // Non-square shapes keep the drawn aspect.
    const ct::sdl::SpriteTexture* tube = textures.get("tube", 70, 190);
    ASSERT_NE(tube, nullptr);
    EXPECT_NEAR(float(tube->width) / float(tube->height), 70.f / 190.f, 0.03f);
    // A panel's shadow lies outside the rectangle it is drawn over.
    const ct::sdl::SpriteTexture* panel = textures.get("panel", 180, 70);
    ASSERT_NE(panel, nullptr);
    EXPECT_GT(panel->bottom, 0.f);

    EXPECT_EQ(textures.get("square", 10, 10), nullptr) << "plain rectangles need no texture";
    EXPECT_EQ(textures.get("no-such-sprite", 10, 10), nullptr);
    EXPECT_EQ(textures.get("icon/no-such-icon", 10, 10), nullptr);

    for (int i = 0; i < 100; ++i) {
        textures.get("candy/3/1", 60, 60);
        textures.endFrame();
    }
    EXPECT_NE(textures.get("candy/3/1", 60, 60), nullptr);
    // A small picture (a popup's icon) outlives a few seconds unused: a popup opened again is not
    // painted again. A big one goes sooner (it is painted ahead when it is needed again).
    for (int i = 0; i < 400; ++i) textures.endFrame();
    const long made = textures.generated();
    EXPECT_NE(textures.get("candy/3/1", 60, 60), nullptr);
    EXPECT_EQ(textures.generated(), made) << "still there after 400 frames";
    for (int i = 0; i < 2000; ++i) textures.endFrame();
    EXPECT_EQ(textures.count(), 0u);
    EXPECT_EQ(textures.bytes(), 0u);
}

TEST_F(SoftwareSurface, ASpriteThatKeepsItsSizeGetsATextureOfExactlyThatSize) {
    ct::sdl::SpriteTextures textures(renderer);
    textures.endFrame();
    const ct::sdl::SpriteTexture* first = textures.get("candy/5/0", 57, 57);
    ASSERT_NE(first, nullptr);
    // A size seen for the first time gets its bucket. Only when the next frame asks for the same
    // size is an exact texture made, here at once because there is no pool.
    EXPECT_FALSE(first->exact);
    EXPECT_EQ(first->width, ct::sdl::sizeBucket(57));
    textures.endFrame();
    const ct::sdl::SpriteTexture* steady = textures.get("candy/5/0", 57, 57);
    ASSERT_NE(steady, nullptr);
    EXPECT_TRUE(steady->exact);
    EXPECT_EQ(steady->width, 57);

    // A size that changes every frame (a bounce) keeps using its bucket, made once.
    const long before = textures.generated();
    for (int f = 0; f < 6; ++f) {
        textures.endFrame();
        // The scale runs from 1.00 to 1.10, so the tube grows from 70x190 to 77x209. No two frames
        // share a size, so none becomes exact, and the whole range has to fall in one bucket.
        const float k = 1.f + 0.02f * float(f);
        const ct::sdl::SpriteTexture* t = textures.get("tube", 70.f * k, 190.f * k);
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->exact);
    }
    EXPECT_EQ(textures.generated(), before + 1);

    // A panel's exact texture has its body, not its shadow, at the drawn size.
    textures.get("panel", 180, 64);
    textures.endFrame();
    const ct::sdl::SpriteTexture* panel = textures.get("panel", 180, 64);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->exact);
    // The margins are fractions of the texture, so the body's width is the texture's width times
    // what the left and right margins leave. The texture itself is larger than 180 wherever the
    // shadow reaches past the body.
    EXPECT_NEAR(float(panel->width) * (1.f - panel->left - panel->right), 180.f, 0.5f);
    EXPECT_NEAR(float(panel->height) * (1.f - panel->top - panel->bottom), 64.f, 0.5f);
}

// Two 320x240 software targets drawn side by side and compared pixel by pixel.
struct TwoTargets {
    SDL_Surface* a = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Surface* b = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* ra = SDL_CreateSoftwareRenderer(a);
    SDL_Renderer* rb = SDL_CreateSoftwareRenderer(b);
    ~TwoTargets() {
        if (ra) SDL_DestroyRenderer(ra);
        if (rb) SDL_DestroyRenderer(rb);
        SDL_FreeSurface(a);
        SDL_FreeSurface(b);
    }
    void clear() {
        for (SDL_Renderer* r : {ra, rb}) {
            SDL_SetRenderDrawColor(r, 40, 90, 160, 255);
            SDL_RenderClear(r);
        }
    }
    void flush() {
        SDL_RenderFlush(ra);
        SDL_RenderFlush(rb);
    }
    // The largest difference of one colour channel at (x, y).
    int difference(int x, int y) const {
        const auto* pa = static_cast<const std::uint8_t*>(a->pixels) + y * a->pitch + x * 4;
        const auto* pb = static_cast<const std::uint8_t*>(b->pixels) + y * b->pitch + x * 4;
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(pa[c]) - int(pb[c])));
        return d;
    }
};

// A big card's exact picture carries its tint, so its copy is a plain blended one; drawn untinted it
// looks as the untinted picture drawn with the tint. A small one, or a bucket, keeps to modulation.
TEST(SpritePictures, ABigCardsTintIsPaintedInAndLooksAsTheTintedCopy) {
    TwoTargets t;
    ASSERT_TRUE(t.ra && t.rb) << SDL_GetError();
    SDL_Renderer *ra = t.ra, *rb = t.rb;
    const std::optional<ct::sdl::SpriteName> name = ct::sdl::parseSpriteName("panel");
    ASSERT_TRUE(name);
    const std::uint32_t tint = 0xFFF7EB;
    const glm::vec4 colour{1.f, 247.f / 255.f, 235.f / 255.f, 1.f};
    ct::sdl::SpriteTextures ta(ra), tb(rb);
    const ct::sdl::SpriteTexture *tinted = nullptr, *plain = nullptr, *small = nullptr;
    for (int f = 0; f < 2; ++f) {  // exact once the size has held for a frame
        ta.endFrame();
        tb.endFrame();
        tinted = ta.get(*name, 260.f, 180.f, false, nullptr, tint);
        small = ta.get(*name, 100.f, 60.f, false, nullptr, tint);
        plain = tb.get(*name, 260.f, 180.f);
    }
    ASSERT_TRUE(tinted && plain && small);
    EXPECT_TRUE(tinted->exact && tinted->tinted);
    EXPECT_TRUE(plain->exact && !plain->tinted);
    EXPECT_FALSE(small->tinted) << "a small card's modulated copy is cheap";
    t.clear();
    ct::sdl::DrawList la, lb;
    la.reset(320, 240);
    lb.reset(320, 240);
    int owner = 0;
    la.sprite(&owner, 0, tinted, {30.f, 20.f, 260.f, 180.f}, {1.f, 1.f, 1.f, 1.f});
    lb.sprite(&owner, 0, plain, {30.f, 20.f, 260.f, 180.f}, colour);
    for (const ct::sdl::DrawCmd& c : la.commands()) la.run(ra, c, {0, 0, 320, 240});
    for (const ct::sdl::DrawCmd& c : lb.commands()) lb.run(rb, c, {0, 0, 320, 240});
    t.flush();
    int worst = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) worst = std::max(worst, t.difference(x, y));
    EXPECT_LE(worst, 2) << "blending rounds a little differently, no more";
}

// A stretched stand-in reaching past the screen's edge, repainted in small pieces (as the frame
// cache does), looks as the same picture drawn whole: each piece is cut from the texture for its
// own part.
TEST(SpritePictures, AStretchedPictureDrawnInPiecesLooksAsDrawnWhole) {
    TwoTargets t;
    ASSERT_TRUE(t.ra && t.rb) << SDL_GetError();
    SDL_Renderer *ra = t.ra, *rb = t.rb;
    ct::sdl::SpriteTextures ta(ra), tb(rb);
    const ct::sdl::SpriteTexture* pa = ta.get("panel", 400.f, 300.f);
    const ct::sdl::SpriteTexture* pb = tb.get("panel", 400.f, 300.f);
    ASSERT_TRUE(pa && pb);
    ASSERT_FALSE(pa->exact) << "a bucket, stretched";
    t.clear();
    ct::sdl::DrawList la, lb;
    la.reset(320, 240);
    lb.reset(320, 240);
    int owner = 0;
    const glm::vec4 colour{1.f, 0.9f, 0.8f, 1.f};
    la.sprite(&owner, 0, pa, {-40.f, -30.f, 400.f, 300.f}, colour);
    lb.sprite(&owner, 0, pb, {-40.f, -30.f, 400.f, 300.f}, colour);
    for (const ct::sdl::DrawCmd& c : la.commands()) la.run(ra, c, {0, 0, 320, 240});
    for (const ct::sdl::DrawCmd& c : lb.commands())
        for (int y = 0; y < 240; y += 32)
            for (int x = 0; x < 320; x += 32) lb.run(rb, c, {x, y, 32, 32});
    t.flush();
    int off = 0;  // pixels more than a shade apart (a seam, a shifted picture)
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) off += t.difference(x, y) > 4;
    EXPECT_LE(off, 4) << "sampled from a slightly different start: a corner pixel or two, no seams";
}

// A hidden popup's card is painted ahead: when the popup opens, its first frame gets the exact
// picture at once, neither a stand-in nor a wait. It stays while it is asked for, then goes.
TEST_F(SoftwareSurface, APrefetchedCardIsReadyOnItsFirstFrameAndKeptWhileAskedFor) {
    ct::sdl::WorkPool pool(2);
    ct::sdl::SpriteTextures textures(renderer, &pool);
    const std::optional<ct::sdl::SpriteName> card = ct::sdl::parseSpriteName("panel");
    ASSERT_TRUE(card);
    const std::uint32_t tint = 0xFFF7EB;
    textures.prefetch(*card, 600.f, 800.f, tint);
    textures.prefetch(*card, 500.f, 700.f, tint);  // a second one waits for the next frame
    textures.prefetch(*card, 60.f, 40.f, tint);    // small: painted when first seen
    const long before = textures.generated();
    for (int frame = 0; frame < 10000 && textures.generated() < before + 2; ++frame) {
        textures.endFrame();
        textures.prefetch(*card, 600.f, 800.f, tint);
        textures.prefetch(*card, 500.f, 700.f, tint);
        textures.prefetch(*card, 60.f, 40.f, tint);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(textures.generated(), before + 2) << "both big cards, uploaded by prefetch; the small one not";
    textures.endFrame();
    textures.collect();
    const ct::sdl::SpriteTexture* shown = textures.get(*card, 600.f, 800.f, false, nullptr, tint);
    EXPECT_FALSE(textures.finishCollect()) << "nothing to wait for";
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->exact && shown->tinted);
    EXPECT_NEAR(float(shown->width) * (1.f - shown->left - shown->right), 600.f, 0.5f);
    // Scaling in, the card passes through sizes of its own every frame: the exact picture is
    // resampled to each (drawn 1:1) instead of a bucket waited for at each; a card of another
    // shape is not.
    textures.endFrame();
    textures.collect();
    const ct::sdl::SpriteTexture* growing = textures.get(*card, 480.f, 640.f, false, nullptr, tint);
    ASSERT_NE(growing, nullptr);
    EXPECT_TRUE(growing->exact && growing->tinted && growing->topLeftPart);
    EXPECT_NEAR(float(growing->width) * (1.f - growing->left - growing->right), 480.f, 1.f);
    EXPECT_NEAR(float(growing->height) * (1.f - growing->top - growing->bottom), 640.f, 1.f);
    EXPECT_GT(growing->innerW, 0) << "its face still hides what is under it";
    const std::uint64_t firstSize = growing->id;
    EXPECT_EQ(textures.get(*card, 640.f, 300.f, false, nullptr, tint), nullptr) << "painted, waited for";
    EXPECT_TRUE(textures.finishCollect());
    EXPECT_NE(textures.get(*card, 640.f, 300.f, false, nullptr, tint), shown);
    textures.endFrame();
    const ct::sdl::SpriteTexture* next = textures.get(*card, 510.f, 680.f, false, nullptr, tint);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->id, firstSize) << "each size is new pixels";
    for (int frame = 0; frame < 2000; ++frame) {  // long enough for the small stand-ins too
        textures.endFrame();
        if (frame % 16 == 0) textures.prefetch(*card, 600.f, 800.f, tint);
    }
    EXPECT_EQ(textures.count(), 1u) << "the card still asked for is kept, the others dropped";
    for (int frame = 0; frame < 1000; ++frame) textures.endFrame();
    EXPECT_EQ(textures.count(), 0u);
}

// A card growing frame by frame (the level-complete panel's scale-in) is resampled a frame ahead, at
// the size its last frames point to, while the frame in hand is drawn; the next frame takes it, and
// its pixels are those resampling on the spot gives.
TEST_F(SoftwareSurface, AGrowingCardsNextSizeIsResampledAFrameAhead) {
    ct::sdl::WorkPool pool(2);
    ct::sdl::SpriteTextures ahead(renderer, &pool), spot(renderer, &pool);
    const std::optional<ct::sdl::SpriteName> card = ct::sdl::parseSpriteName("panel");
    ASSERT_TRUE(card);
    const std::uint32_t tint = 0xFFF7EB;
    for (ct::sdl::SpriteTextures* t : {&ahead, &spot}) {
        const long before = t->generated();
        for (int frame = 0; frame < 10000 && t->generated() == before; ++frame) {
            t->endFrame();
            t->prefetch(*card, 600.f, 800.f, tint);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(t->generated(), before) << "the card's exact picture";
    }
    // Sizes on a smooth curve, as a tween's: from the fourth frame on, each is where the last three
    // point (the third is not where the first two point, six pixels off).
    auto sizeAt = [](int k) {
        const float g = 110.f + 6.f * float(k) + float(k * k);  // the card's aspect stays 3:4
        return std::pair{3.f * g, 4.f * g};
    };
    // A third of the size (the card's first frames): resampled too, not a stand-in painted for it.
    const ct::sdl::SpriteTexture* small = spot.get(*card, 198.f, 264.f, false, nullptr, tint);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(small->topLeftPart && small->tinted);
    for (int k = 0; k < 8; ++k) {
        const auto [w, h] = sizeAt(k);
        ahead.endFrame();  // `spot` stays in one frame: with no history it resamples each size on the spot
        const long before = ahead.resampledAhead();
        const ct::sdl::SpriteTexture* grown = ahead.get(*card, w, h, false, nullptr, tint);
        ASSERT_NE(grown, nullptr);
        EXPECT_TRUE(grown->topLeftPart && grown->tinted);
        EXPECT_NEAR(float(grown->width) * (1.f - grown->left - grown->right), w, 1.f) << "frame " << k;
        EXPECT_EQ(ahead.resampledAhead() - before, k >= 3 ? 1 : 0) << "frame " << k << " painted the frame before";
        const ct::sdl::SpriteTexture* fresh = spot.get(*card, w, h, false, nullptr, tint);
        ASSERT_NE(fresh, nullptr);
        ASSERT_EQ(grown->width, fresh->width);
        ASSERT_EQ(grown->height, fresh->height);
        EXPECT_EQ(grown->innerW, fresh->innerW);
        const std::vector<Uint32> a = pixelsOf(*grown), b = pixelsOf(*fresh);
        ASSERT_EQ(a.size(), std::size_t(grown->width) * std::size_t(grown->height)) << SDL_GetError();
        EXPECT_TRUE(a == b) << "frame " << k << ": the same pixels";
    }
}

// A popup opened before its card was painted ahead: the card's small bucket stands in, resampled to
// the size drawn with its tint in (copied 1:1), not stretched and tinted by the renderer each frame.
TEST_F(SoftwareSurface, ACardsStandInIsResampledToTheSizeDrawn) {
    ct::sdl::WorkPool pool(2);
    ct::sdl::SpriteTextures textures(renderer, &pool);
    const std::optional<ct::sdl::SpriteName> card = ct::sdl::parseSpriteName("panel");
    ASSERT_TRUE(card);
    const std::uint32_t tint = 0xFFF7EB;
    textures.collect();
    EXPECT_EQ(textures.get(*card, 700.f, 1000.f, false, nullptr, tint), nullptr) << "its bucket, waited for";
    EXPECT_TRUE(textures.finishCollect());
    const ct::sdl::SpriteTexture* shown = textures.get(*card, 700.f, 1000.f, false, nullptr, tint);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->exact);
    EXPECT_TRUE(shown->topLeftPart && shown->tinted);
    EXPECT_EQ(shown->tint, tint);
    EXPECT_NEAR(float(shown->width) * (1.f - shown->left - shown->right), 700.f, 1.f) << "drawn 1:1";
    EXPECT_NEAR(float(shown->height) * (1.f - shown->top - shown->bottom), 1000.f, 1.f);
    EXPECT_GT(shown->innerW, 0) << "its face still hides what is under it";
}

// A card too thin to have its tint painted in (a ribbon, a button) that grows with its panel is
// resampled with the tint it is drawn with multiplied in, as SDL modulates a colour, and drawn
// untinted: a tinted copy of each frame's new pixels could never be kept.
TEST_F(SoftwareSurface, AThinCardResampledForItsTintCarriesIt) {
    ct::sdl::WorkPool pool(2);
    ct::sdl::SpriteTextures textures(renderer, &pool);
    const std::optional<ct::sdl::SpriteName> card = ct::sdl::parseSpriteName("panel");
    ASSERT_TRUE(card);
    const std::uint32_t tint = 0x452961;
    const long before = textures.generated();
    for (int frame = 0; frame < 10000 && textures.generated() == before; ++frame) {
        textures.endFrame();
        textures.prefetch(*card, 600.f, 120.f, tint);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(textures.generated(), before);
    const ct::sdl::SpriteTexture* plain = textures.get(*card, 540.f, 108.f);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->topLeftPart && !plain->tinted) << "resampled from the untinted picture";
    const std::vector<Uint32> untinted = pixelsOf(*plain);
    const ct::sdl::SpriteTexture* tinted = textures.get(*card, 540.f, 108.f, false, nullptr, tint);
    ASSERT_NE(tinted, nullptr);
    EXPECT_TRUE(tinted->tinted);
    EXPECT_EQ(tinted->tint, tint);
    ASSERT_NE(tinted->texture, plain->texture) << "a tint of its own, beside the untinted one";
    const std::vector<Uint32> got = pixelsOf(*tinted);
    ASSERT_EQ(got.size(), untinted.size());
    int off = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Uint32 p = untinted[i];
        const Uint32 want = (p & 0xFF000000u) | ((p >> 16 & 0xFF) * 0x45 / 255) << 16 | ((p >> 8 & 0xFF) * 0x29 / 255) << 8 |
                            (p & 0xFF) * 0x61 / 255;
        off += got[i] != want;
    }
    EXPECT_EQ(off, 0) << "the tint multiplied into every pixel";
}

// Work for the next frame runs after a frame's urgent work: a wait for this frame's pictures never
// runs it on the frame's own thread, a wait for it (the next frame come) does.
TEST(WorkPool, AheadJobsRunAfterUrgentOnesAndOnTheWaitingThreadOnlyWhenAskedFor) {
    ct::sdl::WorkPool pool(1);
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::promise<void> started;
    auto busy = pool.submit([gate, &started] {  // the pool's only thread, held
        started.set_value();
        gate.wait();
    });
    started.get_future().wait();
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id ranAhead{}, ranUrgent{};
    auto later = pool.submitAhead([&] { ranAhead = std::this_thread::get_id(); });
    auto now = pool.submit([&] { ranUrgent = std::this_thread::get_id(); }, true);
    pool.help(now);
    EXPECT_EQ(ranUrgent, self) << "an urgent job is run by the thread waiting for it";
    EXPECT_EQ(later.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "not the next frame's";
    pool.help(later, true);
    EXPECT_EQ(ranAhead, self);
    open.set_value();
    busy.wait();
}

// The menu's hidden popups get their cards painted ahead one a frame (two at a time), each frame
// walking the hidden screens again while the last walk found one to start, not one per periodic walk
// (which left a popup opened in the menu's first second with a stretched stand-in).
TEST_F(SoftwareSurface, HiddenScreensCardsAreStartedOneAFrameUntilEachIs) {
    ct::sdl::WorkPool pool(1);
    // The pool's thread held until told: the cards started stay in flight.
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::future<void> held = pool.submit([gate] { gate.wait(); });
    ct::sdl::SpriteTextures textures(renderer, &pool);
    std::string error;
    auto text = ct::sdl::TextRenderer::open(renderer, "", error);
    ASSERT_TRUE(text) << error;
    ct::sdl::UiPainter painter(textures, *text);
    ct::World world;
    world.screenWidth = 1080;
    world.screenHeight = 1920;
    ct::GameObject& canvas = world.createObject("Canvas");
    canvas.addComponent<ct::Canvas>();
    ct::rectTransformOf(canvas);
    constexpr int kPopups = 4;
    for (int i = 0; i < kPopups; ++i) {
        ct::GameObject& popup = world.createObject("Popup", &canvas);
        ct::RectTransform& rt = ct::rectTransformOf(popup);
        rt.anchorMin = rt.anchorMax = {0.5f, 0.5f};
        rt.sizeDelta = {700.f + 40.f * float(i), 900.f};
        popup.addComponent<ct::Image>().sprite = "panel";
        popup.setActive(false);
    }
    // Two at most are painted at once (each holds megabytes in flight): two frames start two, the
    // next wait, and once those two are done the following frames start the other two.
    auto frame = [&] {
        ct::sdl::DrawList list;
        list.reset(1080, 1920);
        painter.draw(world, list, 1080, 1920, 0.0);
        textures.endFrame();
        return textures.painting() + std::size_t(textures.generated());
    };
    for (std::size_t started : {1u, 2u, 2u, 2u}) EXPECT_EQ(frame(), started);
    open.set_value();
    held.wait();
    EXPECT_TRUE(textures.settle());
    EXPECT_EQ(textures.painting(), 0u);
    EXPECT_EQ(frame(), 3u) << "the walk came back each frame";
    EXPECT_EQ(frame(), std::size_t(kPopups));
}

// A big card's picture names the opaque face inside its rounded corners and shadow: on screen,
// nothing under that part needs drawing.
TEST(SpritePictures, ABigCardNamesItsOpaqueFace) {
    const std::optional<ct::sdl::SpriteName> name = ct::sdl::parseSpriteName("panel");
    ASSERT_TRUE(name);
    for (auto [w, h] : {std::pair{300, 200}, {860, 1180}, {1008, 1448}}) {
        const ct::sdl::SpriteTextures::Pixels p = ct::sdl::SpriteTextures::paint(*name, w, h, false, true);
        ASSERT_GT(p.innerW, 0) << w << "x" << h;
        int clear = 0;
        for (int y = p.innerY; y < p.innerY + p.innerH; ++y)
            for (int x = p.innerX; x < p.innerX + p.innerW; ++x)
                clear += p.argb[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4 + 3] != 255;
        EXPECT_EQ(clear, 0) << w << "x" << h << ": every pixel of the face is opaque";
        EXPECT_GT(long(p.innerW) * p.innerH, long(w) * h / 2) << w << "x" << h << ": most of the card";
    }
    EXPECT_EQ(ct::sdl::SpriteTextures::paint(*name, 100, 60, false, true).innerW, 0) << "small cards: not worth it";
}

TEST(SpritePictures, AnExactPanelsBodyIsTheDrawnSizeSmallToScreenSized) {
    // The margin grows with the size, so the picture's size is found before it is painted.
    const std::optional<ct::sdl::SpriteName> name = ct::sdl::parseSpriteName("panel");
    ASSERT_TRUE(name);
    for (auto [w, h] : {std::pair{6, 6}, {48, 48}, {180, 64}, {333, 91}, {960, 1400}, {1080, 1920}}) {
        const ct::sdl::SpriteTextures::Pixels p = ct::sdl::SpriteTextures::paint(*name, w, h, false, true);
        ASSERT_FALSE(p.argb.empty()) << w << "x" << h;
        EXPECT_NEAR(float(p.width) * (1.f - p.left - p.right), float(w), 0.5f) << w << "x" << h;
        EXPECT_NEAR(float(p.height) * (1.f - p.top - p.bottom), float(h), 0.5f) << w << "x" << h;
        EXPECT_GT(p.width, w) << "the shadow's margin is outside the body";
    }
}

// With a pool, exact sizes are painted in the background (the bucket is drawn meanwhile), and a
// frame's missing buckets are painted together between collect() and finishCollect().
TEST_F(SoftwareSurface, ABackgroundManyWindowsBigIsPaintedAtItsExactSizeForThePartShown) {
    // A race side's background is ~9 windows wide: stretching a bucket of it across the window on
    // each repaint made the software renderer build a scaled copy as big as the whole picture.
    ct::sdl::SpriteTextures textures(renderer);
    const std::optional<ct::sdl::SpriteName> name = ct::sdl::parseSpriteName("background");
    ASSERT_TRUE(name);
    const ct::sdl::PixelWindow shown{2240, 1255, 540, 480};
    const ct::sdl::SpriteTexture* t = nullptr;
    for (int f = 0; f < 3; ++f) {
        textures.endFrame();
        t = textures.get(*name, 5020.f, 2510.f, false, &shown);
    }
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->exact);
    EXPECT_EQ(t->width, 540);
    EXPECT_EQ(t->height, 480);
}

// With a pool, exact sizes are painted in the background (the bucket is drawn meanwhile), and a
// frame's missing buckets are painted together between collect() and finishCollect().
TEST_F(SoftwareSurface, APoolPaintsExactSizesInTheBackgroundAndAFramesBucketsTogether) {
    // Declared before the cache that uses it, so it is destroyed after it.
    ct::sdl::WorkPool pool(2);
    ct::sdl::SpriteTextures textures(renderer, &pool);
    // While collecting, get() notes a missing bucket and returns null. finishCollect() waits until
    // those are painted and returns true if there were any, which tells the caller to ask again.
    textures.collect();
    EXPECT_EQ(textures.get("candy/5/0", 57, 57), nullptr) << "painted on the pool, not here";
    EXPECT_EQ(textures.get("tube", 70, 190), nullptr);
    EXPECT_TRUE(textures.finishCollect());
    const ct::sdl::SpriteTexture* bucket = textures.get("candy/5/0", 57, 57);
    ASSERT_NE(bucket, nullptr);
    EXPECT_FALSE(bucket->exact);
    EXPECT_NE(textures.get("tube", 70, 190), nullptr);
    EXPECT_EQ(textures.generated(), 2);
    textures.collect();
    EXPECT_FALSE(textures.finishCollect()) << "nothing was missing";

    const ct::sdl::SpriteTexture* t = nullptr;
    // Painting time is not known in advance, so this polls with a 1 ms pause; the bound makes a
    // texture that never arrives fail instead of hanging.
    for (int frame = 0; frame < 10000; ++frame) {
        textures.endFrame();
        t = textures.get("candy/5/0", 57, 57);
        ASSERT_NE(t, nullptr) << "the bucket stands in until the exact one is ready";
        if (t->exact) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(t->exact);
    EXPECT_EQ(t->width, 57);
    // The two buckets plus the one exact candy; the tube was not asked for again, so it has no
    // exact version.
    EXPECT_EQ(textures.generated(), 3);

    // Confetti: the first turn of a size is waited for; the other turns are painted behind, the
    // nearest ready one standing in meanwhile.
    ct::sdl::SpriteName piece;
    piece.shape = ct::sdl::SpriteShape::Confetti;
    const long before = textures.generated();
    textures.collect();
    EXPECT_EQ(textures.get(piece, 32, 32, true), nullptr);
    EXPECT_TRUE(textures.finishCollect());
    const ct::sdl::SpriteTexture* upright = textures.get(piece, 32, 32, true);
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(textures.generated(), before + 1) << "only the turn asked for was waited for";
    EXPECT_LT(upright->width * upright->height, 32 * 32) << "its clear border is cut off";
    // The margins are negative when the texture is smaller than the square: one 20 pixels wide
    // needs margins summing to -0.6, as 20 * 1.6 = 32.
    EXPECT_NEAR(float(upright->width) * (1.f - upright->left - upright->right), 32.f, 0.01f)
        << "and its margins still place it in the 32-pixel square";
    EXPECT_NEAR(float(upright->height) * (1.f - upright->top - upright->bottom), 32.f, 0.01f);
    for (int frame = 0; frame < 10000 && textures.generated() < before + ct::sdl::kConfettiTurns; ++frame) {
        textures.endFrame();
        textures.collect();
        for (int turn = 0; turn < ct::sdl::kConfettiTurns; ++turn) {
            piece.turn = turn;
            ASSERT_NE(textures.get(piece, 32, 32, true), nullptr) << "a ready turn stands in";
        }
        // A turn not yet painted must not make the frame wait, since another turn of that size is
        // ready.
        EXPECT_FALSE(textures.finishCollect()) << "nothing to wait for";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(textures.generated(), before + ct::sdl::kConfettiTurns) << "every turn, each once";
    piece.turn = 5;
    EXPECT_NE(textures.get(piece, 32, 32, true), upright) << "its own turn once ready";
}

TEST_F(SoftwareSurface, TextIsCachedPerStringAndSize) {
    std::string error;
    auto text = ct::sdl::TextRenderer::open(renderer, "", error);
    ASSERT_NE(text, nullptr) << error;
    const ct::sdl::TextTexture* a = text->get("Level 12", 40.f, false, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a->height, 40, 4) << "the line height asked for";
    EXPECT_EQ(text->get("Level 12", 40.f, false, 0), a);
    const ct::sdl::TextTexture* bold = text->get("Level 12", 40.f, true, 0);
    ASSERT_NE(bold, nullptr);
    EXPECT_NE(bold, a);
    EXPECT_GT(bold->width, a->width);
    const ct::sdl::TextTexture* wrapped = text->get("one two three four five", 40.f, false, 120);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_LE(wrapped->width, 120);
    EXPECT_GE(wrapped->height, 3 * 40 - 8);
    EXPECT_EQ(text->get("", 40.f, false, 0), nullptr);
    EXPECT_EQ(text->measure("Level 12", 40.f, false), a->width);

    // In a colour: a texture of its own, which drawn plain looks as the white one drawn tinted.
    const std::uint32_t purple = 0x452961;
    const ct::sdl::TextTexture* coloured = text->get("Level 12", 40.f, false, 0, ct::sdl::TextHAlign::Left, purple);
    ASSERT_NE(coloured, nullptr);
    EXPECT_NE(coloured, a);
    EXPECT_EQ(coloured->width, a->width);
    EXPECT_EQ(text->get("Level 12", 40.f, false, 0, ct::sdl::TextHAlign::Left, purple), coloured);
    auto drawn = [&](const ct::sdl::TextTexture& t, bool tinted) {
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, t.width, t.height, 32, SDL_PIXELFORMAT_RGB888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
        SDL_SetRenderDrawColor(r, 240, 230, 200, 255);
        SDL_RenderClear(r);
        // The texture belongs to the fixture's renderer: its pixels are read back and drawn here.
        std::vector<Uint32> px(std::size_t(t.width * t.height));
        SDL_Texture* copy = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_Texture* back = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, t.width, t.height);
        SDL_SetRenderTarget(renderer, back);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
        SDL_RenderClear(renderer);
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer, t.texture, nullptr, nullptr);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), t.width * 4);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
        SDL_DestroyTexture(back);
        SDL_UpdateTexture(copy, nullptr, px.data(), t.width * 4);
        SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
        if (tinted) SDL_SetTextureColorMod(copy, purple >> 16 & 0xFF, purple >> 8 & 0xFF, purple & 0xFF);
        SDL_RenderCopy(r, copy, nullptr, nullptr);
        SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), t.width * 4);
        SDL_DestroyTexture(copy);
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(target);
        return px;
    };
    const std::vector<Uint32> tinted = drawn(*a, true), baked = drawn(*coloured, false);
    int worst = 0, ink = 0;
    for (std::size_t i = 0; i < tinted.size(); ++i) {
        ink += tinted[i] != 0xFFF0E6C8u;
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int(tinted[i] >> shift & 0xFF) - int(baked[i] >> shift & 0xFF)));
    }
    EXPECT_GT(ink, 100) << "the text is drawn";
    EXPECT_LE(worst, 2) << "the colour in the texture looks as the tint";
}

// A label growing with its card asks for a new size every frame: its last texture stands in (drawn
// scaled) until it keeps a size for two frames, then that size is rendered.
TEST_F(SoftwareSurface, ATextWhoseSizeChangesEveryFrameDrawsItsLastTextureMeanwhile) {
    std::string error;
    auto text = ct::sdl::TextRenderer::open(renderer, "", error);
    ASSERT_NE(text, nullptr) << error;
    const ct::sdl::TextTexture* first = text->get("NEXT", 40.f, true, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pointSize, text->pointSizeFor(40.f));
    text->endFrame();
    const ct::sdl::TextTexture* growing = text->get("NEXT", 48.f, true, 0);
    EXPECT_EQ(growing, first) << "a new size on the next frame: the last texture, to draw scaled";
    EXPECT_EQ(text->get("NEXT", 48.f, true, 0), first) << "the same frame asks again";
    EXPECT_NE(text->get("NEXT", 48.f, false, 0), first) << "another face is another text";
    EXPECT_NE(text->get("NEXT", 80.f, true, 0, ct::sdl::TextHAlign::Center), first) << "another alignment";
    text->endFrame();
    const ct::sdl::TextTexture* settled = text->get("NEXT", 48.f, true, 0);
    ASSERT_NE(settled, nullptr);
    EXPECT_EQ(settled->pointSize, text->pointSizeFor(48.f)) << "the size kept: rendered at it";
    EXPECT_GT(settled->height, first->height);
    text->endFrame();
    const ct::sdl::TextTexture* far = text->get("NEXT", 80.f, true, 0);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->pointSize, text->pointSizeFor(80.f)) << "far from the last size: rendered, not blurred";
    for (int f = 0; f < 3; ++f) text->endFrame();
    EXPECT_EQ(text->get("NEXT", 40.f, true, 0), first) << "after a pause a size is drawn as it is";
}

TEST(Fonts, AMissingFontFileFallsBackToTheSystemFont) {
    ct::sdl::FontFiles files;
    std::string error;
    ::setenv("CT_FONT", "/nonexistent/font.ttf", 1);
    // Both the path passed in and the one in CT_FONT are missing, so only the system lookup is
    // left. The checks below expect DejaVu Sans to be installed.
    ASSERT_TRUE(ct::sdl::findFonts("/also/missing.ttf", files, error)) << "falls back to the system font";
    EXPECT_NE(files.regular.find("DejaVuSans"), std::string::npos);
    EXPECT_NE(files.bold.find("Bold"), std::string::npos);
    ::unsetenv("CT_FONT");
}

TEST(SpriteNames, ParseTheNamesScenesUse) {
    using ct::sdl::SpriteShape;
    struct Case {
        const char* name;
        bool ok;
        SpriteShape shape;
        int colour, variant;
    };
    // Colour 30 is the highest accepted and 31 is refused. A missing or empty candy variant reads
    // as 0, while confetti requires its number and stores it as the variant. Rows with ok false
    // carry filler in the other fields.
    for (const Case& c : {
             Case{"", true, SpriteShape::Rect, 0, 0},
             Case{"square", true, SpriteShape::Rect, 0, 0},
             Case{"candy/30/6", true, SpriteShape::Candy, 30, 6},
             Case{"candy/4", true, SpriteShape::Candy, 4, 0},
             Case{"candy/31/0", false, SpriteShape::Rect, 0, 0},
             Case{"candy/x", false, SpriteShape::Rect, 0, 0},
             Case{"candy/2/", true, SpriteShape::Candy, 2, 0},
             Case{"tube", true, SpriteShape::Tube, 0, 0},
             Case{"tube-front", true, SpriteShape::TubeFront, 0, 0},
             Case{"tube/1", false, SpriteShape::Rect, 0, 0},
             Case{"confetti/12", true, SpriteShape::Confetti, 0, 12},
             Case{"confetti", false, SpriteShape::Rect, 0, 0},
             Case{"icon/gear", true, SpriteShape::Icon, 0, 0},
             Case{"icon/", false, SpriteShape::Rect, 0, 0},
             Case{"circle", true, SpriteShape::Circle, 0, 0},
             Case{"sqare", false, SpriteShape::Rect, 0, 0},
         }) {
        auto n = ct::sdl::parseSpriteName(c.name);
        ASSERT_EQ(n.has_value(), c.ok) << c.name;
        if (!n) continue;
        EXPECT_EQ(n->shape, c.shape) << c.name;
        EXPECT_EQ(n->colour, c.colour) << c.name;
        EXPECT_EQ(n->variant, c.variant) << c.name;
    }
}

TEST(SpriteNames, SizeBucketsCoverTheSizeInQuarterOctaves) {
    int previous = 0;
    for (float px = 1.f; px < 3000.f; px *= 1.07f) {
        const int b = ct::sdl::sizeBucket(px);
        EXPECT_GE(b, std::min(px, 2048.f) - 0.01f) << px;
        EXPECT_LE(b, std::max(8.f, px * 1.2f) + 1.f) << px;
        EXPECT_GE(b, previous);
        EXPECT_EQ(ct::sdl::sizeBucket(float(b)), b) << px << ": a bucket's own size is that bucket";
        previous = b;
    }
    for (int px = 8; px <= 2048; ++px) {  // every whole size: a particle is drawn at its bucket
        const int b = ct::sdl::sizeBucket(float(px));
        EXPECT_EQ(ct::sdl::sizeBucket(float(b)), b) << px;
    }
    EXPECT_EQ(ct::sdl::sizeBucket(std::nanf("")), 8);
    EXPECT_NEAR(ct::sdl::aspectBucket(0.5f), 0.5f, 1e-4f);
    EXPECT_NEAR(ct::sdl::aspectBucket(0.37f), 0.37f, 0.37f * 0.015f);
    EXPECT_EQ(ct::sdl::aspectBucket(0.f), 1.f);
}

}  // namespace
