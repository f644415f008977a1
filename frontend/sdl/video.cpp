/*
 * Brings up SDL video, a window and a renderer, then brackets each frame between beginFrame, which
 * picks the drawing target, and present, which shows it. An accelerated renderer draws into
 * frame_, re-made whenever the drawable changes size; a software one leaves frame_ null and draws
 * into the window's surface. Which of the two holds decides how pixels are read, sent and saved.
 * The first present sets framed_, and until then there are no partial updates and no screenshots.
 */
#include "frontend/sdl/video.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <cstring>

#include "engine/log/log.h"
#include "frontend/sdl/sdl_frontend.h"

namespace ct {

// Null and "" both count as unset, and one set value is enough for an empty result, meaning no
// problem. SDL_VIDEODRIVER alone passes because it can name a driver that needs no display, such
// as offscreen.
std::string displayProblem(const char* display, const char* waylandDisplay, const char* videoDriver) {
    auto set = [](const char* v) { return v && *v; };
    if (set(display) || set(waylandDisplay) || set(videoDriver)) return {};
    return "no display available (DISPLAY is not set and the offscreen driver was not asked for): "
           "run with --headless, or under xvfb-run";
}

}  // namespace ct

namespace ct::sdl {
namespace {

// Unset, empty and exactly "0" are off; any other value is on, even "false".
bool envFlag(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

std::unique_ptr<Video> Video::open(const SdlOptions& options, std::string& error) {
    error = displayProblem(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                           std::getenv("SDL_VIDEODRIVER"));
    if (!error.empty()) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start SDL video: ") + SDL_GetError();
        return nullptr;
    }
    // Created only after SDL_InitSubSystem has succeeded, because the destructor calls
    // SDL_QuitSubSystem. Each later return of nullptr lets `v` undo whatever exists by then.
    std::unique_ptr<Video> v(new Video());
    v->driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?";
    if (v->driver_ == "offscreen")
        log::info("video: no display, drawing offscreen (SDL offscreen driver): nothing is shown");
    else
        log::info("video: driver " + v->driver_);

    // Smooth scaling of generated textures; the software renderer supports it too.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    const int w = options.width > 0 ? options.width : 540, h = options.height > 0 ? options.height : 960;
    v->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!v->window_) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(v->window_, 180, 320);

    v->software_ = options.softwareRenderer || envFlag("CT_SOFTWARE_RENDERER");
    // Left alone, SDL presents a software frame through an OpenGL texture, which on a machine
    // without a GPU means a second, slower software rasteriser (llvmpipe): blit straight to X.
    if (v->software_) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = v->software_ ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
    if (options.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
    // TARGETTEXTURE is asked for because beginFrame redirects drawing into a texture.
    v->renderer_ = SDL_CreateRenderer(v->window_, -1, flags | SDL_RENDERER_TARGETTEXTURE);
    if (!v->renderer_ && !v->software_) {
        log::warn(std::string("video: no accelerated renderer (") + SDL_GetError() +
                  "), using the software one");
        // Set along with the fallback renderer, so that beginFrame makes no frame texture and
        // present can send single rectangles.
        v->software_ = true;
        v->renderer_ = SDL_CreateRenderer(v->window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!v->renderer_) {
        error = std::string("cannot create a renderer: ") + SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(v->renderer_, &info) == 0 && info.name)
        log::info(std::string("video: renderer ") + info.name);
    v->refreshSize();
    return v;
}

// The texture belongs to the renderer and the renderer to the window, hence this order. The null
// checks cover an open() that stopped halfway.
Video::~Video() {
    if (frame_) SDL_DestroyTexture(frame_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Video::refreshSize() {
    int w = 0, h = 0;
    // When the renderer gives no usable size, the window's own stands in. The clamp below keeps
    // both sides at 1 or more, which forgetFrame relies on: its 0 can then never match.
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0)
        SDL_GetWindowSize(window_, &w, &h);
    width_ = std::max(w, 1);
    height_ = std::max(h, 1);
}

bool Video::resize(int width, int height, std::string& error) {
    // Window coordinates: the drawable's pixels over the display's scale (1 but on high-DPI screens).
    const float sx = pixelScaleX(), sy = pixelScaleY();
    SDL_RestoreWindow(window_);  // a maximised window keeps its size
    // Converts pixels to window units: at a scale of 2, a request for 1080x1920 sets the window to
    // 540x960.
    SDL_SetWindowSize(window_, std::max(1, int(std::lround(float(width) / sx))),
                      std::max(1, int(std::lround(float(height) / sy))));
    // The window system applies it in its own time.
    for (int waited = 0; waited < 1000; waited += 5) {
        // SDL learns of the new size from window events, so they are pumped before each reading;
        // they stay queued for the normal event loop.
        SDL_PumpEvents();
        refreshSize();
        if (width_ == width && height_ == height) return true;
        SDL_Delay(5);
    }
    error = "the window system kept the window at " + std::to_string(width_) + "x" + std::to_string(height_);
    return false;
}

// Divides the width stored by the last refreshSize by the window's present width, so 1080 pixels
// over 540 units gives 2. A window reporting 0 gives 1 rather than a division by zero.
float Video::pixelScaleX() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return w > 0 ? float(width_) / float(w) : 1.f;
}

float Video::pixelScaleY() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return h > 0 ? float(height_) / float(h) : 1.f;
}

bool Video::beginFrame() {
    refreshSize();
    // Needs an earlier present as well as an unchanged size, since before the first one the target
    // holds no finished frame.
    bool kept = framed_ && width_ == lastW_ && height_ == lastH_;
    lastW_ = width_;
    lastH_ = height_;
    if (!software_ && (!frame_ || frameW_ != width_ || frameH_ != height_)) {
        if (frame_) SDL_DestroyTexture(frame_);
        frame_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width_, height_);
        frameW_ = width_;
        frameH_ = height_;
        // A new texture's pixels are undefined, so everything must be drawn again even if the size
        // is the same. If creation failed, frame_ is null and the next frame tries again.
        kept = false;
        if (!frame_) log::error(std::string("video: cannot create the frame texture: ") + SDL_GetError());
    }
    SDL_SetRenderTarget(renderer_, frame_);  // no frame texture: straight into the window
    SDL_RenderSetClipRect(renderer_, nullptr);
    return kept;
}

// The surface belongs to the window and SDL invalidates it on a resize, so ask for it anew rather
// than keep the pointer.
SDL_Surface* Video::windowPixels() const {
    return software_ && !frame_ ? SDL_GetWindowSurface(window_) : nullptr;
}

std::uint32_t Video::pixelFormat() const {
    // Must stay the format beginFrame creates the texture with.
    if (frame_) return SDL_PIXELFORMAT_ARGB8888;
    const Uint32 f = SDL_GetWindowPixelFormat(window_);
    return f == SDL_PIXELFORMAT_UNKNOWN ? Uint32(SDL_PIXELFORMAT_ARGB8888) : f;
}

void Video::present(const std::vector<SDL_Rect>* changed) {
    if (frame_) {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderSetClipRect(renderer_, nullptr);
        // Without blending the frame replaces the window's pixels; otherwise any alpha below 1 in
        // it would mix with the undefined back buffer.
        SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
    }
    // The software renderer draws into the window's surface; presenting sends the whole surface
    // (8 MB at 1080x1920) to the window system and waits for it. Only the changed parts need to go.
    if (software_ && !frame_ && changed && framed_) {
        // SDL batches draw calls, so they must reach the surface before its rectangles are sent.
        // An empty list sends nothing, and a failed update falls back to presenting the whole
        // window.
        SDL_RenderFlush(renderer_);
        if (!changed->empty() &&
            SDL_UpdateWindowSurfaceRects(window_, changed->data(), int(changed->size())) != 0)
            SDL_RenderPresent(renderer_);
    } else {
        SDL_RenderPresent(renderer_);
    }
    framed_ = true;
}

bool Video::savePng(const std::string& file, std::string& error) {
    if (!framed_) {
        error = "no frame has been drawn yet";
        return false;
    }
    // The texture's own size is used because refreshSize may have changed width_ and height_ since
    // it was made.
    const int w = frame_ ? frameW_ : width_, h = frame_ ? frameH_ : height_;
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    if (!shot) {
        error = std::string("cannot allocate the screenshot: ") + SDL_GetError();
        return false;
    }
    // The target is put back after reading, so a screenshot taken between beginFrame and present
    // does not divert later drawing.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, frame_);
    // The surface's pitch is passed because its rows may be padded beyond 3 bytes a pixel.
    const int read =
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, shot->pixels, shot->pitch);
    SDL_SetRenderTarget(renderer_, previous);
    bool ok = read == 0;
    if (!ok) error = std::string("cannot read the frame back: ") + SDL_GetError();
    if (ok && IMG_SavePNG(shot, file.c_str()) != 0) {
        error = "cannot write " + file + ": " + IMG_GetError();
        ok = false;
    }
    SDL_FreeSurface(shot);
    if (ok) log::info("video: screenshot " + file);
    return ok;
}

}  // namespace ct::sdl
