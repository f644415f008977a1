#pragma once
// The online parts of the menu "main": the matchmaking (MultiplayerManager), the reachability check
// (ConnectionManager), the room screen (GameRoomManager: the room code, the status line, the start
// and invite buttons), the code entry that joins a friend's room by its code, and the
// connection-lost screen. The menu's builder calls it with its canvas; the layout is built with the
// scenes' ui kit (game/scenes/online_menu_parts.cpp).
//
//   MenuCanvas/Online                  MultiplayerManager, ConnectionManager, MultiplayerScreen
//   MenuCanvas/RoomScreen              GameRoomManager (shown on entering a room)
//     Card/{Title, RoomCode, FriendsGamePanel, WorldGameGamePanel, Players, InviteButton,
//           RaceTheBotButton (private room, host alone), LeaveButton ("CANCEL")}
//   MenuCanvas/RoomCodeScreen          Card/{Title, CodeField, Message, JoinButton, CloseButton}
//                                      (opened by JOIN ROOM; stays open until the room is joined)
//   MenuCanvas/ConnectionLostScreen    the MultiplayerManager's errorScreen
//   MenuCanvas/OnlineStatus            the status line; MenuCanvas/DebugText (hidden) the summary
namespace ct {

class GameObject;
class World;

void addOnlineMenuParts(World& w, GameObject& canvas);

}  // namespace ct
