// The demo screen drawn in a real X server (Xvfb) and in SDL's offscreen driver, both with the
// software renderer, checked through the screenshot it writes.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/window/demo_scene.h"

namespace {

namespace fs = std::filesystem;

struct Pixels {
    SDL_Surface* s = nullptr;
    explicit Pixels(const std::string& file) {
        if (SDL_Surface* raw = IMG_Load(file.c_str())) {
            s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGB24, 0);
            SDL_FreeSurface(raw);
        }
    }
    ~Pixels() { SDL_FreeSurface(s); }
    const Uint8* at(int x, int y) const {
        return static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 3;
    }
    bool is(int x, int y, Uint8 r, Uint8 g, Uint8 b, int tol = 0) const {
        const Uint8* p = at(x, y);
        return std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
    }
};

std::string shotPath(const char* name) {
    fs::path dir = fs::temp_directory_path() / ("ct-window-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return (dir / name).string();
}

bool haveXvfb() {
    return std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
}

// Runs the demo under `launcher` and returns its exit status.
int runDemo(const std::string& launcher, const std::string& file) {
    const std::string cmd =
        launcher + " '" CT_WINDOW_DEMO "' --software --frames 3 --screenshot '" + file + "'";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void checkDemoScreenshot(const std::string& file) {
    Pixels png(file);
    ASSERT_NE(png.s, nullptr) << "cannot read " << file << ": " << IMG_GetError();
    ASSERT_EQ(png.s->w, ct::demo::kWidth);
    ASSERT_EQ(png.s->h, ct::demo::kHeight);
    for (const ct::demo::Probe& p : ct::demo::kProbes) {
        const Uint8* got = png.at(p.x, p.y);
        EXPECT_TRUE(png.is(p.x, p.y, p.r, p.g, p.b, p.tolerance))
            << p.what << " at (" << p.x << "," << p.y << "): got " << int(got[0]) << "," << int(got[1]) << ","
            << int(got[2]);
    }

    // The lower camera's viewport is half below the window: of the square straddling the window's
    // bottom edge exactly its upper half (48 of 96 px) shows, and nothing of the square in the
    // hidden half of its view appears anywhere.
    auto rowsOf = [&](int x, Uint8 r, Uint8 g, Uint8 b) {
        int n = 0;
        for (int y = 0; y < png.s->h; ++y) n += png.is(x, y, r, g, b) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(rowsOf(414, 255, 0, 255), 48) << "square across the window's bottom edge";
    // The square across the top of the lower camera's viewport is cut at that edge too.
    EXPECT_EQ(rowsOf(126, 255, 128, 0), 48) << "square across the lower camera's top edge";
    EXPECT_EQ(rowsOf(126, 255, 0, 0), 96) << "a 1-unit sprite under a camera of 96 px per unit";
    int blueRun = 0, longestBlue = 0;
    for (int y = 0; y < png.s->h; ++y)
        for (int x = 0; x < png.s->w; ++x) {
            blueRun =
                png.is(x, y, ct::demo::kHiddenBlue[0], ct::demo::kHiddenBlue[1], ct::demo::kHiddenBlue[2])
                    ? blueRun + 1
                    : 0;
            longestBlue = std::max(longestBlue, blueRun);
        }
    EXPECT_LT(longestBlue, 10) << "the square in the hidden half of the lower camera was drawn";

    // The button: a green panel with its white bold label on it.
    const auto [x0, y0, x1, y1] = ct::demo::kButtonBox;
    const Uint8* body = png.at(x0 + 12, (y0 + y1) / 2);
    EXPECT_GT(body[1], 120);
    EXPECT_LT(body[0], 110);
    EXPECT_LT(body[2], 120);
    int white = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) white += png.is(x, y, 255, 255, 255, 30) ? 1 : 0;
    EXPECT_GT(white, 150) << "the button's label";
}

TEST(WindowScreenshot, XvfbWindowShowsCamerasSpritesAndWidgets) {
    if (!haveXvfb())
        GTEST_SKIP() << "xvfb-run is not installed (apt-get install xvfb xauth): no X server to test in";
    const std::string file = shotPath("xvfb.png");
    ASSERT_EQ(runDemo("xvfb-run -a -s '-screen 0 540x960x24'", file), 0);
    checkDemoScreenshot(file);
}

TEST(WindowScreenshot, OffscreenDriverDrawsTheSamePicture) {
    const std::string file = shotPath("offscreen.png");
    ASSERT_EQ(runDemo("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen", file), 0);
    checkDemoScreenshot(file);
}

TEST(WindowScreenshot, NoDisplayFailsWithAHint) {
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" CT_WINDOW_DEMO
                            "' --software 2>&1 | grep -q 'no display available.*--headless'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::string status = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" CT_WINDOW_DEMO
                               "' --software >/dev/null 2>&1";
    const int rc = std::system(status.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2);
}

}  // namespace
