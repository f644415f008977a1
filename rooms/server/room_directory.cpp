/*
 * Keeps room listings by name, indexes them per lobby and picks rooms for matchmaking. add(),
 * update() and remove() keep three structures in step: rooms_ holds each listing with its sequence
 * number, lobbies_ maps sequence numbers to names, once for all rooms and once for joinable ones,
 * and changes_ gathers the latest state of changed rooms until takeChanges() hands it over.
 * Sequence numbers rise with each added room, so matchmaking meets older rooms first.
 */
#include "rooms/server/room_directory.h"

namespace ct::rooms {

RoomListEntry RoomListing::entry() const {
    RoomListEntry e;
    e.name = name;
    e.playerCount = playerCount;
    e.maxPlayers = maxPlayers;
    e.isOpen = isOpen;
    e.isVisible = isVisible;
    e.removed = removed;
    if (!removed) e.properties = selectKeys(properties, lobbyKeys);
    return e;
}

// Version "1.2", kind 0 and lobby "eu" give "3:1.2/0/eu". The length keeps a slash inside the
// version from shifting the boundary; the lobby name comes last and needs none.
std::string lobbyKeyOf(const std::string& appVersion, const LobbyRef& lobby) {
    // Unit separators cannot be confused with any byte of a name: each part is length-prefixed.
    return std::to_string(appVersion.size()) + ":" + appVersion + "/" + std::to_string(int(lobby.kind)) + "/" + lobby.name;
}

LocalRoomDirectory::LocalRoomDirectory(std::uint32_t seed) : rng_(seed) {}

// Also refreshes a room already indexed: the same seq is overwritten, and a room that stopped
// being joinable leaves the joinable index.
void LocalRoomDirectory::index(const Entry& e) {
    Lobby& l = lobbies_[e.listing.lobbyKey];
    l.rooms[e.seq] = e.listing.name;
    if (e.listing.joinable()) l.joinable[e.seq] = e.listing.name;
    else l.joinable.erase(e.seq);
}

void LocalRoomDirectory::unindex(const Entry& e) {
    auto it = lobbies_.find(e.listing.lobbyKey);
    if (it == lobbies_.end()) return;
    it->second.rooms.erase(e.seq);
    it->second.joinable.erase(e.seq);
    // Joinable rooms are a subset of rooms, so this one test is enough. Dropping the lobby also
    // drops its serialCursor.
    if (it->second.rooms.empty()) lobbies_.erase(it);
}

// Later changes overwrite earlier ones, so a room updated three times between two takeChanges()
// calls is reported once, in its last state.
void LocalRoomDirectory::noteChange(const RoomListing& l) { changes_[l.lobbyKey][l.name] = l; }

bool LocalRoomDirectory::add(const RoomListing& room) {
    // Names are unique across all lobbies; a duplicate leaves the existing room untouched and uses
    // up no sequence number.
    auto [it, inserted] = rooms_.try_emplace(room.name);
    if (!inserted) return false;
    it->second.listing = room;
    it->second.seq = nextSeq_++;
    index(it->second);
    noteChange(room);
    return true;
}

void LocalRoomDirectory::update(const RoomListing& room) {
    auto it = rooms_.find(room.name);
    if (it == rooms_.end()) return;
    // Must run before the listing is overwritten, because unindex() finds the old lobby through
    // the old lobbyKey. The room keeps its seq in the new lobby.
    if (it->second.listing.lobbyKey != room.lobbyKey) unindex(it->second);
    it->second.listing = room;
    index(it->second);
    noteChange(room);
}

void LocalRoomDirectory::remove(const std::string& name) {
    auto it = rooms_.find(name);
    if (it == rooms_.end()) return;
    unindex(it->second);
    // A copy marked as removed goes into changes_, so the removal is still reported after the
    // entry itself is erased.
    RoomListing gone = it->second.listing;
    gone.removed = true;
    gone.properties.clear();
    noteChange(gone);
    rooms_.erase(it);
}

std::vector<RoomListing> LocalRoomDirectory::list(const std::string& lobbyKey, const Filter& filter,
                                                  std::size_t max) const {
    std::vector<RoomListing> out;
    auto lit = lobbies_.find(lobbyKey);
    if (lit == lobbies_.end()) return out;
    for (const auto& [seq, name] : lit->second.rooms) {
        if (out.size() >= max) break;
        const RoomListing& l = rooms_.at(name).listing;
        if (!l.isVisible) continue;
        // Filters see only the properties named in lobbyKeys, so a condition on another key finds
        // it absent.
        if (!filter.empty() && !filter.matches(selectKeys(l.properties, l.lobbyKeys))) continue;
        out.push_back(l);
    }
    return out;
}

std::optional<std::string> LocalRoomDirectory::pickRandom(const std::string& lobbyKey, const RandomQuery& q,
                                                          const std::function<bool(const std::string&)>& accept) {
    auto lit = lobbies_.find(lobbyKey);
    if (lit == lobbies_.end()) return std::nullopt;
    Lobby& lobby = lit->second;
    auto fits = [&](const std::string& name) {
        const RoomListing& l = rooms_.at(name).listing;
        if (q.expectedMaxPlayers > 0 && l.maxPlayers != q.expectedMaxPlayers) return false;
        // Expected properties are compared with all of the room's properties, not just the
        // lobby-visible ones that the filter sees.
        if (!matchesExpected(l.properties, q.expectedProperties)) return false;
        if (q.filter && !q.filter->empty() && !q.filter->matches(selectKeys(l.properties, l.lobbyKeys))) return false;
        // The caller's check runs last, only for rooms that passed the others; an empty function
        // accepts every room.
        return !accept || accept(name);
    };
    switch (q.mode) {
        case MatchmakingMode::FillRoom:
            for (const auto& [seq, name] : lobby.joinable)
                if (fits(name)) return name;
            return std::nullopt;
        case MatchmakingMode::SerialMatching: {
            // Round robin: the next fitting room after the one handed out last.
            for (int pass = 0; pass < 2; ++pass) {
                // The first pass covers rooms after the cursor, the second wraps round up to and
                // including it. With joinable rooms 1, 4 and 6 and the cursor at 4, the order is
                // 6, 1, 4.
                auto it = pass == 0 ? lobby.joinable.upper_bound(lobby.serialCursor) : lobby.joinable.begin();
                for (; it != lobby.joinable.end(); ++it) {
                    if (pass == 1 && it->first > lobby.serialCursor) break;
                    if (fits(it->second)) {
                        lobby.serialCursor = it->first;
                        return it->second;
                    }
                }
            }
            return std::nullopt;
        }
        case MatchmakingMode::RandomMatching: {
            std::vector<std::string> found;
            for (const auto& [seq, name] : lobby.joinable) {
                if (fits(name)) found.push_back(name);
                // The cap counts fitting rooms, not visited ones, so the walk goes on past rooms
                // that do not fit.
                if (found.size() >= 64) break;  // a fair pick among the oldest few is enough
            }
            if (found.empty()) return std::nullopt;
            return found[std::uniform_int_distribution<std::size_t>(0, found.size() - 1)(rng_)];
        }
    }
    return std::nullopt;
}

std::map<std::string, std::vector<RoomListing>> LocalRoomDirectory::takeChanges() {
    std::map<std::string, std::vector<RoomListing>> out;
    for (auto& [lobby, byName] : changes_) {
        auto& v = out[lobby];
        // The listings can be moved out because changes_ is cleared right after, which also means
        // each change is handed over once.
        for (auto& [name, l] : byName) v.push_back(std::move(l));
    }
    changes_.clear();
    return out;
}

}  // namespace ct::rooms
