/*
 * Tracks which sessions sit in which lobby and tells them what rooms it holds. onJoinLobby() files
 * a session under its key in lobbyMembers and leaveLobby() undoes that; s.lobbyKey and the member
 * set must stay in step. Full lists go out through sendList(), later differences through
 * pushListChanges(), which uses s.listFilter and s.listedRooms to work out what a member should
 * see and has been shown. Both end in sendEntries(), which splits long lists into several
 * messages.
 */
#include "rooms/server/server_core.h"

#include <algorithm>

namespace ct::rooms {

using namespace server;

// The limit holds back only new keys. With maxLobbies at 2 and two lobbies populated, joining
// either of them passes, while a third key passes only when the directory already has it in use.
bool RoomServer::Impl::lobbyAllowed(const std::string& key) const {
    return lobbyMembers.count(key) || directory->lobbyInUse(key) ||
           lobbyMembers.size() < limits().maxLobbies;
}

void RoomServer::Impl::leaveLobby(Session& s) {
    if (s.lobbyKey.empty()) return;
    auto it = lobbyMembers.find(s.lobbyKey);
    if (it != lobbyMembers.end()) {
        it->second.erase(s.id);
        // An emptied lobby is dropped, since lobbyAllowed() counts the entries of this map against
        // the limit.
        if (it->second.empty()) lobbyMembers.erase(it);
    }
    s.lobbyKey.clear();
    s.listFilter.reset();
    s.listedRooms.clear();
}

void RoomServer::Impl::onJoinLobby(Session& s, JoinLobbyOp& m) {
    if (s.room) return fail(s, MsgType::JoinLobby, ErrorCode::InvalidOperation, "in a room; leave it first");
    const std::string key = lobbyKeyOf(s.appVersion, m.lobby);
    if (!lobbyAllowed(key)) return fail(s, MsgType::JoinLobby, ErrorCode::LimitExceeded, "too many lobbies");
    // Runs after both refusals, so a failed join leaves the session in the lobby it had.
    leaveLobby(s);
    s.lobbyKey = key;
    s.lobby = m.lobby;
    lobbyMembers[key].insert(s.id);
    send(s, LobbyJoinedMsg{m.lobby});
    if (m.lobby.kind == LobbyKind::Default) sendList(s, m.lobby, key, Filter());
}

// Sends room-list entries in messages of at most maxListedRooms entries and about 1 MiB
// (lobby-visible properties may be large); only the first of a complete list says complete.
void RoomServer::Impl::sendEntries(Session& s, const LobbyRef& lobby, bool complete, std::vector<RoomListEntry> entries) {
    constexpr std::size_t kChunkBytes = 1 << 20;
    RoomListMsg msg;
    msg.lobby = lobby;
    msg.complete = complete;
    std::size_t bytes = 0;
    for (RoomListEntry& e : entries) {
        // Must be taken before e is moved from below. One entry over kChunkBytes still goes out,
        // alone, because a flush needs a message that already holds something.
        const std::size_t size = e.name.size() + (e.properties.empty() ? 1 : encodedSize(e.properties)) + 32;
        if (!msg.rooms.empty() && (msg.rooms.size() >= limits().maxListedRooms || bytes + size > kChunkBytes)) {
            send(s, msg);
            msg.rooms.clear();
            msg.complete = false;
            bytes = 0;
        }
        msg.rooms.push_back(std::move(e));
        bytes += size;
    }
    // An empty complete list is still sent, so the client learns there are no rooms; an empty
    // update is not.
    if (!msg.rooms.empty() || msg.complete) send(s, msg);
}

void RoomServer::Impl::sendList(Session& s, const LobbyRef& lobby, const std::string& key, const Filter& filter) {
    std::vector<RoomListEntry> entries;
    s.listedRooms.clear();  // a complete list replaces what the client holds
    for (const RoomListing& l : directory->list(key, filter, limits().maxListedRooms)) {
        s.listedRooms.insert(l.name);
        entries.push_back(l.entry());
    }
    sendEntries(s, lobby, true, std::move(entries));
}

// On failure it has already answered the client, so the caller just returns.
std::optional<Filter> RoomServer::Impl::parseFilterFor(Session& s, MsgType op, const LobbyRef& lobby, const std::string& text) {
    std::string error;
    std::optional<Filter> f = Filter::parse(text, error);
    if (!f) {
        fail(s, op, ErrorCode::InvalidArguments, error);
        return std::nullopt;
    }
    if (!f->empty() && lobby.kind != LobbyKind::Filter) {
        fail(s, op, ErrorCode::InvalidArguments, "filters need a lobby of the Filter kind");
        return std::nullopt;
    }
    return f;
}

void RoomServer::Impl::onGetRoomList(Session& s, GetRoomListOp& m) {
    std::optional<Filter> f = parseFilterFor(s, MsgType::GetRoomList, m.lobby, m.filter);
    if (!f) return;
    const std::string key = lobbyKeyOf(s.appVersion, m.lobby);
    // The filter is kept for later pushes only when the list asked for is that of the session's
    // own lobby.
    if (key == s.lobbyKey) s.listFilter = *f;
    sendList(s, m.lobby, key, *f);
}

void RoomServer::Impl::pushListChanges() {
    auto changes = directory->takeChanges();
    for (auto& [key, listings] : changes) {
        auto mit = lobbyMembers.find(key);
        if (mit == lobbyMembers.end()) continue;
        for (std::uint32_t sid : mit->second) {
            auto sit = sessions.find(sid);
            if (sit == sessions.end()) continue;
            Session& s = sit->second;
            std::vector<RoomListEntry> entries;
            for (const RoomListing& l : listings) {
                RoomListEntry e = l.entry();
                // A room that stops matching, say after a property change, goes out as removed to
                // a client that was shown it, even though the room still exists.
                const bool shown = !l.removed && l.isVisible &&
                                   (!s.listFilter || s.listFilter->matches(selectKeys(l.properties, l.lobbyKeys)));
                if (shown) {
                    s.listedRooms.insert(l.name);
                } else {
                    if (s.listedRooms.erase(l.name) == 0) continue;  // never shown to it: not even its name
                    e.removed = true;
                    e.properties.clear();
                }
                entries.push_back(std::move(e));
            }
            if (!entries.empty()) sendEntries(s, s.lobby, false, std::move(entries));
        }
    }
}

}  // namespace ct::rooms
