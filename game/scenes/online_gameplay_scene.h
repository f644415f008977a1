#pragma once
// "OnlineGameplay": the race. Two sides, each an ordered list of the shipped race levels
// (side 1: data/levels/race-a-NN.json, side 2: race-b-NN.json), built as inactive levels under
// "Side1" and "Side2" (100 world units apart), each seen by its own camera; the OnlineGameManager
// opens them as the race goes. Every candy is a networked object (NetworkView, PoseSync,
// NetViewAssigner) with an id fixed by its side, level and place, the same on both devices.
//
//   RaceManager              OnlineGameManager
//   BotRecordings            the bot's store and player (side 1 in a bot match)
//   Side1/Level1000001 ..    LevelController (inactive); Side2/Level1000001 ..
//   Player1Camera            Camera, SplitViewFraming (side 1); Player2Camera likewise
//   RaceCanvas               Canvas
//     OtherPlayer/{Avatar, Name, Score}   top: the opponent ("LEVEL: n")
//     ThisPlayer/{Avatar, Name, Score}    bottom: the local player
//     LeaveButton                         LeaveGame
//     OtherPlayerLeftTheGame              Card/{Message, OkButton}
//     WinnerScreen                        Card/{ResultTitle, WinnerLabel, WinnerPlayerName,
//                                         LooserLabel, LooserPlayerName, RematchButton, MenuButton}
//
// A bot match (the room's "shouldPlayAi" is 1 when the scene is built) binds side 1's completions
// to aiMode_levelCompleted(1) and side 2's to aiMode_levelCompleted(2), and its levels open by
// themselves; an online match marks every level for the race (input opens on the race's word) and
// binds completions to LevelCompleted.
#include <filesystem>
#include <string>

namespace ct {

class World;

inline constexpr const char* kOnlineGameplayScene = "OnlineGameplay";
inline constexpr float kSideSpacing = 100.f;  // world units between the two sides' levels

// Reads both race lists and the bot recordings now; false, with `error` naming the file, when bad.
bool registerOnlineGameplayScene(World& world, const std::filesystem::path& assetsDir, std::string& error);

}  // namespace ct
