#pragma once
// OnlineGameManager: the one-against-one race of "OnlineGameplay". Each side plays its own ordered
// list of levels; each completed level opens that side's next level on both devices (through the
// room event ALevelWasCompleted, applied by every client to the sender's side); the side whose list
// runs out first has won. In a bot match (room property "shouldPlayAi" = 1) side 1 is the bot,
// replaying recorded games, and side 2 the local player, with no events needed to advance.
//
// Wire format: every event goes reliably to all players (sender included) and into the room's
// cache, with an empty table; only the code and the sender's actor number carry meaning. Beside
// them, StillHere goes unreliably to the others every 0.5 s, uncached: an opponent not heard of for
// kGoneAfter (a killed game, a phone off the network) is treated as gone long before the server's
// own time-out, in the ready handshake as in the race.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/board/hooks/race_score.h"
#include "rooms/client/room_client.h"

namespace ct {

class Camera;
class Image;
class LevelController;
class Text;

class OnlineGameManager : public Component, public rooms::RoomCallbacks, public RaceScore {
    CT_COMPONENT(OnlineGameManager)
public:
    // Event codes, in their declared order.
    static constexpr std::uint8_t ALevelWasCompleted = 0;
    static constexpr std::uint8_t PlayerIsReady = 3;
    static constexpr std::uint8_t AWinnerWasAnnounced = 1;  // never sent
    static constexpr std::uint8_t Rematch = 2;
    static constexpr std::uint8_t StillHere = 4;  // the heartbeat; not cached, not counted
    static constexpr float kHeartbeatEvery = 0.5f;  // unscaled seconds between heartbeats
    static constexpr float kGoneAfter = 2.5f;       // unscaled seconds without a word from the opponent
    static constexpr float kConfettiFor = 3.f;  // game seconds a finished level's confetti stays on
    static constexpr const char* kBotName = "Bot";

    // --- scene data ---
    bool isAiGameplay = false;  // a bot match; read from the room when created
    Ref<Camera> Player1Camera, Player2Camera;
    std::vector<Ref<LevelController>> Player1levels, Player2levels;
    std::int32_t Player1LevelIndex = -1, Player2LevelIndex = -1;
    Ref<Text> ThisPlayerScore, OtherPlayerScore;
    Ref<Text> ThisPlayerName, OtherPlayerName;
    Ref<Image> ThisPlayerAvatar, OtherPlayerAvatar;
    Ref<GameObject> WinnerScreen;
    Ref<Text> WinnerPlayerName, LooserPlayerName;
    Ref<Image> WinnerPlayerAvatar, LooserPlayerAvatar;
    Ref<GameObject> OtherPlayerLeftTheGame;
    std::int32_t playersReady = 0;
    std::int32_t RematchVotes = 0;
    Ref<Text> ResultTitle;  // "YOU WON!" / "YOU LOST" on the winner screen, for the local player
    Ref<GameObject> RematchButton;  // offered only while the opponent is in the room (or the bot)

    // --- operations ---
    void PlayerReady();
    void RaiseEvent(std::uint8_t eventCode, const rooms::Table& eventData, rooms::ReceiverGroup ReceiverToSend);
    void LevelCompleted();
    void aiMode_levelCompleted(int pno);
    void AnnounceWinner(std::int32_t ActorNumber);
    void SetScore();
    void OnRematchPressed();
    void LeaveGame();
    // The actor (online) or side (bot match) that won first; 0 while the race is on.
    std::int32_t winner() const { return winner_; }
    // True once the opponent left, became inactive or went silent (cleared when it is heard again).
    bool opponentGone() const { return opponentGone_; }
    // What a side's label reads: "LEVEL: n" while level n of the list is open, "DONE" once finished.
    std::string progressText(int side) const;

    // --- RaceScore (the board's completion asks) ---
    bool raceAgainstBot() const override { return isAiGameplay; }
    std::optional<int> localScore() const override;
    void setLocalScore(int score) override;

    // --- room service callbacks ---
    void onEvent(const rooms::EventData& e) override;
    void onPlayerPropertiesUpdate(const rooms::Player& player, const rooms::Table& changed) override;
    void onPlayerLeftRoom(const rooms::Player& player) override;
    void onPlayerEnteredRoom(const rooms::Player& player) override;
    void onLeftRoom() override;
    void onDisconnected(rooms::DisconnectCause cause) override;

    void onCreate() override;
    void onEnable() override;
    void start() override;
    void update() override;
    void inspect(Inspector& in) const override;

private:
    rooms::RoomClient& client() const;
    Routine onlineStart();
    Routine botStart();
    // Steps 1-3 of a side's advance; true when the side has a level to open at its new index.
    bool advance(int side);
    void openLevel(int side, bool local);
    std::vector<Ref<LevelController>>& levels(int side) { return side == 1 ? Player1levels : Player2levels; }
    std::int32_t& index(int side) { return side == 1 ? Player1LevelIndex : Player2LevelIndex; }
    void splitScreen(Camera* lower, Camera* upper);
    void opponentLeft();
    void opponentHeard();
    int localSide() const;
    bool adOnTheWay();  // a full-screen ad is showing or loading to show
    std::int32_t winner_ = 0;
    bool leaving_ = false;
    bool opponentGone_ = false;
    float lastHeard_ = 0.f;      // unscaled time of the opponent's last word
    float lastHeartbeat_ = -1.f;  // unscaled time of our last heartbeat
};

}  // namespace ct
