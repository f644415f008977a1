#pragma once
// The directory's operations as Lua scripts: each runs in Redis as one atomic step, so two nodes
// matching, creating or sweeping at the same moment see each other's writes whole.
//
// Keys (P is the prefix, "{ct}:" by default; the braces keep every key in one Cluster slot):
//   P nodes              hash node id -> public address of every registered node
//   P lease:<node>       the node's lease (expires unless renewed); value: its client count
//   P noderooms:<node>   set of the rooms (live and pending) a node holds
//   P room:<name>        hash: node lobby seq actual count max open vis blob [pend opts] p:<key>...
//   P resv:<name>        zset of places held for players on their way, scored by expiry (ms)
//   P holds              zset room -> latest hold expiry, so lapsed holds free their places
//   P pending            zset room -> expiry of a room made for a player who has not arrived
//   P all                zset room -> creation order
//   P open:<lobby>       zset of the lobby's joinable rooms (open, visible, not full), oldest first
//   P gen:<lobby>        counter bumped whenever a room of the lobby becomes joinable; every feed
//                        entry carries it, so a node knows which state its copy of the lists is of
//   P seq                creation order counter
//   P feed               stream of listing changes every node reads to keep its copy of the lists,
//                        trimmed to about the writing node's feedMaxLen entries
//   P feedseq            the number of the feed's last entry (each entry's field q)
namespace ct::rooms::redis_scripts {

inline constexpr const char* kPrelude = R"lua(
local P = ARGV[1]
local function now_ms()
  local t = redis.call('TIME')
  return tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
end
local function alive(node)
  return node and redis.call('EXISTS', P .. 'lease:' .. node) == 1
end
local function held(name, now)
  local k = P .. 'resv:' .. name
  redis.call('ZREMRANGEBYSCORE', k, '-inf', now)
  return redis.call('ZCARD', k)
end
-- Every entry carries the next number of P feedseq, so a reader sees a gap the trimming made.
local function feed(...)
  redis.call('XADD', P .. 'feed', 'MAXLEN', '~', '@FEED_MAXLEN@', '*', 'q', redis.call('INCR', P .. 'feedseq'), ...)
end
local function refresh(name, now)
  local rk = P .. 'room:' .. name
  local f = redis.call('HMGET', rk, 'lobby', 'actual', 'max', 'open', 'vis', 'blob', 'node', 'seq')
  if not f[1] then return end
  local count = tonumber(f[2]) + held(name, now)
  redis.call('HSET', rk, 'count', count)
  local ok = P .. 'open:' .. f[1]
  if f[4] == '1' and f[5] == '1' and count < tonumber(f[3]) then
    if redis.call('ZADD', ok, 'NX', f[8], name) == 1 then redis.call('INCR', P .. 'gen:' .. f[1]) end
  else
    redis.call('ZREM', ok, name)
  end
  feed('n', name, 'l', f[1], 'c', count, 'm', f[3], 'o', f[4], 'v', f[5], 'b', f[6], 'd', f[7],
    'g', redis.call('GET', P .. 'gen:' .. f[1]) or '0')
end
local function drop(name)
  local rk = P .. 'room:' .. name
  local f = redis.call('HMGET', rk, 'lobby', 'node')
  if not f[1] then return end
  redis.call('ZREM', P .. 'open:' .. f[1], name)
  redis.call('ZREM', P .. 'all', name)
  redis.call('ZREM', P .. 'pending', name)
  redis.call('ZREM', P .. 'holds', name)
  if f[2] then redis.call('SREM', P .. 'noderooms:' .. f[2], name) end
  redis.call('DEL', rk, P .. 'resv:' .. name)
  feed('n', name, 'l', f[1], 'b', '')
end
local function hold(name, resv, ttl, now)
  redis.call('ZADD', P .. 'resv:' .. name, now + ttl, resv)
  redis.call('ZADD', P .. 'holds', 'GT', now + ttl, name)
end
local function placed(name)
  local f = redis.call('HMGET', P .. 'room:' .. name, 'node', 'opts', 'blob')
  return {'ok', name, f[1], redis.call('HGET', P .. 'nodes', f[1]) or '', f[2] or '', f[3] or ''}
end
-- nil and why, or true: the room takes one more player
local function claimable(name, now, expectedMax, expected, needVisible)
  local rk = P .. 'room:' .. name
  local f = redis.call('HMGET', rk, 'actual', 'max', 'open', 'vis', 'node')
  if not f[1] then return nil, 'gone' end
  if not alive(f[5]) then return nil, 'gone' end
  if f[3] ~= '1' or (needVisible and f[4] ~= '1') then return nil, 'closed' end
  if expectedMax > 0 and tonumber(f[2]) ~= expectedMax then return nil, 'nofit' end
  for i = 1, #expected, 2 do
    local v = redis.call('HGET', rk, 'p:' .. expected[i])
    if expected[i + 1] == '' then
      if v then return nil, 'nofit' end
    elseif v ~= expected[i + 1] then
      return nil, 'nofit'
    end
  end
  if tonumber(f[1]) + held(name, now) >= tonumber(f[2]) then return nil, 'full' end
  return true
end
-- Creates a room listed for node `node` (empty: the least-loaded live node, or this one while
-- within the margin) from ARGV[at ...]:
-- name self resv ttl lobby max open vis blob opts requireGen placeNode nPropArgs [p:key value]...
-- resv empty: the node's own room, live at once. -> nil and 'taken' | 'stale', or the room's name
local function create_room(at, now)
  local name, self, resv, ttl, lobby = ARGV[at], ARGV[at + 1], ARGV[at + 2], tonumber(ARGV[at + 3]), ARGV[at + 4]
  local requireGen, node = ARGV[at + 10], ARGV[at + 11]
  if requireGen ~= '' and (redis.call('GET', P .. 'gen:' .. lobby) or '0') ~= requireGen then return nil, 'stale' end
  local rk = P .. 'room:' .. name
  local owner = redis.call('HGET', rk, 'node')
  if owner then
    if alive(owner) then return nil, 'taken' end
    drop(name)
  end
  if node == '' then
    -- The least-loaded live node (fewest rooms), but the creator's own node while it holds at most
    -- 16 rooms or an eighth more than that one: a room made elsewhere costs its creator a
    -- redirect (a second connection), and the nodes stay within that margin of each other.
    local best, bestLoad, selfLoad = self, nil, nil
    local nodes = redis.call('HKEYS', P .. 'nodes')
    for _, id in ipairs(nodes) do
      if alive(id) then
        local load = redis.call('SCARD', P .. 'noderooms:' .. id)
        if id == self then selfLoad = load end
        if bestLoad == nil or load < bestLoad or (load == bestLoad and id == self) then best, bestLoad = id, load end
      end
    end
    if selfLoad and selfLoad <= bestLoad + math.max(16, math.floor(bestLoad / 8)) then best = self end
    node = best
  end
  local seq = redis.call('INCR', P .. 'seq')
  redis.call('HSET', rk, 'node', node, 'lobby', lobby, 'seq', seq, 'actual', 0, 'count', 0, 'max', ARGV[at + 5],
    'open', ARGV[at + 6], 'vis', ARGV[at + 7], 'blob', ARGV[at + 8])
  local np = tonumber(ARGV[at + 12])
  for j = at + 13, at + 12 + np, 2 do redis.call('HSET', rk, ARGV[j], ARGV[j + 1]) end
  redis.call('ZADD', P .. 'all', seq, name)
  redis.call('SADD', P .. 'noderooms:' .. node, name)
  if resv ~= '' then
    redis.call('HSET', rk, 'pend', now + ttl, 'opts', ARGV[at + 9])
    redis.call('ZADD', P .. 'pending', now + ttl, name)
    hold(name, resv, ttl, now)
  end
  refresh(name, now)
  return name
end
)lua";

// ARGV: P lobby resv ttl expectedMax nExpectedArgs [key encodedValue]... nCandidates [name]... scanLimit
//       [the creation's ARGV, as create_room takes them]
// No candidates and scanLimit > 0: the lobby's joinable rooms are scanned oldest first. Nothing
// joinable and a creation given: the room is made in the same step (its requireGen guards a
// candidate list of an older generation). -> ok name node address opts | created name node
// address opts | none gen | taken
inline constexpr const char* kClaim = R"lua(
local lobby, resv, ttl, emax = ARGV[2], ARGV[3], tonumber(ARGV[4]), tonumber(ARGV[5])
local i = 6
local ne = tonumber(ARGV[i]); i = i + 1
local expected = {}
for j = 1, ne do expected[j] = ARGV[i]; i = i + 1 end
local nc = tonumber(ARGV[i]); i = i + 1
local cands = {}
for j = 1, nc do cands[j] = ARGV[i]; i = i + 1 end
local limit = tonumber(ARGV[i])
local now = now_ms()
if nc == 0 and limit > 0 then cands = redis.call('ZRANGE', P .. 'open:' .. lobby, 0, limit - 1) end
for _, name in ipairs(cands) do
  if claimable(name, now, emax, expected, true) then
    hold(name, resv, ttl, now)
    refresh(name, now)
    return placed(name)
  end
end
i = i + 1
if ARGV[i] then
  local made, why = create_room(i, now)
  if made then
    local out = placed(made)
    out[1] = 'created'
    return out
  end
  if why == 'taken' then return {'taken'} end
end
return {'none', redis.call('GET', P .. 'gen:' .. lobby) or '0'}
)lua";

// ARGV: P name resv ttl -> ok name node address opts | (gone | closed | full) name node address
inline constexpr const char* kClaimName = R"lua(
local name, resv, ttl = ARGV[2], ARGV[3], tonumber(ARGV[4])
local now = now_ms()
local ok, why = claimable(name, now, 0, {}, false)
if not ok then
  local node = redis.call('HGET', P .. 'room:' .. name, 'node') or ''
  return {why, name, node, redis.call('HGET', P .. 'nodes', node) or ''}
end
hold(name, resv, ttl, now)
refresh(name, now)
return placed(name)
)lua";

// ARGV: P name self resv ttl lobby max open vis blob opts requireGen placeNode nPropArgs [p:key value]...
// resv empty: the node's own room, live at once. placeNode empty: the least-loaded live node.
// -> ok name node address opts | taken | stale
inline constexpr const char* kCreate = R"lua(
local made, why = create_room(2, now_ms())
if not made then return {why} end
return placed(made)
)lua";

// ARGV: P name self lobby actual max open vis blob releases nPropArgs [p:key value]...
// The node's listing of a room it holds; re-lists it when the store lost it. `releases`: the holds
// of the players who entered (separated by spaces), ended in the same step. -> ok | lost
inline constexpr const char* kUpdate = R"lua(
local name, self, lobby = ARGV[2], ARGV[3], ARGV[4]
local now = now_ms()
local rk = P .. 'room:' .. name
local owner = redis.call('HGET', rk, 'node')
if owner and owner ~= self then
  if alive(owner) then return 'lost' end
  drop(name)
  owner = nil
end
if not owner then
  local seq = redis.call('INCR', P .. 'seq')
  redis.call('HSET', rk, 'node', self, 'lobby', lobby, 'seq', seq)
  redis.call('ZADD', P .. 'all', seq, name)
  redis.call('SADD', P .. 'noderooms:' .. self, name)
end
redis.call('HSET', rk, 'actual', ARGV[5], 'max', ARGV[6], 'open', ARGV[7], 'vis', ARGV[8], 'blob', ARGV[9])
redis.call('HDEL', rk, 'pend', 'opts')
redis.call('ZREM', P .. 'pending', name)
for _, k in ipairs(redis.call('HKEYS', rk)) do
  if string.sub(k, 1, 2) == 'p:' then redis.call('HDEL', rk, k) end
end
local np = tonumber(ARGV[11])
for j = 12, 11 + np, 2 do redis.call('HSET', rk, ARGV[j], ARGV[j + 1]) end
for hold in string.gmatch(ARGV[10], '%S+') do redis.call('ZREM', P .. 'resv:' .. name, hold) end
refresh(name, now)
return 'ok'
)lua";

// ARGV: P name self
inline constexpr const char* kRemove = R"lua(
if redis.call('HGET', P .. 'room:' .. ARGV[2], 'node') == ARGV[3] then drop(ARGV[2]) end
return 'ok'
)lua";

// ARGV: P name resv
inline constexpr const char* kRelease = R"lua(
if redis.call('ZREM', P .. 'resv:' .. ARGV[2], ARGV[3]) == 1 then refresh(ARGV[2], now_ms()) end
return 'ok'
)lua";

// ARGV: P self address leaseMs load renew(1/0)
// Renews this node's lease, then sweeps: rooms of nodes whose lease ended, rooms made for players
// who never came, places held past their time.
inline constexpr const char* kTick = R"lua(
local self = ARGV[2]
local now = now_ms()
if ARGV[6] == '1' then
  redis.call('SET', P .. 'lease:' .. self, ARGV[5], 'PX', ARGV[4])
  redis.call('HSET', P .. 'nodes', self, ARGV[3])
end
local budget = 2000
for _, id in ipairs(redis.call('HKEYS', P .. 'nodes')) do
  if not alive(id) then
    local rooms = redis.call('SRANDMEMBER', P .. 'noderooms:' .. id, budget)
    for _, name in ipairs(rooms) do drop(name) end
    budget = budget - #rooms
    if redis.call('SCARD', P .. 'noderooms:' .. id) == 0 then redis.call('HDEL', P .. 'nodes', id) end
    if budget <= 0 then break end
  end
end
for _, name in ipairs(redis.call('ZRANGEBYSCORE', P .. 'pending', '-inf', now, 'LIMIT', 0, 500)) do drop(name) end
for _, name in ipairs(redis.call('ZRANGEBYSCORE', P .. 'holds', '-inf', now, 'LIMIT', 0, 500)) do
  redis.call('ZREM', P .. 'holds', name)
  refresh(name, now)
end
return 'ok'
)lua";

// ARGV: P -> lastFeedId, then per room: name node lobby count max open vis blob gen, then the
// feed's last entry number
inline constexpr const char* kSnapshot = R"lua(
local last = redis.call('XREVRANGE', P .. 'feed', '+', '-', 'COUNT', 1)
local out = {#last > 0 and last[1][1] or '0-0'}
local seq = redis.call('GET', P .. 'feedseq') or '0'
for _, name in ipairs(redis.call('ZRANGE', P .. 'all', 0, -1)) do
  local f = redis.call('HMGET', P .. 'room:' .. name, 'node', 'lobby', 'count', 'max', 'open', 'vis', 'blob')
  if f[1] and alive(f[1]) then
    table.insert(out, name)
    for k = 1, 7 do table.insert(out, f[k]) end
    table.insert(out, redis.call('GET', P .. 'gen:' .. f[2]) or '0')
  end
end
table.insert(out, seq)
return out
)lua";

}  // namespace ct::rooms::redis_scripts
