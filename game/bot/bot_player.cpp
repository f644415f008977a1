#include "game/bot/bot_player.h"

#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/world.h"
#include "engine/device/device_service.h"
#include "engine/device/random_source.h"
#include "engine/log/log.h"
#include "game/board/ball_handeler.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_controller.h"
#include "game/bot/bot_pace.h"
#include "game/bot/bot_recordings.h"

namespace ct {
namespace {

CylinderHandeler* tubeWithId(LevelController& level, int id) {
    for (const auto& tube : level.levelCylinders)
        if (tube && tube->CylinderID == id) return tube.get();
    return nullptr;
}

BallHandeler* candyWithId(LevelController& level, int id) {
    for (const auto& ball : level.allBalls)
        if (ball && ball->ballID == id) return ball.get();
    return nullptr;
}

// The put-back's end: the candy it returned is not lifted any more and, if the level still holds
// it, no longer held. A candy lifted meanwhile stays held.
std::function<void()> releaseWhenHome(LevelController& level, BallHandeler* candy) {
    Ref<LevelController> self(&level);
    Ref<BallHandeler> home(candy);
    return [self, home] {
        if (!home) return;
        home->isPicked = false;
        if (self && self->pickedBall == home) self->pickedBall.reset();
    };
}

}  // namespace

void BotPlayer::onEnable() {
    provideWhileEnabled<BotPlayerHook>();
}

Routine BotPlayer::PlayAsBot(LevelController& level) {
    // A new generator for every replay, seeded from the game's stream so that --seed repeats the draw.
    const auto seed = std::uint64_t(device(world()).randomRangeInt(0, std::numeric_limits<int>::max()));
    return replayRecordingAtPace(Ref<LevelController>(&level), seed, savedBotPace(world()));
}

namespace {

// The replay shared by both draws: wait a frame, find the level's entry, let `choose` pick a take,
// then play it tap by tap.
template <class Choose>
Routine replayChosen(Ref<LevelController> level, std::uint64_t seed, Choose choose, const char* how) {
    co_await nextFrame();
    if (!level) co_return;
    const int number = level->Levelnumber;
    auto* store = level->registry().find<BotRecordings>();
    BotRecordingsData* entry = store ? store->GetRandomBotRecording(number) : nullptr;
    if (!entry || entry->Recordings.empty()) {
        log::info("bot: no recordings for level " + std::to_string(number) + ", the bot makes no move");
        co_return;
    }
    RandomSource draw(seed);
    const int count = int(entry->Recordings.size());
    const std::size_t chosen = choose(entry->Recordings, draw);
    // A copy: recordings made while this plays may grow the store under it.
    const Recording recording = entry->Recordings[chosen];
    log::info("bot: level " + std::to_string(number) + " replays recording " + std::to_string(chosen + 1) +
              " of " + std::to_string(count) + " (" + how + ", " + std::to_string(recording.Actions.size()) +
              " taps, " + std::to_string(recordingSeconds(recording)) + " s)");
    for (const BotAction& action : recording.Actions) {
        co_await waitSeconds(action.TappedAfterSeconds);
        if (!level) co_return;
        performBotAction(*level, action);
        // A solved level is left as it is: taps a recording holds after the solve (a quick extra tap
        // of its player) would take candies out of sorted tubes of a level that has already won.
        if (level->levelCompleted) break;
    }
    log::info("bot: level " + std::to_string(number) + " replay ended after " + std::to_string(level->moves) +
              " moves");
}

struct AnyTake {
    std::size_t operator()(const std::vector<Recording>& r, RandomSource& draw) const {
        return std::size_t(draw.rangeInt(0, int(r.size())));
    }
};
struct TakeAtPace {
    BotPace pace;
    std::size_t operator()(const std::vector<Recording>& r, RandomSource& draw) const { return chooseTake(r, pace, draw); }
};

}  // namespace

Routine replayRandomRecording(Ref<LevelController> level, std::uint64_t seed) {
    return replayChosen(std::move(level), seed, AnyTake{}, "any take");
}

Routine replayRecordingAtPace(Ref<LevelController> level, std::uint64_t seed, BotPace pace) {
    return replayChosen(std::move(level), seed, TakeAtPace{pace}, paceName(pace));
}

void performBotAction(LevelController& level, const BotAction& action) {
    CylinderHandeler* tube = tubeWithId(level, action.CylinderIdTapped);
    if (!tube) return;
    switch (action.tapAction) {
        case BotAction::TapAction::PICKED:
            level.selectedCylinder = tube;
            tube->PickBallFromCylinder({});  // an empty tube lifts nothing
            break;
        case BotAction::TapAction::PLACED: {
            BallHandeler* candy = candyWithId(level, action.newBallID);
            if (!candy) return;
            level.pickedBall = candy;
            Ref<CylinderHandeler> prev;
            if (tube->AddNewBallInCylinder(*candy, prev)) {
                if (prev) prev->RemoveBallFromCylinder(*candy);
                candy->isPicked = false;
                level.pickedBall.reset();
            } else if (level.selectedCylinder) {
                level.selectedCylinder->PlaceBallBack(releaseWhenHome(level, candy));
            }
            break;
        }
        case BotAction::TapAction::PUTBACK:
            // The returned candy is released once home, as a human's put-back releases it; otherwise it
            // would stay marked lifted (and probing) in its slot.
            tube->PlaceBallBack(level.pickedBall ? releaseWhenHome(level, level.pickedBall.get())
                                                 : std::function<void()>{});
            break;
    }
}

}  // namespace ct
