#pragma once
// RedisRoomDirectory: the room directory of a service of several room nodes, kept in Redis.
//
// Matchmaking (random join, join-or-create, join and create by name) runs as Lua scripts, each one
// atomic step in Redis. Lobby lists are answered from this node's copy of every listing, which it
// keeps current by reading the store's change feed (and rebuilds whole after a reconnect, or when
// the feed was trimmed past entries it had not read: every entry is numbered). Each
// node renews a lease every second; a node whose lease ends loses its rooms from every list at the
// next sweep of any live node. While Redis cannot be reached the node keeps its rooms, answers
// matchmaking Unavailable and reconnects with back-off; once back it lists its rooms again (a
// restarted Redis starts empty).
//
// One thread: the server's polling thread calls everything, service() included.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "rooms/server/shared_directory.h"

struct redisContext;
struct redisReply;

namespace ct::rooms {

struct RedisAddress {
    std::string host = "127.0.0.1";
    std::uint16_t port = 6379;
    int db = 0;
};
// "redis://HOST:PORT[/DB]" (port default 6379). nullopt with `error` otherwise. A password in the
// URL ("user:pass@") is refused, and not repeated in `error`: a URL sits on command lines and in
// logs, so the password comes from a file (RedisDirectoryConfig::password).
std::optional<RedisAddress> parseRedisUrl(const std::string& url, std::string& error);

struct RedisDirectoryConfig {
    RedisAddress redis;
    std::string password;          // sent with AUTH on every (re)connection; empty: none. Never logged.
    std::string nodeId;            // empty: made up (random)
    std::string publicAddress;     // "host:port" players reach this node at
    std::string prefix = "{ct}:";  // every key starts with it (several services can share a Redis)
    std::uint32_t leaseMs = 2000;  // a node silent this long is dead; renewed every renewMs
    std::uint32_t renewMs = 1000;
    std::uint32_t sweepMs = 250;   // how often dead nodes' rooms and lapsed holds are swept
    std::uint32_t feedMs = 20;     // how often the change feed is read
    std::uint32_t feedMaxLen = 200000;  // entries the feed keeps (about); a node further behind rebuilds its copy
    std::uint32_t holdMs = 10000;  // how long a place is held for a redirected player
    std::uint32_t timeoutMs = 500; // connect and command timeout
    std::uint32_t backoffMinMs = 100, backoffMaxMs = 2000;
    std::uint32_t scanLimit = 64;  // joinable rooms one random join looks at
    // Random-join claims written ahead of their answers, at most (a batch's first pass always may
    // go): whatever this node must wait for (the feed, its lease) queues behind them in Redis.
    std::size_t claimsInFlight = 64;
    std::uint32_t seed = 0;
};

class RedisRoomDirectory final : public SharedDirectory {
public:
    explicit RedisRoomDirectory(RedisDirectoryConfig config);
    ~RedisRoomDirectory() override;
    RedisRoomDirectory(const RedisRoomDirectory&) = delete;
    RedisRoomDirectory& operator=(const RedisRoomDirectory&) = delete;

    // Connects and registers now (service() would too); false with `error` when Redis is not there.
    bool connect(std::string& error);

    // RoomDirectory: this node's own rooms and the shared lists.
    bool add(const RoomListing& room) override;  // a room of this node, by name; false when taken
    void update(const RoomListing& room) override;
    void remove(const std::string& name) override;
    bool contains(const std::string& name) const override;
    std::size_t roomCount() const override { return mirror_.roomCount(); }
    std::vector<RoomListing> list(const std::string& lobbyKey, const Filter& filter, std::size_t max) const override;
    // From this node's copy of the lists, holding nothing; matchmaking uses joinRandom().
    std::optional<std::string> pickRandom(const std::string& lobbyKey, const RandomQuery& query,
                                          const std::function<bool(const std::string&)>& accept) override;
    std::map<std::string, std::vector<RoomListing>> takeChanges() override { return mirror_.takeChanges(); }
    bool lobbyInUse(const std::string& lobbyKey) const override { return mirror_.lobbyInUse(lobbyKey); }

    // SharedDirectory
    const std::string& nodeId() const override { return config_.nodeId; }
    const std::string& publicAddress() const override { return config_.publicAddress; }
    void setPublicAddress(const std::string& address) override { config_.publicAddress = address; }
    bool available() const override { return ctx_ != nullptr; }
    std::uint32_t holdMs() const override { return config_.holdMs; }
    void service(std::size_t clients) override;
    Placement joinRandom(const std::string& lobbyKey, const RandomQuery& query,
                         const std::function<bool(const std::string&)>& accept, const RoomListing* create,
                         const std::string& createOptions) override;
    // The claims of all the joins leave together: one round trip for the batch (more only for
    // joins that must look again).
    std::vector<Placement> joinRandomBatch(const std::vector<RandomJoin>& joins) override;
    // The same claims written without waiting: their answers are read as they arrive, behind
    // whatever this node sent before them on the one connection (so its own writes stay in order).
    void joinRandomAsync(std::vector<RandomJoin> joins, JoinsDone done) override;
    void pollJoins() override;
    void awaitJoins(const std::function<bool()>& enough = {}) override;
    bool joinsInFlight() const override { return !batches_.empty(); }
    Placement joinByName(const std::string& name) override;
    Placement createByName(const RoomListing& room, const std::string& options) override;
    void release(const std::string& room, const std::string& reservation) override;
    DirectoryCounters& counters() override { return counters_; }
    // Hands this node's rooms back and drops its lease now; from then on it writes nothing and
    // renews nothing, so no node places a room or a player here.
    void leave() override;

    // The node that holds a listed room ("" when unknown), from this node's copy.
    std::string nodeOf(const std::string& name) const;

private:
    using Clock = std::chrono::steady_clock;
    struct ReplyDeleter {
        void operator()(redisReply* r) const;
    };
    using Reply = std::unique_ptr<redisReply, ReplyDeleter>;
    enum class Script { Claim, ClaimName, Create, Update, Remove, Release, Tick, Snapshot, Count };
    struct JoinBatch;  // random joins whose claims are on their way (redis_directory.cpp)
    // What a reply on the connection is for, in the order the commands went: a queued write
    // (null: its errors are logged), or one claim of a batch in flight.
    struct Expected {
        JoinBatch* batch = nullptr;
        std::size_t slot = 0;
        bool feed = false;  // a read of the list feed sent without waiting
    };

    bool open(std::string& error);
    void markDown(const std::string& why);
    bool loadScripts();
    void sendQueued();
    void queuePending();
    Reply call(const std::vector<std::string>& args);
    std::vector<Reply> roundTrip(const std::vector<std::vector<std::string>>& commands);
    Reply script(Script s, std::vector<std::string> args);
    std::vector<Reply> scriptsAtOnce(Script s, std::vector<std::vector<std::string>> argsList);
    void queue(Script s, std::vector<std::string> args);
    bool append(Script s, std::vector<std::string> args);
    void take(Reply r);  // the reply of expected_.front()
    std::vector<std::vector<std::string>> nextPass(JoinBatch& b);
    bool takePass(JoinBatch& b, std::vector<Reply>& replies, bool& reloadScripts);
    void sendPass(JoinBatch& b);
    void finishBatches();
    void sendWaiting();
    bool drain();
    void tick(bool renew, std::size_t clients);
    void readFeed();
    std::vector<std::string> feedRead() const;
    void sendFeedRead();
    void takeArrivedFeed();
    void applyFeed(const redisReply* r);
    std::vector<std::string> tickArgs(bool renew, std::size_t clients) const;
    bool resync();
    void applyListing(const std::string& name, const std::string& node, const std::string& lobbyKey,
                      std::int32_t count, std::int32_t max, bool open, bool visible, const std::string& blob);
    std::vector<std::string> updateArgs(const RoomListing& room, const std::string& release) const;
    std::vector<std::string> createArgs(const RoomListing& room, const std::string& reservation,
                                        const std::string& options, const std::string& requireGen,
                                        const std::string& placeNode) const;
    Placement placementOf(redisReply* r, Placement::Result ok) const;
    bool passesFilter(redisReply* claimed, const Filter& filter) const;

    RedisDirectoryConfig config_;
    redisContext* ctx_ = nullptr;
    bool everConnected_ = false;
    bool left_ = false;  // leave(): the node is shutting down
    std::string shas_[int(Script::Count)];
    std::deque<Expected> expected_;  // replies not read yet, oldest first
    std::deque<std::unique_ptr<JoinBatch>> batches_;  // in the order asked
    std::size_t claimsInFlight_ = 0;                  // claims of batches_ whose answers are to come
    bool feedInFlight_ = false;  // a feed read is on its way (or arrived in feedReply_, not applied yet)
    Reply feedReply_;
    Clock::time_point nextAttempt_{}, nextRenew_{}, nextSweep_{}, nextFeed_{};
    std::uint32_t backoffMs_ = 0;
    std::string feedId_ = "0-0";
    std::uint64_t feedSeq_ = 0;   // the number of the last feed entry read into the copy
    bool feedSeqKnown_ = false;   // false until a snapshot says where the numbers stand
    LocalRoomDirectory mirror_;
    std::unordered_map<std::string, std::string> nodeOf_;   // listed room -> node
    std::unordered_map<std::string, std::string> gens_;     // lobby -> the generation this copy is of
    std::unordered_map<std::string, RoomListing> owned_;    // this node's rooms, to list again
    // This node's listing changes since the last command left, one per room (its latest listing
    // is in owned_), with the holds of the players who just entered ended behind it.
    struct PendingUpdate {
        bool listing = false;
        std::vector<std::string> releases;
    };
    std::unordered_map<std::string, PendingUpdate> pending_;
    std::size_t clients_ = 0;
    DirectoryCounters counters_;
};

}  // namespace ct::rooms
