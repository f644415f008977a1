// The demo screen in a real window: runs a few frames, optionally writes a screenshot, exits.
//   ct_window_demo [--frames N] [--screenshot FILE] [--software] [--size WxH]
// Exit status: 0 done, 2 no window could be opened, 3 the screenshot failed, 64 bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/world.h"
#include "frontend/sdl/sdl_frontend.h"
#include "tests/e2e/window/demo_scene.h"

int main(int argc, char** argv) {
    int frames = 3;
    std::string shot;
    ct::SdlOptions options;
    options.audio = false;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--frames") && more) {
            frames = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--screenshot") && more) {
            shot = argv[++i];
        } else if (!std::strcmp(argv[i], "--software")) {
            options.softwareRenderer = true;
        } else if (!std::strcmp(argv[i], "--size") && more &&
                   std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) == 2) {
        } else {
            std::fprintf(stderr, "usage: %s [--frames N] [--screenshot FILE] [--software] [--size WxH]\n",
                         argv[0]);
            return 64;
        }
    }
    ct::World world;
    std::string error;
    std::unique_ptr<ct::Frontend> window = ct::createSdlFrontend(options, error);
    if (!window) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    ct::demo::build(world);
    for (int f = 0; f < frames; ++f) {
        if (!window->pollEvents(world)) break;
        world.step(1.f / 60.f);
        window->render(world);
    }
    if (!shot.empty() && !window->screenshot(shot, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
    }
    return 0;
}
