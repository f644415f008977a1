/*
 * Ties the race's scene objects to the room service: sets up candy views, reloads the race, fills
 * in player and room texts, and aims a side's camera. A view's settings are applied from two
 * places, the candy's own enable and ballmanager's pass over the board, and both end in Assign.
 * The delayed steps are routines that wait between actions, while the camera framing and the room
 * code are worked out again every frame from the current state.
 */
#include "game/online/room_objects.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/board/ball_handeler.h"
#include "game/board/level_controller.h"
#include "game/flow/board_framing.h"
#include "rooms/client/engine/network_view.h"
#include "rooms/client/engine/room_service.h"

namespace ct {

// ---------------------------------------------------------------- Remtach

void Remtach::start() { startRoutine(reload()); }

Routine Remtach::reload() {
    co_await waitSeconds(kWait);
    // The client and its master status are looked up after the wait, so whoever is master at that
    // moment does the loading; on the other devices the routine simply ends.
    rooms::RoomClient& rc = rooms::RoomService::of(world()).client();
    if (rc.isMasterClient()) rc.loadLevel("OnlineGameplay");
}

// ---------------------------------------------------------------- NetViewAssigner

void NetViewAssigner::onEnable() { Assign(); }

void NetViewAssigner::Assign() {
    auto* view = gameObject().getComponent<rooms::NetworkView>();
    auto* pose = gameObject().getComponent<rooms::PoseSync>();
    if (!view) return;
    view->synchronization = rooms::ViewSynchronization::ReliableDeltaCompressed;
    view->ownershipTransfer = rooms::OwnershipOption::Takeover;
    // Cleared first because Assign runs repeatedly on the same view: the pose is then listed once,
    // however many calls there are. Without a PoseSync the list stays empty.
    view->observedComponents.clear();
    if (pose) {
        view->observedComponents.emplace_back(pose);
        pose->synchronizeScale = true;
    }
    ++assignments_;
}

void NetViewAssigner::requestOwnership() {
    if (auto* view = gameObject().getComponent<rooms::NetworkView>()) view->requestOwnership();
}

// ---------------------------------------------------------------- ballmanager

void ballmanager::onEnable() { startRoutine(Asign()); }

Routine ballmanager::Asign() {
    co_await waitSeconds(kStep);
    // The list is taken once, before any candy is switched off, since a later search for active
    // ones would miss them. It holds Refs because a candy may be destroyed during the waits, hence
    // the check before each use.
    std::vector<Ref<BallHandeler>> balls;
    for (BallHandeler* b : world().findObjectsOfType<BallHandeler>(false)) balls.emplace_back(b);
    for (const Ref<BallHandeler>& b : balls) {
        if (b) b->gameObject().setActive(false);
        co_await waitSeconds(kStep);
    }
    for (const Ref<BallHandeler>& b : balls) {
        if (b) {
            b->gameObject().setActive(true);
            // Switching the candy on may already have run Assign through onEnable; a second call
            // writes the same settings and only raises the count again.
            if (auto* assigner = b->gameObject().getComponent<NetViewAssigner>()) assigner->Assign();
        }
        co_await waitSeconds(kStep);
    }
}

// ---------------------------------------------------------------- OnlinePlayer

void OnlinePlayer::Setup(const rooms::Player& player) {
    UserId = player.userId;
    if (Text* t = playerName.get()) t->text = player.nickname;
    thisplayer = player;
}

void OnlinePlayer::inspect(Inspector& in) const {
    in.field("playerName", toField(playerName));
    in.field("PlayerAvatar", toField(PlayerAvatar));
    in.field("UserId", FieldValue::of(UserId));
    in.field("thisplayer", FieldValue::of(thisplayer.toString()));
}

// ---------------------------------------------------------------- SplitViewFraming

void SplitViewFraming::frame() {
    auto* cam = gameObject().getComponent<Camera>();
    if (!cam) return;
    for (const Frame& f : frames) {
        // The first switched-on level in list order decides the view; with none open the camera
        // stays as it was.
        if (!f.level || !f.level->gameObject().activeSelf()) continue;
        if (cam->rect.y == 0.f) {  // not split: the level's own view
            cam->orthographicSize = f.halfHeight;
            transform().setPosition({f.centre.x, f.centre.y, cameraZ});
            return;
        }
        // The viewport is one screen high; the half of it on screen shows the level's own view.
        const ViewFit fit = fitViewInFreeArea(*cam, *f.level, f.centre, f.halfHeight, keepClear, keepClearOfBanner);
        cam->orthographicSize = fit.orthographicSize;  // the side's 80x40 backdrop covers these views
        transform().setPosition({fit.position.x, fit.position.y, cameraZ});
        return;
    }
}

void SplitViewFraming::inspect(Inspector& in) const {
    std::vector<FieldValue> levels;
    for (const Frame& f : frames) levels.push_back(f.level ? FieldValue::object(&f.level->gameObject()) : FieldValue::null());
    in.field("frames", FieldValue::list(std::move(levels)));
}

}  // namespace ct

namespace ct {

void RoomCodeText::update() {
    Text* t = gameObject().getComponent<Text>();
    if (!t) return;
    const rooms::Room* room = rooms::RoomService::of(world()).client().currentRoom();
    t->text = room ? prefix + room->name : "";
}

}  // namespace ct
