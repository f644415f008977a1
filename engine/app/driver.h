#pragma once
// The automation driver: one JSON request in, one JSON reply out (see README.md for the protocol).
// Requests are answered between frames, on the main thread. A bad request gets ok:false with an
// error naming the problem; the game goes on.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ct {

class World;

inline constexpr long kDriverMaxFrames = 10'000'000;       // one request never steps more (46 h at 60 fps)
inline constexpr std::size_t kDriverMaxLineBytes = 1 << 20;  // a longer request line is refused unread

struct DriverHooks {
    float frameSeconds = 1.f / 60.f;  // game seconds per stepped frame (seconds -> frames for step and tap)
    std::function<void()> stepFrame;  // runs one frame; empty: world.step(frameSeconds)
    long maxFrames = kDriverMaxFrames;  // the most frames one step, wait or tap hold may ask for
    // Asked before every frame of a step or wait: non-empty (a signal, the end of input) stops the
    // request at once with that reason, and the caller then ends the run.
    std::function<std::string()> interrupted;
    // Writes a PNG of the current frame to the file it is given (a temporary file beside the target:
    // the driver checks it and renames it into place); empty when there is no window.
    std::function<bool(const std::string& file, std::string& error)> screenshot;
    // Resizes the window and gives the world its new size; empty when there is no window (the
    // driver then sets the world's screen itself). False, with the reason, when it cannot.
    std::function<bool(int width, int height, std::string& error)> resize;
};

class Driver {
public:
    explicit Driver(World& world, DriverHooks hooks = {});
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Answers one request line; returns the reply as one line of JSON without the newline.
    std::string handle(std::string_view line);
    // The reply to a line that was not kept because it was longer than kDriverMaxLineBytes.
    static std::string refuseLongLine(std::size_t bytes);
    // True once a `quit` request has been answered: the caller writes that reply, then exits 0.
    bool quitRequested() const;
    // One frame: feeds the pointer events of taps that fall due, then steps the world.
    void stepFrame();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ct
