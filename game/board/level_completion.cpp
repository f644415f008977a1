// Completion of a level: best moves, the race score and the celebration.
#include <algorithm>
#include <cstdint>

#include "engine/device/device_service.h"
#include "engine/store/prefs_service.h"
#include "engine/core/game_object.h"
#include "game/board/hooks/board_sounds.h"
#include "game/board/hooks/game_manager_hook.h"
#include "game/board/hooks/race_score.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_controller.h"
#include "game/save/saved_keys.h"

namespace ct {

void LevelController::CheckLevelCompletion() {
    if (levelCompleted) return;
    // Recounted from the tubes' own flags on each call, so no running total has to be kept in
    // step; empty references in levelCylinders are skipped.
    const auto sorted = std::count_if(levelCylinders.begin(), levelCylinders.end(),
                                      [](const Ref<CylinderHandeler>& t) { return t && t->cylinderSorted; });
    // The match is exact: with CylindersToSort at 3, a count of 2 or 4 returns here.
    if (static_cast<float>(sorted) != CylindersToSort) return;
    levelCompleted = true;
    LevelStarted = false;  // input closes with the completing placement, not 0.15 s later
    ballPicked = false;
    // A stored 0 means no record and would beat any real count, so the first completion stores its
    // moves before the comparison. With no record and 12 moves, 12 is stored; with a record of 10,
    // 12 moves leave it at 10.
    if (BestMoves() == 0) BestMoves(moves);
    if (moves <= BestMoves()) BestMoves(moves);
    if (auto* progression = registry().find<GameManagerHook>()) progression->levelSolved(*this);
    CalculateScore();
    AnimateLevelCylindersOnLevelCompletion();
    if (auto* sounds = registry().find<BoardSounds>()) sounds->playLevelCompleteSound();
    if (LevelTimerTween) LevelTimerTween.kill();
}

std::string LevelController::bestMovesKey() const {
    return prefs_keys::bestMovesKey(Levelnumber);
}
int LevelController::BestMoves() const {
    return prefs(world()).getInt(bestMovesKey(), prefs_keys::kFamilyFallback);
}
void LevelController::BestMoves(int value) {
    prefs(world()).setInt(bestMovesKey(), value);
}

void LevelController::CalculateScore() {
    auto* race = registry().find<RaceScore>();
    if (!race) return;  // an offline level
    if (race->raceAgainstBot()) return;
    // No score yet gives 1, 4 gives 5, and 30 stays 30. The sum is 64-bit so that adding one
    // cannot overflow before the clamp.
    std::int64_t s = 1;
    if (auto current = race->localScore()) s = std::int64_t(*current) + 1;
    race->setLocalScore(int(std::clamp<std::int64_t>(s, 1, 30)));
}

void LevelController::AnimateLevelCylindersOnLevelCompletion() {
    TweenManager& tw = tweens(world());
    Device& dev = device(world());
    for (const auto& tube : levelCylinders) {
        // Each tube draws its own delay of up to 0.5 s, so some may bounce after OnLevelCompleted
        // has fired at 0.15 s.
        const float delay = dev.randomRange(0.f, kMaxBounceDelay);
        // The callback runs later, so it captures its own Ref rather than the loop's reference
        // into levelCylinders, and tests it before use.
        Ref<CylinderHandeler> t = tube;
        tw.delayedCall(delay, [t] {
              if (t) t->CelebrateCompletion();
          }).owner(*this);
    }
    Ref<LevelController> self(this);
    tw.delayedCall(kCompletedEventDelay, [self] {
          if (self) self->OnLevelCompleted.invoke();
      }).owner(*this);
    if (Confetti) Confetti->setActive(true);
}

}  // namespace ct
