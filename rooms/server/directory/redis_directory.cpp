#include "rooms/server/directory/redis_directory.h"

#include <hiredis/hiredis.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/log/log.h"
#include "rooms/protocol/messages.h"
#include "rooms/server/directory/redis_scripts.h"
#include "rooms/server/ticket.h"

namespace ct::rooms {

namespace {

// What a listing carries besides its counts and flags, stored and fed as one encoded blob.
struct ListingBlob {
    static constexpr MsgType kType = static_cast<MsgType>(240);
    LobbyRef lobby;
    Table properties;
    std::vector<std::string> lobbyKeys;
    template <class IO> void io(IO& f) {
        lobby.io(f);
        f.table(properties);
        f.strList(lobbyKeys, 64, kMaxKeyBytes);
    }
};

// One property as the scripts compare it: its encoding (tables encode one way: sorted keys).
struct PropertyBlob {
    static constexpr MsgType kType = static_cast<MsgType>(242);
    Table one;
    template <class IO> void io(IO& f) { f.table(one); }
};

std::string toString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A write to a Redis that went away must fail with EPIPE (the node then marks the directory down
// and carries on), not end the process with SIGPIPE. The signal is blocked on this thread for
// the write, and one it raised is taken back before it is unblocked.
class NoSigpipe {
public:
    NoSigpipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~NoSigpipe() {
        sigset_t pending;
        sigpending(&pending);
        if (!pendingBefore_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    NoSigpipe(const NoSigpipe&) = delete;
    NoSigpipe& operator=(const NoSigpipe&) = delete;

private:
    sigset_t pipe_, old_;
    bool pendingBefore_ = false;
};

std::string encodedProperty(const std::string& key, const Value& v) {
    return toString(encode(PropertyBlob{Table{{key, v}}}));
}

std::string str(const redisReply* r) {
    if (!r || (r->type != REDIS_REPLY_STRING && r->type != REDIS_REPLY_STATUS && r->type != REDIS_REPLY_ERROR))
        return {};
    return std::string(r->str, r->len);
}

std::int32_t toInt(const std::string& s) {
    std::int32_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// The room's properties as the scripts store them, one field each, so expected properties compare there.
void appendProperties(std::vector<std::string>& args, const Table& properties) {
    for (const auto& [k, v] : properties) {
        args.push_back("p:" + k);
        args.push_back(encodedProperty(k, v));
    }
}

const char* kScriptBodies[] = {redis_scripts::kClaim,  redis_scripts::kClaimName, redis_scripts::kCreate,
                               redis_scripts::kUpdate, redis_scripts::kRemove,    redis_scripts::kRelease,
                               redis_scripts::kTick,   redis_scripts::kSnapshot};

}  // namespace

// Random joins on their way through the claim script, one pass after another. Each pass sends
// the claims of the joins still open together; Redis runs them in the order sent (each atomic),
// so a pass answers each join as if it had been asked alone, after the joins ahead of it. A join
// that has to look again (its filter refused the store's pick, or the store is past this node's
// copy) goes in the next pass.
struct RedisRoomDirectory::JoinBatch {
    struct State {
        std::vector<std::string> expected;
        bool filtered = false, scanFirst = false, scanAgrees = true;  // scanAgrees: false once the filter refused the scan's pick
        bool scanning = false, done = false;
        int attempt = 0;
        std::string resv, knownGen;
    };
    std::vector<RandomJoin> joins;
    std::vector<State> st;
    std::vector<Placement> out;  // Unavailable until answered
    std::size_t open = 0;
    std::vector<std::size_t> asked;  // the joins of the pass on its way, in the order sent
    std::vector<Reply> replies;      // their answers, as they arrive
    std::size_t answered = 0;
    bool failed = false;  // the connection went: the joins still open stay Unavailable
    bool sent = false;    // its first pass has left (batches wait their turn behind claimsInFlight)
    Clock::time_point sentAt{};
    JoinsDone done;

    explicit JoinBatch(std::vector<RandomJoin> j) : joins(std::move(j)), st(joins.size()), out(joins.size()), open(joins.size()) {
        for (std::size_t i = 0; i < joins.size(); ++i) {
            const RandomQuery& q = joins[i].query;
            for (const auto& [k, v] : q.expectedProperties) {
                st[i].expected.push_back(k);
                st[i].expected.push_back(v.isNull() ? std::string() : encodedProperty(k, v));
            }
            st[i].filtered = st[i].scanFirst = q.filter && !q.filter->empty();
        }
    }
};

std::optional<RedisAddress> parseRedisUrl(const std::string& url, std::string& error) {
    const std::string scheme = "redis://";
    if (url.find('@') != std::string::npos)
        return error = "the directory URL must not hold a password (give it in a file: --directory-password-file)", std::nullopt;
    if (url.compare(0, scheme.size(), scheme) != 0) return error = "expected redis://HOST:PORT[/DB], got '" + url + "'", std::nullopt;
    std::string rest = url.substr(scheme.size());
    RedisAddress a;
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        const std::string db = rest.substr(slash + 1);
        auto [end, ec] = std::from_chars(db.data(), db.data() + db.size(), a.db);
        if (db.empty() || ec != std::errc() || end != db.data() + db.size() || a.db < 0 || a.db > 15)
            return error = "the database must be a number from 0 to 15, got '" + db + "'", std::nullopt;
        rest = rest.substr(0, slash);
    }
    if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        const std::string port = rest.substr(colon + 1);
        unsigned p = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
        if (port.empty() || ec != std::errc() || end != port.data() + port.size() || p == 0 || p > 65535)
            return error = "the port must be a number from 1 to 65535, got '" + port + "'", std::nullopt;
        a.port = std::uint16_t(p);
        rest = rest.substr(0, colon);
    }
    if (rest.empty()) return error = "no host in '" + url + "'", std::nullopt;
    a.host = rest;
    return a;
}

void RedisRoomDirectory::ReplyDeleter::operator()(redisReply* r) const { freeReplyObject(r); }

RedisRoomDirectory::RedisRoomDirectory(RedisDirectoryConfig config)
    : config_(std::move(config)), mirror_(config_.seed ? config_.seed : 0x5eed) {
    if (config_.nodeId.empty()) config_.nodeId = randomId("node-", 8);
}

RedisRoomDirectory::~RedisRoomDirectory() {
    if (ctx_) {
        // Leaving on purpose: hand the rooms back at once instead of waiting for the lease.
        drain();
        for (const auto& [name, l] : owned_) queue(Script::Remove, {name, config_.nodeId});
        call({"DEL", config_.prefix + "lease:" + config_.nodeId});
        redisFree(ctx_);
    }
}

// ---------------------------------------------------------------- connection

bool RedisRoomDirectory::connect(std::string& error) {
    if (ctx_) return true;
    if (!open(error)) return false;
    return true;
}

bool RedisRoomDirectory::open(std::string& error) {
    timeval tv{time_t(config_.timeoutMs / 1000), suseconds_t((config_.timeoutMs % 1000) * 1000)};
    redisContext* c = redisConnectWithTimeout(config_.redis.host.c_str(), config_.redis.port, tv);
    if (!c || c->err) {
        error = std::string("cannot reach Redis at ") + config_.redis.host + ":" + std::to_string(config_.redis.port) +
                ": " + (c ? c->errstr : "out of memory");
        if (c) redisFree(c);
        return false;
    }
    redisSetTimeout(c, tv);
    redisEnableKeepAlive(c);
    ctx_ = c;
    expected_.clear();
    claimsInFlight_ = 0;
    feedInFlight_ = false;
    feedReply_.reset();
    // Before anything else, on every connection: a restarted Redis forgets who we were. Neither
    // the password nor Redis's answer to it goes into a log line.
    {
        Reply r = config_.password.empty() ? call({"PING"}) : call({"AUTH", config_.password});
        const std::string answer = r && r->type == REDIS_REPLY_ERROR ? str(r.get()) : std::string();
        if (!r || r->type == REDIS_REPLY_ERROR) {
            error = !r                                    ? "Redis went away while this node introduced itself"
                    : config_.password.empty() && answer.rfind("NOAUTH", 0) == 0
                        ? "Redis asks for a password (--directory-password-file)"
                    : answer.rfind("WRONGPASS", 0) == 0 ? "Redis refused the directory password"
                                                        : "Redis refused the directory's AUTH (does it have a password?)";
            markDown(error);
            return false;
        }
    }
    if (config_.redis.db != 0) {
        Reply r = call({"SELECT", std::to_string(config_.redis.db)});
        if (!r || r->type == REDIS_REPLY_ERROR) {
            error = "Redis refused database " + std::to_string(config_.redis.db);
            markDown(error);
            return false;
        }
    }
    if (!loadScripts()) {
        error = "Redis refused the directory's scripts";
        markDown(error);
        return false;
    }
    // Register first, so rooms listed again below belong to a live node.
    tick(true, clients_);
    if (!ctx_) return error = "Redis went away while registering", false;
    if (everConnected_) {
        ++counters_.reconnects;
        if (!owned_.empty()) ++counters_.refills;
    }
    for (const auto& [name, l] : owned_) queue(Script::Update, updateArgs(l, ""));
    if (!drain() || !resync()) return error = "Redis went away while listing this node's rooms", false;
    everConnected_ = true;
    backoffMs_ = 0;
    log::info("rooms: directory at " + config_.redis.host + ":" + std::to_string(config_.redis.port) + " (node " +
              config_.nodeId + ", " + std::to_string(owned_.size()) + " rooms listed)");
    return true;
}

void RedisRoomDirectory::markDown(const std::string& why) {
    if (!ctx_) return;
    log::warn("rooms: directory unreachable (" + why + "); keeping this node's rooms, matchmaking paused");
    redisFree(ctx_);
    ctx_ = nullptr;
    expected_.clear();
    claimsInFlight_ = 0;
    feedInFlight_ = false;
    feedReply_.reset();
    for (const auto& b : batches_) b->failed = true;  // their open joins are answered Unavailable
    pending_.clear();  // owned_ is listed whole again on reconnecting
    backoffMs_ = backoffMs_ == 0 ? config_.backoffMinMs : std::min(backoffMs_ * 2, config_.backoffMaxMs);
    nextAttempt_ = Clock::now() + std::chrono::milliseconds(backoffMs_);
}

bool RedisRoomDirectory::loadScripts() {
    std::string prelude = redis_scripts::kPrelude;
    const std::string maxLen = "@FEED_MAXLEN@";
    prelude.replace(prelude.find(maxLen), maxLen.size(), std::to_string(std::max<std::uint32_t>(config_.feedMaxLen, 1)));
    for (int i = 0; i < int(Script::Count); ++i) {
        Reply r = call({"SCRIPT", "LOAD", prelude + kScriptBodies[i]});
        if (!r || r->type != REDIS_REPLY_STRING) {
            if (r) log::warn("rooms: directory script " + std::to_string(i) + ": " + str(r.get()));
            return false;
        }
        shas_[i] = str(r.get());
    }
    return true;
}

RedisRoomDirectory::Reply RedisRoomDirectory::call(const std::vector<std::string>& args) {
    std::vector<Reply> r = roundTrip({args});
    return r.empty() ? nullptr : std::move(r.front());
}

// Sends the queued commands and `commands` together and waits once: the replies come in the
// order sent, first those of the commands sent earlier (queued writes, whose errors are logged,
// and claims of random joins in flight, kept for their batch), then these.
// Empty when the connection went. One round trip, however many commands.
std::vector<RedisRoomDirectory::Reply> RedisRoomDirectory::roundTrip(const std::vector<std::vector<std::string>>& commands) {
    std::vector<Reply> mine;
    if (!ctx_) return mine;
    queuePending();  // what this node changed goes first, as it happened
    const auto started = Clock::now();
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const std::vector<std::string>& args : commands) {
        argv.clear();
        lens.clear();
        for (const std::string& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        if (redisAppendCommandArgv(ctx_, int(argv.size()), argv.data(), lens.data()) != REDIS_OK) {
            ++counters_.errors;
            markDown(ctx_->errstr);
            return {};
        }
    }
    const std::size_t earlier = expected_.size();
    const std::size_t total = earlier + commands.size();
    const NoSigpipe writing;  // the first read writes what is buffered
    for (std::size_t i = 0; i < total; ++i) {
        void* raw = nullptr;
        if (redisGetReply(ctx_, &raw) != REDIS_OK) {
            ++counters_.errors;
            markDown(ctx_->errstr);
            return {};
        }
        Reply r(static_cast<redisReply*>(raw));
        if (i < earlier) take(std::move(r));
        else mine.push_back(std::move(r));
    }
    ++counters_.operations;
    const auto waited = std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count());
    counters_.operationMicros += waited;
    counters_.countWait(waited);
    return mine;
}

RedisRoomDirectory::Reply RedisRoomDirectory::script(Script s, std::vector<std::string> args) {
    std::vector<std::vector<std::string>> one;
    one.push_back(std::move(args));
    std::vector<Reply> r = scriptsAtOnce(s, std::move(one));
    return r.empty() ? nullptr : std::move(r.front());
}

std::vector<RedisRoomDirectory::Reply> RedisRoomDirectory::scriptsAtOnce(Script s, std::vector<std::vector<std::string>> argsList) {
    std::vector<std::vector<std::string>> full;
    for (std::vector<std::string>& args : argsList) {
        std::vector<std::string> f{"EVALSHA", shas_[int(s)], "0", config_.prefix};
        for (std::string& a : args) f.push_back(std::move(a));
        full.push_back(std::move(f));
    }
    std::vector<Reply> r = roundTrip(full);
    // A Redis that forgot the scripts (restarted, flushed) refuses every one: load and send again.
    const auto noScript = [](const Reply& x) { return x && x->type == REDIS_REPLY_ERROR && std::strncmp(x->str, "NOSCRIPT", 8) == 0; };
    if (std::any_of(r.begin(), r.end(), noScript) && loadScripts()) {
        for (std::vector<std::string>& f : full) f[1] = shas_[int(s)];
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (!noScript(r[i])) continue;
            std::vector<Reply> again = roundTrip({full[i]});
            if (again.empty()) return {};
            r[i] = std::move(again.front());
        }
    }
    for (const Reply& x : r)
        if (x && x->type == REDIS_REPLY_ERROR) {
            ++counters_.errors;
            log::warn("rooms: directory: " + str(x.get()));
        }
    return r;
}

void RedisRoomDirectory::queue(Script s, std::vector<std::string> args) {
    if (append(s, std::move(args))) expected_.push_back({});
}

// Writes the script into the connection's buffer (it leaves with the next write); false when
// the connection went.
bool RedisRoomDirectory::append(Script s, std::vector<std::string> args) {
    if (!ctx_) return false;
    std::vector<std::string> full{"EVALSHA", shas_[int(s)], "0", config_.prefix};
    for (std::string& a : args) full.push_back(std::move(a));
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const std::string& a : full) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    if (redisAppendCommandArgv(ctx_, int(argv.size()), argv.data(), lens.data()) != REDIS_OK) {
        markDown(ctx_->errstr);
        return false;
    }
    return true;
}

void RedisRoomDirectory::take(Reply r) {
    const Expected e = expected_.front();
    expected_.pop_front();
    // A claim that met a Redis without the scripts is sent again by its batch.
    const bool noScript = r->type == REDIS_REPLY_ERROR && std::strncmp(r->str, "NOSCRIPT", 8) == 0;
    if (r->type == REDIS_REPLY_ERROR && !(e.batch && noScript)) {
        ++counters_.errors;
        log::warn("rooms: directory: " + str(r.get()));
    }
    if (e.feed) feedReply_ = std::move(r);  // applied outside of any round trip (it may rebuild the lists)
    if (!e.batch) return;
    --claimsInFlight_;
    e.batch->replies[e.slot] = std::move(r);
    ++e.batch->answered;
}

bool RedisRoomDirectory::drain() {
    if (!ctx_) return false;
    queuePending();
    if (expected_.empty()) return true;
    return call({"PING"}) != nullptr;
}

// ---------------------------------------------------------------- upkeep

std::vector<std::string> RedisRoomDirectory::tickArgs(bool renew, std::size_t clients) const {
    return {config_.nodeId, config_.publicAddress, std::to_string(config_.leaseMs), std::to_string(clients), renew ? "1" : "0"};
}

void RedisRoomDirectory::tick(bool renew, std::size_t clients) {
    Reply r = script(Script::Tick, tickArgs(renew, clients));
    if (r && renew && r->type != REDIS_REPLY_ERROR) ++counters_.leaseRenewals;
}

void RedisRoomDirectory::leave() {
    if (left_) return;
    left_ = true;
    if (ctx_) {
        drain();
        for (const auto& [name, l] : owned_) queue(Script::Remove, {name, config_.nodeId});
        drain();
        call({"DEL", config_.prefix + "lease:" + config_.nodeId});
    }
    owned_.clear();  // a reconnection has nothing to list again
}

void RedisRoomDirectory::service(std::size_t clients) {
    clients_ = clients;
    pollJoins();
    if (left_) {
        if (ctx_ && !expected_.empty()) drain();
        return;
    }
    const auto now = Clock::now();
    if (!ctx_) {
        if (now < nextAttempt_) return;
        std::string error;
        if (!open(error)) {
            if (ctx_ == nullptr && backoffMs_ == 0) backoffMs_ = config_.backoffMinMs;
            backoffMs_ = std::min(std::max(backoffMs_ * 2, config_.backoffMinMs), config_.backoffMaxMs);
            nextAttempt_ = now + std::chrono::milliseconds(backoffMs_);
        }
        return;
    }
    // Upkeep never waits for Redis: the lease and sweep go as queued writes, and the feed's read
    // is answered in a later round (one at a time: the next starts where it ended).
    const bool renew = now >= nextRenew_;
    if (renew || now >= nextSweep_) {
        queue(Script::Tick, tickArgs(renew, clients));
        if (renew) ++counters_.leaseRenewals;
        if (renew) nextRenew_ = now + std::chrono::milliseconds(config_.renewMs);
        nextSweep_ = now + std::chrono::milliseconds(config_.sweepMs);
    }
    if (ctx_ && now >= nextFeed_ && !feedInFlight_) {
        sendFeedRead();
        nextFeed_ = now + std::chrono::milliseconds(config_.feedMs);
    }
    sendQueued();
}

// The queued listing updates and releases leave now; their answers are read ahead of the next
// call's (the feed is read every few tens of milliseconds), so a round with queued work costs
// no wait of its own.
void RedisRoomDirectory::queuePending() {
    if (pending_.empty() || !ctx_) return;
    const auto pending = std::move(pending_);
    pending_.clear();
    for (const auto& [name, p] : pending) {
        auto it = owned_.find(name);
        // The holds of the players who entered end in the listing's own step: apart, a room whose
        // entered players are not written yet would look joinable for a moment.
        if (p.listing && it != owned_.end()) {
            std::string holds;
            for (const std::string& h : p.releases) holds += (holds.empty() ? "" : " ") + h;
            queue(Script::Update, updateArgs(it->second, holds));
        } else {
            for (const std::string& h : p.releases) queue(Script::Release, {name, h});
        }
    }
}

void RedisRoomDirectory::sendQueued() {
    queuePending();
    if (!ctx_ || expected_.empty() || ctx_->obuf[0] == '\0') return;  // nothing buffered
    const NoSigpipe writing;
    for (int done = 0; !done;) {
        if (redisBufferWrite(ctx_, &done) != REDIS_OK) {
            ++counters_.errors;
            return markDown(ctx_->errstr);
        }
    }
}

void RedisRoomDirectory::applyListing(const std::string& name, const std::string& node, const std::string& lobbyKey,
                                      std::int32_t count, std::int32_t max, bool open, bool visible,
                                      const std::string& blob) {
    if (blob.empty()) {
        mirror_.remove(name);
        nodeOf_.erase(name);
        return;
    }
    std::string error;
    auto frame = parseFrame(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()), error);
    ListingBlob b;
    if (!frame || !decode(*frame, b, error)) {
        log::warn("rooms: directory: unreadable listing of a room (" + error + ")");
        return;
    }
    RoomListing l;
    l.name = name;
    l.lobbyKey = lobbyKey;
    l.lobby = b.lobby;
    l.playerCount = count;
    l.maxPlayers = max;
    l.isOpen = open;
    l.isVisible = visible;
    l.properties = std::move(b.properties);
    l.lobbyKeys = std::move(b.lobbyKeys);
    nodeOf_[name] = node;
    if (!mirror_.add(l)) mirror_.update(l);
}

std::vector<std::string> RedisRoomDirectory::feedRead() const {
    return {"XREAD", "COUNT", "5000", "STREAMS", config_.prefix + "feed", feedId_};
}

void RedisRoomDirectory::readFeed() {
    Reply r = call(feedRead());
    takeArrivedFeed();  // a read sent earlier without waiting, answered ahead of this one
    applyFeed(r.get());
}

// The list feed as upkeep: read without waiting, its answer applied when it has arrived.
void RedisRoomDirectory::sendFeedRead() {
    if (feedInFlight_ || !ctx_) return;
    const std::vector<std::string> args = feedRead();
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const std::string& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    if (redisAppendCommandArgv(ctx_, int(argv.size()), argv.data(), lens.data()) != REDIS_OK) return markDown(ctx_->errstr);
    Expected e;
    e.feed = true;
    expected_.push_back(e);
    feedInFlight_ = true;
    ++counters_.operations;
}

void RedisRoomDirectory::takeArrivedFeed() {
    if (!feedReply_) return;
    Reply f = std::move(feedReply_);
    feedInFlight_ = false;
    applyFeed(f.get());
}

void RedisRoomDirectory::applyFeed(const redisReply* r) {
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements == 0) return;
    const redisReply* entries = r->element[0]->element[1];
    for (std::size_t i = 0; i < entries->elements; ++i) {
        const redisReply* e = entries->element[i];
        const redisReply* f = e->element[1];
        std::string n, l, c, m, o, v, b, d, g, q;
        for (std::size_t k = 0; k + 1 < f->elements; k += 2) {
            const std::string key = str(f->element[k]);
            std::string val = str(f->element[k + 1]);
            switch (key.empty() ? 0 : key[0]) {
                case 'n': n = std::move(val); break;
                case 'l': l = std::move(val); break;
                case 'c': c = std::move(val); break;
                case 'm': m = std::move(val); break;
                case 'o': o = std::move(val); break;
                case 'v': v = std::move(val); break;
                case 'b': b = std::move(val); break;
                case 'd': d = std::move(val); break;
                case 'g': g = std::move(val); break;
                case 'q': q = std::move(val); break;
                default: break;
            }
        }
        // Numbered entries: a jump means the stream was trimmed past entries this copy never read
        // (this node fell that far behind), so what they changed is unknown: rebuild from the store.
        std::uint64_t seq = 0;
        const bool numbered = !q.empty() && std::from_chars(q.data(), q.data() + q.size(), seq).ec == std::errc();
        // Read twice (a waiting read behind one sent earlier starts where that one did): applied already.
        if (numbered && feedSeqKnown_ && seq <= feedSeq_) continue;
        feedId_ = str(e->element[0]);
        if (numbered && feedSeqKnown_ && seq != feedSeq_ + 1) {
            ++counters_.feedGaps;
            log::warn("rooms: directory: the list feed skipped from entry " + std::to_string(feedSeq_) + " to " +
                      std::to_string(seq) + " (trimmed while this node was behind); rebuilding the lists");
            resync();
            return;
        }
        feedSeq_ = seq;
        feedSeqKnown_ = numbered;
        applyListing(n, d, l, toInt(c), toInt(m), o == "1", v == "1", b);
        if (!g.empty()) gens_[l] = g;
    }
}

bool RedisRoomDirectory::resync() {
    Reply r = script(Script::Snapshot, {});
    // A feed read sent before the snapshot was answered ahead of it: the snapshot is newer.
    feedReply_.reset();
    feedInFlight_ = false;
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements == 0) return false;
    feedId_ = str(r->element[0]);
    std::unordered_map<std::string, bool> seen;
    gens_.clear();
    for (std::size_t i = 1; i + 8 < r->elements; i += 9) {
        const std::string name = str(r->element[i]);
        seen[name] = true;
        applyListing(name, str(r->element[i + 1]), str(r->element[i + 2]), toInt(str(r->element[i + 3])),
                     toInt(str(r->element[i + 4])), str(r->element[i + 5]) == "1", str(r->element[i + 6]) == "1",
                     str(r->element[i + 7]));
        gens_[str(r->element[i + 2])] = str(r->element[i + 8]);
    }
    std::vector<std::string> gone;
    for (const auto& [name, node] : nodeOf_)
        if (!seen.count(name)) gone.push_back(name);
    for (const std::string& name : gone) applyListing(name, "", "", 0, 0, false, false, "");
    // The feed's number at the snapshot follows the rooms (one more element than whole rooms).
    feedSeqKnown_ = (r->elements - 2) % 9 == 0 && r->elements >= 2;
    const std::string seq = feedSeqKnown_ ? str(r->element[r->elements - 1]) : std::string();
    feedSeqKnown_ = feedSeqKnown_ && std::from_chars(seq.data(), seq.data() + seq.size(), feedSeq_).ec == std::errc();
    return true;
}

// ---------------------------------------------------------------- listings

std::vector<std::string> RedisRoomDirectory::updateArgs(const RoomListing& room, const std::string& release) const {
    std::vector<std::string> a{room.name,
                               config_.nodeId,
                               room.lobbyKey,
                               std::to_string(room.playerCount),
                               std::to_string(room.maxPlayers),
                               room.isOpen ? "1" : "0",
                               room.isVisible ? "1" : "0",
                               toString(encode(ListingBlob{room.lobby, room.properties, room.lobbyKeys})),
                               release,
                               std::to_string(room.properties.size() * 2)};
    appendProperties(a, room.properties);
    return a;
}

std::vector<std::string> RedisRoomDirectory::createArgs(const RoomListing& room, const std::string& reservation,
                                                        const std::string& options, const std::string& requireGen,
                                                        const std::string& placeNode) const {
    std::vector<std::string> a{room.name,
                               config_.nodeId,
                               reservation,
                               std::to_string(config_.holdMs),
                               room.lobbyKey,
                               std::to_string(room.maxPlayers),
                               room.isOpen ? "1" : "0",
                               room.isVisible ? "1" : "0",
                               toString(encode(ListingBlob{room.lobby, room.properties, room.lobbyKeys})),
                               options,
                               requireGen,
                               placeNode,
                               std::to_string(room.properties.size() * 2)};
    appendProperties(a, room.properties);
    return a;
}

bool RedisRoomDirectory::add(const RoomListing& room) {
    if (left_) return false;
    Reply r = script(Script::Create, createArgs(room, "", "", "", config_.nodeId));
    if (!r || r->type != REDIS_REPLY_ARRAY || str(r->element[0]) != "ok") return false;
    owned_[room.name] = room;
    queue(Script::Update, updateArgs(room, ""));  // the real count and flags
    return true;
}

void RedisRoomDirectory::update(const RoomListing& room) {
    if (left_) return;  // a room still running here is no longer listed
    owned_[room.name] = room;
    // Sent at the end of the round (or before the next command): a room that changes several
    // times in a round is listed once, and an entering player's hold ends in the same step.
    if (ctx_) pending_[room.name].listing = true;
}

void RedisRoomDirectory::remove(const std::string& name) {
    owned_.erase(name);
    pending_.erase(name);  // its holds go with it
    if (left_) return;
    queue(Script::Remove, {name, config_.nodeId});
}

bool RedisRoomDirectory::contains(const std::string& name) const {
    return owned_.count(name) > 0 || mirror_.contains(name);
}

std::vector<RoomListing> RedisRoomDirectory::list(const std::string& lobbyKey, const Filter& filter,
                                                  std::size_t max) const {
    return mirror_.list(lobbyKey, filter, max);
}

std::optional<std::string> RedisRoomDirectory::pickRandom(const std::string& lobbyKey, const RandomQuery& query,
                                                          const std::function<bool(const std::string&)>& accept) {
    return mirror_.pickRandom(lobbyKey, query, accept);
}

std::string RedisRoomDirectory::nodeOf(const std::string& name) const {
    auto it = nodeOf_.find(name);
    return it == nodeOf_.end() ? std::string() : it->second;
}

// ---------------------------------------------------------------- matchmaking

bool RedisRoomDirectory::passesFilter(redisReply* r, const Filter& filter) const {
    if (r->elements < 6) return false;
    const std::string blob = str(r->element[5]);
    std::string error;
    auto frame = parseFrame(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()), error);
    ListingBlob b;
    if (!frame || !decode(*frame, b, error)) return false;
    return filter.matches(selectKeys(b.properties, b.lobbyKeys));
}

Placement RedisRoomDirectory::placementOf(redisReply* r, Placement::Result ok) const {
    Placement p;
    p.result = ok;
    p.room = str(r->element[1]);
    p.nodeId = str(r->element[2]);
    p.address = str(r->element[3]);
    p.options = str(r->element[4]);
    return p;
}

Placement RedisRoomDirectory::joinRandom(const std::string& lobbyKey, const RandomQuery& q,
                                         const std::function<bool(const std::string&)>& accept,
                                         const RoomListing* create, const std::string& createOptions) {
    return joinRandomBatch({RandomJoin{lobbyKey, q, accept, create, createOptions}}).front();
}

// The claim scripts of the batch's open joins.
// A filter runs here. First the store's own scan (expected properties and the maximum are
// checked there): when the room it takes passes the filter too, as it does when the filter and
// the expected properties agree, that is one round trip, and its "none" is the truth for the
// filter as well. Otherwise the place goes back and this node's copy picks the candidates. The
// copy's lists are of some generation of the lobby; when the store is past it, a room this node
// does not know yet may fit: read the feed and look again rather than make a second room.
std::vector<std::vector<std::string>> RedisRoomDirectory::nextPass(JoinBatch& b) {
    constexpr int kAttempts = 5;
    std::vector<std::vector<std::string>> scripts;
    b.asked.clear();
    for (std::size_t i = 0; i < b.joins.size(); ++i) {
        JoinBatch::State& j = b.st[i];
        if (j.done) continue;
        const RandomJoin& join = b.joins[i];
        const RandomQuery& q = join.query;
        const bool last = j.attempt + 1 == kAttempts;
        std::vector<std::string> candidates;
        j.knownGen = "0";
        j.scanning = !j.filtered || j.scanFirst;
        j.scanFirst = false;
        if (!j.scanning) {
            // A filter runs here, on this node's copy of the lists; the script then takes the
            // first candidate still joinable in the store.
            if (auto g = gens_.find(join.lobbyKey); g != gens_.end()) j.knownGen = g->second;
            for (int k = 0; k < int(config_.scanLimit); ++k) {
                auto name = mirror_.pickRandom(join.lobbyKey, q, [&](const std::string& n) {
                    if (std::find(candidates.begin(), candidates.end(), n) != candidates.end()) return false;
                    if (join.accept && nodeOf(n) == config_.nodeId && !join.accept(n)) return false;
                    return true;
                });
                if (!name) break;
                candidates.push_back(*name);
                if (q.mode != MatchmakingMode::FillRoom) break;  // serial and random pick one
            }
        }
        j.resv = randomId("hold-", 8);
        std::vector<std::string> args{join.lobbyKey, j.resv, std::to_string(config_.holdMs),
                                      std::to_string(q.expectedMaxPlayers), std::to_string(j.expected.size())};
        args.insert(args.end(), j.expected.begin(), j.expected.end());
        args.push_back(std::to_string(candidates.size()));
        args.insert(args.end(), std::make_move_iterator(candidates.begin()), std::make_move_iterator(candidates.end()));
        // A filtered query whose candidates are gone must not fall back to the unfiltered scan.
        args.push_back(j.scanning ? std::to_string(config_.scanLimit) : "0");
        if (join.create) {
            // The creation rides in the same step: made when nothing is joinable. The scan's
            // "nothing" is the store's own at that instant; candidates from this node's copy are
            // of a generation, and a store past it may hold a room the copy does not show yet.
            RoomListing room = *join.create;
            if (room.name.empty()) room.name = randomId("room-", 8);
            std::vector<std::string> c =
                createArgs(room, j.resv, join.createOptions, j.scanning || last ? std::string() : j.knownGen, "");
            args.insert(args.end(), std::make_move_iterator(c.begin()), std::make_move_iterator(c.end()));
        }
        b.asked.push_back(i);
        scripts.push_back(std::move(args));
    }
    ++counters_.matchmakingRoundTrips;
    counters_.matchmakingScripts += scripts.size();
    return scripts;
}

// Takes a pass's answers; returns whether the feed should be read before the next pass.
// `reloadScripts`: some claims met a Redis that forgot the scripts; they go again, uncounted.
bool RedisRoomDirectory::takePass(JoinBatch& b, std::vector<Reply>& replies, bool& reloadScripts) {
    constexpr int kAttempts = 5;
    if (replies.size() != b.asked.size()) {
        b.failed = true;  // the connection went: the rest are Unavailable
        return false;
    }
    bool readFeedFirst = false;
    for (std::size_t n = 0; n < b.asked.size(); ++n) {
        const std::size_t i = b.asked[n];
        JoinBatch::State& j = b.st[i];
        const RandomJoin& join = b.joins[i];
        redisReply* r = replies[n].get();
        if (r && r->type == REDIS_REPLY_ERROR && std::strncmp(r->str, "NOSCRIPT", 8) == 0) {
            reloadScripts = true;
            continue;
        }
        const bool last = j.attempt + 1 == kAttempts;
        ++j.attempt;
        auto finish = [&](Placement::Result result) {
            b.out[i].result = result;
            j.done = true;
            --b.open;
        };
        if (!r || r->type != REDIS_REPLY_ARRAY || r->elements == 0) {
            finish(Placement::Result::Unavailable);
            continue;
        }
        const std::string what = str(r->element[0]);
        if ((what == "ok" || what == "created") && r->elements >= 5) {
            if (what == "ok" && j.filtered && j.scanning && !passesFilter(r, *join.query.filter)) {
                release(str(r->element[1]), j.resv);
                j.scanAgrees = false;
            } else {
                b.out[i] = placementOf(r, what == "ok" ? Placement::Result::Joined : Placement::Result::Created);
                b.out[i].reservation = j.resv;
                j.done = true;
                --b.open;
                continue;
            }
        } else if (what == "taken") {
            finish(Placement::Result::Taken);
            continue;
        } else if (r->elements < 2) {
            finish(Placement::Result::Unavailable);
            continue;
        } else if (!j.scanning && str(r->element[1]) != j.knownGen && !last) {
            // The store is past this node's copy: when the store's own scan agrees with the
            // filter, let it look (and create) next time; otherwise read the feed and pick again.
            readFeedFirst = true;
            j.scanFirst = j.scanAgrees;
        } else if (!join.create) {
            finish(Placement::Result::NoMatch);
            continue;
        }
        if (j.attempt >= kAttempts) finish(Placement::Result::NoMatch);
    }
    return readFeedFirst;
}

std::vector<Placement> RedisRoomDirectory::joinRandomBatch(const std::vector<RandomJoin>& joins) {
    JoinBatch b(joins);
    while (b.open > 0 && ctx_ && !b.failed) {
        std::vector<Reply> replies = scriptsAtOnce(Script::Claim, nextPass(b));
        bool reload = false;  // scriptsAtOnce has loaded them again already
        if (takePass(b, replies, reload) && ctx_) readFeed();
    }
    return std::move(b.out);
}

void RedisRoomDirectory::joinRandomAsync(std::vector<RandomJoin> joins, JoinsDone done) {
    auto b = std::make_unique<JoinBatch>(std::move(joins));
    if (!ctx_ || b->joins.empty()) return done(std::move(b->out));
    b->done = std::move(done);
    batches_.push_back(std::move(b));
    sendWaiting();
}

// Batches go when fewer than claimsInFlight claims are on their way (one always may): a command
// this node must wait for queues behind them in Redis, so they are kept to a few milliseconds.
void RedisRoomDirectory::sendWaiting() {
    for (const auto& b : batches_) {
        if (!ctx_) return;
        if (b->sent || b->failed) continue;
        if (claimsInFlight_ > 0 && claimsInFlight_ + b->open > config_.claimsInFlight) return;
        sendPass(*b);
    }
}

void RedisRoomDirectory::sendPass(JoinBatch& b) {
    std::vector<std::vector<std::string>> scripts = nextPass(b);
    queuePending();  // this node's own changes go first, as it made them
    b.replies.clear();
    b.replies.resize(scripts.size());
    b.answered = 0;
    b.sent = true;
    b.sentAt = Clock::now();
    for (std::size_t n = 0; n < scripts.size(); ++n) {
        if (!append(Script::Claim, std::move(scripts[n]))) return;  // gone: the batch failed with it
        expected_.push_back({&b, n});
        ++claimsInFlight_;
    }
    ++counters_.operations;  // a round trip, but one the polling thread does not wait for
    sendQueued();
}

void RedisRoomDirectory::pollJoins() {
    if (ctx_ && !expected_.empty()) {
        sendQueued();
        // Whatever has arrived, without waiting: a few reads of what the socket holds.
        for (int reads = 0; ctx_ && reads < 8; ++reads) {
            pollfd p{ctx_->fd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) break;
            if (redisBufferRead(ctx_) != REDIS_OK) {
                ++counters_.errors;
                markDown(ctx_->errstr);
                break;
            }
            while (ctx_ && !expected_.empty()) {
                void* raw = nullptr;
                if (redisGetReplyFromReader(ctx_, &raw) != REDIS_OK) {
                    ++counters_.errors;
                    markDown(ctx_->errstr);
                    break;
                }
                if (!raw) break;
                take(Reply(static_cast<redisReply*>(raw)));
            }
            if (expected_.empty()) break;
        }
        // A store that stopped answering is down, as a waiting command's time-out would find.
        const auto late = Clock::now() - std::chrono::milliseconds(config_.timeoutMs);
        for (const auto& b : batches_)
            if (ctx_ && b->sent && !b->failed && b->answered < b->replies.size() && b->sentAt < late) {
                ++counters_.errors;
                markDown("Redis did not answer a random join in time");
            }
    }
    takeArrivedFeed();
    finishBatches();
}

void RedisRoomDirectory::awaitJoins(const std::function<bool()>& enough) {
    finishBatches();
    while (!batches_.empty() && !(enough && enough())) {
        if (ctx_ && !expected_.empty()) {
            void* raw = nullptr;
            const NoSigpipe writing;
            if (redisGetReply(ctx_, &raw) != REDIS_OK) {
                ++counters_.errors;
                markDown(ctx_->errstr);
            } else {
                take(Reply(static_cast<redisReply*>(raw)));
            }
        } else {
            for (const auto& b : batches_) b->failed = true;  // nothing more can come for them
        }
        finishBatches();
    }
}

// Batches whose pass is answered go on with their next pass or, done, to their `done`; those
// calls come last, so what they do to this directory finds it whole.
void RedisRoomDirectory::finishBatches() {
    std::vector<std::unique_ptr<JoinBatch>> finished;
    for (std::size_t k = 0; k < batches_.size();) {
        JoinBatch& b = *batches_[k];
        if (!b.failed && (!b.sent || b.answered < b.replies.size())) {
            ++k;
            continue;
        }
        if (!b.failed) {
            bool reload = false;
            const bool feedFirst = takePass(b, b.replies, reload);
            if (reload && ctx_ && !loadScripts()) markDown("Redis refused the directory's scripts");
            if (feedFirst && ctx_) readFeed();
            if (b.open > 0 && ctx_ && !b.failed) {
                sendPass(b);
                ++k;
                continue;
            }
        }
        finished.push_back(std::move(batches_[k]));
        batches_.erase(batches_.begin() + std::ptrdiff_t(k));
    }
    sendWaiting();
    for (auto& b : finished) b->done(std::move(b->out));
}

Placement RedisRoomDirectory::joinByName(const std::string& name) {
    Placement p;
    if (!ctx_) return p;
    const std::string resv = randomId("hold-", 8);
    ++counters_.matchmakingRoundTrips;
    Reply r = script(Script::ClaimName, {name, resv, std::to_string(config_.holdMs)});
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements == 0) return p;
    const std::string what = str(r->element[0]);
    if (what == "ok") {
        p = placementOf(r.get(), Placement::Result::Joined);
        p.reservation = resv;
        return p;
    }
    p.room = name;
    if (r->elements >= 4 && what != "gone") {
        p.nodeId = str(r->element[2]);
        p.address = str(r->element[3]);
    }
    p.result = what == "closed" ? Placement::Result::Closed
               : what == "full" ? Placement::Result::Full
                                : Placement::Result::NotFound;
    return p;
}

Placement RedisRoomDirectory::createByName(const RoomListing& room, const std::string& options) {
    Placement p;
    if (!ctx_) return p;
    const std::string resv = randomId("hold-", 8);
    ++counters_.matchmakingRoundTrips;
    Reply r = script(Script::Create, createArgs(room, resv, options, "", ""));
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements == 0) return p;
    if (str(r->element[0]) != "ok") {
        p.room = room.name;
        p.result = Placement::Result::Taken;
        return p;
    }
    p = placementOf(r.get(), Placement::Result::Created);
    p.reservation = resv;
    return p;
}

void RedisRoomDirectory::release(const std::string& room, const std::string& reservation) {
    if (reservation.empty() || !ctx_) return;
    auto it = pending_.find(room);
    if (it != pending_.end() && it->second.listing) {
        it->second.releases.push_back(reservation);  // with the listing the player's entry changed
        return;
    }
    queue(Script::Release, {room, reservation});
}

}  // namespace ct::rooms
