#include "game/online/online_game_manager.h"

#include <algorithm>

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/device/device_service.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/assists/candy_skins.h"
#include "game/board/ball_handeler.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_controller.h"
#include "game/bot/bot_pace.h"
#include "game/online/multiplayer_manager.h"
#include "game/online/online_connection.h"
#include "game/save/room_keys.h"
#include "game/services/ads_controller.h"
#include "rooms/client/engine/room_service.h"

namespace ct {

namespace {
const char* kMainScene = "main";
const char* kRematchScene = "Rematch";

// Clamps the index into the list: with three levels, -1 gives the first and 5 the last. An empty
// list gives null, so callers that must tell "not started" from "first level" have to test the
// index themselves.
LevelController* at(std::vector<Ref<LevelController>>& list, std::int32_t i) {
    if (list.empty()) return nullptr;
    return list[std::size_t(std::clamp<std::int32_t>(i, 0, std::int32_t(list.size()) - 1))].get();
}
}  // namespace

rooms::RoomClient& OnlineGameManager::client() const { return rooms::RoomService::of(world()).client(); }

// ---------------------------------------------------------------- lifecycle

void OnlineGameManager::onCreate() {
    if (const rooms::Room* room = client().currentRoom()) {
        auto it = room->customProperties.find(room_keys::kShouldPlayAi);
        if (it != room->customProperties.end()) isAiGameplay = it->second.asInt() == room_keys::kBotMatch;
    }
}

void OnlineGameManager::onEnable() {
    own(client().subscribe(*this));
    provideWhileEnabled<RaceScore>();
}

void OnlineGameManager::start() {
    lastHeard_ = world().clock().unscaledTime();
    // The player's own side in the candy skin chosen in the store; the opponent's stays as dealt.
    if (const int mySide = isAiGameplay ? 2 : client().localActorNumber(); mySide == 1 || mySide == 2)
        for (const Ref<LevelController>& level : levels(mySide))
            if (level) candy_skins::apply(*level, candy_skins::chosen(world()));
    startRoutine(isAiGameplay ? botStart() : onlineStart());
}

void OnlineGameManager::update() {
    rooms::RoomClient& rc = client();
    if (isAiGameplay || !rc.inRoom()) return;
    const float now = world().clock().unscaledTime();
    if (lastHeartbeat_ < 0.f || now - lastHeartbeat_ >= kHeartbeatEvery) {
        lastHeartbeat_ = now;
        rc.raiseEvent(StillHere, {}, {rooms::ReceiverGroup::Others, rooms::EventCaching::DoNotCache}, {false});
    }
    // The server drops a killed game only after its own time-out; the heartbeat tells sooner.
    bool opponentListed = false;
    for (const auto& [actor, player] : rc.currentRoom()->players)
        opponentListed = opponentListed || (!player.isLocal && !player.isInactive);
    if (opponentListed && !opponentGone_ && now - lastHeard_ > kGoneAfter) {
        log::info("race: nothing heard from the opponent for " + std::to_string(now - lastHeard_) + " s");
        opponentLeft();
    }
}

Routine OnlineGameManager::onlineStart() {
    // The room keeps every cached event for players who enter later; a rematch plays in the same
    // room, so this client's events of the last match go first (the cache is bounded).
    if (client().inRoom())
        for (std::uint8_t code : {ALevelWasCompleted, PlayerIsReady, Rematch})
            client().raiseEvent(code, {}, {rooms::ReceiverGroup::All, rooms::EventCaching::RemoveFromRoomCache});
    // Ready only once the menu's ad is gone: the opponent's board then waits for ours too.
    co_await waitUntil([this] { return !adOnTheWay(); });
    PlayerReady();
    co_await endOfFrame();
    device(world()).setMultiTouch(false);
    rooms::RoomClient& rc = client();
    if (!rc.inRoom()) {
        if (LevelController* l = Player2LevelIndex >= 0 ? at(Player2levels, Player2LevelIndex) : nullptr)
            l->isBotPlaying = false;
        co_return;
    }
    // Players who left or went silent during the handshake are not waited for: the stayer races on.
    auto allReady = [this, &rc] {
        return rc.inRoom() && (playersReady >= rc.currentRoom()->activePlayerCount() || opponentGone_);
    };
    co_await waitUntil(allReady);
    rc.setLocalPlayerProperties({{"Score", std::int32_t(1)}});
    for (const auto& [actor, player] : rc.currentRoom()->players) {
        if (!player.isLocal && player.isInactive) continue;  // a place kept for someone who left
        Text* label = player.isLocal ? ThisPlayerName.get() : OtherPlayerName.get();
        if (label) label->text = player.nickname;
    }
    // Both indices start at -1; a side the other client already opened (its first event can arrive
    // in the frame that completes the handshake) keeps its place.
    const std::int32_t me = rc.localActorNumber();
    if (me == 1) {
        LevelCompleted();
        splitScreen(Player1Camera.get(), Player2Camera.get());
    } else if (me == 2) {
        LevelCompleted();
        splitScreen(Player2Camera.get(), Player1Camera.get());
    }
    SetScore();
}

bool OnlineGameManager::adOnTheWay() {
    Ref<AdsController> ads = AdsController::instance(world());
    return ads && ads->fullScreenAdPending();
}

Routine OnlineGameManager::botStart() {
    co_await waitUntil([this] { return !adOnTheWay(); });  // the bot does not play under the menu's ad
    Player1LevelIndex = -1;
    Player2LevelIndex = -1;
    aiMode_levelCompleted(1);
    aiMode_levelCompleted(2);
    splitScreen(Player2Camera.get(), Player1Camera.get());
    if (const rooms::Player* me = client().localPlayer())
        if (Text* label = ThisPlayerName.get()) label->text = me->nickname;
    SetScore();
    co_return;
}

void OnlineGameManager::splitScreen(Camera* lower, Camera* upper) {
    // Both rectangles keep full size and are shifted by half a screen: the lower one spans -0.5 to
    // 0.5 vertically and the upper one 0.5 to 1.5, so half of each lies on the screen and the
    // picture is not squashed.
    if (lower) lower->rect = {0.f, -0.5f, 1.f, 1.f};
    if (upper) upper->rect = {0.f, 0.5f, 1.f, 1.f};
    // Off and on again, so what frames the camera sees its new rectangle.
    for (Camera* c : {upper, isAiGameplay ? lower : nullptr}) {
        // In an online race the lower entry is null, so only the upper camera is switched off and
        // on.
        if (!c) continue;
        c->gameObject().setActive(false);
        c->gameObject().setActive(true);
    }
}

// ---------------------------------------------------------------- events

void OnlineGameManager::RaiseEvent(std::uint8_t eventCode, const rooms::Table& eventData, rooms::ReceiverGroup ReceiverToSend) {
    // Nothing in the race changes here: the counters and indices move when the event arrives, so a
    // failed send leaves them as they were.
    if (!client().raiseEvent(eventCode, eventData, {ReceiverToSend, rooms::EventCaching::AddToRoomCache}, {true}))
        log::warn("race: event " + std::to_string(int(eventCode)) + " not sent: " + client().lastError());
}

void OnlineGameManager::PlayerReady() { RaiseEvent(PlayerIsReady, {}, rooms::ReceiverGroup::All); }

void OnlineGameManager::LevelCompleted() {
    // No full-screen ad here: the opponent plays on while it shows. The race's ad waits for the
    // winner screen (AnnounceWinner).
    RaiseEvent(ALevelWasCompleted, {}, rooms::ReceiverGroup::All);
}

void OnlineGameManager::aiMode_levelCompleted(int pno) {
    if (!isAiGameplay) {
        RaiseEvent(ALevelWasCompleted, {}, rooms::ReceiverGroup::All);
        return;
    }
    if (pno != 1 && pno != 2) return;
    const bool open = advance(pno);
    SetScore();
    if (!open) return;
    LevelController* next = at(levels(pno), index(pno));
    next->gameObject().setActive(true);
    if (pno == 1) next->isBotPlaying = true;
}

void OnlineGameManager::onEvent(const rooms::EventData& e) {
    if (e.sender != client().localActorNumber()) opponentHeard();
    switch (e.code) {
        case ALevelWasCompleted: {
            const int side = e.sender;
            if (side != 1 && side != 2) return;
            if (advance(side)) openLevel(side, side == client().localActorNumber());
            SetScore();
            return;
        }
        case Rematch:
            ++RematchVotes;
            if (RematchVotes == 2 && client().isMasterClient()) client().loadLevel(kRematchScene);
            return;
        case PlayerIsReady: ++playersReady; return;
        default: return;  // StillHere only counts as a word; AWinnerWasAnnounced is never sent; unknown codes are ignored
    }
}

// Closes the side's current level, moves its index on by one, and returns true if a level exists
// there. With three levels the index goes -1, 0, 1, 2 with true each time; the next call reaches
// 3, announces the winner and returns false. A further call gives 4 and false without announcing
// again.
bool OnlineGameManager::advance(int side) {
    std::vector<Ref<LevelController>>& list = levels(side);
    std::int32_t& i = index(side);
    const auto n = std::int32_t(list.size());
    if (i >= 0 && n > 0) {
        LevelController* done = at(list, i);
        if (done && done->Confetti) done->Confetti->setActive(true);
        if (done) done->gameObject().setActive(false);
        invoke("ConfettiOff", kConfettiFor, [this, side] {
            LevelController* open = at(levels(side), index(side));
            if (open && open->Confetti) open->Confetti->setActive(false);
        });
    }
    ++i;
    if (i >= n) {
        if (i == n) AnnounceWinner(side);
        return false;
    }
    return true;
}

void OnlineGameManager::openLevel(int side, bool local) {
    LevelController* level = at(levels(side), index(side));
    if (!level) return;
    level->gameObject().setActive(true);
    // The opponent's level is only made visible. The side played on this client is also marked as
    // started and has its balls claimed, skipping empty tube and ball references.
    if (!local) return;
    level->LevelStarted = true;
    for (const Ref<CylinderHandeler>& tube : level->levelCylinders) {
        if (!tube) continue;
        for (const Ref<BallHandeler>& ball : tube->BallsInCylinder)
            if (ball) ball->TakeOwnerShip();
    }
}

// ---------------------------------------------------------------- labels and the end

void OnlineGameManager::AnnounceWinner(std::int32_t ActorNumber) {
    if (GameObject* screen = WinnerScreen.get()) screen->setActive(true);
    // The first side to finish decides the race; the other finishing later changes nothing.
    if (winner_ != 0) return;
    winner_ = ActorNumber;
    if (GameObject* b = RematchButton.get()) b->setActive(isAiGameplay || !opponentGone_);
    // The race is decided: its one full-screen ad can show now without costing anyone the race.
    if (auto ads = AdsController::instance(world())) ads->ShowHighInterstitial();
    if (isAiGameplay) {
        // The next bot meets the player nearer their speed: quicker after a win, slower after a loss.
        const BotPace next = recordBotRaceResult(world(), ActorNumber == 2);
        log::info(std::string("race: the next bot plays at the ") + paceName(next) + " pace");
        // Side 1 is the bot (it has no nickname); side 2 is the local player.
        const rooms::Player* me = client().localPlayer();
        const std::string myName = me ? me->nickname : "";
        if (WinnerPlayerName) WinnerPlayerName->text = ActorNumber == 1 ? kBotName : myName;
        if (LooserPlayerName) LooserPlayerName->text = ActorNumber == 1 ? myName : kBotName;
        if (ResultTitle) ResultTitle->text = ActorNumber == 2 ? "YOU WON!" : "YOU LOST";
        return;
    }
    if (const rooms::Room* room = client().currentRoom()) {
        for (const auto& [actor, player] : room->players) {
            Text* label = actor == ActorNumber ? WinnerPlayerName.get() : LooserPlayerName.get();
            if (label) label->text = player.nickname;
        }
    }
    if (ResultTitle) ResultTitle->text = ActorNumber == client().localActorNumber() ? "YOU WON!" : "YOU LOST";
}

std::string OnlineGameManager::progressText(int side) const {
    const std::vector<Ref<LevelController>>& list = side == 1 ? Player1levels : Player2levels;
    const std::int32_t i = side == 1 ? Player1LevelIndex : Player2LevelIndex;
    if (i >= std::int32_t(list.size())) return "DONE";
    return "LEVEL: " + std::to_string(std::max<std::int32_t>(i, 0) + 1);
}

int OnlineGameManager::localSide() const {
    if (isAiGameplay) return 2;
    const std::int32_t me = client().localActorNumber();
    return me == 1 || me == 2 ? int(me) : 0;
}

void OnlineGameManager::SetScore() {
    // Both devices hold both sides' indices: each label tells its side's own progress, bot included.
    if (const int mine = localSide()) {
        if (Text* t = ThisPlayerScore.get()) t->text = progressText(mine);
        if (Text* t = OtherPlayerScore.get()) t->text = progressText(3 - mine);
        return;
    }
    // A player without a side (a third who entered a used room) has only the players' "Score".
    const rooms::Room* room = client().currentRoom();
    if (!room) return;
    for (const auto& [actor, player] : room->players) {
        Text* label = player.isLocal ? ThisPlayerScore.get() : OtherPlayerScore.get();
        if (!label) continue;
        auto it = player.customProperties.find(room_keys::kScore);
        label->text = "LEVEL: " + std::to_string(it != player.customProperties.end() ? it->second.asInt(1) : 1);
    }
}

void OnlineGameManager::OnRematchPressed() {
    if (isAiGameplay) {
        // The bot never votes: one press is the whole agreement.
        if (client().inRoom() && client().isMasterClient() && !client().isSceneLoading()) client().loadLevel(kRematchScene);
        return;
    }
    if (opponentGone_) return;  // nobody left to agree
    RaiseEvent(Rematch, {}, rooms::ReceiverGroup::All);
}

void OnlineGameManager::LeaveGame() {
    if (auto ads = AdsController::instance(world())) ads->ShowQuickInterstitial();
    // A second press stops here, so leaving is requested once.
    if (leaving_) return;
    leaving_ = true;
    // Outside a room there is nothing to leave: the menu at once.
    if (!client().leaveRoom(true)) world().loadScene(kMainScene);
}

std::optional<int> OnlineGameManager::localScore() const {
    const rooms::Player* me = client().localPlayer();
    if (!me) return std::nullopt;
    auto it = me->customProperties.find(room_keys::kScore);
    if (it == me->customProperties.end() || !it->second.isInt()) return std::nullopt;
    return it->second.asInt();
}

void OnlineGameManager::setLocalScore(int score) { client().setLocalPlayerProperties({{room_keys::kScore, std::int32_t(score)}}); }

// All score labels are rebuilt from the room's data, so it does not matter which player or
// property changed. setLocalScore relies on this and touches no label itself.
void OnlineGameManager::onPlayerPropertiesUpdate(const rooms::Player&, const rooms::Table&) { SetScore(); }

void OnlineGameManager::onPlayerLeftRoom(const rooms::Player& player) {
    if (player.actorNumber == client().localActorNumber()) return;
    opponentLeft();
}

void OnlineGameManager::onPlayerEnteredRoom(const rooms::Player& player) {
    if (!player.isLocal) opponentHeard();
}

void OnlineGameManager::opponentLeft() {
    opponentGone_ = true;
    if (GameObject* notice = OtherPlayerLeftTheGame.get()) notice->setActive(true);
    // A rematch needs the opponent's vote: not offered any more.
    if (GameObject* b = RematchButton.get(); b && !isAiGameplay) b->setActive(false);
}

void OnlineGameManager::opponentHeard() {
    lastHeard_ = world().clock().unscaledTime();
    if (!opponentGone_) return;
    // Silence was only a slow network: the opponent is back.
    const rooms::Room* room = client().currentRoom();
    bool active = false;
    if (room)
        for (const auto& [actor, player] : room->players) active = active || (!player.isLocal && !player.isInactive);
    if (!active) return;
    opponentGone_ = false;
    if (GameObject* notice = OtherPlayerLeftTheGame.get()) notice->setActive(false);
    if (GameObject* b = RematchButton.get(); b && winner_ != 0) b->setActive(true);
}

void OnlineGameManager::onLeftRoom() { world().loadScene(kMainScene); }

void OnlineGameManager::onDisconnected(rooms::DisconnectCause cause) {
    // No result for either side: only the reason, on the menu it goes back to (offline play goes
    // on from there).
    OnlineConnection::of(world()).setMenuNotice(cause == rooms::DisconnectCause::ServerGoingAway
                                                    ? MultiplayerManager::kServerRestarting
                                                    : MultiplayerManager::kConnectionLost);
    world().loadScene(kMainScene);
}

void OnlineGameManager::inspect(Inspector& in) const {
    auto list = [](const std::vector<Ref<LevelController>>& l) { return toField(l); };
    in.field("isAiGameplay", FieldValue::of(isAiGameplay));
    in.field("Player1Camera", toField(Player1Camera));
    in.field("Player2Camera", toField(Player2Camera));
    in.field("Player1levels", list(Player1levels));
    in.field("Player2levels", list(Player2levels));
    in.field("Player1LevelIndex", FieldValue::of(int(Player1LevelIndex)));
    in.field("Player2LevelIndex", FieldValue::of(int(Player2LevelIndex)));
    in.field("ThisPlayerScore", toField(ThisPlayerScore));
    in.field("OtherPlayerScore", toField(OtherPlayerScore));
    in.field("ThisPlayerName", toField(ThisPlayerName));
    in.field("OtherPlayerName", toField(OtherPlayerName));
    in.field("WinnerScreen", toField(WinnerScreen));
    in.field("WinnerPlayerName", toField(WinnerPlayerName));
    in.field("LooserPlayerName", toField(LooserPlayerName));
    in.field("OtherPlayerLeftTheGame", toField(OtherPlayerLeftTheGame));
    in.field("playersReady", FieldValue::of(int(playersReady)));
    in.field("RematchVotes", FieldValue::of(int(RematchVotes)));
    in.field("winner", FieldValue::of(int(winner_)));
    in.field("opponentGone", FieldValue::of(opponentGone_));
    in.field("RematchButton", toField(RematchButton));
    in.field("localActorNumber", FieldValue::of(int(client().localActorNumber())));
    // What the labels show, so a driver program need not inspect each one.
    auto text = [](const Ref<Text>& t) { return t ? FieldValue::of(t->text) : FieldValue::null(); };
    in.field("ThisPlayerScoreText", text(ThisPlayerScore));
    in.field("OtherPlayerScoreText", text(OtherPlayerScore));
    in.field("WinnerPlayerNameText", text(WinnerPlayerName));
    in.field("LooserPlayerNameText", text(LooserPlayerName));
}

}  // namespace ct
