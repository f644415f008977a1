#pragma once
// Generated textures for sprite names, made on first use at a resolution matched to the size they
// are drawn at and kept while they are drawn. Two kinds:
//   - bucketed sizes (see sprite_names.h): a sprite whose size animates reuses one texture, scaled;
//   - the exact drawn size, made once a sprite has kept its size for a frame: drawn 1:1, which is
//     sharper and, in the software renderer, several times cheaper than a scaled, blended copy.
// A big window resize brings new (sharper) textures; the old ones are dropped when unused.
//
// With a WorkPool the pictures are painted on its threads: exact sizes in the background (the
// bucket is drawn until the exact one is ready, a frame or a few later), and, between collect() and
// finishCollect(), every bucket a frame lacks at once, so that a new screen's first frame waits for
// the slowest picture rather than for all of them in turn. A big picture seen for the first time
// (a new screen's background) is made at its exact size straight away: stretching a stand-in of
// that size costs more per frame than the wait. Without one, everything is made on the
// spot (exact sizes within a time budget per frame).
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace ct::sdl {

struct SpriteName;

// A texture and the part of it that a sprite's rectangle covers (a panel's shadow lies outside
// its body): margins as fractions of the texture's width and height.
struct SpriteTexture {
    SDL_Texture* texture = nullptr;
    std::uint64_t id = 0;  // newTextureId(): tells this texture's pixels from any other's
    int width = 0, height = 0;
    float left = 0.f, top = 0.f, right = 0.f, bottom = 0.f;
    bool opaque = false;  // every pixel opaque: drawn without blending when untinted alpha
    bool exact = false;   // made at the size it is drawn at
    bool tinted = false;  // the tint asked for is painted in: draw it untinted (alpha still applies)
    std::uint32_t tint = 0xFFFFFF;  // ... that tint
    int innerX = 0, innerY = 0, innerW = 0, innerH = 0;  // texels all opaque (a card's face); w 0: none known
    long lastUsed = 0;
    bool topLeftPart = false;  // the picture is the top left width x height of a bigger texture
    // A card's pixels (ARGB8888 rows), kept to resample it to the sizes it passes through while it
    // grows or shrinks; null for other pictures.
    std::shared_ptr<const std::vector<std::uint8_t>> argb;
};

class WorkPool;

// A part of a sprite's rectangle, pixels from its top left (w == 0: all of it).
struct PixelWindow {
    int x = 0, y = 0, w = 0, h = 0;
};

class SpriteTextures {
public:
    // `pool` (may be null) must outlive this.
    explicit SpriteTextures(SDL_Renderer* renderer, WorkPool* pool = nullptr)
        : renderer_(renderer), pool_(pool) {}
    ~SpriteTextures();
    SpriteTextures(const SpriteTextures&) = delete;
    SpriteTextures& operator=(const SpriteTextures&) = delete;

    // The texture for sprite `name` drawn wPx × hPx large; nullptr for a plain rectangle (fill it
    // with the tint) or a name no generator knows (logged once).
    const SpriteTexture* get(std::string_view name, float wPx, float hPx);
    // The same, parsed already. `white` makes a greyscale copy for tinting (particles). `shown`: the
    // part of a big sprite that the screen shows (a background wider than the window); pictures
    // that can be drawn in part (backgrounds) are then made at their exact size for that part only,
    // with negative margins, so that drawing them over the whole rectangle puts the part in place.
    // `tint` (0xRRGGBB, the colour it is drawn with): a big card's exact picture is painted in that
    // colour (`tinted`), so its copy needs no colour modulation, which in software costs several
    // times a plain blended copy.
    const SpriteTexture* get(const SpriteName& name, float wPx, float hPx, bool white = false,
                             const PixelWindow* shown = nullptr, std::uint32_t tint = kNoTint);
    static constexpr std::uint32_t kNoTint = 0xFFFFFF;
    // A big picture about to be needed (a hidden popup's card, drawn once the popup opens): its
    // exact size is painted in the background, at most one new one a frame, and kept while it is
    // asked for, so the popup's first frame draws it 1:1 rather than waiting or stretching a
    // stand-in. Small pictures and those made already cost nothing here.
    void prefetch(const SpriteName& name, float wPx, float hPx, std::uint32_t tint = kNoTint);
    // A prefetch this frame started a picture, uploaded one, or waited for two in flight to end (so
    // more may be waiting their turn).
    bool prefetchBusy() const { return prefetched_ || uploadedAhead_ || waitingAhead_; }
    // Once per frame: drops textures that have not been drawn for a while.
    void endFrame();
    // From collect() on, a missing bucket texture is started on the pool and get() returns nullptr
    // for it; finishCollect() waits for those, makes their textures and says whether there were
    // any (then draw the frame again). Without a pool both do nothing.
    void collect();
    bool finishCollect();
    // Waits for every picture the last frames asked for, exact sizes included, and makes their
    // textures; says whether there were any (then draw again): screenshots show the settled picture.
    bool settle();

    std::size_t count() const { return cache_.size(); }
    std::size_t bytes() const { return bytes_; }
    long generated() const { return generated_; }  // textures made so far (tests, benchmarks)
    long resampledAhead() const { return aheadUsed_; }  // growing cards' frames painted a frame ahead
    std::size_t painting() const { return pending_.size(); }  // pictures started and not uploaded yet

    // A picture ready for upload, painted on any thread.
    struct Pixels {
        std::vector<std::uint8_t> argb;  // ARGB8888 rows; empty: the generator drew nothing
        int width = 0, height = 0;
        float left = 0.f, top = 0.f, right = 0.f, bottom = 0.f;
        bool opaque = false, exact = false, tinted = false;
        std::uint32_t tint = 0xFFFFFF;
        int innerX = 0, innerY = 0, innerW = 0, innerH = 0;
        bool resizable = false;  // a card's picture: its pixels are kept to resample from
    };
    static Pixels paint(const SpriteName& name, int w, int h, bool white, bool exact, PixelWindow part = {},
                        std::uint32_t tint = kNoTint);

private:
    SpriteTexture upload(Pixels&& p);
    SpriteTexture make(const SpriteName& name, int w, int h, bool white, bool exact);
    struct Pending {
        std::future<Pixels> pixels;
        long asked = 0;       // frame of the last get() that wanted it
        bool needed = false;  // a frame waits for it (finishCollect), rather than using a stand-in
    };
    const SpriteTexture* takeIfReady(const std::string& key, bool wait);
    // `from` (a card with its pixels kept) resampled on the pool to a body of w x h: drawn 1:1.
    const SpriteTexture* resized(const SpriteTexture& from, const std::string& key, int w, int h, std::uint32_t tint);
    // The key of a picture made at its exact size (`part`: the piece of a big sprite painted).
    static std::string exactKey(const std::string& base, int w, int h, const PixelWindow& part, std::uint32_t tint);
    static std::uint32_t tintFor(const SpriteName& name, int w, int h, std::uint32_t tint);

    SDL_Renderer* renderer_;
    WorkPool* pool_;
    bool collecting_ = false;
    std::unordered_map<std::string, Pending> pending_;  // being painted on the pool
    std::unordered_map<std::string, SpriteTexture> cache_;
    // Per card being resampled: two textures as big as the card may grow, one drawn this frame and
    // one being filled on the pool at the size guessed for the next frame.
    struct Resized {
        Resized() = default;
        Resized(const Resized&) = delete;
        Resized& operator=(const Resized&) = delete;
        ~Resized();
        void finishAhead();
        SpriteTexture shown;
        std::uint64_t madeFrom = 0;  // id of the picture `shown` was resampled from
        int capW = 0, capH = 0;
        SDL_Texture* spare = nullptr;
        struct Size {
            long frame;
            int w, h;
        };
        std::vector<Size> sizes;  // the body sizes of the last frames asked for (at most three)
        std::vector<std::future<void>> ahead;  // filling `spare`
        int aheadBody[2] = {0, 0}, aheadSize[2] = {0, 0};
        std::uint64_t aheadFrom = 0;
        std::uint32_t bake = kNoTint;  // the tint multiplied in (kNoTint: none)
    };
    static SpriteTexture resizedLook(const SpriteTexture& from, int tw, int th, std::uint32_t bake);
    void startAhead(Resized& slot, const SpriteTexture& from);
    std::unordered_map<std::string, Resized> resized_;
    long aheadUsed_ = 0;
    std::unordered_map<std::string, long> wanted_;     // exact sizes not made yet: frame of the last ask
    std::unordered_map<std::string, long> lastDrawn_;  // kinds of sprite (names, any size): frame last asked
    double exactBudgetMs_ = 0.0;                       // time left this frame for exact-size textures
    bool prefetched_ = false;                          // a prefetch was started this frame
    bool uploadedAhead_ = false;                       // ... or uploaded
    bool waitingAhead_ = false;                        // ... or was held back by those in flight
    std::unordered_set<std::string> unknown_;          // names already reported
    std::size_t bytes_ = 0;
    long frame_ = 0;
    long generated_ = 0;
};

}  // namespace ct::sdl
