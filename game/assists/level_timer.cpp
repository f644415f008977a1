/*
 * Runs the timed mode as one tween per level that counts from the full time down to zero and
 * writes the seconds left into left_. Each update looks for a level that has newly come into play,
 * starts its countdown, and redraws the label. When the tween completes, expire() marks the time
 * as up and hands the failure to the game manager. level_ ties the countdown to one level, so the
 * same level is not started twice.
 */
#include "game/assists/level_timer.h"

#include <cmath>
#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/store/prefs_service.h"
#include "engine/tween/tweens.h"
#include "engine/ui/text.h"
#include "game/assists/assist_purchase.h"
#include "game/board/leveldata/level_data.h"
#include "game/board/level_controller.h"
#include "game/flow/game_manager.h"
#include "game/save/saved_keys.h"
#include "game/flow/service_calls.h"

namespace ct {

// With the default pace, 12 certified moves give 10 + 3 * 12 = 46 seconds. Without a certificate,
// 16 candies count as 32 moves and give 106.
float LevelTimer::secondsFor(const leveldata::LevelData& level) const {
    int moves = 0;
    // A certificate without a move count falls back to its lower bound; if that is not positive
    // either, the candies are counted below.
    if (level.certified) moves = level.certified->moves > 0 ? level.certified->moves : level.certified->lowerBound;
    if (moves <= 0)
        for (const auto& tube : level.tubes) moves += 2 * int(tube.candies.size());
    return lookSeconds + secondsPerMove * float(moves);
}

void LevelTimer::start() {
    // The setting is read once here, so a later change does not affect this component until it
    // starts again.
    timed_ = prefs(world()).getInt(prefs_keys::kUseTimer, 0) == 1;
    if (display) display->setActive(timed_);
}

void LevelTimer::begin(LevelController& level) {
    level_ = &level;
    const leveldata::LevelData* data = levelData ? levelData(level.Levelnumber) : nullptr;
    // A level without data gets the look time alone.
    total_ = left_ = data ? secondsFor(*data) : lookSeconds;
    timeUp_ = false;
    // The tween's callbacks hold this reference and test it, since the timer may be gone when they
    // run.
    Ref<LevelTimer> self(this);
    // On the level, so that its completion kills the countdown with the level's own tweens.
    level.LevelTimerTween = tweens(world())
                                .value(total_, 0.f, total_,
                                       [self](float v) {
                                           if (self) self->left_ = v;
                                       })
                                .onComplete([self] {
                                    if (self) self->expire();
                                })
                                .owner(level);
    log::info("assists: timed level " + std::to_string(level.Levelnumber) + ", " +
              std::to_string(int(std::lround(total_))) + " s");
}

void LevelTimer::expire() {
    // The completion flag is checked again here, so a level solved by the time the countdown ends
    // does not fail.
    if (!level_ || level_->levelCompleted || timeUp_) return;
    timeUp_ = true;
    left_ = 0.f;
    show();
    log::info("assists: time up on level " + std::to_string(level_->Levelnumber));
    logAssist(world(), "TimeUp");
    if (Ref<GameManager> gm = GameManager::instance(world())) {
        gm->countReset();  // the ad rules of a reset: a counted failure and its interstitial
        gm->LevelFailed();
    }
}

void LevelTimer::show() {
    if (!label) return;
    // Rounding up keeps 0:00 for when the time has really run out: 0.2 seconds left shows 0:01,
    // and 65.2 shows 1:06.
    const int s = int(std::ceil(std::max(0.f, left_)));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    label->text = buf;
}

void LevelTimer::update() {
    if (!timed_) return;
    LevelController* level = currentLevel(world());
    // The countdown starts with play: not while the level-1 tutorial's hand still shows the moves.
    if (level && level != level_.get() && level->LevelStarted && !level->isGuidancePopUP) begin(*level);
    show();
}

void LevelTimer::inspect(Inspector& in) const {
    in.field("timed", FieldValue::of(timed_));
    in.field("seconds", FieldValue::of(total_));
    in.field("secondsLeft", FieldValue::of(left_));
    in.field("timeUp", FieldValue::of(timeUp_));
}

}  // namespace ct
