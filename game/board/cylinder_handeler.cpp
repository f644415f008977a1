#include "game/board/cylinder_handeler.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/tween/tweens.h"
#include "game/board/ball_handeler.h"
#include "game/board/board_haptics.h"
#include "game/board/hooks/board_sounds.h"
#include "game/board/hooks/move_observer.h"
#include "game/board/hooks/tap_recorder.h"
#include "game/board/level_controller.h"

namespace ct {

// ---------------------------------------------------------------- lifecycle

void CylinderHandeler::start() {
    GameObject* parent = gameObject().parent();
    LevelController* level = parent ? parent->getComponentInParent<LevelController>(true) : nullptr;
    levelController = level;
    if (BallsInCylinder.empty()) return;
    std::reverse(BallsInCylinder.begin(), BallsInCylinder.end());  // authored top first → bottom first
    for (auto& ball : BallsInCylinder) {
        if (!ball) continue;
        ball->gameObject().setParent(&gameObject(), true);
        ball->BelongsToCylinder = this;
    }
}

float CylinderHandeler::slotHeight(int index) const {
    if (BallPositions.empty()) return 0.f;
    index = std::clamp(index, 0, int(BallPositions.size()) - 1);
    return BallPositions[std::size_t(index)];
}

glm::vec3 CylinderHandeler::approachPoint() const {
    const Transform& t = transform();
    glm::vec3 w = t.position();
    // The height is taken relative to the tube's parent (the level object, normally at the origin).
    return {w.x, t.localPosition.y + pickedBallHeight, w.z};
}

void CylinderHandeler::recordTap(BotAction::TapAction action, int newBallID) {
    if (!levelController || !levelController->isRecording) return;
    auto* recorder = registry().find<TapRecorder>();
    if (!recorder) return;  // no recordings store in this scene: nothing to write to
    BotAction tap;
    tap.CylinderIdTapped = CylinderID;
    tap.TappedAfterSeconds = recorder->currentTimeForAction();
    tap.tapAction = action;
    tap.newBallID = newBallID;
    recorder->AddActionToLevel(tap, levelController->Levelnumber);
}

int CylinderHandeler::indexOf(const BallHandeler& ball) const {
    for (int i = 0; i < ballCount(); ++i)
        if (BallsInCylinder[std::size_t(i)].get() == &ball) return i;
    return -1;
}

void CylinderHandeler::flyHome(BallHandeler& ball, std::function<void()> overTube,
                               std::function<void()> landed) {
    TweenManager& tw = tweens(world());
    GameObject* candy = &ball.gameObject();
    // A newer move of the candy replaces whatever it was still doing, callbacks included: every
    // animation of a candy starts here or in PickBallFromCylinder, so a callback that runs belongs
    // to the candy's current move.
    tw.killTarget(*candy);
    Ref<CylinderHandeler> self(this);
    Ref<BallHandeler> mover(&ball);
    tw.move(*candy, approachPoint(), kApproachSeconds)
        .then([&tw, candy, self, mover, overTube = std::move(overTube), landed = std::move(landed)]() mutable {
            TweenHandle settle;
            // The candy's own slot at this moment: candies that arrived during the flight sit above it.
            const int slot = self && mover ? self->indexOf(*mover) : -1;
            if (slot >= 0) {
                settle = tw.moveLocal(*candy, {0.f, 0.f, self->slotHeight(slot)}, kSettleSeconds);
                if (landed) settle.onComplete(std::move(landed));
            }
            if (overTube) overTube();
            return settle;
        });
}

// ---------------------------------------------------------------- moves

void CylinderHandeler::PickBallFromCylinder(std::function<void()> OnPicked) {
    recordTap(BotAction::TapAction::PICKED, 0);
    if (BallsInCylinder.empty()) return;
    if (!levelController) {
        log::warn("tube '" + gameObject().path() + "' has no level: nothing to lift");
        return;
    }
    Ref<BallHandeler> top = BallsInCylinder.back();
    if (!top) return;
    boardHaptic(world(), HapticPulse::Light);
    if (auto* sounds = registry().find<BoardSounds>()) sounds->playBallTick();
    levelController->pickedBall = top;
    top->isPicked = true;
    TweenManager& tw = tweens(world());
    tw.killTarget(top->gameObject());
    TweenHandle lift = tw.moveLocal(top->gameObject(), {0.f, 0.f, pickedBallHeight}, kLiftSeconds);
    if (OnPicked) lift.onComplete(std::move(OnPicked));
}

void CylinderHandeler::PlaceBallBack(std::function<void()> onDone) {
    recordTap(BotAction::TapAction::PUTBACK, 0);
    if (BallsInCylinder.empty()) return;
    if (!levelController || !levelController->pickedBall) return;
    BallHandeler& held = *levelController->pickedBall;
    boardHaptic(world(), HapticPulse::Light);
    // The held candy goes home to the tube that holds it, should a caller name another one.
    CylinderHandeler* home = indexOf(held) >= 0 ? this : held.BelongsToCylinder.get();
    if (home != this) log::warn("put-back on '" + gameObject().path() + "' for a candy of another tube");
    if (home) home->flyHome(held, std::move(onDone), {});
}

bool CylinderHandeler::AddNewBallInCylinder(BallHandeler& newBall, Ref<CylinderHandeler>& prevCylinder) {
    recordTap(BotAction::TapAction::PLACED, newBall.ballID);
    if (ballCount() >= kCapacity) {
        prevCylinder.reset();
        return false;
    }
    boardHaptic(world(), HapticPulse::Light);
    if (levelController) levelController->moves += 1;
    BallsInCylinder.push_back(&newBall);
    newBall.gameObject().setParent(&gameObject(), true);
    prevCylinder = newBall.BelongsToCylinder;
    newBall.BelongsToCylinder = this;
    const bool fromWasSorted = prevCylinder && prevCylinder->cylinderSorted;
    // The candy leaves its old tube now, not when the caller gets round to it: the completion check
    // below must not count a tube that was sorted before it gave this candy away, and the candy is
    // never in two lists.
    if (prevCylinder && prevCylinder.get() != this) prevCylinder->RemoveBallFromCylinder(newBall);

    Ref<CylinderHandeler> self(this);
    Ref<BallHandeler> landing(&newBall);
    flyHome(newBall, {}, [self, landing] {
        if (self && landing && landing->BelongsToCylinder == self && self->cylinderSorted)
            self->CelebrateCompletion();
    });

    BallHandeler* bottom = BallsInCylinder.front().get();
    cylinderSorted =
        ballCount() == kCapacity && bottom &&
        std::all_of(BallsInCylinder.begin(), BallsInCylinder.end(),
                    [bottom](const Ref<BallHandeler>& b) { return b && b->BallColor == bottom->BallColor; });
    if (auto* observer = registry().find<MoveObserver>(); observer && levelController && prevCylinder)
        observer->moveAccepted(*levelController, *prevCylinder, *this, newBall, fromWasSorted);
    if (levelController) levelController->CheckLevelCompletion();  // before the candy has landed
    return true;
}

bool CylinderHandeler::TakeBackBall(BallHandeler& ball, CylinderHandeler& from, bool fromWasSorted) {
    if (&from == this || BallsInCylinder.empty() || BallsInCylinder.back().get() != &ball ||
        from.ballCount() >= kCapacity)
        return false;
    BallsInCylinder.pop_back();
    cylinderSorted = false;  // it held fewer than four before the move
    from.BallsInCylinder.push_back(&ball);
    ball.gameObject().setParent(&from.gameObject(), true);
    ball.BelongsToCylinder = &from;
    from.cylinderSorted = fromWasSorted;
    if (levelController && levelController->moves > 0) levelController->moves -= 1;
    boardHaptic(world(), HapticPulse::Light);
    from.flyHome(ball, {}, {});
    return true;
}

void CylinderHandeler::RemoveBallFromCylinder(BallHandeler& ballToRemove) {
    auto it = std::find_if(BallsInCylinder.begin(), BallsInCylinder.end(),
                           [&](const Ref<BallHandeler>& b) { return b.get() == &ballToRemove; });
    if (it != BallsInCylinder.end()) BallsInCylinder.erase(it);
    cylinderSorted = false;
}

void CylinderHandeler::CelebrateCompletion() {
    boardHaptic(world(), HapticPulse::Heavy);
    TweenManager& tw = tweens(world());
    GameObject* tube = &gameObject();
    // A bounce that starts while another runs (the last sorted tube hops on landing and again in the
    // completion animation) restarts from the same resting height instead of drifting upwards.
    if (bouncing_ && tw.isTweening(*tube)) {
        tw.killTarget(*tube);
    } else {
        bounceBase_ = transform().position().y;
    }
    bouncing_ = true;
    const float base = bounceBase_;
    Ref<CylinderHandeler> self(this);
    // Six legs of 0.05 s: up, down, up, down, up, down; each starts when the previous one ends.
    struct Chain {
        static TweenHandle leg(TweenManager& tw, GameObject* tube, float base, Ref<CylinderHandeler> self,
                               int k) {
            float to = (k % 2 == 0) ? base + kBounceHeight : base;
            TweenHandle h = tw.moveAxis(*tube, Axis::Y, to, kBounceLegSeconds);
            if (k < 5)
                h.then([&tw, tube, base, self, k] { return leg(tw, tube, base, self, k + 1); });
            else
                h.onComplete([self] {
                    if (self) self->bouncing_ = false;
                });
            return h;
        }
    };
    Chain::leg(tw, tube, base, self, 0);
}

// ---------------------------------------------------------------- shuffle

void CylinderHandeler::DetatchAllBalls() {
    GameObject* parent = gameObject().parent();
    for (auto& ball : BallsInCylinder)
        if (ball) ball->gameObject().setParent(parent, true);
    BallsInCylinder.clear();
}

void CylinderHandeler::OrganizeBalls() {
    BallsInCylinder.clear();
    if (!levelController) {
        log::warn("tube '" + gameObject().path() + "' has no level: nothing to deal");
        return;
    }
    std::vector<Ref<BallHandeler>>& pool = levelController->allBalls;
    for (int taken = 0; taken < kCapacity; ++taken) {
        auto it = std::find_if(pool.begin(), pool.end(), [this](const Ref<BallHandeler>& b) {
            return b && std::none_of(BallsInCylinder.begin(), BallsInCylinder.end(),
                                     [&](const Ref<BallHandeler>& mine) { return mine == b; });
        });
        if (it == pool.end()) break;  // the pool ran dry: the tube gets what is left
        Ref<BallHandeler> ball = *it;
        // Off and on again, so that the candy re-runs its enable step (sprite, name, tube).
        ball->gameObject().setActive(false);
        ball->gameObject().setActive(true);
        BallsInCylinder.push_back(ball);
        pool.erase(std::find(pool.begin(), pool.end(), ball));
    }
    const int taken = ballCount();
    // A full deal fills the top four authored slots; a short one stacks from the bottom.
    const int firstSlot = taken == kCapacity ? int(BallPositions.size()) - 1 : taken - 1;
    for (int i = 0; i < taken; ++i) {
        BallHandeler& ball = *BallsInCylinder[std::size_t(i)];
        ball.gameObject().setParent(&gameObject(), true);
        ball.transform().localPosition = {0.f, 0.f, slotHeight(firstSlot - i)};
        ball.BelongsToCylinder = this;
        ball.LC = levelController;  // its enable ran while it sat outside every tube
    }
}

// ---------------------------------------------------------------- driver

void CylinderHandeler::inspect(Inspector& in) const { showFields(*this, in); }

}  // namespace ct
