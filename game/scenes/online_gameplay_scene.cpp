#include "game/scenes/online_gameplay_scene.h"

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/ui/image.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/orientation_layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/board/ball_handeler.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_builder.h"
#include "game/board/level_controller.h"
#include "game/board/leveldata/level_list.h"
#include "game/bot/bot_screen.h"
#include "game/bot/recordings_file.h"
#include "game/online/online_game_manager.h"
#include "game/online/pose_glide.h"
#include "game/save/room_keys.h"
#include "game/online/room_objects.h"
#include "game/scenes/ui_kit.h"
#include "rooms/client/engine/network_view.h"
#include "rooms/client/engine/room_service.h"

namespace ct {

using namespace ui_kit;

namespace {

// side1 comes from the RaceA list and side2 from RaceB. The recordings are shared rather than
// copied, so each build hands the bot parts the same object.
struct RaceData {
    std::vector<leveldata::LevelData> side1, side2;
    std::shared_ptr<RecordingData> recordings;
};

bool roomWantsBot(World& w) {
    const rooms::Room* room = rooms::RoomService::of(w).client().currentRoom();
    if (!room) return false;
    auto it = room->customProperties.find(room_keys::kShouldPlayAi);
    return it != room->customProperties.end() && it->second.asInt() == room_keys::kBotMatch;
}

void networkCandies(LevelController& lc, int side, std::size_t position) {
    std::size_t k = 0;
    // In hierarchy order: the level collects allBalls only when it is created.
    for (BallHandeler* ball : lc.gameObject().getComponentsInChildren<BallHandeler>(true)) {
        const std::optional<std::int32_t> id = room_keys::candyViewId(side, position, k++);
        if (!id) {
            // An id that does not fit would collide with another candy's: this one stays local.
            log::error("race: side " + std::to_string(side) + " level " + std::to_string(position + 1) +
                       " has more candies or levels than the view ids hold; candy " + std::to_string(k) + " not networked");
            continue;
        }
        GameObject& o = ball->gameObject();
        o.addComponent<rooms::PoseSync>();
        auto& view = o.addComponent<rooms::NetworkView>();
        view.viewID = *id;
        o.addComponent<NetViewAssigner>();
        // While the opponent owns it, this device draws it gliding between the poses that arrive
        // (one send interval late: 100 ms at the room service's 10 a second).
        World& w = o.world();
        w.service<OpponentCandyGlide>().track(view, 1.f / rooms::RoomService::of(w).sendRate);
    }
}

// The background is a child of the camera and moves with it. Its depth is -10 + 20 = 10, behind
// the levels at 0, and its low sorting order puts it under the other sprites. It is 80 wide, less
// than the 100 units between the sides, so two cameras standing that far apart do not see their
// backgrounds overlap.
Camera& sideCamera(World& w, const char* name) {
    GameObject& o = w.createObject(name);
    o.transform().localPosition = {0.f, 0.f, -10.f};
    auto& cam = o.addComponent<Camera>();
    // A starting value; buildRace gives both cameras their own rect.
    cam.rect = {0.f, 0.f, 1.f, 1.f};
    GameObject& bg = w.createObject("Background", &o);
    bg.transform().localPosition = {0.f, 0.f, 20.f};
    auto& sr = bg.addComponent<SpriteRenderer>();
    sr.sprite = "background";
    sr.size = {80.f, 40.f};
    sr.sortingOrder = -1000;
    o.addComponent<SplitViewFraming>();
    return cam;
}

// One side: its levels under "Side<n>", switched off, seen through `cam`.
void buildSide(World& w, int side, const std::vector<leveldata::LevelData>& list, Camera& cam, bool bot,
               OnlineGameManager& gm) {
    GameObject& root = w.createObject("Side" + std::to_string(side));
    // Side 1 stays at the origin and side 2 moves kSideSpacing to the right, so the levels of one
    // side do not lie over those of the other.
    root.transform().localPosition = {side == 1 ? 0.f : kSideSpacing, 0.f, 0.f};
    // Dereferenced without a test, so the camera passed in must come from sideCamera, which adds
    // this component.
    auto& framing = *cam.gameObject().getComponent<SplitViewFraming>();
    // A reference into the manager: the levels appended below land in its own list, in the order
    // of the loaded one.
    std::vector<Ref<LevelController>>& levels = side == 1 ? gm.Player1levels : gm.Player2levels;
    Ref<OnlineGameManager> manager(gm);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const leveldata::LevelData& data = list[i];
        w.batch([&] {
            LevelController& lc = buildLevel(w, data, &root);
            lc.markedForOnlineGame = !bot;
            // The side's camera shows the level and takes its touches; the level's own stays off.
            if (Camera* own = lc.LevelCamera.get()) own->setEnabled(false);
            // The swap must follow the lines above. LevelCamera still names the level's own camera
            // there, and swapping first would switch off the camera of the side instead.
            lc.LevelCamera = &cam;
            networkCandies(lc, side, i);
            lc.gameObject().setActive(false);
            levels.emplace_back(&lc);
            // The level data gives its camera position relative to the level, so the root's x is
            // added to get world space: a camera at x 1.5 on side 2 is framed at 101.5. Nothing is
            // added to y because the roots sit at y 0.
            framing.frames.push_back(
                {Ref<LevelController>(&lc),
                 {root.transform().localPosition.x + float(data.camera.position.x), float(data.camera.position.y)},
                 float(data.camera.orthographicSize)});
            // A bot match reports which side finished, while an online match binds one handler
            // without a side to both lists. The handlers copy the Ref and the side, because this
            // function's locals are gone by the time a level is completed.
            if (bot)
                lc.OnLevelCompleted
                    .connect([manager, side] {
                        if (manager) manager->aiMode_levelCompleted(side);
                    })
                    .release();
            else
                lc.OnLevelCompleted
                    .connect([manager] {
                        if (manager) manager->LevelCompleted();
                    })
                    .release();
        });
    }
}

// A name, an avatar and a "LEVEL: n" label, along the top or the bottom edge.
void playerBar(World& w, GameObject& canvas, const char* name, bool top, Ref<Text>& nameLabel, Ref<Text>& score,
               Ref<Image>& avatar, const std::string& shownName, OrientationLayout& turn) {
    // Pinned to the left corners: the full width of a portrait screen; on a landscape one a shorter
    // bar with the level under the name, beside the boards (which sit in the middle) instead of
    // over their top and bottom candies.
    // The opponent's bar leaves the top right corner to LEAVE.
    // The local player's bar stands on the bottom banner's strip.
    const glm::vec2 corner = top ? kTopLeft : kBottomLeft;
    const float edge = top ? -15.f : 15.f + kBannerStrip;
    GameObject& bar = pin(w, name, canvas, corner, {20.f, edge}, {top ? 780.f : 1040.f, 130.f});
    picture(bar, "panel", kPaper).preserveAspect = false;
    avatar = picture(place(w, "Avatar", bar, {0.f, 0.5f}, {75.f, 0.f}, {100.f, 100.f}), "circle", top ? kPink : kBlue);
    GameObject& nameBox = place(w, "Name", bar, {0.f, 0.5f}, {top ? 300.f : 380.f, 0.f}, {top ? 340.f : 520.f, 100.f});
    Text& n = label(nameBox, shownName, 52.f, kInk, true);
    n.wrap = false;
    n.fitWidth = true;  // a player's name is as long as they made it
    nameLabel = n;
    GameObject& scoreBox =
        place(w, "Score", bar, {1.f, 0.5f}, {top ? -155.f : -200.f, 0.f}, {top ? 300.f : 360.f, 100.f});
    Text& level = label(scoreBox, "LEVEL: 1", 52.f, kInk, true);
    level.wrap = false;
    level.fitWidth = true;
    score = level;
    turn.add(*bar.getComponent<RectTransform>(), {corner, corner, corner, {20.f, edge}, {640.f, 200.f}});
    turn.add(nameBox, {0.f, 0.5f}, {375.f, 42.f});
    turn.add(scoreBox, {0.f, 0.5f}, {375.f, -48.f});
}

void buildRaceCanvas(World& w, OnlineGameManager& gm, bool bot) {
    GameObject& canvas = w.createObject("RaceCanvas");
    canvas.addComponent<Canvas>();
    rectTransformOf(canvas);
    GameObject& divider = place(w, "Divider", canvas, kCentre, {0.f, 0.f}, {0.f, 12.f});
    divider.getComponent<RectTransform>()->setAnchors({0.f, 0.5f}, {1.f, 0.5f});  // edge to edge on any width
    picture(divider, "", kInk).preserveAspect = false;
    auto& turn = canvas.addComponent<OrientationLayout>();
    playerBar(w, canvas, "OtherPlayer", true, gm.OtherPlayerName, gm.OtherPlayerScore, gm.OtherPlayerAvatar,
              bot ? OnlineGameManager::kBotName : "OPPONENT", turn);
    playerBar(w, canvas, "ThisPlayer", false, gm.ThisPlayerName, gm.ThisPlayerScore, gm.ThisPlayerAvatar, "YOU", turn);
    Ref<OnlineGameManager> m(gm);
    // Beside the opponent's bar, top right; on a landscape screen under it, left of the boards.
    Button& leave = textButton(w, "LeaveButton", canvas, {0.f, 0.f}, "LEAVE", kPink, 240.f);
    RectTransform& leaveRect = *leave.gameObject().getComponent<RectTransform>();
    leaveRect.setAnchors(kTopRight, kTopRight);
    leaveRect.pivot = kTopRight;
    leaveRect.anchoredPosition = {-20.f, -15.f};
    leaveRect.sizeDelta = {240.f, 130.f};
    turn.add(leaveRect, {kTopLeft, kTopLeft, kTopLeft, {40.f, -235.f}, {240.f, 140.f}});
    onClick(leave, m, &OnlineGameManager::LeaveGame);
    backClicks(canvas, leave);
    // Each side's board is framed in what its half leaves free of the bars and LEAVE (whichever
    // half a side's camera shows: the local side is below).
    for (Camera* cam : {gm.Player1Camera.get(), gm.Player2Camera.get()})
        if (auto* framing = cam ? cam->gameObject().getComponent<SplitViewFraming>() : nullptr) {
            for (const char* over : {"OtherPlayer", "ThisPlayer"})
                framing->keepClear.emplace_back(canvas.child(over)->getComponent<RectTransform>());
            framing->keepClear.emplace_back(&leaveRect);
        }

    // The notice sits over the opponent's half and blocks nothing else: LEAVE and the local board
    // stay live, so the stayer may play on to a win or leave at once.
    GameObject& left = place(w, "OtherPlayerLeftTheGame", canvas, kCentre, {0.f, 480.f}, {860.f, 360.f});
    turn.add(left, kCentre, {0.f, 270.f});  // the middle of the upper half either way
    picture(left, "panel", kPaper).preserveAspect = false;
    label(place(w, "Message", left, kCentre, {0.f, 70.f}, {780.f, 160.f}), "Your opponent left the game.", 52.f, kInk, true)
        .wrap = true;
    Ref<GameObject> l(left);
    Button& leftOk = textButton(w, "OkButton", left, {0.f, -100.f}, "OK", kPink, 300.f);
    onClick(leftOk, [l] {
        if (l) l->setActive(false);
    });
    backClicks(left, leftOk);
    left.setActive(false);
    gm.OtherPlayerLeftTheGame = left;

    GameObject* winner = nullptr;
    GameObject& card = modal(w, "WinnerScreen", canvas, {900.f, 1200.f}, winner);
    // Landscape: a wide card clear of the banner, the result on its left half, the buttons on its right.
    auto& cardTurn = *winner->getComponent<OrientationLayout>();
    cardTurn.add(*card.getComponent<RectTransform>(), RectPlacement::at(kCentre, {0.f, 75.f}, {1600.f, 860.f}));
    constexpr glm::vec2 kLeftTop{0.25f, 1.f}, kRight{0.75f, 0.5f};
    auto result = [&](const char* name, glm::vec2 at, glm::vec2 size, glm::vec2 landscapeAt) -> GameObject& {
        GameObject& o = place(w, name, card, kTop, at, size);
        cardTurn.add(o, kLeftTop, landscapeAt);
        return o;
    };
    gm.ResultTitle = label(result("ResultTitle", {0.f, -120.f}, {820.f, 140.f}, {0.f, -110.f}), "", 96.f, kInk, true);
    label(result("WinnerLabel", {0.f, -290.f}, {820.f, 80.f}, {0.f, -250.f}), "WINNER", 48.f, kPink, true);
    gm.WinnerPlayerAvatar = picture(result("WinnerPlayerAvatar", {-300.f, -390.f}, {110.f, 110.f}, {-300.f, -350.f}),
                                    "icon/crown", glm::vec4(0.98f, 0.75f, 0.15f, 1.f));
    Text& winnerName = label(result("WinnerPlayerName", {0.f, -390.f}, {520.f, 110.f}, {0.f, -350.f}), "", 64.f, kInk, true);
    winnerName.wrap = false;
    winnerName.fitWidth = true;
    gm.WinnerPlayerName = winnerName;
    label(result("LooserLabel", {0.f, -520.f}, {820.f, 80.f}, {0.f, -480.f}), "RUNNER-UP", 48.f, kBlue, true);
    gm.LooserPlayerAvatar =
        picture(result("LooserPlayerAvatar", {-300.f, -620.f}, {110.f, 110.f}, {-300.f, -580.f}), "circle", kBlue);
    Text& looserName = label(result("LooserPlayerName", {0.f, -620.f}, {520.f, 110.f}, {0.f, -580.f}), "", 64.f, kInk, true);
    looserName.wrap = false;
    looserName.fitWidth = true;
    gm.LooserPlayerName = looserName;
    Button& rematch = textButton(w, "RematchButton", card, {0.f, -230.f}, "REMATCH", kGreen, 560.f);
    onClick(rematch, m, &OnlineGameManager::OnRematchPressed);
    gm.RematchButton = rematch.gameObject();
    Button& toMenu = textButton(w, "MenuButton", card, {0.f, -400.f}, "MENU", kPink, 560.f);
    cardTurn.add(rematch.gameObject(), kRight, {0.f, 100.f});
    cardTurn.add(toMenu.gameObject(), kRight, {0.f, -100.f});
    onClick(toMenu, m, &OnlineGameManager::LeaveGame);
    backClicks(*winner, toMenu);
    gm.WinnerScreen = *winner;
}

void buildRace(World& w, const RaceData& data) {
    const bool bot = roomWantsBot(w);
    auto& gm = w.createObject("RaceManager").addComponent<OnlineGameManager>();
    // Called for online races too, not just for bot matches.
    addBotParts(w, data.recordings);
    Camera& cam1 = sideCamera(w, "Player1Camera");
    Camera& cam2 = sideCamera(w, "Player2Camera");
    // Until the race splits the screen, the local board (side 2 in a bot match) fills it.
    cam1.rect = {0.f, 0.5f, 1.f, 1.f};
    cam2.rect = {0.f, -0.5f, 1.f, 1.f};
    gm.Player1Camera = cam1;
    gm.Player2Camera = cam2;
    buildSide(w, 1, data.side1, cam1, bot, gm);
    buildSide(w, 2, data.side2, cam2, bot, gm);
    buildRaceCanvas(w, gm, bot);
}

}  // namespace

bool registerOnlineGameplayScene(World& world, const std::filesystem::path& assetsDir, std::string& error) {
    auto data = std::make_shared<RaceData>();
    leveldata::LevelListResult a = leveldata::loadLevelList(assetsDir / "levels", leveldata::LevelList::RaceA);
    if (!a.ok()) {
        error = a.error;
        return false;
    }
    leveldata::LevelListResult b = leveldata::loadLevelList(assetsDir / "levels", leveldata::LevelList::RaceB);
    if (!b.ok()) {
        error = b.error;
        return false;
    }
    data->side1 = std::move(a.levels);
    data->side2 = std::move(b.levels);
    // A damaged recordings file costs the bot its levels, not the game its start: the race plays on
    // and a bot match on those levels has no taps to replay.
    std::vector<std::string> skipped;
    RecordingsLoad recordings = loadRecordingsDir(assetsDir / "recordings", &skipped);
    for (const std::string& why : skipped)
        log::error("bot: " + why + "; the bot will not play the levels of that file");
    if (!recordings.ok()) {
        error = recordings.error;
        return false;
    }
    data->recordings = std::make_shared<RecordingData>(std::move(recordings.data));
    world.registerScene(kOnlineGameplayScene, [data](World& w) { buildRace(w, *data); });
    return true;
}

}  // namespace ct
