// The demo screen drawn in a real X server (Xvfb) and in SDL's offscreen driver, both with the
// software renderer, checked through the screenshot it writes.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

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

fs::path workDir() {
    return fs::temp_directory_path() / ("ct-window-" + std::to_string(::getpid()));
}

std::string shotPath(const char* name) {
    fs::create_directories(workDir());
    return (workDir() / name).string();
}

// The pictures stay behind only when a check failed, to be looked at.
void removePicturesUnlessFailed() {
    std::error_code ec;
    if (!::testing::Test::HasFailure()) fs::remove_all(workDir(), ec);
}

bool haveXvfb() {
    return std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
}

// xvfb-run looking for a free display from a number of this process's own, so tests that start X
// servers at the same moment do not race for the same one.
std::string xvfbRun() {
    return "xvfb-run -a -n " + std::to_string(100 + ::getpid() % 5000) + " -s '-screen 0 540x960x24'";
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
    ASSERT_EQ(runDemo(xvfbRun(), file), 0);
    checkDemoScreenshot(file);
    removePicturesUnlessFailed();
}

// Only the parts of a frame that changed are sent to the X server: after frames of moving sprites
// and confetti, the window the X server shows is the frame drawn, pixel for pixel.
TEST(WindowScreenshot, TheXWindowShowsEachFrameAsDrawnThoughOnlyChangesAreSent) {
    if (!haveXvfb())
        GTEST_SKIP() << "xvfb-run is not installed (apt-get install xvfb xauth): no X server to test in";
    const std::string cmd = xvfbRun() + " '" CT_WINDOW_DEMO "' --software --frames 50 --moving --check-window";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: the X window differs from the frame";
}

TEST(WindowScreenshot, OffscreenDriverDrawsTheSamePicture) {
    const std::string file = shotPath("offscreen.png");
    ASSERT_EQ(runDemo("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen", file), 0);
    checkDemoScreenshot(file);
    removePicturesUnlessFailed();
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

// The real game in a window, played through its driver: a tap on the demo's square (which moves
// to its next colour when pressed) shows in the window's pictures before and after.
TEST(WindowScreenshot, RealGameWindowShowsATapMadeThroughTheDriver) {
#ifndef CANDYTUBES_EXE
    GTEST_SKIP() << "the candytubes binary is not part of this build";
#else
    if (!haveXvfb())
        GTEST_SKIP() << "xvfb-run is not installed (apt-get install xvfb xauth): no X server to test in";
    const std::string before = shotPath("game-before.png"), after = shotPath("game-after.png");
    const std::string requests = shotPath("requests.jsonl"), replies = shotPath("replies.jsonl");
    {
        std::ofstream r(requests);
        r << R"({"id":1,"cmd":"step","frames":3})"
          << "\n"
          << R"({"id":2,"cmd":"screenshot","file":")" << before << "\"}\n"
          << R"({"id":3,"cmd":"tap","path":"Shapes/Square"})"
          << "\n"
          << R"({"id":4,"cmd":"step","frames":3})"
          << "\n"
          << R"({"id":5,"cmd":"screenshot","file":")" << after << "\"}\n"
          << R"({"id":6,"cmd":"quit"})"
          << "\n";
    }
    const std::string dataDir = shotPath("game-data");
    const std::string cmd =
        xvfbRun() + " env CT_SOFTWARE_RENDERER=1 '" CANDYTUBES_EXE "' --demo --driver --seed 1 --data-dir '" +
        dataDir + "' < '" + requests + "' > '" + replies + "'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;

    std::ifstream in(replies);
    std::string line;
    nlohmann::json tap;
    int ok = 0;
    while (std::getline(in, line)) {
        const nlohmann::json reply = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(reply.is_discarded()) << line;
        EXPECT_TRUE(reply.value("ok", false)) << line;
        ok += reply.value("ok", false) ? 1 : 0;
        if (reply.value("id", 0) == 3) tap = reply;
    }
    EXPECT_EQ(ok, 6);
    ASSERT_TRUE(tap.contains("x") && tap.contains("y")) << tap.dump();
    // The driver speaks bottom-left pixels; the picture's rows run from the top.
    const int x = int(tap["x"].get<double>()), y = ct::demo::kHeight - 1 - int(tap["y"].get<double>());

    Pixels first(before), second(after);
    ASSERT_NE(first.s, nullptr) << IMG_GetError();
    ASSERT_NE(second.s, nullptr) << IMG_GetError();
    EXPECT_TRUE(first.is(x, y, 255, 204, 64, 3)) << "the square's first colour (gold)";
    EXPECT_TRUE(second.is(x, y, 89, 204, 255, 3)) << "after the tap: its next colour (sky blue)";
    EXPECT_TRUE(first.is(5, ct::demo::kHeight / 2, 41, 31, 61, 3)) << "the demo camera's background";
    removePicturesUnlessFailed();
#endif
}

// A live resize through the driver: the window takes the new shape, the next frame is drawn at it
// and the menu turns to its landscape arrangement, whose controls a tap then finds where they are.
TEST(WindowScreenshot, TheDriverResizesTheGameWindowAndTheLayoutFollows) {
#ifndef CANDYTUBES_EXE
    GTEST_SKIP() << "the candytubes binary is not part of this build";
#else
    if (!haveXvfb())
        GTEST_SKIP() << "xvfb-run is not installed (apt-get install xvfb xauth): no X server to test in";
    const std::string shot = shotPath("resized.png");
    const std::string requests = shotPath("resize-requests.jsonl"), replies = shotPath("resize-replies.jsonl");
    {
        std::ofstream r(requests);
        r << R"({"id":1,"cmd":"step","frames":10})" << "\n"
          << R"({"id":2,"cmd":"resize","width":1024,"height":576,"safeArea":[0,0,24,64]})" << "\n"
          << R"({"id":3,"cmd":"step","frames":2})" << "\n"
          << R"({"id":4,"cmd":"inspect","path":"MenuCanvas"})" << "\n"
          << R"({"id":5,"cmd":"point","path":"MenuCanvas/MainMenu/StoreButton"})" << "\n"
          << R"({"id":6,"cmd":"screenshot","file":")" << shot << "\"}\n"
          << R"({"id":7,"cmd":"quit"})" << "\n";
    }
    const std::string cmd = "xvfb-run -a -n " + std::to_string(100 + (::getpid() + 7) % 5000) +
                            " -s '-screen 0 1100x1100x24' env CT_SOFTWARE_RENDERER=1 '" CANDYTUBES_EXE
                            "' --scene main --ads off --driver --seed 1 --data-dir '" +
                            shotPath("resize-data") + "' < '" + requests + "' > '" + replies + "'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    std::map<int, nlohmann::json> reply;
    std::ifstream in(replies);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json r = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(r.is_discarded()) << line;
        EXPECT_TRUE(r.value("ok", false)) << line;
        reply[r.value("id", 0)] = r;
    }
    EXPECT_EQ(reply[2]["width"], 1024);
    EXPECT_EQ(reply[2]["height"], 576);
    bool landscape = false;
    for (const nlohmann::json& c : reply[4]["components"])
        if (c["type"] == "Canvas") landscape = c["fields"].value("landscape", false);
    EXPECT_TRUE(landscape) << reply[4].dump();
    // The store's icon sits in the bottom-left corner, clear of the safe area's 64 px on the left.
    const double x = reply[5].value("x", 0.0), y = reply[5].value("y", 0.0);
    EXPECT_GT(x, 64.0);
    EXPECT_LT(x, 1024.0 / 2);
    EXPECT_LT(y, 576.0 / 2);
    Pixels png(shot);
    ASSERT_NE(png.s, nullptr) << IMG_GetError();
    EXPECT_EQ(png.s->w, 1024);
    EXPECT_EQ(png.s->h, 576);
    removePicturesUnlessFailed();
#endif
}

}  // namespace
