// The demo screen in a real window: runs a few frames, optionally writes a screenshot, exits.
//   ct_window_demo [--frames N] [--screenshot FILE] [--software] [--size WxH] [--moving] [--check-window]
// --moving moves the candy and the red square every frame; --check-window then reads the window
// back from the X server and compares it with the frame drawn (what the window system was sent).
// Exit status: 0 done, 2 no window could be opened, 3 the screenshot failed, 4 the X window shows
// something else than the frame, 64 bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <SDL.h>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "frontend/sdl/sdl_frontend.h"
#include "tests/e2e/window/demo_scene.h"

// Last: X11's macros (None, Bool, Status), which SDL_syswm.h brings too, would clash with our names.
#include <SDL_syswm.h>
#ifdef CT_DEMO_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

// Pixels of the window that the X server shows and the frame's own differ; -1: cannot tell.
int windowDiffers() {
#ifdef CT_DEMO_X11
    SDL_Window* window = SDL_GetWindowFromID(1);  // the front end's only window
    SDL_Surface* frame = window ? SDL_GetWindowSurface(window) : nullptr;
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!frame || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return -1;
    XSync(wm.info.x11.display, False);
    XImage* shown = XGetImage(wm.info.x11.display, wm.info.x11.window, 0, 0, unsigned(frame->w), unsigned(frame->h),
                              AllPlanes, ZPixmap);
    if (!shown) return -1;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(frame, SDL_PIXELFORMAT_RGB888, 0);
    int differ = 0;
    for (int y = 0; rgb && y < frame->h; ++y)
        for (int x = 0; x < frame->w; ++x) {
            const Uint32 want = static_cast<const Uint32*>(rgb->pixels)[y * rgb->pitch / 4 + x] & 0xFFFFFFu;
            differ += (XGetPixel(shown, x, y) & 0xFFFFFFu) != want;
        }
    SDL_FreeSurface(rgb);
    XDestroyImage(shown);
    return differ;
#else
    return -1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 3;
    std::string shot;
    bool moving = false, checkWindow = false;
    ct::SdlOptions options;
    options.audio = false;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--frames") && more) {
            frames = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--screenshot") && more) {
            shot = argv[++i];
        } else if (!std::strcmp(argv[i], "--moving")) {
            moving = true;
        } else if (!std::strcmp(argv[i], "--check-window")) {
            checkWindow = true;
        } else if (!std::strcmp(argv[i], "--software")) {
            options.softwareRenderer = true;
        } else if (!std::strcmp(argv[i], "--size") && more &&
                   std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) == 2) {
        } else {
            std::fprintf(stderr,
                         "usage: %s [--frames N] [--screenshot FILE] [--software] [--size WxH] [--moving] "
                         "[--check-window]\n",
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
        if (moving)
            for (const char* name : {"Candy", "Red"})
                if (ct::GameObject* o = world.findByPath(name))
                    o->transform().localPosition.x += (f / 20) % 2 ? -0.05f : 0.05f;
        world.step(1.f / 60.f);
        window->render(world);
    }
    if (checkWindow) {
        const int differ = windowDiffers();
        if (differ != 0) {
            std::fprintf(stderr, differ < 0 ? "cannot read the X window back\n" : "%d pixels of the X window differ\n",
                         differ);
            return 4;
        }
    }
    if (!shot.empty() && !window->screenshot(shot, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
    }
    return 0;
}
