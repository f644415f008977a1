#pragma once
// SharedDirectory: a room directory several room nodes share, so any node can be a player's front
// door. Rooms still live on exactly one node; what is shared is who holds which room, its listing,
// and places held for players on their way to a room's node.
//
// Everything is called from the server's polling thread. Operations that must be atomic across
// nodes (random join with or without creation, join by name, create by name) are one call each and
// answer with a Placement: the room, its node, and a place held for the player there.
#include <atomic>
#include <cstdint>
#include <optional>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "rooms/server/room_directory.h"

namespace ct::rooms {

// Where a matchmaking operation put a player.
struct Placement {
    enum class Result {
        Joined,       // a place in an existing (or pending) room is held
        Created,      // the room was made for this player (on `nodeId`), a place held in it
        NoMatch,      // random join: nothing fits (and no creation was asked)
        NotFound,     // join by name: no such room
        Closed,       // join by name: the room is not open
        Full,         // join by name: every place is taken or held
        Taken,        // create by name: the name exists
        Unavailable,  // the directory cannot be reached: no new matchmaking until it is back
    };
    Result result = Result::Unavailable;
    std::string room;
    std::string nodeId;       // the node that holds (or will hold) the room
    std::string address;      // "host:port" players reach that node at
    std::string reservation;  // the held place; released when the player enters or it lapses
    std::string options;      // a pending room's creation (encoded), so its node can make it
    bool placed() const { return result == Result::Joined || result == Result::Created; }
};

// Counters for whoever reports on the service (read from any thread).
struct DirectoryCounters {
    std::atomic<std::uint64_t> operations{0};      // directory round trips (scripts and reads)
    std::atomic<std::uint64_t> errors{0};          // failed round trips (connection or script errors)
    std::atomic<std::uint64_t> operationMicros{0}; // total time spent in them
    // How long each round trip held the polling thread, by bound (ms): <= 0.25, 0.5, 1, 2, 5, 10,
    // 20, 50, 100, more; and the longest.
    static constexpr double kWaitBoundsMs[] = {0.25, 0.5, 1, 2, 5, 10, 20, 50, 100};
    static constexpr std::size_t kWaitBuckets = std::size(kWaitBoundsMs) + 1;
    std::atomic<std::uint64_t> waits[kWaitBuckets] = {};
    std::atomic<std::uint64_t> longestWaitMicros{0};
    void countWait(std::uint64_t micros) {
        std::size_t b = 0;
        while (b < std::size(kWaitBoundsMs) && double(micros) > kWaitBoundsMs[b] * 1000) ++b;
        ++waits[b];
        std::uint64_t seen = longestWaitMicros.load(std::memory_order_relaxed);
        while (micros > seen && !longestWaitMicros.compare_exchange_weak(seen, micros, std::memory_order_relaxed)) {}
    }
    std::atomic<std::uint64_t> matchmakingRoundTrips{0};  // of random joins, joins and creations by name
    // Matchmaking scripts run: one per claim or creation. Random joins of one poll round go in
    // one round trip together, so this can exceed matchmakingRoundTrips.
    std::atomic<std::uint64_t> matchmakingScripts{0};
    std::atomic<std::uint64_t> leaseRenewals{0};
    std::atomic<std::uint64_t> reconnects{0};      // successful (re)connections after the first
    std::atomic<std::uint64_t> refills{0};         // times this node re-listed its rooms after a reconnect
    std::atomic<std::uint64_t> feedGaps{0};        // times the change feed was trimmed past unread entries (copy rebuilt)
    std::atomic<std::uint64_t> redirectsIssued{0}; // players sent to another node (the server counts)
    std::atomic<std::uint64_t> redirectsAccepted{0};  // tickets redeemed here (the server counts)
    std::atomic<std::uint64_t> ticketsRefused{0};  // bad, expired or replayed tickets (the server counts)
};

class SharedDirectory : public RoomDirectory {
public:
    // This node's id (unique in the service) and the address players reach it at.
    virtual const std::string& nodeId() const = 0;
    virtual const std::string& publicAddress() const = 0;
    // Set by the server once bound, when no address was configured (a node on loopback).
    virtual void setPublicAddress(const std::string& address) = 0;
    // False while the store cannot be reached; matchmaking then answers Unavailable.
    virtual bool available() const = 0;
    // How long a place is held for a player sent to another node (what a ticket lasts).
    virtual std::uint32_t holdMs() const = 0;
    // Lease renewal, the list feed, sweeping dead nodes, reconnection. Call every poll round;
    // cheap when nothing is due. `clients` is this node's load.
    virtual void service(std::size_t clients) = 0;

    // Random join in one lobby; with `create` set, a new room (its name empty: made up) when
    // nothing fits, placed on the least-loaded live node (or this one, while within a margin of
    // it: see redis_scripts.h). `accept` may refuse a local candidate.
    virtual Placement joinRandom(const std::string& lobbyKey, const RandomQuery& query,
                                 const std::function<bool(const std::string&)>& accept,
                                 const RoomListing* create, const std::string& createOptions) = 0;
    // One random join of a batch: joinRandom()'s arguments.
    struct RandomJoin {
        std::string lobbyKey;
        RandomQuery query;
        std::function<bool(const std::string&)> accept;
        const RoomListing* create = nullptr;
        std::string createOptions;
    };
    // Several random joins, answered in their order, each as joinRandom() would answer it had
    // they been called one after another. A store may send them together (one wait for all).
    virtual std::vector<Placement> joinRandomBatch(const std::vector<RandomJoin>& joins) {
        std::vector<Placement> out;
        for (const RandomJoin& j : joins) out.push_back(joinRandom(j.lobbyKey, j.query, j.accept, j.create, j.createOptions));
        return out;
    }
    // Random joins answered later, so the polling thread goes on serving its clients while the
    // store works: `done` gets the answers (as joinRandomBatch() would give them) from a later
    // pollJoins() or awaitJoins(), never from inside this call unless the store cannot be reached.
    // What `joins` points to must live until `done` has run (`done` may own it). The default
    // answers at once.
    using JoinsDone = std::function<void(std::vector<Placement>)>;
    virtual void joinRandomAsync(std::vector<RandomJoin> joins, JoinsDone done) { done(joinRandomBatch(joins)); }
    // Reads what answers have arrived, without waiting, and hands every finished batch to its
    // `done`. Call often while joinsInFlight().
    virtual void pollJoins() {}
    // Waits until every batch in flight has been answered (or the store went away) and handed on;
    // with `enough`, only until it holds (checked after each batch handed on).
    virtual void awaitJoins(const std::function<bool()>& enough = {}) { (void)enough; }
    virtual bool joinsInFlight() const { return false; }
    // Holds a place in the room of that name, wherever it lives.
    virtual Placement joinByName(const std::string& name) = 0;
    // Creates a room of that name on the least-loaded live node, or on this one within the margin
    // (pending there until a player enters), and holds its creator's place. `options` is what its
    // node makes the room from.
    virtual Placement createByName(const RoomListing& room, const std::string& options) = 0;
    // The player of `reservation` entered the room here (or will not come): the hold ends.
    virtual void release(const std::string& room, const std::string& reservation) = 0;

    virtual DirectoryCounters& counters() = 0;

    // This node is shutting down: no more rooms or players are placed on it, and its rooms leave
    // the shared lists now rather than when its lease lapses. Its running rooms stay here.
    virtual void leave() {}
};

}  // namespace ct::rooms
