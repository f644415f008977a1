#pragma once
// The tubes record taps as BotAction; the type belongs to the bot's recordings (game/bot), and this
// header keeps the board's include of it short.
#include "game/bot/bot_action.h"
