#include "game/board/level_controller.h"

#include <glm/geometric.hpp>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "game/board/ball_handeler.h"
#include "game/board/hooks/bot_player_hook.h"
#include "game/board/hooks/game_manager_hook.h"
#include "game/board/hooks/screen_manager_hook.h"
#include "game/board/hooks/tap_recorder.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/guidance_announcement.h"

namespace ct {

namespace {

// The managers the level only remembers; their classes belong to later layers and provide these
// markers in the world's registry.
template <class Hook>
Component* sceneManager(const World& world) {
    return dynamic_cast<Component*>(world.registry().find<Hook>());
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

void LevelController::onCreate() {
    uIManager = sceneManager<ScreenManagerHook>(world());
    gameManager = sceneManager<GameManagerHook>(world());
    allBalls.clear();
    for (BallHandeler* b : gameObject().getComponentsInChildren<BallHandeler>(false))
        allBalls.emplace_back(b);
    if (assignIds) numberIds();
}

void LevelController::onEnable() {
    own(guidanceAnnouncement(world()).connect([this](bool state) { SetGuidancePopUp(state); }));
}

void LevelController::start() {
    invoke("ConfettiOff", kConfettiOffAfter, [this] {
        if (Confetti) Confetti->setActive(false);
    });
    uimanager = sceneManager<ScreenManagerHook>(world());
    if (!markedForOnlineGame) {
        if (isBotPlaying)
            PlayAsBot();
        else
            startRoutine(StartLevel());
        moves = 0;
    }
    if (isRecording) {
        if (auto* recorder = registry().find<TapRecorder>())
            recorder->GenerateNewRecording(Levelnumber);
        else
            log::warn("level " + std::to_string(Levelnumber) +
                      " records, but the scene has no recordings store");
    }
}

Routine LevelController::StartLevel() {
    LevelStarted = true;
    co_await waitRealtime(kStartWaitSeconds);
}

void LevelController::PlayAsBot() {
    if (auto* bot = registry().find<BotPlayerHook>()) {
        startRoutine(bot->PlayAsBot(*this));
        return;
    }
    log::warn("level " + std::to_string(Levelnumber) +
              " is marked for the bot, but the scene has no bot player");
}

// ---------------------------------------------------------------- touch input

void LevelController::update() {
    if (!LevelStarted || levelCompleted) return;
    Input& in = input(world());
    const glm::vec2 pointer = in.pointerPosition();
    currentPositon = {pointer.x, pointer.y, 0.f};
    deltaPositon = currentPositon - lastPositon;
    lastPositon = currentPositon;
    if (in.pointerDown()) onPress(pointer);
    if (in.pointerHeld() && ballPicked && pickedBall) dragHeldBall(pointer);
    if (in.pointerUp()) onRelease(pointer);
}

void LevelController::releaseHeldBall() {
    if (pickedBall) pickedBall->isPicked = false;
    pickedBall.reset();
}

void LevelController::returnHeldBall(CylinderHandeler& tube) {
    tube.PlaceBallBack({});
    if (pickedBall) pickedBall->ReachedCylinder.reset();
    releaseHeldBall();
    selectedCylinder.reset();
}

// A move is the held candy and the selected tube it came from; both change only here, at a press or
// a release. The animations' callbacks never end a move: a put-back ends it when it starts, and the
// lift's callback only arms dragging, and only for the candy it lifted while that one is still held.
// So a press that arrives during any animation finds the board in one of the states below.
void LevelController::onPress(glm::vec2 pointer) {
    ballPicked = false;
    pressPoint_ = pointer;
    dragging_ = false;
    if (!LevelCamera) return;
    auto hit =
        physics(world()).raycast(LevelCamera->screenPointToRay(pointer), kTouchRayLength, cylinderMask);
    if (!hit) return;
    if (hit->gameObject->tag != "Cylinder") {
        if (selectedCylinder) returnHeldBall(*selectedCylinder);
        selectedCylinder.reset();
        return;
    }
    CylinderHandeler* tube = hit->gameObject->getComponent<CylinderHandeler>();
    if (!tube) {
        log::warn("'" + hit->gameObject->path() + "' is tagged Cylinder but holds no tube");
        return;
    }
    Ref<LevelController> self(this);
    auto lift = [this, self](CylinderHandeler& from) {
        selectedCylinder = &from;
        Ref<BallHandeler> lifting = from.BallsInCylinder.empty() ? Ref<BallHandeler>() : from.BallsInCylinder.back();
        from.PickBallFromCylinder([self, lifting] {
            if (self && lifting && self->pickedBall == lifting) self->ballPicked = true;
        });
    };
    if (!selectedCylinder) {
        lift(*tube);
    } else if (selectedCylinder.get() == tube) {
        if (pickedBall)
            returnHeldBall(*tube);
        else
            tube->PlaceBallBack({});  // an empty selected tube: nothing goes home and it stays selected
    } else if (pickedBall) {
        Ref<BallHandeler> ball = pickedBall;
        Ref<CylinderHandeler> prev;
        if (tube->AddNewBallInCylinder(*ball, prev)) {  // it takes the candy out of its old tube
            releaseHeldBall();
            selectedCylinder.reset();
        } else {
            returnHeldBall(*selectedCylinder);
        }
    } else {
        lift(*tube);  // the selected tube was empty: start over from this one
    }
}

CylinderHandeler* LevelController::tubeUnder(glm::vec2 pointer) const {
    if (!LevelCamera) return nullptr;
    auto hit = physics(world()).raycast(LevelCamera->screenPointToRay(pointer), kTouchRayLength, cylinderMask);
    if (!hit || hit->gameObject->tag != "Cylinder") return nullptr;
    return hit->gameObject->getComponent<CylinderHandeler>();
}

void LevelController::dragHeldBall(glm::vec2 pointer) {
    // A press that stays put keeps the candy up in its lift; once the finger travels, the candy
    // sits under it, so it lands where the finger is.
    if (!dragging_ && glm::length(pointer - pressPoint_) < kDragStartPixels) return;
    dragging_ = true;
    if (!LevelCamera) return;
    const glm::vec3 finger = LevelCamera->screenToWorldPoint(pointer);
    pickedBall->transform().setPosition({finger.x, finger.y, 0.f});
}

void LevelController::onRelease(glm::vec2 pointer) {
    if (ballPicked && pickedBall) {
        Ref<BallHandeler> ball = pickedBall;
        // The tube under the finger, else the one under the candy: the finger is what the player aims.
        Ref<CylinderHandeler> reached = tubeUnder(pointer);
        if (!reached) reached = ball->ReachedCylinder;
        // The tube the candy was lifted from; its own tube should the selection be gone.
        Ref<CylinderHandeler> home = selectedCylinder ? selectedCylinder : ball->BelongsToCylinder;
        if (reached && reached != home) {
            Ref<CylinderHandeler> prev;
            if (reached->AddNewBallInCylinder(*ball, prev)) {
                releaseHeldBall();
            } else if (home) {
                returnHeldBall(*home);
            }
        } else if (home) {
            returnHeldBall(*home);  // released over its own tube or over nothing
        }
        selectedCylinder.reset();
    }
    ballPicked = false;
    dragging_ = false;
}

// ---------------------------------------------------------------- driver

void LevelController::inspect(Inspector& in) const { showFields(*this, in); }

}  // namespace ct
