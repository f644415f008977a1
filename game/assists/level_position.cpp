/*
 * Turns the live board into plain data for the solver, tells whether the board is at rest, and
 * rescales a camera with its backdrop. The first two only read the level; the last writes to the
 * camera and the sprites below it.
 */
#include "game/assists/level_position.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/tween/tweens.h"
#include "game/board/ball_handeler.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_controller.h"

namespace ct::assists {

// A missing tube still adds an empty entry, so index i here stays index i of levelCylinders, as in
// UndoAssist::historyMoves.
solver::Puzzle positionOf(const LevelController& level) {
    solver::Puzzle p;
    p.cylindersToSort = int(level.CylindersToSort);
    for (const auto& tube : level.levelCylinders) {
        std::vector<int> colours;
        bool sorted = false;
        if (tube) {
            for (const auto& ball : tube->BallsInCylinder)
                if (ball) colours.push_back(static_cast<int>(ball->BallColor));
            // The flag is copied, not worked out from the colours, so a tube counts as sorted only
            // if the board marked it.
            sorted = tube->cylinderSorted;
        }
        p.tubes.push_back(std::move(colours));
        p.sortedTubes.push_back(sorted);
    }
    return p;
}

std::string boardBusy(const LevelController& level) {
    if (level.levelCompleted) return "THE LEVEL IS COMPLETE";
    if (!level.LevelStarted) return "THE LEVEL HAS NOT STARTED";
    if (level.pickedBall) return "PUT THE CANDY DOWN FIRST";
    const TweenManager& tw = tweens(level.world());
    for (const auto& tube : level.levelCylinders) {
        if (!tube) continue;
        if (tw.isTweening(tube->gameObject())) return "WAIT FOR THE TUBES TO SETTLE";
        for (const auto& ball : tube->BallsInCylinder)
            if (ball && tw.isTweening(ball->gameObject())) return "WAIT FOR THE CANDY TO LAND";
    }
    return {};
}

void reframe(Camera& camera, float orthographicSize) {
    // The negated tests also turn away NaN, and keep the division below from a zero size.
    if (!(orthographicSize > 0.f) || !(camera.orthographicSize > 0.f)) return;
    // Going from size 5 to 6 gives k = 1.2, so each sprite grows by a fifth.
    const float k = orthographicSize / camera.orthographicSize;
    for (SpriteRenderer* r : camera.gameObject().getComponentsInChildren<SpriteRenderer>(true))
        if (&r->gameObject() != &camera.gameObject()) r->size *= k;
    camera.orthographicSize = orthographicSize;
}

}  // namespace ct::assists
