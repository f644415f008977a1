#include "frontend/sdl/sdl_frontend.h"

#include <SDL.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/ui/text.h"
#include "frontend/sdl/clip_sounds.h"
#include "frontend/sdl/draw.h"
#include "frontend/sdl/event_pump.h"
#include "frontend/sdl/frame_cache.h"
#include "frontend/sdl/rumble.h"
#include "frontend/sdl/scene_painter.h"
#include "frontend/sdl/sdl_audio.h"
#include "frontend/sdl/sprite_textures.h"
#include "frontend/sdl/text_renderer.h"
#include "frontend/sdl/ui_painter.h"
#include "frontend/sdl/video.h"
#include "frontend/sdl/work_pool.h"

namespace ct {
namespace {

// What the worlds hold as their sound backend. It outlives every window, so a world that is torn
// down after its window (its sources stopping as they go) calls into silence, never into freed memory.
class AudioBridge final : public AudioBackend {
public:
    AudioBackend* target = nullptr;
    void playMusic(int ch, const std::string& clip, bool loop, float v) override {
        if (target) target->playMusic(ch, clip, loop, v);
    }
    void stopMusic(int ch) override {
        if (target) target->stopMusic(ch);
    }
    void pauseMusic(int ch) override {
        if (target) target->pauseMusic(ch);
    }
    void resumeMusic(int ch) override {
        if (target) target->resumeMusic(ch);
    }
    void setVolume(int ch, float v) override {
        if (target) target->setVolume(ch, v);
    }
    void setMuted(int ch, bool m) override {
        if (target) target->setMuted(ch, m);
    }
    void playEffect(const std::string& clip, float v) override {
        if (target) target->playEffect(clip, v);
    }
    bool clipLength(const std::string& clip, float& s) override {
        return target && target->clipLength(clip, s);
    }
};

AudioBridge& audioBridge() {
    static AudioBridge bridge;
    return bridge;
}

class SdlFrontend final : public Frontend {
public:
    bool open(const SdlOptions& options, std::string& error);
    ~SdlFrontend() override;

    bool pollEvents(World& world) override;
    void render(World& world) override;
    bool screenshot(const std::string& file, std::string& error) override;
    bool resize(int width, int height, std::string& error) override { return video_->resize(width, height, error); }

private:
    void attach(World& world);

    bool sdlStarted_ = false;
    std::unique_ptr<sdl::WorkPool> pool_;  // outlives the textures it paints for
    std::unique_ptr<sdl::Video> video_;
    std::unique_ptr<sdl::SpriteTextures> sprites_;
    std::shared_ptr<sdl::TextRenderer> text_;  // the worlds' TextMeasure holds it weakly
    std::unique_ptr<sdl::ScenePainter> scene_;
    std::unique_ptr<sdl::UiPainter> ui_;
    sdl::DrawList frame_;  // this frame's drawing, kept for its capacity
    std::unique_ptr<sdl::FrameCache> cache_;
    std::unique_ptr<sdl::SdlAudio> audio_;
    std::unique_ptr<sdl::Rumble> rumble_;
    World* attached_ = nullptr;
    bool rendered_ = false;  // a frame of attached_ has been drawn
};

bool SdlFrontend::open(const SdlOptions& options, std::string& error) {
    // Pictures are painted on the pool's threads in buffers of megabytes. With glibc's moving
    // threshold those come from each thread's own heap once the first is freed, and stay there:
    // the process kept a copy of every big card per thread (1080x1920: 280 MB after a few popups,
    // 110 MB with this). Big blocks are mapped and given back on their own.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot start SDL: ") + SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    video_ = sdl::Video::open(options, error);
    if (!video_) return false;
    text_ = sdl::TextRenderer::open(video_->renderer(), options.fontPath, error);
    if (!text_) return false;
    pool_ = std::make_unique<sdl::WorkPool>();
    sprites_ = std::make_unique<sdl::SpriteTextures>(video_->renderer(), pool_.get());
    scene_ = std::make_unique<sdl::ScenePainter>(*sprites_);
    ui_ = std::make_unique<sdl::UiPainter>(*sprites_, *text_);
    if (options.audio) {
        std::string audioError;
        audio_ = sdl::SdlAudio::open(sdl::generatedClip, audioError);
        if (audio_)
            audio_->prefetch(sdl::generatedMusicNames());  // made once the first frame is up
        else
            log::warn("audio: " + audioError + "; no sound");
        audioBridge().target = audio_.get();
    }
    if (options.device) rumble_ = std::make_unique<sdl::Rumble>(*options.device);
    SDL_StartTextInput();
    return true;
}

SdlFrontend::~SdlFrontend() {
    if (audioBridge().target == audio_.get()) audioBridge().target = nullptr;
    audio_.reset();
    rumble_.reset();
    cache_.reset();
    ui_.reset();
    scene_.reset();
    sprites_.reset();
    text_.reset();
    video_.reset();
    pool_.reset();
    if (sdlStarted_) SDL_Quit();
}

void SdlFrontend::attach(World& world) {
    world.screenWidth = video_->width();
    world.screenHeight = video_->height();
    // A world made where an earlier one was (one after another on the stack) is a new world all
    // the same: its sound has no backend yet.
    if (attached_ == &world && (!audio_ || audio(world).backend() == &audioBridge())) return;
    attached_ = &world;
    rendered_ = false;
    if (audio_) audio(world).attachBackend(&audioBridge());
    // Texts that fit their width are measured with the font they are drawn in, while it is open.
    world.service<TextMeasure>().width = [font = std::weak_ptr<sdl::TextRenderer>(text_)](
                                             const std::string& text, float lineHeightPx, bool bold) {
        const std::shared_ptr<sdl::TextRenderer> open = font.lock();
        return open ? float(open->measure(text, lineHeightPx, bold)) : 0.f;
    };
}

bool SdlFrontend::pollEvents(World& world) {
    video_->refreshSize();
    attach(world);
    const sdl::PointerSpace space{video_->width(), video_->height(), video_->pixelScaleX(),
                                  video_->pixelScaleY()};
    Input& in = input(world);
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (rumble_) rumble_->handle(e);
        // The window's pixels may be new (a new surface after a size change, shown again after
        // being hidden): the next frame is copied whole, not only where it changed.
        if (e.type == SDL_WINDOWEVENT && e.window.event != SDL_WINDOWEVENT_MOVED &&
            e.window.event != SDL_WINDOWEVENT_ENTER && e.window.event != SDL_WINDOWEVENT_LEAVE &&
            e.window.event != SDL_WINDOWEVENT_FOCUS_GAINED && e.window.event != SDL_WINDOWEVENT_FOCUS_LOST)
            video_->forgetFrame();
        switch (sdl::feedEvent(e, space, in)) {
            case sdl::EventResult::Quit:
                open = false;
                break;
            case sdl::EventResult::Resized:
                video_->refreshSize();
                attach(world);
                break;
            default:
                break;
        }
    }
    return open;
}

void SdlFrontend::render(World& world) {
    const bool kept = video_->beginFrame();
    attach(world);
    const int w = video_->width(), h = video_->height();
    // Pictures the frame lacks are painted side by side on the pool, then the frame is recorded again.
    sprites_->collect();
    for (int pass = 0; pass < 2; ++pass) {
        frame_.reset(w, h);
        scene_->draw(world, frame_, w, h);
        ui_->draw(world, frame_, w, h, world.clock().unscaledTime());
        if (pass == 0 && !sprites_->finishCollect()) break;
    }
    if (!cache_) cache_ = std::make_unique<sdl::FrameCache>(video_->renderer(), video_->pixelFormat());
    cache_->draw(frame_, video_->frameTarget(), kept, video_->windowPixels());
    video_->present(&cache_->changed());
    rendered_ = true;
    sprites_->endFrame();
    text_->endFrame();
    if (audio_) audio_->update();
}

bool SdlFrontend::screenshot(const std::string& file, std::string& error) {
    // The picture as it settles, whatever the machine's speed: pictures still being painted at
    // their exact size are waited for, and the frame drawn again with them (a sprite is asked for
    // its exact size once it has kept its size for two frames).
    if (attached_ && rendered_)  // the world last drawn, which the caller keeps alive until here
        for (int i = 0; i < 3; ++i) {
            const bool more = sprites_->settle();
            if (!more && i > 0) break;
            render(*attached_);
        }
    return video_->savePng(file, error);
}

}  // namespace

std::unique_ptr<Frontend> createSdlFrontend(const SdlOptions& options, std::string& error) {
    error.clear();
    auto f = std::make_unique<SdlFrontend>();
    if (!f->open(options, error)) {
        log::error("window: " + error);
        return nullptr;
    }
    return f;
}

}  // namespace ct
