#pragma once
// RoomDirectory: what the server knows about rooms as a whole — names, lobbies, lobby room lists
// and random-join candidates — behind one interface, so that it can later live in a shared store
// while rooms are spread over several server processes (rooms/README.md, "Past one machine").
// The room's own state (actors, properties, events, views) is not here: it stays with the room.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "rooms/protocol/filter.h"
#include "rooms/protocol/messages.h"

namespace ct::rooms {

// What the directory holds of one room.
struct RoomListing {
    std::string name;
    std::string lobbyKey;  // lobbyKeyOf(appVersion, lobby)
    LobbyRef lobby;
    std::int32_t playerCount = 0;  // actors, active and inactive: both hold a place
    std::int32_t maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    bool removed = false;        // set in change feeds for a room that is gone
    Table properties;            // every custom property (expected properties match these)
    std::vector<std::string> lobbyKeys;  // which of them the lobby shows and filters on

    bool joinable() const { return !removed && isOpen && isVisible && playerCount < maxPlayers; }
    RoomListEntry entry() const;
};

struct RandomQuery {
    Table expectedProperties;
    std::int32_t expectedMaxPlayers = 0;
    MatchmakingMode mode = MatchmakingMode::FillRoom;
    const Filter* filter = nullptr;  // over lobby-visible properties; null: none
    std::string excludeUserId;       // skip rooms where this user is already active (set by the caller's check)
};

// Lobbies of different app versions never meet: the key carries the version.
std::string lobbyKeyOf(const std::string& appVersion, const LobbyRef& lobby);

class RoomDirectory {
public:
    virtual ~RoomDirectory() = default;
    // Adds a room; false when its name is taken.
    virtual bool add(const RoomListing& room) = 0;
    // Replaces a room's listing (same name).
    virtual void update(const RoomListing& room) = 0;
    virtual void remove(const std::string& name) = 0;
    virtual bool contains(const std::string& name) const = 0;
    virtual std::size_t roomCount() const = 0;
    // Up to `max` visible rooms of a lobby that pass `filter`, oldest first.
    virtual std::vector<RoomListing> list(const std::string& lobbyKey, const Filter& filter, std::size_t max) const = 0;
    // A joinable room of the lobby that fits the query, chosen by the query's mode; nullopt: none.
    // `accept` may refuse a candidate (the caller's own checks); the search then goes on.
    virtual std::optional<std::string> pickRandom(const std::string& lobbyKey, const RandomQuery& query,
                                                  const std::function<bool(const std::string&)>& accept) = 0;
    // Listings changed since the last call, per lobby (removed rooms flagged), then forgotten.
    virtual std::map<std::string, std::vector<RoomListing>> takeChanges() = 0;
    // True when some room lives in that lobby.
    virtual bool lobbyInUse(const std::string& lobbyKey) const = 0;
};

// The directory of one server process, in memory.
class LocalRoomDirectory final : public RoomDirectory {
public:
    explicit LocalRoomDirectory(std::uint32_t seed = 0x5eed);
    bool add(const RoomListing& room) override;
    void update(const RoomListing& room) override;
    void remove(const std::string& name) override;
    bool contains(const std::string& name) const override { return rooms_.count(name) > 0; }
    std::size_t roomCount() const override { return rooms_.size(); }
    std::vector<RoomListing> list(const std::string& lobbyKey, const Filter& filter, std::size_t max) const override;
    std::optional<std::string> pickRandom(const std::string& lobbyKey, const RandomQuery& query,
                                          const std::function<bool(const std::string&)>& accept) override;
    std::map<std::string, std::vector<RoomListing>> takeChanges() override;
    bool lobbyInUse(const std::string& lobbyKey) const override { return lobbies_.count(lobbyKey) > 0; }

private:
    struct Entry {
        RoomListing listing;
        std::uint64_t seq = 0;  // creation order
    };
    struct Lobby {
        std::map<std::uint64_t, std::string> rooms;     // every room, oldest first
        std::map<std::uint64_t, std::string> joinable;  // open, visible, not full
        std::uint64_t serialCursor = 0;
    };
    void index(const Entry& e);
    void unindex(const Entry& e);
    void noteChange(const RoomListing& l);

    std::unordered_map<std::string, Entry> rooms_;
    std::unordered_map<std::string, Lobby> lobbies_;
    std::map<std::string, std::map<std::string, RoomListing>> changes_;  // lobby -> name -> latest
    std::uint64_t nextSeq_ = 1;
    std::mt19937 rng_;
};

}  // namespace ct::rooms
