#pragma once
// How quick a bot the player gets. A level's recordings span paces (quick, average and slow takes
// made through record mode); the bot ranks them by how long they take and replays one from the band
// of the pace asked for. The pace follows the player: a lost race against the bot makes the next bot
// slower, a won one quicker, so a player of any skill meets a bot near their own speed and wins
// about half the time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/bot/recording_data.h"

namespace ct {

class RandomSource;
class World;

enum class BotPace : int { Slow = 0, Average = 1, Quick = 2 };
const char* paceName(BotPace pace);

// The index of the take to replay: the recordings sorted by length are split into three bands
// (quickest third, middle, slowest third; with fewer than three, the nearest one) and one of the
// band is drawn. `recordings` must not be empty.
std::size_t chooseTake(const std::vector<Recording>& recordings, BotPace pace, RandomSource& draw);

// The pace the next bot race plays at (saved, so it follows the player across runs).
BotPace savedBotPace(World& world);
// After a bot race: a won race asks for a quicker bot next time, a lost one for a slower one.
BotPace recordBotRaceResult(World& world, bool playerWon);

}  // namespace ct
