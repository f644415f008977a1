#pragma once
// The window and its renderer. The last presented frame stays readable for screenshots: the
// software renderer draws into the window's own pixels, which presenting leaves as they are; an
// accelerated renderer draws into an offscreen texture that is then copied to the window (its
// presented back buffer holds nothing defined).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace ct {
struct SdlOptions;
}

namespace ct::sdl {

class Video {
public:
    // Initialises SDL video and opens the window; nullptr with `error` set when it cannot.
    static std::unique_ptr<Video> open(const SdlOptions& options, std::string& error);
    ~Video();
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    // Drawable size in pixels (what the world calls its screen); the window's size scaled for high DPI.
    int width() const { return width_; }
    int height() const { return height_; }
    // Window coordinates → drawable pixels (differ on high-DPI screens).
    float pixelScaleX() const;
    float pixelScaleY() const;
    void refreshSize();
    // Asks the window system for a drawable of `width`×`height` pixels and waits (a second at
    // most) until it is; false, with the size it kept, when it is not.
    bool resize(int width, int height, std::string& error);
    bool software() const { return software_; }
    const std::string& driver() const { return driver_; }

    // Starts a frame: targets the frame texture (re-made at the current size) when there is one.
    // Nothing is cleared. True when the target still holds the last frame's pixels (same size,
    // same texture), so that only what changed needs drawing.
    bool beginFrame();
    // The next beginFrame() reports the target as not kept (the window's pixels were replaced).
    void forgetFrame() { lastW_ = lastH_ = 0; }
    // What a frame is drawn into: the frame texture, or nullptr for the window itself.
    SDL_Texture* frameTarget() const { return frame_; }
    // The window's own pixels, which a software renderer with no frame texture draws into (and so
    // may be written directly between flushes); nullptr otherwise.
    SDL_Surface* windowPixels() const;
    // The pixel format of the window's pixels (an SDL_PixelFormatEnum).
    std::uint32_t pixelFormat() const;
    // Copies the frame to the window and presents it. `changed` (may be null: all of it): the
    // rectangles of the frame that differ from the last one presented; in software only those are
    // sent to the window system, which otherwise copies the whole window every frame.
    void present(const std::vector<SDL_Rect>* changed = nullptr);
    // Writes the last presented frame as a PNG.
    bool savePng(const std::string& file, std::string& error);

private:
    Video() = default;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_ = nullptr;
    int frameW_ = 0, frameH_ = 0;
    int width_ = 0, height_ = 0;
    bool software_ = false;
    bool framed_ = false;  // a frame has been drawn
    int lastW_ = 0, lastH_ = 0;  // size of the last frame begun
    std::string driver_;
};

}  // namespace ct::sdl
