// The bot's pace: which take of a level it replays, and how the pace follows the player's results.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/core/world.h"
#include "engine/device/random_source.h"
#include "engine/store/prefs_service.h"
#include "game/bot/bot_pace.h"
#include "game/save/saved_keys.h"

namespace ct {
namespace {

// A take whose replay lasts `seconds`.
Recording lasting(float seconds) {
    Recording r;
    r.Actions.push_back(BotAction{1, seconds, BotAction::TapAction::PICKED, 0});
    return r;
}

// The takes `choose` can give over many draws, as their lengths.
std::set<float> reachable(const std::vector<Recording>& takes, BotPace pace) {
    RandomSource draw(11);
    std::set<float> seen;
    for (int i = 0; i < 200; ++i) seen.insert(takes[chooseTake(takes, pace, draw)].Actions[0].TappedAfterSeconds);
    return seen;
}

TEST(BotPace, EachPaceDrawsFromItsBandOfTheTakesByLength) {
    // Shipped order is not length order: the bot ranks by how long a take lasts.
    const std::vector<Recording> six{lasting(30), lasting(15), lasting(60), lasting(14), lasting(33), lasting(58)};
    EXPECT_EQ(reachable(six, BotPace::Quick), (std::set<float>{14, 15}));
    EXPECT_EQ(reachable(six, BotPace::Average), (std::set<float>{30, 33}));
    EXPECT_EQ(reachable(six, BotPace::Slow), (std::set<float>{58, 60}));

    const std::vector<Recording> three{lasting(20), lasting(10), lasting(30)};
    EXPECT_EQ(reachable(three, BotPace::Quick), (std::set<float>{10}));
    EXPECT_EQ(reachable(three, BotPace::Average), (std::set<float>{20}));
    EXPECT_EQ(reachable(three, BotPace::Slow), (std::set<float>{30}));

    // Fewer takes than paces: the nearest one, never out of range.
    const std::vector<Recording> one{lasting(12)};
    for (BotPace p : {BotPace::Quick, BotPace::Average, BotPace::Slow}) EXPECT_EQ(reachable(one, p), (std::set<float>{12}));
    const std::vector<Recording> two{lasting(40), lasting(20)};
    EXPECT_EQ(reachable(two, BotPace::Quick), (std::set<float>{20}));
    EXPECT_EQ(reachable(two, BotPace::Slow), (std::set<float>{40}));
}

TEST(BotPace, AWinMakesTheNextBotQuickerALossSlowerWithinTheThreePaces) {
    World w;
    EXPECT_EQ(savedBotPace(w), BotPace::Average) << "a new player meets the average bot";
    struct Step {
        bool won;
        BotPace then;
    };
    for (const Step& s : {Step{true, BotPace::Quick}, Step{true, BotPace::Quick}, Step{false, BotPace::Average},
                          Step{false, BotPace::Slow}, Step{false, BotPace::Slow}, Step{true, BotPace::Average}}) {
        EXPECT_EQ(recordBotRaceResult(w, s.won), s.then);
        EXPECT_EQ(savedBotPace(w), s.then) << "kept in the settings store";
    }
    prefs(w).setInt(prefs_keys::kBotPace.name, 7);  // a damaged value
    EXPECT_EQ(savedBotPace(w), BotPace::Quick);
}

}  // namespace
}  // namespace ct
