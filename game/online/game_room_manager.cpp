/*
 * Drives the room screen from the room client's current state. Enabling it chooses the panels once
 * and, in a public room, schedules a leave; each update then rebuilds the player list and the bot
 * button from the room as it is. The count of scheduled leaves is kept so that disabling the
 * screen can cancel them, and a screen that is gone does not pull the player out of the room.
 */
#include "game/online/game_room_manager.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/tween/tweens.h"
#include "game/board/hooks/screen_manager_hook.h"
#include "engine/ui/text.h"
#include "game/flow/ui_manager.h"
#include "game/online/multiplayer_manager.h"
#include "game/save/room_keys.h"
#include "rooms/client/engine/room_service.h"

namespace ct {

// No current room, or a room without the property, counts as public.
bool GameRoomManager::roomIsPrivate() const {
    const rooms::Room* room = rooms::RoomService::of(world()).client().currentRoom();
    if (!room) return false;
    auto it = room->customProperties.find(room_keys::kPrivate);
    return it != room->customProperties.end() && it->second.asBool();
}

void GameRoomManager::onEnable() {
    const rooms::RoomClient& rc = rooms::RoomService::of(world()).client();
    if (GameObject* b = InviteFriendsButton.get()) b->setActive(rc.isMasterClient());
    const bool isPrivate = roomIsPrivate();
    if (GameObject* p = FriendsGamePanel.get()) p->setActive(isPrivate);
    if (GameObject* p = WorldGameGamePanel.get()) p->setActive(!isPrivate);
    StartTimerForLeavingRoom();
}

void GameRoomManager::onDisable() { StopTimerForLeavingRoom(); }

void GameRoomManager::update() {
    const rooms::RoomClient& rc = rooms::RoomService::of(world()).client();
    const rooms::Room* room = rc.currentRoom();
    std::string names;
    if (room)
        for (const auto& [actor, player] : room->players) {
            if (player.isInactive) continue;
            if (!names.empty()) names += "\n";
            names += player.nickname + (player.isLocal ? " (you)" : "");
        }
    // Compares first, so the widget is written only when someone enters, leaves or changes state,
    // not every frame.
    if (Text* t = PlayersText.get(); t && t->text != names) t->text = names;
    const bool alone = room && room->activePlayerCount() < 2;
    if (GameObject* b = RaceTheBotButton.get()) {
        const bool show = alone && rc.isMasterClient() && roomIsPrivate();
        if (b->activeSelf() != show) b->setActive(show);
    }
}

// Runs pile up: one scheduled at 0 s and another at 6 s fire at 15 s and 21 s, with pendingLeaves_
// at 2 in between.
void GameRoomManager::StartTimerForLeavingRoom() {
    if (roomIsPrivate()) return;
    ++pendingLeaves_;
    invoke("LeaveRoom", kLeaveAfter, [this] {
        --pendingLeaves_;
        LeaveRoom();
    });
}

void GameRoomManager::StopTimerForLeavingRoom() {
    if (pendingLeaves_ == 0) return;
    cancelInvoke("LeaveRoom");
    pendingLeaves_ = 0;
}

void GameRoomManager::LeaveRoom() {
    if (auto* mm = world().findObjectOfType<MultiplayerManager>(true)) mm->LeaveRoom();
    // The cast gives null both when no hook is registered and when it is another type; the scene
    // search then takes over.
    UIManager* ui = dynamic_cast<UIManager*>(world().registry().find<ScreenManagerHook>());
    if (!ui) ui = world().findObjectOfType<UIManager>(true);
    if (ui) ui->ShowErrorMessage(kNoMatch);
}

void GameRoomManager::inspect(Inspector& in) const {
    in.field("InviteFriendsButton", toField(InviteFriendsButton));
    in.field("FriendsGamePanel", toField(FriendsGamePanel));
    in.field("WorldGameGamePanel", toField(WorldGameGamePanel));
    in.field("StartGameButton", toField(StartGameButton));
    in.field("PlayersText", toField(PlayersText));
    in.field("RaceTheBotButton", toField(RaceTheBotButton));
    in.field("pendingLeaves", FieldValue::of(pendingLeaves_));
}

}  // namespace ct
