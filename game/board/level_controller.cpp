#include "game/board/level_controller.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "game/board/ball_handeler.h"
#include "game/board/board_hooks.h"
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
    if (!LevelStarted) return;
    Input& in = input(world());
    const glm::vec2 pointer = in.pointerPosition();
    currentPositon = {pointer.x, pointer.y, 0.f};
    deltaPositon = currentPositon - lastPositon;
    lastPositon = currentPositon;
    if (in.pointerDown()) onPress(pointer);
    if (in.pointerHeld() && ballPicked && pickedBall) dragHeldBall();
    if (in.pointerUp()) onRelease();
}

void LevelController::releaseHeldBall() {
    if (pickedBall) pickedBall->isPicked = false;
    pickedBall.reset();
}

void LevelController::onPress(glm::vec2 pointer) {
    ballPicked = false;
    if (!LevelCamera) return;
    auto hit =
        physics(world()).raycast(LevelCamera->screenPointToRay(pointer), kTouchRayLength, cylinderMask);
    if (!hit) return;
    Ref<LevelController> self(this);
    if (hit->gameObject->tag != "Cylinder") {
        if (selectedCylinder)
            selectedCylinder->PlaceBallBack([self] {
                if (self) self->releaseHeldBall();
            });
        selectedCylinder.reset();
        return;
    }
    CylinderHandeler* tube = hit->gameObject->getComponent<CylinderHandeler>();
    if (!tube) {
        log::warn("'" + hit->gameObject->path() + "' is tagged Cylinder but holds no tube");
        return;
    }
    auto armDrag = [self] {
        if (self) self->ballPicked = true;
    };
    if (!selectedCylinder) {
        selectedCylinder = tube;
        tube->PickBallFromCylinder(armDrag);
    } else if (selectedCylinder.get() == tube) {
        // The selection ends only when the candy is home; an empty selected tube stays selected.
        tube->PlaceBallBack([self] {
            if (!self) return;
            self->selectedCylinder.reset();
            self->releaseHeldBall();
        });
    } else if (pickedBall) {
        Ref<BallHandeler> ball = pickedBall;
        Ref<CylinderHandeler> prev;
        if (tube->AddNewBallInCylinder(*ball, prev)) {
            if (prev) prev->RemoveBallFromCylinder(*ball);
            releaseHeldBall();
        } else {
            selectedCylinder->PlaceBallBack([self] {
                if (self) self->releaseHeldBall();
            });
        }
        selectedCylinder.reset();
    } else {
        selectedCylinder = tube;  // the selected tube was empty: start over from this one
        tube->PickBallFromCylinder(armDrag);
    }
}

void LevelController::dragHeldBall() {
    Transform& t = pickedBall->transform();
    const glm::vec3 p = t.position();
    t.setPosition({p.x + deltaPositon.x * ballDraggingSpeed, p.y + deltaPositon.y * ballDraggingSpeed, 0.f});
}

void LevelController::onRelease() {
    if (ballPicked && pickedBall) {
        Ref<LevelController> self(this);
        Ref<BallHandeler> ball = pickedBall;
        Ref<CylinderHandeler> reached = ball->ReachedCylinder;
        // The tube the candy was lifted from; its own tube should the selection be gone.
        Ref<CylinderHandeler> home = selectedCylinder ? selectedCylinder : ball->BelongsToCylinder;
        auto goHome = [self] {
            if (!self) return;
            self->selectedCylinder.reset();
            self->releaseHeldBall();
        };
        if (reached && reached == home) {
            reached->PlaceBallBack(goHome);
        } else if (reached) {
            Ref<CylinderHandeler> prev;
            if (reached->AddNewBallInCylinder(*ball, prev)) {
                if (prev) prev->RemoveBallFromCylinder(*ball);
                releaseHeldBall();
            } else if (home) {
                home->PlaceBallBack([self] {
                    if (!self) return;
                    if (self->pickedBall) self->pickedBall->ReachedCylinder.reset();
                    self->releaseHeldBall();
                });
            }
        } else if (home) {
            home->PlaceBallBack(goHome);
        }
        selectedCylinder.reset();
    }
    ballPicked = false;
}

// ---------------------------------------------------------------- driver

void LevelController::inspect(Inspector& in) const { showFields(*this, in); }

}  // namespace ct
