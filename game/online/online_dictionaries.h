#pragma once
// The two serialisable dictionary types of the online match: room name -> the room service's room
// description (MultiplayerManager.rooms), and text -> 32-bit integer (kept for scene data; unused).
#include <cstdint>
#include <map>
#include <string>

#include "rooms/client/room_client.h"

namespace ct {

using StringRoomInfoDictionary = std::map<std::string, rooms::RoomInfo>;
using StringIntDictionary = std::map<std::string, std::int32_t>;

}  // namespace ct
