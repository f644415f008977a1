// The frame cache redraws only what changed, so every frame it draws must match the same frame
// drawn from nothing. Two software renderers side by side: one keeps its cache across a long run of
// random changes (moves, colour changes, reorders, sprites coming and going, confetti over them),
// the other draws each frame afresh; their pixels must be equal after every frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "frontend/sdl/blend_fill.h"
#include "frontend/sdl/draw.h"
#include "frontend/sdl/frame_cache.h"
#include "frontend/sdl/sprite_textures.h"

namespace {

using ct::sdl::DrawList;
using ct::sdl::FrameCache;
using ct::sdl::Quad;
using ct::sdl::SpriteTexture;

constexpr int W = 160, H = 240;
constexpr int kTile = 32;  // the frame cache's tile

// One drawn thing of the test scene.
struct Thing {
    int owner = 0;     // identity, stable while it lives
    int texture = -1;  // index into the side's textures; -1: a plain fill
    float x = 0.f, y = 0.f;
    glm::vec4 colour{1.f};
};

struct Scene {
    std::vector<Thing> things;  // in drawing order
    std::vector<Thing> over;    // drawn after the confetti: a popup's dimming and card over it
    bool confetti = false;
    float confettiTime = 0.f;
};

// A renderer on its own surface with the test's textures: an opaque block, a soft translucent
// disc and a piece of confetti.
struct Side {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::vector<SpriteTexture> textures;
    std::vector<SDL_Texture*> owned;

    Side() {
        surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGB888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        textures.push_back(make(24, 36, true));
        textures.push_back(make(30, 30, false));
        textures.push_back(make(8, 8, false));
        textures.push_back(makeCard(60, 80, 5));
    }
    // A card: a soft edge `edge` texels wide around an opaque face, which the texture names.
    SpriteTexture makeCard(int w, int h, int edge) {
        std::vector<Uint32> px(std::size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int d = std::min({x, y, w - 1 - x, h - 1 - y});
                const Uint32 a = d >= edge ? 255u : Uint32(40 + 40 * d);
                px[std::size_t(y * w + x)] = (a << 24) | (Uint32(200 - y) << 16) | (Uint32(x * 3) << 8) | 0x90u;
            }
        SpriteTexture t;
        t.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        SDL_UpdateTexture(t.texture, nullptr, px.data(), w * 4);
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
        owned.push_back(t.texture);
        t.id = ct::sdl::newTextureId();
        t.width = w;
        t.height = h;
        t.exact = true;
        t.innerX = t.innerY = edge;
        t.innerW = w - 2 * edge;
        t.innerH = h - 2 * edge;
        return t;
    }
    ~Side() {
        for (SDL_Texture* t : owned) SDL_DestroyTexture(t);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    SpriteTexture make(int w, int h, bool opaque) {
        std::vector<Uint32> px(std::size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float dx = (float(x) + 0.5f) / float(w) - 0.5f,
                            dy = (float(y) + 0.5f) / float(h) - 0.5f;
                const Uint32 a =
                    opaque ? 255u : Uint32(std::max(0.f, 1.f - 2.f * std::sqrt(dx * dx + dy * dy)) * 255.f);
                px[std::size_t(y * w + x)] =
                    (a << 24) | (Uint32(x * 9 % 256) << 16) | (Uint32(y * 7 % 256) << 8) | 0x60u;
            }
        SpriteTexture t;
        t.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        SDL_UpdateTexture(t.texture, nullptr, px.data(), w * 4);
        owned.push_back(t.texture);
        t.id = ct::sdl::newTextureId();
        t.width = w;
        t.height = h;
        t.opaque = opaque;
        t.exact = true;
        return t;
    }
    void record(const Scene& s, DrawList& list, const std::vector<int>& owners) const {
        list.reset(W, H);
        const SDL_Rect top{0, 0, W, H / 2};
        for (const Thing& t : s.things) {
            // Some things draw only in the top half, as in a split screen.
            list.setClip(t.owner % 5 == 0 ? &top : nullptr);
            const SpriteTexture* tex = t.texture >= 0 ? &textures[std::size_t(t.texture)] : nullptr;
            const float w = tex ? float(tex->width) : 20.f, h = tex ? float(tex->height) : 14.f;
            if (t.owner == 2)  // a radial fill (a countdown ring): triangles, not a copy
                list.spriteRadial(&owners[2], 0, tex, Quad{t.x, t.y, w, h}, t.colour,
                                  0.2f + 0.7f * t.colour.g, 30.f, true);
            else
                list.sprite(&owners[std::size_t(t.owner)], 0, tex, Quad{t.x, t.y, w, h}, t.colour);
        }
        list.setClip(nullptr);
        if (s.confetti) {
            // Under a popup, a few pieces only, so that most of the screen is not redrawn.
            for (int i = 0; i < (s.over.empty() ? 30 : 3); ++i) {
                const float a = s.confettiTime * 3.f + float(i);
                list.piece(&owners.back(), i, textures[2],
                           Quad{float(W) * 0.5f + 60.f * std::sin(a * 0.7f),
                                20.f + float(i * 7) + 10.f * std::cos(a), 8.f, 8.f},
                           {1.f, 0.5f, 0.3f, 1.f});
            }
        }
        for (const Thing& t : s.over) {
            const SpriteTexture* tex = t.texture >= 0 ? &textures[std::size_t(t.texture)] : nullptr;
            const Quad q = tex ? Quad{t.x, t.y, float(tex->width), float(tex->height)} : Quad{0.f, 0.f, float(W), float(H)};
            list.sprite(&owners[std::size_t(t.owner)], 0, tex, q, t.colour);
        }
    }
    std::vector<Uint32> pixels() const {
        std::vector<Uint32> out(std::size_t(W * H));
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), W * 4);
        for (Uint32& p : out) p |= 0xFF000000u;  // the window has no alpha
        return out;
    }
};

Scene startScene() {
    Scene s;
    // A camera clear, a backdrop, then blocks, discs and fills.
    s.things.push_back({0, -1, 0.f, 0.f, {0.2f, 0.2f, 0.3f, 1.f}});
    for (int i = 1; i < 14; ++i)
        s.things.push_back({i,
                            i % 3 == 0 ? -1 : i % 2,
                            float(i * 11 % 130),
                            float(i * 17 % 200),
                            {1.f, 1.f - 0.05f * float(i), 0.8f, i % 4 == 0 ? 0.6f : 1.f}});
    return s;
}

class FrameCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(FrameCacheTest, EveryFrameMatchesTheSameFrameDrawnFromNothing) {
    // Given the target's pixels, the cache draws straight into them while nothing is live, and
    // goes back to its picture when confetti comes: both ways, and the switches between them.
    for (bool intoPixels : {false, true}) {
        SCOPED_TRACE(intoPixels ? "drawing into the target's pixels while nothing is live" : "through the picture");
        Side kept, fresh;
        FrameCache cache(kept.renderer, SDL_PIXELFORMAT_RGB888);
        // Drawn whole every frame; it sees the same frames, so it makes the same tinted copies.
        FrameCache whole(fresh.renderer, SDL_PIXELFORMAT_RGB888);
        std::vector<int> owners(64);
        Scene scene = startScene();
        std::mt19937 rng(7);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        int nextOwner = 14;
        int copiesUsed = 0;
        for (int frame = 0; frame < 400; ++frame) {
            const int what = pick(9);
            auto& t = scene.things;
            if (frame % 7 == 0) {
                // Nothing changes.
            } else if (what == 0 && t.size() > 2) {
                Thing& m = t[std::size_t(1 + pick(int(t.size()) - 1))];
                m.x += float(pick(21) - 10), m.y += float(pick(21) - 10);
            } else if (what == 1 && t.size() > 2) {
                t[std::size_t(1 + pick(int(t.size()) - 1))].colour.g = float(pick(256)) / 255.f;
            } else if (what == 2 && t.size() > 3) {
                std::swap(t[std::size_t(1 + pick(int(t.size()) - 1))],
                          t[std::size_t(1 + pick(int(t.size()) - 1))]);
            } else if (what == 3 && t.size() > 4) {
                t.erase(t.begin() + 1 + pick(int(t.size()) - 1));
            } else if (what == 4 && t.size() < 30 && nextOwner < 62) {
                t.insert(t.begin() + 1 + pick(int(t.size())),
                         Thing{nextOwner++, pick(4) - 1, float(pick(W)), float(pick(H)), {0.9f, 0.4f, 1.f, 1.f}});
            } else if (what == 5) {
                scene.confetti = !scene.confetti;
            } else if (what == 7) {
                // A translucent dimming of the whole screen and a card over the confetti, or gone.
                if (scene.over.empty())
                    scene.over = {{40, -1, 0.f, 0.f, {0.1f, 0.05f, 0.2f, 0.6f}}, {41, 3, 50.f, 90.f, glm::vec4(1.f)}};
                else
                    scene.over.clear();
            } else if (what == 8 && !scene.over.empty()) {
                Thing& card = scene.over.back();
                card.x += float(pick(9) - 4);
                card.colour.b = float(pick(256)) / 255.f;
            } else if (what == 6) {
                // A big opaque block over most of the screen, then gone again.
                auto big = std::find_if(t.begin(), t.end(), [](const Thing& x) { return x.owner == 63; });
                if (big == t.end())
                    t.push_back({63, -1, 2.f, 3.f, {0.1f, 0.6f, 0.3f, 1.f}});
                else
                    t.erase(big);
            }
            scene.confettiTime += 1.f / 60.f;

            DrawList a, b;
            kept.record(scene, a, owners);
            cache.draw(a, nullptr, frame > 0, intoPixels ? kept.surface : nullptr);
            fresh.record(scene, b, owners);
            whole.invalidate();
            whole.draw(b, nullptr, false);
            SDL_RenderFlush(kept.renderer);
            SDL_RenderFlush(fresh.renderer);
            copiesUsed += cache.stats().fromTintedCopies;
            const std::vector<Uint32> pa = kept.pixels(), pb = fresh.pixels();
            int differ = 0, firstX = -1, firstY = -1;
            for (int i = 0; i < W * H; ++i)
                if (pa[std::size_t(i)] != pb[std::size_t(i)] && differ++ == 0) firstX = i % W, firstY = i / W;
            ASSERT_EQ(differ, 0) << "frame " << frame << " (change " << what << "): first at " << firstX << ","
                                 << firstY;
        }
        EXPECT_GT(copiesUsed, 0) << "the run draws tinted pictures from their copies too";
    }
}

TEST_F(FrameCacheTest, OnlyWhatChangedIsRedrawnAndHiddenFillsAreSkipped) {
    Side side;
    FrameCache cache(side.renderer, SDL_PIXELFORMAT_RGB888);
    std::vector<int> owners(64);
    Scene scene;
    scene.things.push_back({0, -1, 0.f, 0.f, {0.2f, 0.2f, 0.3f, 1.f}});  // a fill under the backdrop
    DrawList list;
    auto frame = [&] {
        side.record(scene, list, owners);
        // A full-screen opaque backdrop after the fill, as a background sprite after a camera's clear.
        list.sprite(&owners[60], 0, nullptr, Quad{0.f, 0.f, float(W), float(H)}, {0.5f, 0.7f, 0.9f, 1.f});
        for (const Thing& t :
             std::vector<Thing>{{1, 0, 10.f, 10.f, glm::vec4(1.f)}, {2, 1, 60.f, 100.f, glm::vec4(1.f)}})
            list.sprite(&owners[std::size_t(t.owner)], 0, &side.textures[std::size_t(t.texture)],
                        Quad{t.x + (t.owner == 1 ? scene.confettiTime : 0.f), t.y,
                             float(side.textures[std::size_t(t.texture)].width),
                             float(side.textures[std::size_t(t.texture)].height)},
                        t.colour);
        cache.draw(list, nullptr, true);
    };
    frame();
    EXPECT_TRUE(cache.stats().full) << "the first frame draws everything";
    EXPECT_EQ(cache.stats().hidden, 1) << "the fill under the opaque backdrop is skipped";
    frame();
    EXPECT_EQ(cache.stats().redrawnPixels, 0) << "nothing changed";
    EXPECT_EQ(cache.stats().copiedPixels, 0) << "the window still shows it";
    scene.confettiTime = 3.f;  // the block moves three pixels right
    frame();
    EXPECT_EQ(cache.stats().redrawnPixels, long(27 * 36)) << "its old and new places, no more";
    cache.invalidate();
    frame();
    EXPECT_TRUE(cache.stats().full);
}

TEST_F(FrameCacheTest, ARectangleUnderAnOpaqueCommandIsDrawnFromThatCommandOn) {
    Side side;
    FrameCache cache(side.renderer, SDL_PIXELFORMAT_RGB888);
    std::vector<int> owners(8);
    DrawList list;
    float x = 40.f;
    auto frame = [&] {
        list.reset(W, H);
        // The screen, a card over most of it, an opaque backdrop (a scroll view), a disc moving on it.
        list.sprite(&owners[0], 0, nullptr, Quad{0.f, 0.f, float(W), float(H)}, {0.2f, 0.2f, 0.3f, 1.f});
        list.sprite(&owners[1], 0, &side.textures[1], Quad{5.f, 5.f, 150.f, 230.f}, {1.f, 0.8f, 0.8f, 0.9f});
        list.sprite(&owners[2], 0, nullptr, Quad{20.f, 40.f, 120.f, 160.f}, {1.f, 1.f, 0.9f, 1.f});
        list.sprite(&owners[3], 0, &side.textures[1], Quad{x, 60.f, 30.f, 30.f}, {1.f, 0.5f, 0.6f, 1.f});
        cache.draw(list, nullptr, true);
    };
    frame();
    EXPECT_EQ(cache.stats().underCover, 0) << "the first frame draws the whole screen, which nothing covers";
    frame();  // the tinted card and disc turn to their copies
    x += 4.f;
    frame();
    EXPECT_EQ(cache.stats().redrawnPixels, long(34 * 30));
    EXPECT_EQ(cache.stats().underCover, 2) << "the screen's fill and the card lie under the backdrop there";
    SDL_RenderFlush(side.renderer);
    const std::vector<Uint32> kept = side.pixels();
    cache.invalidate();
    frame();
    SDL_RenderFlush(side.renderer);
    EXPECT_EQ(side.pixels(), kept) << "the same pixels as the frame drawn whole";
}

TEST_F(FrameCacheTest, APictureDrawnWithTheSameTintTwiceIsDrawnFromATintedCopy) {
    Side side;
    FrameCache cache(side.renderer, SDL_PIXELFORMAT_RGB888);
    std::vector<int> owners(8);
    const glm::vec4 tint{1.f, 0.45f, 0.6f, 0.8f};
    DrawList list;
    auto frame = [&](glm::vec4 colour, float x) {
        list.reset(W, H);
        list.sprite(&owners[0], 0, nullptr, Quad{0.f, 0.f, float(W), float(H)}, {0.2f, 0.3f, 0.4f, 1.f});
        list.sprite(&owners[1], 0, &side.textures[1], Quad{x, 20.f, 30.f, 30.f}, colour);
        cache.draw(list, nullptr, true);
        SDL_RenderFlush(side.renderer);
        return side.pixels();
    };
    const std::vector<Uint32> modulated = frame(tint, 10.f);
    EXPECT_EQ(cache.stats().fromTintedCopies, 0) << "a tint seen for the first time is drawn as it is";
    std::vector<Uint32> copied = frame(tint, 10.f);
    EXPECT_EQ(cache.stats().fromTintedCopies, 1) << "the second frame draws it from its copy";
    EXPECT_GT(cache.stats().redrawnPixels, 0) << "and redraws it once, so the picture is the copy's";
    int worst = 0;
    for (std::size_t i = 0; i < modulated.size(); ++i)
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int(modulated[i] >> shift & 0xFF) - int(copied[i] >> shift & 0xFF)));
    EXPECT_LE(worst, 2) << "the copy looks like the tinted picture";
    EXPECT_NE(copied, frame({1.f, 1.f, 1.f, 1.f}, 10.f)) << "the tint is in the copy";
    for (int f = 0; f < 4; ++f) {
        frame({1.f, 0.45f, 0.6f, 0.5f + 0.07f * float(f)}, 10.f);  // a fade: a new tint each frame
        EXPECT_EQ(cache.stats().fromTintedCopies, 0) << "frame " << f;
    }
    frame(tint, 10.f);
    frame(tint, 14.f);
    EXPECT_EQ(cache.stats().fromTintedCopies, 1) << "moving keeps the copy";
    // Gone for a while (a popup closed) and back: a steady tint's copy is drawn from at once, not a
    // fade's tint seen on one frame; after half a minute neither is kept.
    auto away = [&](int frames) {
        for (int f = 0; f < frames; ++f) {
            list.reset(W, H);
            list.sprite(&owners[0], 0, nullptr, Quad{0.f, 0.f, float(W), float(H)}, {0.2f, 0.3f, 0.4f, 1.f});
            cache.draw(list, nullptr, true);
        }
    };
    away(300);
    EXPECT_EQ(frame(tint, 10.f), copied) << "back where it was, the same pixels";
    EXPECT_EQ(cache.stats().fromTintedCopies, 1) << "a steady tint's copy is kept while it is away";
    away(300);
    frame({1.f, 0.45f, 0.6f, 0.6f}, 10.f);
    EXPECT_EQ(cache.stats().fromTintedCopies, 0) << "a fade's tint is not kept";
    away(2000);
    frame(tint, 14.f);
    EXPECT_EQ(cache.stats().fromTintedCopies, 0) << "dropped after a long while";

    // A tint drawn twice in a frame (a list's discs) is copied on the first frame it appears.
    list.reset(W, H);
    const glm::vec4 other{0.4f, 0.9f, 0.6f, 1.f};
    list.sprite(&owners[2], 0, &side.textures[1], Quad{10.f, 60.f, 30.f, 30.f}, other);
    list.sprite(&owners[3], 0, &side.textures[1], Quad{50.f, 60.f, 30.f, 30.f}, other);
    list.sprite(&owners[4], 0, &side.textures[1], Quad{90.f, 60.f, 30.f, 30.f}, {0.3f, 0.9f, 0.6f, 1.f});
    cache.draw(list, nullptr, true);
    EXPECT_EQ(cache.stats().fromTintedCopies, 2) << "the two discs of one tint, not the third of its own";
}

TEST(BlendFill, GivesTheSamePixelsAsSdlsBlendedFill) {
    // 67 pixels a row (not a multiple of four), every value of every channel under each fill.
    constexpr int w = 67, h = 16;
    std::vector<Uint32> start(std::size_t(w * h));
    for (std::size_t i = 0; i < start.size(); ++i)
        start[i] = Uint32(i * 37 % 256) << 24 | Uint32(i % 256) << 16 | Uint32(255 - i % 256) << 8 | Uint32(i * 11 % 256);
    for (Uint32 format : {Uint32(SDL_PIXELFORMAT_RGB888), Uint32(SDL_PIXELFORMAT_ARGB8888)}) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_TRUE(surface && renderer);
        for (SDL_Color colour : {SDL_Color{31, 15, 46, 0}, SDL_Color{255, 255, 255, 0}, SDL_Color{0, 0, 0, 0},
                                 SDL_Color{200, 120, 7, 0}}) {
            for (int a = 1; a < 255; ++a) {
                colour.a = Uint8(a);
                for (int y = 0; y < h; ++y)
                    std::memcpy(static_cast<Uint8*>(surface->pixels) + y * surface->pitch, &start[std::size_t(y * w)], w * 4);
                SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
                SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, colour.a);
                SDL_RenderFillRect(renderer, nullptr);
                SDL_RenderFlush(renderer);
                std::vector<Uint32> mine = start;
                ASSERT_TRUE(ct::sdl::blendFill(mine.data(), w * 4, format, w, h, colour));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const Uint32 want = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                                            y * surface->pitch)[x];
                        ASSERT_EQ(mine[std::size_t(y * w + x)], want)
                            << "format " << SDL_GetPixelFormatName(format) << ", colour " << int(colour.r) << ","
                            << int(colour.g) << "," << int(colour.b) << " alpha " << a << ", pixel " << x << "," << y
                            << " was " << std::hex << start[std::size_t(y * w + x)];
                    }
            }
        }
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    Uint32 px = 0;
    EXPECT_FALSE(ct::sdl::blendFill(&px, 4, SDL_PIXELFORMAT_RGB565, 1, 1, SDL_Color{1, 2, 3, 4}))
        << "a format it does not know is left to SDL";
}

TEST_F(FrameCacheTest, AScreensDimmingIsBlendedAsSdlBlendsIt) {
    // The cache blends a big translucent fill itself: in its picture (read and written back), and
    // straight in the target's pixels when it draws into them (nothing live) or the fill is drawn
    // over pieces; a card's opaque face is copied without blending. Either way the frame is the one
    // SDL draws from the same commands.
    std::vector<int> owners(48);
    struct Case {
        bool pieces, intoPixels;
        const char* what;
    };
    for (const Case& k : {Case{false, false, "in the picture"}, Case{false, true, "straight into the target"},
                          Case{true, true, "over pieces"}}) {
        const bool pieces = k.pieces;
        Side cached, plain;
        FrameCache cache(cached.renderer, SDL_PIXELFORMAT_RGB888);
        Scene scene = startScene();
        scene.confetti = pieces;
        // The card off centre: the band of dimming right of it starts inside a row.
        scene.over = {{40, -1, 0.f, 0.f, {0.12f, 0.06f, 0.18f, 0.6f}}, {41, 3, 20.f, 90.f, glm::vec4(1.f)}};
        for (Thing& t : scene.things) t.colour = glm::vec4(1.f, 1.f, 1.f, t.texture >= 0 ? 1.f : t.colour.a);
        DrawList a, b;
        cached.record(scene, a, owners);
        cache.draw(a, nullptr, false, k.intoPixels ? cached.surface : nullptr);
        EXPECT_GE(cache.stats().ownFillPixels, long(W * H) / 2) << k.what;
        EXPECT_GT(cache.stats().unblendedFacePixels, 0) << k.what << ": the card's face copied plain";
        EXPECT_EQ(cache.stats().live > 0, pieces);
        EXPECT_EQ(cache.stats().copiedPixels > 0, !k.intoPixels || pieces) << k.what;
        plain.record(scene, b, owners);
        const SDL_Rect screen{0, 0, W, H};
        for (const ct::sdl::DrawCmd& c : b.commands()) b.run(plain.renderer, c, screen);
        SDL_RenderFlush(cached.renderer);
        SDL_RenderFlush(plain.renderer);
        const std::vector<Uint32> pa = cached.pixels(), pb = plain.pixels();
        int differ = 0, firstX = -1, firstY = -1;
        for (int i = 0; i < W * H; ++i)
            if (pa[std::size_t(i)] != pb[std::size_t(i)] && differ++ == 0) firstX = i % W, firstY = i / W;
        EXPECT_EQ(differ, 0) << k.what << ": first at " << firstX << "," << firstY;
    }
}

TEST_F(FrameCacheTest, APictureStretchedFarPastTheScreenIsScaledOnlyWhereItShows) {
    // A small stand-in spread over a background twenty screens big, as a race side's is while its
    // own picture is painted: drawn cut to the screen, it looks as the whole stretched copy does.
    Side cut, whole;
    // A checkerboard of texels: a cut one texel off would show as whole squares out of place.
    auto checker = [](Side& side) {
        std::vector<Uint32> px(16 * 8);
        for (int i = 0; i < 16 * 8; ++i) px[std::size_t(i)] = (i % 16 + i / 16) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
        SDL_Texture* tex = SDL_CreateTexture(side.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 16, 8);
        SDL_UpdateTexture(tex, nullptr, px.data(), 16 * 4);
        side.owned.push_back(tex);
        SpriteTexture t;
        t.texture = tex;
        t.id = ct::sdl::newTextureId();
        t.width = 16;
        t.height = 8;
        t.opaque = true;
        return t;
    };
    const SpriteTexture t = checker(cut), u = checker(whole);
    const Quad huge{-1337.f, -611.f, 3200.f, 4800.f};
    DrawList list;
    list.reset(W, H);
    list.sprite(&list, 0, &t, huge, {1.f, 1.f, 1.f, 1.f});
    ASSERT_EQ(list.commands().size(), 1u);
    list.run(cut.renderer, list.commands()[0], SDL_Rect{0, 0, W, H});
    SDL_RenderFlush(cut.renderer);
    const SDL_FRect dst{huge.x, huge.y, huge.w, huge.h};
    SDL_SetTextureBlendMode(u.texture, SDL_BLENDMODE_NONE);
    SDL_RenderCopyF(whole.renderer, u.texture, nullptr, &dst);
    SDL_RenderFlush(whole.renderer);
    // SDL steps through a scaled copy in fixed point, which drifts a pixel or two over a long
    // destination: every pixel must have its colour within three pixels in the other picture.
    const std::vector<Uint32> a = cut.pixels(), b = whole.pixels();
    int misplaced = 0, same = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Uint32 p = a[std::size_t(y * W + x)];
            same += p == b[std::size_t(y * W + x)];
            bool near = false;
            for (int dy = -3; dy <= 3 && !near; ++dy)
                for (int dx = -3; dx <= 3 && !near; ++dx) {
                    const int u = x + dx, v = y + dy;
                    near = u >= 0 && v >= 0 && u < W && v < H && b[std::size_t(v * W + u)] == p;
                }
            misplaced += !near;
        }
    EXPECT_EQ(misplaced, 0) << "the same part of the picture lands on the same pixels";
    EXPECT_GT(same, W * H * 9 / 10);
}

// Confetti under a popup's dimming: each frame only the tiles around the pieces (where they are and
// were) are copied and drawn again, not the whole dimmed screen.
TEST_F(FrameCacheTest, WhatIsDrawnOverPiecesIsDrawnAgainOnlyAroundThem) {
    Side side;
    FrameCache cache(side.renderer, SDL_PIXELFORMAT_RGB888);
    std::vector<int> owners(64);
    Scene scene = startScene();
    DrawList list;
    for (int frame = 0; frame < 4; ++frame) {
        side.record(scene, list, owners);
        // Two pieces falling in the top left, then the dimming over everything.
        for (int i = 0; i < 2; ++i)
            list.piece(&owners[50], i, side.textures[2], Quad{10.f + float(i * 12), 5.f + float(frame), 8.f, 8.f},
                       {1.f, 0.5f, 0.3f, 1.f});
        list.sprite(&owners[40], 0, nullptr, Quad{0.f, 0.f, float(W), float(H)}, {0.1f, 0.05f, 0.2f, 0.6f});
        cache.draw(list, nullptr, frame > 0);
    }
    EXPECT_FALSE(cache.stats().full);
    EXPECT_EQ(cache.stats().live, 3) << "the pieces and the dimming";
    EXPECT_EQ(cache.stats().copiedPixels, long(kTile * kTile)) << "one tile holds both pieces, then and now";
}

TEST(DrawList, UnturnedSpritesAreSnappedToWholePixelsAndKeepTheirTexturesSize) {
    SpriteTexture t;
    t.texture = reinterpret_cast<SDL_Texture*>(0x1);  // never drawn here
    t.id = 1;
    t.width = 1920;
    t.height = 960;
    t.opaque = true;
    DrawList list;
    list.reset(540, 960);
    // The size a level's background lands on in a 540x960 window: a hair under its texture's size.
    list.sprite(&t, 0, &t, Quad{-689.99994f, 0.f, 1919.999878f, 959.999939f}, {1.f, 1.f, 1.f, 1.f});
    ASSERT_EQ(list.commands().size(), 1u);
    const ct::sdl::DrawCmd& c = list.commands()[0];
    EXPECT_EQ(c.dst.x, -690.f);
    EXPECT_EQ(c.dst.w, 1920.f) << "copied 1:1, never stretched by a fraction of a pixel";
    EXPECT_EQ(c.dst.h, 960.f);
    EXPECT_TRUE(c.cover) << "an opaque picture hides what is under it";
    EXPECT_EQ(c.bounds.x, 0);
    EXPECT_EQ(c.bounds.w, 540) << "limited to the screen";
    EXPECT_EQ(ct::sdl::snapped(Quad{0.4f, 0.6f, 10.4f, 10.f}).w, 11.f) << "edges go to the nearest pixel";
}

TEST(DrawList, ANarrowedClipLimitsWhatFollowsUntilItIsSetBack) {
    DrawList list;
    list.reset(200, 200);
    const SDL_Rect canvas{0, 100, 200, 100}, view{20, 80, 50, 50};
    list.setClip(&canvas);
    const SDL_Rect saved = list.clip();
    list.narrowClip(view);  // a scroll view inside the canvas: rows 100..130 only
    list.sprite(&list, 0, nullptr, Quad{0.f, 0.f, 200.f, 200.f}, {1.f, 0.f, 0.f, 1.f});
    list.sprite(&list, 1, nullptr, Quad{100.f, 150.f, 10.f, 10.f}, {1.f, 0.f, 0.f, 1.f});  // outside: dropped
    list.setClip(&saved);
    list.sprite(&list, 2, nullptr, Quad{100.f, 150.f, 10.f, 10.f}, {1.f, 0.f, 0.f, 1.f});
    ASSERT_EQ(list.commands().size(), 2u);
    const SDL_Rect& b = list.commands()[0].bounds;
    EXPECT_EQ(b.x, 20);
    EXPECT_EQ(b.y, 100);
    EXPECT_EQ(b.w, 50);
    EXPECT_EQ(b.h, 30);
    EXPECT_EQ(list.commands()[1].part, 2);
}

}  // namespace
