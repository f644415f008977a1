// Every screen of the game at a table of window shapes, phones in both orientations and desktop
// windows, one world resized live through the table: every control that can be pressed lies inside
// the screen's safe area, no two of them overlap, texts stay on screen and are drawn over no other
// text or control, popup cards keep a margin from the edges, touch targets are big enough on the
// smallest phone, and Back closes what it should. The walk finds the screens and
// controls itself (every inactive screen of a root canvas, every hidden control on it), so controls
// added later are checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "engine/app/app_control.h"
#include "engine/core/asset_folder.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/store/memory_store.h"
#include "engine/store/prefs_service.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/back_action.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "game/assists/assist_purchase.h"
#include "game/assists/extra_tube.h"
#include "game/board/ball_handeler.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_controller.h"
#include "game/online/multiplayer_manager.h"
#include "game/online/online_game_manager.h"
#include "game/online/room_objects.h"
#include "game/scenes/game_scenes.h"
#include "game/services/ads_controller.h"
#include "platform/ads/ads_sdk.h"
#include "platform/ads/test_ad_views.h"
#include "rooms/client/engine/room_service.h"
#include "rooms/client/room_client.h"
#include "tests/support/shipped_data.h"
#include "tests/support/silent_rooms.h"
#if CT_TEXT_METRICS
#include "frontend/sdl/text_renderer.h"
#endif

namespace ct {
namespace {

struct Size {
    int w, h;
};
// Portrait 9:16, 9:20, 9:19.5, 9:21 (small and large), 3:4; landscape 16:9 (phone and desktop), 4:3, 21:9.
constexpr Size kSizes[] = {{540, 960}, {720, 1600}, {1080, 2340}, {720, 1680}, {1080, 2520}, {768, 1024},
                           {960, 540}, {1280, 720}, {1920, 1080}, {1024, 768}, {2560, 1080}};

// The smallest touch target: 48 px on a 540x960 phone (either way up), as much more as the window
// is bigger by its limiting side. Measured on the safe rect: a notch takes its share of the room.
float minTarget(float w, float h) {
    const float shortSide = std::min(w, h), longSide = std::max(w, h);
    return 48.f * std::min(shortSide / 540.f, longSide / 960.f);
}
constexpr World::Insets kNotch{.top = 48, .right = 0, .bottom = 24, .left = 0};
// A phone turned on its side: the notch on the left, the system bar along the bottom, rounded corners.
constexpr World::Insets kSideNotch{.top = 0, .right = 16, .bottom = 24, .left = 80};

#if CT_TEXT_METRICS
// The window's font (SDL_ttf, no window needed), to measure texts as they are drawn.
sdl::TextRenderer& fonts() {
    static std::unique_ptr<sdl::TextRenderer> renderer = [] {
        std::string error;
        auto r = sdl::TextRenderer::open(nullptr, "", error);
        EXPECT_NE(r, nullptr) << "no font to measure texts with: " << error;
        return r;
    }();
    return *renderer;
}

// The lines `text` takes at `line` px per line: its own lines, each wrapped at the words when
// `wrapAt` > 0 (as the renderer wraps), and the widest of them.
std::pair<int, int> measureLines(const std::string& text, float line, bool bold, float wrapAt) {
    int lines = 0, widest = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find('\n', from);
        const std::string para = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        std::string current;
        std::size_t at = 0;
        auto flush = [&] {
            widest = std::max(widest, fonts().measure(current, line, bold));
            ++lines;
            current.clear();
        };
        while (at <= para.size()) {
            const std::size_t space = std::min(para.find(' ', at), para.size());
            const std::string word = para.substr(at, space - at);
            const std::string wider = current.empty() ? word : current + " " + word;
            if (wrapAt > 0.f && !current.empty() && float(fonts().measure(wider, line, bold)) > wrapAt)
                flush(), current = word;
            else
                current = wider;
            at = space + 1;
        }
        flush();
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return {lines, widest};
}
#endif

struct Game {
    // The menu walked as it is while its connect is still under way: the same every run, and not
    // reaching whatever room server another test runs on this machine.
    test::SilentRoomServer silentRooms;
    MemoryStore store;
    World w;
    explicit Game(const std::string& scene, bool firstRun = false, int level = 2, bool fullScreenAds = false) {
        log::setConsoleLevel(log::Level::Error);
        // The banner fills (it is on every screen after the first run); the full-screen ads do
        // not, so a panel's interstitial does not cover the screens walked after it.
        ads::NetworkSettings network;
        network.loadDelay = 0.1;
        if (!fullScreenAds)
            network.unitsWithoutFill = {"test/interstitial-quick", "test/interstitial", "test/interstitial-high",
                                        "test/rewarded-interstitial", "test/rewarded", "test/app-open"};
        ads::adsSdk(w).configure(network);
        if (!firstRun) {  // the tutorial of level 1 is walked on its own
            store.setInt("firstTime", 0);
            store.setInt("CurrentLevel", level);
        }
        w.service<Prefs>().attach(&store);
#if CT_TEXT_METRICS
        w.service<TextMeasure>().width = [](const std::string& text, float line, bool bold) {
            return float(fonts().measure(text, line, bold));
        };
#endif
        w.service<AssetFolder>().root = test::shippedData();
        GameOptions options;
        options.assetsDir = test::shippedData();
        std::string error;
        registerGameScenes(w, options, error);
        EXPECT_TRUE(error.empty()) << error;
        holdConnecting();
        w.loadSceneNow(scene);
        frames(30);
        if (!firstRun && scene != "Boot") {
            if (AdsController* ads = AdsController::instance(w).get()) ads->ShowBannerAd();
            frames(30);
            EXPECT_NE(banner(), nullptr) << scene << " walked without its banner";
        }
    }
    // The race as a bot match shows it: both sides' first levels, the screen split between them.
    void splitRace() {
        OnlineGameManager* gm = w.findObjectOfType<OnlineGameManager>();
        ASSERT_NE(gm, nullptr);
        gm->isAiGameplay = true;
        gm->Player1LevelIndex = -1;
        gm->Player2LevelIndex = -1;
        gm->aiMode_levelCompleted(1);
        gm->aiMode_levelCompleted(2);
        Camera* upper = gm->Player1Camera.get();
        Camera* lower = gm->Player2Camera.get();
        ASSERT_TRUE(upper && lower);
        upper->rect = {0.f, 0.5f, 1.f, 1.f};
        lower->rect = {0.f, -0.5f, 1.f, 1.f};
        frames(5);
    }
    // Players named with all 16 letters a name may have, of the widest letter.
    void longestNames() {
        const std::string name(16, 'W');
        for (InputField* f : w.findObjectsOfType<InputField>(true))
            if (f->characterLimit == 16) f->setTextWithoutNotify(name);
        if (OnlineGameManager* gm = w.findObjectOfType<OnlineGameManager>())
            for (Ref<Text>* t : {&gm->OtherPlayerName, &gm->ThisPlayerName, &gm->WinnerPlayerName, &gm->LooserPlayerName})
                if (Text* shown = t->get()) shown->text = name;
        // The menu's online status line at its longest (it may still say "Connecting..." when
        // another popup opens), and a room's code as the room screen shows it in a room.
        if (MultiplayerManager* mm = w.findObjectOfType<MultiplayerManager>())
            if (Text* line = mm->connectionStatusText.get()) line->text = "Tell your friend the room code";
        // The assists' notice line at its longest reasons.
        if (AssistPurchase* assists = w.findObjectOfType<AssistPurchase>())
            assists->say("NO EXTRA TUBE: THE BOARD IS BUSY; TRY AGAIN");
        for (RoomCodeText* code : w.findObjectsOfType<RoomCodeText>(true)) {
            code->setEnabled(false);
            if (Text* t = code->gameObject().getComponent<Text>()) t->text = code->prefix + "888888";
        }
        frames(1);
    }

    // The room client connecting to `silentRooms` with deadlines no run reaches (the client's own and the
    // network layer's resend limit); the menu's own connect, made only from a disconnected client,
    // then waits on it instead of going elsewhere.
    void holdConnecting() {
        constexpr std::uint32_t kDay = 24u * 3600u * 1000u;
        rooms::ClientSettings s;
        s.port = silentRooms.port();
        s.connectTimeoutMs = kDay;
        s.peerTimeoutMs = kDay;
        rooms::RoomClient& client = rooms::RoomService::of(w).client();
        EXPECT_TRUE(client.connect(s)) << client.lastError();
    }

    GameObject* banner() {
        GameObject* strip = w.findByPath(std::string("DontDestroyOnLoad/") + ads::TestAdViews::kBanner + "/Strip");
        return strip && strip->activeInHierarchy() ? strip : nullptr;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) w.step(1.f / 60.f);
    }
    void resize(Size s, World::Insets safe) {
        w.screenWidth = s.w;
        w.screenHeight = s.h;
        w.safeArea = safe;
        frames(1);
    }
    void back() {
        w.service<Input>().key(Key::Back);
        frames(2);
    }
    GameObject& at(const std::string& path) {
        GameObject* o = w.findByPath(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
};

bool overlaps(glm::vec4 a, glm::vec4 b) {
    constexpr float kSlack = 0.5f;  // pixels: rounding of neighbours that touch
    return a.x + a.z - kSlack > b.x && b.x + b.z - kSlack > a.x && a.y + a.w - kSlack > b.y &&
           b.y + b.w - kSlack > a.y;
}

bool inside(glm::vec4 r, glm::vec4 area) {
    constexpr float kSlack = 0.5f;
    return r.x >= area.x - kSlack && r.y >= area.y - kSlack && r.x + r.z <= area.x + area.z + kSlack &&
           r.y + r.w <= area.y + area.w + kSlack;
}

std::string str(glm::vec4 r) {
    return "[" + std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " + std::to_string(int(r.z)) + "x" +
           std::to_string(int(r.w)) + "]";
}

// The part of `o`'s rect a scroll view's mask lets through (empty when scrolled away).
glm::vec4 shownRect(const GameObject& o) {
    glm::vec4 r = o.getComponent<RectTransform>()->screenRect();
    if (std::optional<glm::vec4> m = visibleRectOf(o)) {
        const float x0 = std::max(r.x, m->x), y0 = std::max(r.y, m->y);
        const float x1 = std::min(r.x + r.z, m->x + m->z), y1 = std::min(r.y + r.w, m->y + m->w);
        r = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    }
    return r;
}

struct Control {
    std::string path;
    glm::vec4 rect;   // what the scroll view's mask shows of it
    glm::vec4 whole;  // all of it
};

// The banner ad's strip: it takes presses, so it must not cover a control either.
bool onBanner(const GameObject& o) {
    const GameObject* top = &o;
    while (top->parent() && top->parent()->name != "DontDestroyOnLoad") top = top->parent();
    return top->name == ads::TestAdViews::kBanner;
}

bool insideControl(const GameObject& o) {
    for (const GameObject* up = &o; up; up = up->parent())
        if (up->getComponent<Selectable>()) return true;
    return false;
}

// Controls a player can reach now: active, with a rect, and no press-taking picture that is not
// part of a control (a popup's backdrop, a card) drawn over their middle.
std::vector<Control> reachableControls(World& w) {
    struct Drawn {
        const GameObject* object;
        glm::vec4 rect;
        bool blocks;
    };
    std::vector<Drawn> drawn;  // in drawing order, every canvas
    for (Canvas* c : Canvas::roots(w))
        for (Graphic* g : c->graphics())
            if (RectTransform* rt = g->gameObject().getComponent<RectTransform>())
                drawn.push_back({&g->gameObject(), rt->screenRect(),
                                 g->raycastTarget && !insideControl(g->gameObject()) && !onBanner(g->gameObject())});
    std::vector<Control> out;
    for (Canvas* c : Canvas::roots(w))
        for (Selectable* s : c->gameObject().getComponentsInChildren<Selectable>(false)) {
            if (!s->enabled() || !s->gameObject().getComponent<RectTransform>()) continue;
            const glm::vec4 r = shownRect(s->gameObject());
            if (r.z < 1.f || r.w < 1.f) continue;
            const glm::vec2 mid{r.x + r.z / 2, r.y + r.w / 2};
            auto self = std::find_if(drawn.begin(), drawn.end(), [&](const Drawn& d) { return d.object == &s->gameObject(); });
            const bool covered = self != drawn.end() && std::any_of(self + 1, drawn.end(), [&](const Drawn& d) {
                return d.blocks && mid.x >= d.rect.x && mid.x <= d.rect.x + d.rect.z && mid.y >= d.rect.y &&
                       mid.y <= d.rect.y + d.rect.w;
            });
            if (!covered)
                out.push_back({s->gameObject().path(), r, s->gameObject().getComponent<RectTransform>()->screenRect()});
        }
    for (const Drawn& d : drawn)
        if (onBanner(*d.object) && d.object->name == "Strip") out.push_back({d.object->path(), d.rect, d.rect});
    return out;
}

// What the open boards show: every tube and candy, and the place over each tube where its lifted
// candy hovers, in screen pixels through the level's camera (the part of it on screen).
std::vector<Control> boardPieces(World& w) {
    std::vector<Control> out;
    const glm::vec4 screen{0.f, 0.f, float(w.screenWidth), float(w.screenHeight)};
    auto add = [&](const std::string& path, const Camera& cam, glm::vec3 centre, glm::vec2 size) {
        const glm::vec3 a = cam.worldToScreenPoint(centre - glm::vec3(size / 2.f, 0.f));
        const glm::vec3 b = cam.worldToScreenPoint(centre + glm::vec3(size / 2.f, 0.f));
        glm::vec4 r{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
        glm::vec4 view = cam.pixelRect();
        for (glm::vec4 clip : {view, screen}) {
            const float x0 = std::max(r.x, clip.x), y0 = std::max(r.y, clip.y);
            const float x1 = std::min(r.x + r.z, clip.x + clip.z), y1 = std::min(r.y + r.w, clip.y + clip.w);
            r = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
        }
        if (r.z > 0.f && r.w > 0.f) out.push_back({path, r, r});
    };
    for (LevelController* lc : w.findObjectsOfType<LevelController>(false)) {
        const Camera* cam = lc->LevelCamera.get();
        if (!cam || !cam->enabled() || !cam->gameObject().activeInHierarchy()) continue;
        glm::vec2 candy{0.f};
        for (SpriteRenderer* sr : lc->gameObject().getComponentsInChildren<SpriteRenderer>(false)) {
            if (!sr->enabled() || sr->sprite.empty() || sr->sortingOrder <= -1000) continue;  // the backdrop
            const glm::vec3 scale = glm::abs(sr->transform().lossyScale());
            const glm::vec2 size = sr->size * glm::vec2(scale);
            const glm::vec3 at = sr->transform().position() +
                                 glm::vec3((glm::vec2(0.5f) - sr->pivot) * size, 0.f);
            add(sr->gameObject().path(), *cam, at, size);
            if (sr->gameObject().getComponent<BallHandeler>()) candy = size;
        }
        for (CylinderHandeler* tube : lc->gameObject().getComponentsInChildren<CylinderHandeler>(false))
            add(tube->gameObject().path() + " (lifted candy)", *cam,
                tube->transform().transformPoint({0.f, 0.f, tube->pickedBallHeight}), candy);
    }
    return out;
}

// Each open board's backdrop covers what its camera shows on screen: no bare band of the window's
// clear colour beside or above a board, however its view is fitted.
void expectBackdropsCover(World& w, const std::string& at) {
    const glm::vec4 screen{0.f, 0.f, float(w.screenWidth), float(w.screenHeight)};
    for (LevelController* lc : w.findObjectsOfType<LevelController>(false)) {
        const Camera* cam = lc->LevelCamera.get();
        if (!cam || !cam->enabled() || !cam->gameObject().activeInHierarchy()) continue;
        const glm::vec4 vp = cam->pixelRect();
        const float x0 = std::max(vp.x, 0.f), y0 = std::max(vp.y, 0.f);
        const glm::vec4 shown{x0, y0, std::min(vp.x + vp.z, screen.z) - x0, std::min(vp.y + vp.w, screen.w) - y0};
        bool covered = false;
        for (SpriteRenderer* sr : cam->gameObject().getComponentsInChildren<SpriteRenderer>(false)) {
            if (sr->sortingOrder > -1000) continue;
            const glm::vec3 c = sr->transform().position();
            const glm::vec2 half = sr->size * glm::vec2(glm::abs(sr->transform().lossyScale())) / 2.f;
            const glm::vec3 a = cam->worldToScreenPoint(c - glm::vec3(half, 0.f));
            const glm::vec3 b = cam->worldToScreenPoint(c + glm::vec3(half, 0.f));
            const glm::vec4 r{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
            covered = covered || inside(shown, r);
        }
        EXPECT_TRUE(covered) << at << ": the backdrop of " << lc->gameObject().path() << " leaves part of "
                             << str(shown) << " bare";
    }
}

// Nothing the UI draws (bars, buttons, labels) covers a board: checked on the bare screen, no
// popup open.
void expectBoardsClear(World& w, const std::string& what) {
    const std::vector<Control> pieces = boardPieces(w);
    if (pieces.empty()) return;
    const std::string at = what + " at " + std::to_string(w.screenWidth) + "x" + std::to_string(w.screenHeight);
    expectBackdropsCover(w, at);
    for (Canvas* c : Canvas::roots(w))
        for (Graphic* g : c->graphics()) {
            if (g->drawColor().a < 0.05f) continue;
            if (const Text* t = dynamic_cast<const Text*>(g); t && t->text.empty()) continue;
            const RectTransform* rt = g->gameObject().getComponent<RectTransform>();
            if (!rt) continue;
            const glm::vec4 r = rt->screenRect();
            for (const Control& p : pieces)
                EXPECT_FALSE(overlaps(r, p.rect)) << at << ": " << g->gameObject().path() << " " << str(r)
                                                  << " covers " << p.path << " " << str(p.rect);
        }
}


// A shown text inside its own box, measured with the real font where the front end is built
// (else only its box is checked against the screen, below).
void expectTextInItsBox(const Text& t, const RectTransform& rt, const std::string& at) {
#if CT_TEXT_METRICS
    constexpr float kSlack = 2.f;  // pixels: rounding to whole points and pixels
    const glm::vec4 r = rt.screenRect();
    const float line = t.drawnLineHeight(rt);
    if (line < 1.f) return;
    const auto [lines, widest] = measureLines(t.text, line, t.bold, t.wrap ? std::max(1.f, r.z) : 0.f);
    EXPECT_LE(float(widest), r.z + kSlack) << at << ": text '" << t.text << "' of " << t.gameObject().path() << " is "
                                           << widest << " px wide in its " << str(r) << " box";
    EXPECT_LE(float(lines) * line, r.w + line * 0.25f + kSlack)
        << at << ": text '" << t.text << "' of " << t.gameObject().path() << " takes " << lines << " lines of "
        << line << " px in its " << str(r) << " box";
#else
    (void)t, (void)rt, (void)at;
#endif
}

#if CT_TEXT_METRICS
// Where a shown text's letters are drawn: its measured lines, placed in its box by its alignment as
// the renderer places them, and cut to what a scroll view's mask shows.
std::optional<glm::vec4> inkBox(const Text& t, const RectTransform& rt) {
    const glm::vec4 r = rt.screenRect();
    const float line = t.drawnLineHeight(rt);
    if (line < 1.f) return std::nullopt;
    const auto [lines, widest] = measureLines(t.text, line, t.bold, t.wrap ? std::max(1.f, r.z) : 0.f);
    const float wide = float(widest), high = float(lines) * line;
    const int h = horizontalIndex(t.align), v = verticalIndex(t.align);
    glm::vec4 box{h == 0 ? r.x : h == 1 ? r.x + (r.z - wide) / 2 : r.x + r.z - wide,
                  v == 0 ? r.y + r.w - high : v == 1 ? r.y + (r.w - high) / 2 : r.y, wide, high};
    if (std::optional<glm::vec4> m = visibleRectOf(t.gameObject())) {
        const float x0 = std::max(box.x, m->x), y0 = std::max(box.y, m->y);
        const float x1 = std::min(box.x + box.z, m->x + m->z), y1 = std::min(box.y + box.w, m->y + m->w);
        if (x1 <= x0 || y1 <= y0) return std::nullopt;
        box = {x0, y0, x1 - x0, y1 - y0};
    }
    return box;
}
#endif

bool isInside(const GameObject& o, const GameObject& root) {
    for (const GameObject* up = &o; up; up = up->parent())
        if (up == &root) return true;
    return false;
}

glm::vec4 intersection(glm::vec4 a, glm::vec4 b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    return {x0, y0, std::min(a.x + a.z, b.x + b.z) - x0, std::min(a.y + a.w, b.y + b.w) - y0};
}

// No shown text is drawn over another, nor over a control it is not part of. A text under a card
// (an opaque picture drawn after it) is hidden there, so it does not count where the card covers it.
void expectTextsApart(World& w, const std::vector<Control>& controls, const std::string& at) {
#if CT_TEXT_METRICS
    struct Drawn {
        const Graphic* graphic;
        glm::vec4 rect;
        bool opaque;
    };
    struct Shown {
        const Text* text;
        std::size_t order;  // in `drawn`
        glm::vec4 ink;
    };
    std::vector<Drawn> drawn;
    std::vector<Shown> texts;
    for (Canvas* c : Canvas::roots(w))
        for (Graphic* g : c->graphics()) {
            const RectTransform* rt = g->gameObject().getComponent<RectTransform>();
            if (!rt) continue;
            const Text* t = dynamic_cast<const Text*>(g);
            drawn.push_back({g, rt->screenRect(), !t && g->drawColor().a >= 0.9f});
            if (!t || t->text.empty() || t->drawColor().a < 0.05f) continue;
            if (std::optional<glm::vec4> ink = inkBox(*t, *rt)) texts.push_back({t, drawn.size() - 1, *ink});
        }
    // Whether something opaque drawn after `from` (and not part of `except`) hides all of `area`.
    auto hidden = [&](glm::vec4 area, std::size_t from, const GameObject* except) {
        return std::any_of(drawn.begin() + std::ptrdiff_t(from) + 1, drawn.end(), [&](const Drawn& d) {
            return d.opaque && inside(area, d.rect) && !(except && isInside(d.graphic->gameObject(), *except));
        });
    };
    constexpr float kSlack = 2.f;  // pixels: a glyph's side bearing and rounding
    auto shrunk = [&](glm::vec4 r) { return glm::vec4{r.x + kSlack, r.y + kSlack, r.z - 2 * kSlack, r.w - 2 * kSlack}; };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Shown& a = texts[i];
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const Shown& b = texts[j];
            if (!overlaps(shrunk(a.ink), shrunk(b.ink))) continue;
            if (hidden(intersection(a.ink, b.ink), std::min(a.order, b.order), nullptr)) continue;
            ADD_FAILURE() << at << ": text '" << a.text->text << "' of " << a.text->gameObject().path() << " "
                          << str(a.ink) << " is drawn over '" << b.text->text << "' of "
                          << b.text->gameObject().path() << " " << str(b.ink);
        }
        for (const Control& c : controls) {
            const GameObject* control = w.findByPath(c.path);
            if (!control || isInside(a.text->gameObject(), *control)) continue;
            if (onBanner(a.text->gameObject()) && onBanner(*control)) continue;
            if (!overlaps(shrunk(a.ink), c.rect)) continue;
            if (hidden(intersection(a.ink, c.rect), a.order, control)) continue;
            ADD_FAILURE() << at << ": text '" << a.text->text << "' of " << a.text->gameObject().path() << " "
                          << str(a.ink) << " is drawn over the control " << c.path << " " << str(c.rect);
        }
    }
#else
    (void)w, (void)controls, (void)at;
#endif
}

// Everything the layout promises, for what is on screen now.
void expectFits(World& w, const std::string& what) {
    const auto [sx, sy, sw, sh] = w.safeRect();
    const glm::vec4 safe{sx, sy, sw, sh};
    const glm::vec4 screen{0.f, 0.f, float(w.screenWidth), float(w.screenHeight)};
    const std::string at = what + " at " + std::to_string(w.screenWidth) + "x" + std::to_string(w.screenHeight);
    const std::vector<Control> controls = reachableControls(w);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& a = controls[i];
        EXPECT_TRUE(inside(a.rect, safe)) << at << ": " << a.path << " " << str(a.rect) << " leaves the safe area "
                                          << str(safe);
        EXPECT_GE(std::min(a.whole.z, a.whole.w), minTarget(sw, sh) - 0.5f)
            << at << ": " << a.path << " " << str(a.whole) << " is too small to touch";
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(overlaps(a.rect, controls[j].rect))
                << at << ": " << a.path << " " << str(a.rect) << " overlaps " << controls[j].path << " "
                << str(controls[j].rect);
    }
    for (Canvas* c : Canvas::roots(w))
        for (Text* t : c->gameObject().getComponentsInChildren<Text>(false)) {
            if (!t->enabled() || t->text.empty() || visibleRectOf(t->gameObject())) continue;
            const RectTransform* rt = t->gameObject().getComponent<RectTransform>();
            if (!rt) continue;
            EXPECT_TRUE(inside(rt->screenRect(), screen))
                << at << ": text '" << t->text << "' of " << t->gameObject().path() << " "
                << str(rt->screenRect()) << " is cut by the screen's edge";
            expectTextInItsBox(*t, *rt, at);
        }
    expectTextsApart(w, controls, at);
    // A popup's card keeps a margin from the safe area's edges: its rounded corners are not cut.
    const float margin = minTarget(sw, sh) / 4.f;
    const glm::vec4 inset{sx + margin, sy + margin, sw - 2 * margin, sh - 2 * margin};
    for (Canvas* c : Canvas::roots(w))
        for (const auto& screen : c->gameObject().children()) {
            const GameObject* card = screen->activeInHierarchy() ? screen->child("Card") : nullptr;
            const RectTransform* rt = card && card->activeSelf() ? card->getComponent<RectTransform>() : nullptr;
            if (!rt) continue;
            EXPECT_TRUE(inside(rt->screenRect(), inset))
                << at << ": the card of " << screen->path() << " " << str(rt->screenRect()) << " comes within "
                << margin << " px of the safe area's edge " << str(safe);
        }
}

// The screens of the scene that start hidden: inactive children of its root canvases.
std::vector<std::string> hiddenScreens(World& w) {
    std::vector<std::string> out;
    for (Canvas* c : Canvas::roots(w))
        for (const auto& child : c->gameObject().children())
            if (!child->activeSelf() && child->getComponent<RectTransform>()) out.push_back(child->path());
    return out;
}

// Shows the hidden controls of a screen (a button the panel's count reveals, say); returns them.
std::vector<GameObject*> revealControls(GameObject& screen) {
    std::vector<GameObject*> shown;
    for (Selectable* s : screen.getComponentsInChildren<Selectable>(true))
        for (GameObject* o = &s->gameObject(); o && o != &screen; o = o->parent())
            if (!o->activeSelf() && !o->getComponent<BackAction>()) {  // a question of its own stays shut
                o->setActive(true);
                shown.push_back(o);
            }
    return shown;
}

void walkEveryScreen(const std::string& scene, World::Insets safe = {}, int level = 2) {
    Game g(scene, false, level);
    const std::vector<std::string> screens = hiddenScreens(g.w);
    if (scene == "OnlineGameplay") g.splitRace();
    g.longestNames();
    if (scene != "main") {
        EXPECT_FALSE(boardPieces(g.w).empty()) << scene << ": no board to keep clear";
    }
    // Each screen opened at each size...
    for (Size s : kSizes) {
        g.resize(s, safe);
        expectFits(g.w, scene);
        expectBoardsClear(g.w, scene);
        for (const std::string& path : screens) {
            GameObject* screen = g.w.findByPath(path);
            if (!screen || g.w.activeSceneName() != scene) break;  // opening one left the scene
            screen->setActive(true);
            std::vector<GameObject*> revealed = revealControls(*screen);
            g.frames(60);  // past its opening animation
            expectFits(g.w, path);
            for (GameObject* o : revealed) o->setActive(false);
            screen->setActive(false);
            g.frames(1);
        }
    }
    // ... and opened on a portrait phone, then resized live through the others while it shows.
    for (const std::string& path : screens) {
        g.resize(kSizes[0], safe);
        GameObject* screen = g.w.findByPath(path);
        if (!screen || g.w.activeSceneName() != scene) break;
        screen->setActive(true);
        std::vector<GameObject*> revealed = revealControls(*screen);
        g.frames(60);
        for (Size s : kSizes) {
            g.resize(s, safe);
            expectFits(g.w, path + " (resized while open)");
        }
        for (GameObject* o : revealed) o->setActive(false);
        screen->setActive(false);
        g.frames(1);
    }
}

TEST(ScreenLayout, TheMenuAndItsPopupsFitEveryWindowShape) { walkEveryScreen("main"); }
TEST(ScreenLayout, TheOfflineGameAndItsPanelsFitEveryWindowShape) {
    walkEveryScreen("OfflineGameplay");
    walkEveryScreen("OfflineGameplay", {}, 999);  // 21 tubes: the biggest board
}
TEST(ScreenLayout, TheRaceAndItsNoticesFitEveryWindowShape) { walkEveryScreen("OnlineGameplay"); }
// The game screen as a player who uses everything sees it on the largest levels: the timed mode's
// clock in the assists' bar and the extra tube (a wider board), at every shape, with and without a
// notch, resized live.
TEST(ScreenLayout, TheTimedGameWithItsExtraTubeFitsEveryWindowShape) {
    for (int level : {999, 1000}) {
        Game g("main", false, level);
        g.store.setInt("useTimer", 1);
        g.store.setInt("Currency", 100);
        g.w.loadSceneNow("OfflineGameplay");
        g.frames(30);
        const std::string at = "level " + std::to_string(level);
        ASSERT_TRUE(g.at("GameCanvas/GameplayScreen/AssistBar/Timer").activeInHierarchy()) << at;
        ExtraTubeAssist* extra = g.w.findObjectOfType<ExtraTubeAssist>();
        ASSERT_NE(extra, nullptr);
        ASSERT_TRUE(extra->AddTube()) << at;  // bought: its label says "TUBE ADDED"
        g.frames(60);
        ASSERT_NE(extra->addedTube().get(), nullptr) << at;
        g.longestNames();
        for (World::Insets safe : {World::Insets{}, kNotch, kSideNotch})
            for (Size s : kSizes) {
                g.resize(s, safe);
                expectFits(g.w, at + " timed, extra tube");
                expectBoardsClear(g.w, at + " timed, extra tube");
            }
    }
}

TEST(ScreenLayout, TheLoadingScreenAndTheTutorialFitEveryWindowShape) {
    Game boot("Boot");
    Game tutorial("OfflineGameplay", /*firstRun=*/true);
    tutorial.back();
    tutorial.frames(120);
    EXPECT_EQ(tutorial.w.activeSceneName(), "main") << "Back during the tutorial leaves as Exit does";
    tutorial.w.loadSceneNow("OfflineGameplay");
    tutorial.frames(30);
    for (Size s : kSizes) {
        boot.resize(s, {});
        expectFits(boot.w, "Boot");
        tutorial.resize(s, {});
        expectFits(tutorial.w, "tutorial");
    }
}
TEST(ScreenLayout, TheRematchScreenFitsEveryWindowShape) {
    Game g("main");
    g.w.loadSceneNow("Rematch");  // between two races of a room: its title until the next race loads
    g.frames(2);
    for (World::Insets safe : {World::Insets{}, kNotch, kSideNotch})
        for (Size s : kSizes) {
            g.resize(s, safe);
            ASSERT_EQ(g.w.activeSceneName(), "Rematch");
            ASSERT_NE(g.w.findByPath("RematchCanvas/Title"), nullptr);
            expectFits(g.w, "Rematch");
        }
}

TEST(ScreenLayout, AFullScreenTestAdAndItsQuestionFitEveryWindowShape) {
    Game g("main", false, 2, /*fullScreenAds=*/true);
    AdsController& ads = *AdsController::instance(g.w);
    ads.RequestRewarded();
    g.frames(30);
    ads.ShowRewardedAd();
    g.frames(4 * 60);  // past the close button's delay
    GameObject* close = g.w.findByPath(std::string("DontDestroyOnLoad/") + ads::TestAdViews::kScreen + "/Close");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->activeInHierarchy());
    for (Size s : kSizes) {
        g.resize(s, kNotch);
        expectFits(g.w, "rewarded ad");
    }
    close->getComponent<Button>()->click();  // before the video's end: the question
    g.frames(2);
    GameObject* question = g.w.findByPath(std::string("DontDestroyOnLoad/") + ads::TestAdViews::kScreen + "/Confirm");
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(question->activeInHierarchy());
    for (Size s : kSizes) {
        g.resize(s, kNotch);
        expectFits(g.w, "rewarded ad's question");
    }
}

TEST(ScreenLayout, ASafeAreaInsetIsKeptFreeOnEveryScreen) {
    for (World::Insets safe : {kNotch, kSideNotch}) {
        walkEveryScreen("main", safe);
        walkEveryScreen("OfflineGameplay", safe);
        walkEveryScreen("OnlineGameplay", safe);
    }
}

TEST(ScreenLayoutBack, OnTheMenuBackClosesEachPopupAndAsksBeforeQuitting) {
    Game g("main");
    for (const char* popup : {"MenuCanvas/LevelSelection", "MenuCanvas/StoreScreen", "MenuCanvas/SettingsScreen",
                              "MenuCanvas/GameTypeScreen", "MenuCanvas/RatingPopup", "MenuCanvas/ErrorMessagePopup",
                              "MenuCanvas/RoomCodeScreen"}) {
        GameObject& screen = g.at(popup);
        screen.setActive(true);
        g.frames(1);
        g.back();
        EXPECT_FALSE(screen.activeSelf()) << popup << " stays open on Back";
        EXPECT_FALSE(g.at("MenuCanvas/QuitPopup").activeSelf()) << "Back after " << popup << " went on to quit";
    }
    g.back();
    EXPECT_TRUE(g.at("MenuCanvas/QuitPopup").activeSelf());
    g.back();  // Back again: stay
    EXPECT_FALSE(g.at("MenuCanvas/QuitPopup").activeSelf());
    EXPECT_FALSE(appControl(g.w).quitRequested());
    g.back();
    g.w.findByPath("MenuCanvas/QuitPopup/Card/QuitButton")->getComponent<Button>()->click();
    EXPECT_TRUE(appControl(g.w).quitRequested());
    EXPECT_EQ(appControl(g.w).exitCode(), 0);
}

TEST(ScreenLayoutBack, BackLeavesTheGameScreenAndTheRaceForTheMenu) {
    for (const char* scene : {"OfflineGameplay", "OnlineGameplay"}) {
        Game g(scene);
        g.back();
        g.frames(120);
        EXPECT_EQ(g.w.activeSceneName(), "main") << "Back on " << scene;
    }
}

TEST(ScreenLayoutBack, BackOnAGamePanelPressesItsWayOnOrIsSwallowed) {
    Game g("OfflineGameplay");
    GameObject& failed = g.at("GameCanvas/LevelFailedScreen");
    failed.setActive(true);
    g.frames(1);
    g.back();
    g.frames(120);
    EXPECT_EQ(g.w.activeSceneName(), "main") << "Back on the failed panel is its MENU";

    Game h("OfflineGameplay");
    GameObject& all = h.at("GameCanvas/AllLevelsComplete");
    all.setActive(true);
    h.frames(1);
    h.back();
    h.frames(60);
    EXPECT_EQ(h.w.activeSceneName(), "OfflineGameplay");
    EXPECT_TRUE(all.activeSelf()) << "nothing to go back to after the last level";
}

}  // namespace
}  // namespace ct
