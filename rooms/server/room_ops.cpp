/*
 * Carries out room operations: creating, joining, random matching, leaving and expiry, and the
 * property, event and scene requests made inside a room. Handlers check first and change state
 * afterwards, answering a refusal through fail(). A local creation runs from creationAllowed()
 * through newRoom(), directory->add() and keepRoom() to enter(), which also serves joins. Leaving
 * and expiring places lead to maybeRemove(), which may destroy the room. The directory holds
 * copies of listings, so a change to a listed field must be followed by directory->update().
 */
#include "rooms/server/server_core.h"
#include "rooms/server/secrets.h"

#include <algorithm>

namespace ct::rooms {

using namespace server;

RoomListing RoomServer::Impl::listingOf(const Room& r) const {
    // Reads the live room, so it must be called after the change it is to publish. The player
    // count is the size of the actor list: 3 active players and 1 kept place are listed as 4.
    RoomListing l;
    l.name = r.name;
    l.lobbyKey = r.lobbyKey;
    l.lobby = r.lobby;
    l.playerCount = std::int32_t(r.actors.size());
    l.maxPlayers = r.options.maxPlayers;
    l.isOpen = r.options.isOpen;
    l.isVisible = r.options.isVisible;
    l.properties = r.options.customProperties;
    l.lobbyKeys = r.options.lobbyProperties;
    return l;
}

// A property table within the limits (a room's, or a player's), or LimitExceeded and why.
ErrorCode RoomServer::Impl::checkTable(const Table& t, const char* whose, std::string& why) const {
    // A table exactly at a limit passes. Player tables are held to the same two limits as room
    // tables. The comma expressions set `why` and then yield the code; on Ok, `why` is left as it
    // was.
    if (t.size() > limits().maxPropertiesPerRoom)
        return why = "more than " + std::to_string(limits().maxPropertiesPerRoom) + " " + whose + " properties",
               ErrorCode::LimitExceeded;
    if (encodedSize(t) > limits().maxPropertyBytes)
        return why = std::string(whose) + " properties larger than " + std::to_string(limits().maxPropertyBytes) + " bytes",
               ErrorCode::LimitExceeded;
    return ErrorCode::Ok;
}

// Checks and completes room options; false (with `why`) when they cannot be used.
ErrorCode RoomServer::Impl::normalise(RoomOptions& o, std::string& why) const {
    if (o.maxPlayers < 0) return why = "maxPlayers must be 0 (any) or more", ErrorCode::InvalidArguments;
    // With a server limit of 16, both 0 and 40 become 16, so later code can compare against
    // maxPlayers without a special case for "any".
    if (o.maxPlayers == 0 || o.maxPlayers > limits().maxPlayersPerRoom) o.maxPlayers = limits().maxPlayersPerRoom;
    for (std::int32_t* ttl : {&o.playerTtl, &o.emptyRoomTtl}) {
        if (*ttl < -1) return why = "a time-to-live is -1 (longest), 0 or more milliseconds", ErrorCode::InvalidArguments;
        // Leaves a time-to-live between 0 and maxTtlMs. leaveRoom() and maybeRemove() convert it
        // to unsigned, where a remaining -1 would turn into an enormous wait.
        if (*ttl == -1 || *ttl > limits().maxTtlMs) *ttl = limits().maxTtlMs;
    }
    // Null values are dropped before the table is measured, so they count towards neither limit.
    std::erase_if(o.customProperties, [](const auto& kv) { return kv.second.isNull(); });
    if (ErrorCode c = checkTable(o.customProperties, "room", why); c != ErrorCode::Ok) return c;
    std::sort(o.lobbyProperties.begin(), o.lobbyProperties.end());
    o.lobbyProperties.erase(std::unique(o.lobbyProperties.begin(), o.lobbyProperties.end()), o.lobbyProperties.end());
    // The order matters beyond removing duplicates: onRoomProps() looks keys up here with a binary
    // search.
    std::sort(o.openProperties.begin(), o.openProperties.end());
    o.openProperties.erase(std::unique(o.openProperties.begin(), o.openProperties.end()), o.openProperties.end());
    return ErrorCode::Ok;
}

// Changes nothing but `options`, which is completed in place even if a later check refuses the
// room. The per-client and server limits are tested with >=, since the new room is not yet
// counted.
ErrorCode RoomServer::Impl::creationAllowed(Session& s, RoomOptions& options, const LobbyRef& lobby, std::string& why) {
    if (s.room) return why = "already in a room", ErrorCode::InvalidOperation;
    if (draining) return why = "the server is going away", ErrorCode::ServiceUnavailable;
    ErrorCode c = normalise(options, why);
    if (c != ErrorCode::Ok) return c;
    if (s.roomsAlive >= limits().maxRoomsPerClient)
        return why = "this client already made " + std::to_string(s.roomsAlive) + " rooms", ErrorCode::LimitExceeded;
    if (rooms.size() >= limits().maxRooms) return why = "the server holds its most rooms", ErrorCode::LimitExceeded;
    if (!lobbyAllowed(lobbyKeyOf(s.appVersion, lobby))) return why = "too many lobbies", ErrorCode::LimitExceeded;
    return ErrorCode::Ok;
}

std::unique_ptr<RoomServer::Impl::Room> RoomServer::Impl::newRoom(const Session& s, std::string name, RoomOptions options,
                                                                  const LobbyRef& lobby) {
    // The room is not yet in `rooms` or the directory, so a caller that gives up only has to drop
    // the pointer.
    auto room = std::make_unique<Room>();
    room->name = std::move(name);
    room->lobby = lobby;
    room->lobbyKey = lobbyKeyOf(s.appVersion, lobby);
    room->options = std::move(options);
    return room;
}

RoomServer::Impl::Room& RoomServer::Impl::keepRoom(std::unique_ptr<Room> room, Session* creator) {
    // Bound before the pointer is moved; the Room itself stays at its address on the heap, so the
    // reference holds. The name must not be in `rooms` already, or the insertion would fail and
    // the room could be destroyed. Without a creator, no client's room count is charged.
    Room& r = *room;
    if (creator) {
        r.creator = creator->id;
        ++creator->roomsAlive;
    }
    rooms.emplace(r.name, std::move(room));
    ++stats.roomsCreated;
    observer->onRoomCreated();
    return r;
}

// Creates the room and enters it; returns Ok or the reason it could not.
ErrorCode RoomServer::Impl::createRoom(Session& s, std::string name, RoomOptions options, const LobbyRef& lobby, std::string& why) {
    ErrorCode c = creationAllowed(s, options, lobby, why);
    if (c != ErrorCode::Ok) return c;
    // An empty name asks for a generated one, drawn again until the directory does not know it.
    if (name.empty()) {
        do name = makeId("room-");
        while (directory->contains(name));
    }
    // The name is copied in, because the refusal below still prints it.
    auto room = newRoom(s, name, std::move(options), lobby);
    if (shared) return createShared(s, std::move(room), why);
    // Adding is also the test for a taken name. On refusal the unkept room is destroyed on return,
    // with no counter or client quota touched.
    if (!directory->add(listingOf(*room))) return why = "a room named " + printable(name) + " exists", ErrorCode::RoomNameTaken;
    enter(s, keepRoom(std::move(room), &s), true);
    return ErrorCode::Ok;
}

ErrorCode RoomServer::Impl::canJoin(const Session& s, Room& r, const std::string& rejoinToken, std::string& why) {
    // A kept place is looked at before openness and size, because its actor is already in the
    // list: returning adds nobody. In a room for 4 with 3 active players and 1 kept place, a
    // newcomer finds it full while the absent player can still return.
    if (Actor* a = r.byUser(s.userId)) {
        if (!a->inactive) return why = "this user is already in the room", ErrorCode::UserAlreadyInRoom;
        // A user id is only a claim: the kept place goes back to the client that held it.
        if (!sameSecret(rejoinToken, a->rejoinToken))
            return why = "this user's place is kept for the client that left it", ErrorCode::NotAllowed;
        return ErrorCode::Ok;  // takes its kept place back, open or not
    }
    if (!r.options.isOpen) return why = "the room is closed", ErrorCode::RoomClosed;
    if (std::int32_t(r.actors.size()) >= r.options.maxPlayers) return why = "the room is full", ErrorCode::RoomFull;
    return ErrorCode::Ok;
}

ActorRecord RoomServer::Impl::recordOf(const Room& r, const Actor& a, bool withUserId) const {
    ActorRecord rec;
    rec.actorNumber = a.nr;
    rec.nickname = a.nickname;
    rec.userId = withUserId ? a.userId : std::string();
    rec.inactive = a.inactive;
    rec.properties = a.props;
    (void)r;
    return rec;
}

void RoomServer::Impl::enter(Session& s, Room& r, bool created) {
    // Does no admission checks of its own: callers must have passed creationAllowed() or
    // canJoin(). A user who is already active would otherwise get a second actor.
    leaveLobby(s);
    bool rejoined = false;
    Actor* a = r.byUser(s.userId);
    if (a && a->inactive) {
        rejoined = true;
        if (keptPlaces > 0) --keptPlaces;
        // The actor number, properties and rejoin token survive the absence; the session, peer and
        // nickname are renewed. Views the player owned were released in leaveRoom() and are not
        // given back here.
        a->inactive = false;
        a->session = s.id;
        a->peer = s.peer;
        a->nickname = s.nickname;
    } else {
        Actor fresh;
        // Leaving does not hand a number back, so a newcomer is not mistaken for the sender of
        // older cached events.
        fresh.nr = r.nextActor++;
        fresh.session = s.id;
        fresh.peer = s.peer;
        fresh.userId = s.userId;
        fresh.nickname = s.nickname;
        fresh.rejoinToken = randomHex(kRejoinTokenBytes);
        r.actors.push_back(std::move(fresh));
        // Taken after the insertion, which may move the whole vector and invalidate earlier
        // pointers into it.
        a = &r.actors.back();
    }
    s.room = &r;
    s.actor = a->nr;
    if (r.master == 0) r.master = a->nr;  // the first active actor of an empty room leads it
    ++stats.joins;
    observer->onJoined(rejoined);
    if (created) send(s, RoomCreatedMsg{r.name});
    JoinedRoomMsg j;
    j.name = r.name;
    j.localActor = a->nr;
    j.masterActor = r.master;
    j.rejoined = rejoined;
    j.rejoinToken = a->rejoinToken;
    j.state = r.options;
    j.lobby = r.lobby;
    // The joiner finds its own user id in its record in any case; the ids of others appear only
    // when the room publishes them.
    for (const Actor& other : r.actors)
        j.actors.push_back(recordOf(r, other, r.options.publishUserId || other.nr == a->nr));
    j.scene = r.scene;
    j.sceneSeq = r.sceneSeq;
    for (const auto& [id, v] : r.views) {
        ViewRecord vr;
        vr.viewId = id;
        vr.owner = v.owner;
        vr.pose = v.pose;
        j.views.push_back(std::move(vr));
    }
    // Sorted by id so that the message does not depend on the iteration order of r.views.
    std::sort(j.views.begin(), j.views.end(), [](const ViewRecord& x, const ViewRecord& y) { return x.viewId < y.viewId; });
    send(s, j);
    // Cached events follow the room state, so the client knows the actors and views before it
    // handles them.
    for (const CachedEvent& e : r.cache) sendBytes(s, e.encoded);
    ActorJoinedMsg joined;
    joined.actor = recordOf(r, *a, r.options.publishUserId);
    joined.rejoined = rejoined;
    // The last argument names the actor to leave out; the joiner already has its record in
    // JoinedRoomMsg. Elsewhere 0 leaves out nobody.
    broadcast(r, encode(joined), a->nr);
    directory->update(listingOf(r));
}

void RoomServer::Impl::onCreate(Session& s, CreateRoomOp& m) {
    std::string why;
    ErrorCode c = createRoom(s, m.name, m.options, m.lobby, why);
    // Only failures are answered here: on the local path, enter() has already sent the success
    // messages.
    if (c != ErrorCode::Ok) fail(s, MsgType::CreateRoom, c, why);
}

void RoomServer::Impl::onJoin(Session& s, JoinRoomOp& m) {
    if (s.room) return fail(s, MsgType::JoinRoom, ErrorCode::InvalidOperation, "already in a room");
    if (refuseWhileDraining(s, MsgType::JoinRoom)) return;
    if (shared) return joinShared(s, m);
    auto it = rooms.find(m.name);
    if (it == rooms.end()) return fail(s, MsgType::JoinRoom, ErrorCode::RoomNotFound, "no room named " + printable(m.name));
    std::string why;
    ErrorCode c = canJoin(s, *it->second, m.rejoinToken, why);
    // Only a wrong token that was actually sent counts, as the increment comes last in the
    // condition; a client that offers none is simply refused. On reaching the bound, the session
    // is kicked instead of getting another answer.
    if (c == ErrorCode::NotAllowed && !m.rejoinToken.empty() && ++s.wrongTokens >= kMaxWrongTokens)
        return kick(s, DisconnectCause::Kicked, std::to_string(s.wrongTokens) + " wrong rejoin tokens");
    if (c != ErrorCode::Ok) return fail(s, MsgType::JoinRoom, c, why);
    enter(s, *it->second, false);
}

void RoomServer::Impl::onJoinRandom(Session& s, JoinRandomOp& m) {
    if (s.room) return fail(s, MsgType::JoinRandom, ErrorCode::InvalidOperation, "already in a room");
    if (refuseWhileDraining(s, MsgType::JoinRandom)) return;
    std::optional<Filter> f = parseFilterFor(s, MsgType::JoinRandom, m.lobby, m.filter);
    if (!f) return;
    RandomQuery q;
    q.expectedProperties = m.expectedProperties;
    q.expectedMaxPlayers = m.expectedMaxPlayers;
    q.mode = m.mode;
    // Points into f, which therefore has to stay alive until pickRandom() returns.
    q.filter = &*f;
    if (shared) return joinRandomShared(s, m, std::move(q), std::move(f));
    // The token is empty, so a random join does not take back a kept place; the search passes such
    // a room by. rooms.at() throws for an unknown name, so on this path the directory and `rooms`
    // must hold the same rooms, which createRoom() and maybeRemove() see to.
    auto accept = [&](const std::string& name) {
        std::string why;
        return canJoin(s, *rooms.at(name), {}, why) == ErrorCode::Ok;
    };
    std::optional<std::string> found = directory->pickRandom(lobbyKeyOf(s.appVersion, m.lobby), q, accept);
    if (found) return enter(s, *rooms.at(*found), false);
    if (!m.createIfNone) return fail(s, MsgType::JoinRandom, ErrorCode::NoMatchFound, "no open room matches");
    std::string why;
    ErrorCode c = createRoom(s, m.createName, m.createOptions, m.lobby, why);
    // Reported as a failed JoinRandom, the request the client made, although the refusal came from
    // creating a room.
    if (c != ErrorCode::Ok) fail(s, MsgType::JoinRandom, c, why);
}

void RoomServer::Impl::resetOwnedViews(Room& r, std::int32_t nr) {
    // Owner 0 means that nobody owns the view. The message carries the view id, the old owner and
    // the new one.
    for (auto& [id, v] : r.views) {
        if (v.owner != nr) continue;
        v.owner = 0;
        broadcast(r, encode(OwnershipChangedMsg{id, nr, 0}), 0);
    }
}

void RoomServer::Impl::chooseMaster(Room& r) {
    // An inactive master is still found by number, so its activity is tested too. A former master
    // who returns does not regain the role while another holds it, since enter() assigns it only
    // when it is 0.
    if (Actor* m = r.actor(r.master); m && !m->inactive) return;
    const std::int32_t next = r.lowestActive();
    if (next == r.master) return;
    r.master = next;
    // With nobody active the master becomes 0, and there is no one to tell; the next to enter
    // takes the role.
    if (next != 0) broadcast(r, encode(MasterChangedMsg{next}), 0);
}

void RoomServer::Impl::dropCachedEventsOf(Room& r, std::int32_t nr) {
    // Called only when a place is given up for good; a player whose place is kept keeps its cached
    // events as well.
    std::erase_if(r.cache, [nr](const CachedEvent& e) { return e.sender == nr; });
}

void RoomServer::Impl::leaveRoom(Session& s, bool becomeInactive, bool tellSelf) {
    Room* r = roomOf(s);
    const std::int32_t nr = s.actor;
    // The session is detached before anything else, with its number saved in nr, so it ends up in
    // no room even when the room is not found.
    s.room = nullptr;
    s.actor = 0;
    if (!r) return;
    Actor* a = r->actor(nr);
    // Kept places are bounded in the room and on the server: past either bound a leaver leaves
    // for good, so players who keep vanishing cannot fill a room or the server with places.
    const std::size_t keptHere = r->actors.size() - std::size_t(r->activeCount());
    // The leaver is not yet counted in keptHere: with a limit of 2 per room, the second absent
    // player is kept and the third is not. A playerTtl of 0 keeps no places.
    const bool inactive = becomeInactive && r->options.playerTtl != 0 && keptPlaces < limits().maxKeptPlaces &&
                          keptHere < limits().maxKeptPlacesPerRoom;
    if (a && inactive) {
        a->inactive = true;
        a->session = 0;
        a->peer = nullptr;
        // The deadline matters only while `inactive` is set, which is why enter() need not clear
        // it.
        a->expiresAt = now() + std::uint64_t(r->options.playerTtl);
        ++keptPlaces;
    } else {
        std::erase_if(r->actors, [nr](const Actor& x) { return x.nr == nr; });
        dropCachedEventsOf(*r, nr);
    }
    if (tellSelf) send(s, LeftRoomMsg{});
    // The departure goes out before the ownership and master changes that follow from it.
    broadcast(*r, encode(ActorLeftMsg{nr, inactive}), 0);
    resetOwnedViews(*r, nr);
    chooseMaster(*r);
    // The empty-room clock starts when nobody is active, even if places are still kept. With a
    // playerTtl of 10 s and an emptyRoomTtl of 30 s, the last place expires at 10 s and the room
    // becomes removable at 30 s, not 40.
    if (r->activeCount() == 0) r->emptySince = now();
    directory->update(listingOf(*r));
    // Has to come last, as it may destroy the room; with an emptyRoomTtl of 0 and no places left,
    // it does so at once.
    maybeRemove(*r);
}

// Removes the room when nobody holds a place in it and its empty-room time-to-live is over.
bool RoomServer::Impl::maybeRemove(Room& r) {
    // A true result means that the caller's reference is dead. Kept places hold the room back
    // however long it has been empty.
    if (!r.actors.empty() || now() - r.emptySince < std::uint64_t(r.options.emptyRoomTtl)) return false;
    directory->remove(r.name);
    // The creator may have disconnected long before its room ends; then there is no quota left to
    // give back.
    auto cit = sessions.find(r.creator);
    if (cit != sessions.end() && cit->second.roomsAlive > 0) --cit->second.roomsAlive;
    ++stats.roomsRemoved;
    observer->onRoomRemoved();
    rooms.erase(r.name);  // r is gone after this
    return true;
}

void RoomServer::Impl::timers() {
    // The jobs below share this one time reading and have their own minimum intervals in
    // milliseconds. After a long pause a due job runs once, not once per missed interval.
    const std::uint64_t t = now();
    if (t - lastTimers >= 20) {
        lastTimers = t;
        if (draining) sweepIdle();  // those who left their room since
        // Collected first, because maybeRemove() erases from `rooms` and would invalidate the
        // iterator of a loop over it.
        std::vector<Room*> idle;
        for (auto& [name, r] : rooms)
            if (r->actors.empty() || std::size_t(r->activeCount()) != r->actors.size()) idle.push_back(r.get());
        for (Room* r : idle) {
            if (r->actors.empty()) {
                maybeRemove(*r);
                continue;
            }
            bool changed = false;
            // The index advances only past actors that stay: after erasing index 1 of three, the
            // third actor sits at index 1 and is examined next.
            for (std::size_t i = 0; i < r->actors.size();) {
                Actor& a = r->actors[i];
                if (a.inactive && a.expiresAt <= t) {
                    if (keptPlaces > 0) --keptPlaces;
                    // Copied out, since `a` no longer refers to this actor once the vector has
                    // closed the gap.
                    const std::int32_t nr = a.nr;
                    r->actors.erase(r->actors.begin() + long(i));
                    dropCachedEventsOf(*r, nr);
                    // The second message about this player: the first said inactive, this one says
                    // gone for good. Views and mastership were already passed on in leaveRoom().
                    broadcast(*r, encode(ActorLeftMsg{nr, false}), 0);
                    changed = true;
                } else {
                    ++i;
                }
            }
            // One directory update covers however many places expired in this pass.
            if (changed) {
                directory->update(listingOf(*r));
                maybeRemove(*r);
            }
        }
    }
    if (t - lastListPush >= 50) {
        lastListPush = t;
        pushListChanges();
    }
    // Timeouts are noticed at this interval, so a 5000 ms limit takes effect up to about 250 ms
    // late, or later if the loop is slow. The idle limit applies only to welcomed clients outside
    // a room, and 0 switches it off.
    if (t - lastHelloCheck >= 250) {
        lastHelloCheck = t;
        for (auto& [id, s] : sessions)
            if (!s.welcomed && !s.closing && t - s.connectedAt > limits().helloTimeoutMs)
                kick(s, DisconnectCause::HelloTimeout, "no Hello");
                else if (s.welcomed && !s.closing && !s.room && limits().idleTimeoutMs > 0 && t - s.lastActive > limits().idleTimeoutMs)
                    kick(s, DisconnectCause::Idle, "in no room and silent for " + std::to_string(limits().idleTimeoutMs / 1000) + " s");
    }
    if (t - lastSweep >= 100) {
        lastSweep = t;
        sweepPeers();
    }
    if (t - lastPrune >= 1000) {
        lastPrune = t;
        pruneAddresses();
    }
}

Room* RoomServer::Impl::needRoom(Session& s, MsgType op) {
    Room* r = roomOf(s);
    // The failure is answered here, so callers return on null without sending anything.
    if (!r) fail(s, op, ErrorCode::InvalidOperation, "not in a room");
    return r;
}

void RoomServer::Impl::onRoomProps(Session& s, SetRoomPropsOp& m) {
    Room* r = needRoom(s, MsgType::SetRoomProps);
    if (!r) return;
    // One key that is not open refuses the whole request, so a change is never half applied.
    if (s.actor != r->master) {
        // The room's state is the master's to change, but for keys its creator opened to all.
        for (const auto& [key, value] : m.changes)
            if (!std::binary_search(r->options.openProperties.begin(), r->options.openProperties.end(), key))
                return fail(s, MsgType::SetRoomProps, ErrorCode::NotAllowed,
                            "only the master client sets the room property " + printable(key));
    }
    Table& props = r->options.customProperties;
    // Lets clients make conditional changes: if two expect the same old value and the first
    // replaces it, the second is refused.
    if (m.expected && !matchesExpected(props, *m.expected))
        return fail(s, MsgType::SetRoomProps, ErrorCode::ExpectedValuesMismatch, "the expected values do not hold");
    // Merged into a copy and measured there, so exceeding a limit leaves the room's table
    // untouched.
    Table next = props;
    mergeInto(next, m.changes);
    std::string why;
    if (ErrorCode c = checkTable(next, "room", why); c != ErrorCode::Ok) return fail(s, MsgType::SetRoomProps, c, why);
    props = std::move(next);
    // Only the changes are sent, not the whole table, and the sender receives them too.
    broadcast(*r, encode(RoomPropsChangedMsg{s.actor, m.changes}), 0);
    directory->update(listingOf(*r));
}

void RoomServer::Impl::onPlayerProps(Session& s, SetPlayerPropsOp& m) {
    Room* r = needRoom(s, MsgType::SetPlayerProps);
    if (!r) return;
    // The target comes from the session, so a client can change only its own properties. No
    // directory update follows, as listings carry no player properties.
    Actor* a = r->actor(s.actor);
    if (!a) return;
    if (m.expected && !matchesExpected(a->props, *m.expected))
        return fail(s, MsgType::SetPlayerProps, ErrorCode::ExpectedValuesMismatch, "the expected values do not hold");
    Table next = a->props;
    mergeInto(next, m.changes);
    std::string why;
    if (ErrorCode c = checkTable(next, "player", why); c != ErrorCode::Ok) return fail(s, MsgType::SetPlayerProps, c, why);
    a->props = std::move(next);
    broadcast(*r, encode(PlayerPropsChangedMsg{s.actor, m.changes}), 0);
}

void RoomServer::Impl::onEvent(Session& s, RaiseEventOp& m, bool reliable) {
    Room* r = needRoom(s, MsgType::RaiseEvent);
    if (!r) return;
    // Removes the sender's own cached events with this code and stops there: nothing is relayed.
    if (m.caching == EventCaching::RemoveFromRoomCache) {
        const std::int32_t nr = s.actor;
        const std::uint8_t code = m.code;
        std::erase_if(r->cache, [nr, code](const CachedEvent& e) { return e.sender == nr && e.code == code; });
        return;
    }
    EventMsg e;
    e.sender = s.actor;  // never what the client says
    e.code = m.code;
    e.payload = std::move(m.payload);
    // Encoded once; the cache and the recipients get the same bytes.
    Bytes bytes = encode(e);
    if (m.caching == EventCaching::AddToRoomCache) {
        // Tested before sending, so an event that cannot be cached is not relayed either.
        if (r->cache.size() >= limits().maxCachedEventsPerRoom)
            return fail(s, MsgType::RaiseEvent, ErrorCode::LimitExceeded,
                        "the room's event cache holds its most (" + std::to_string(limits().maxCachedEventsPerRoom) + ")");
        r->cache.push_back({s.actor, m.code, bytes});
    }
    std::size_t n = 0;
    // Caching does not depend on the receivers: an event sent to the master alone is still
    // replayed to later joiners if it was cached. A master that addresses the master gets its own
    // event back.
    switch (m.receivers) {
        case ReceiverGroup::Others: n = broadcast(*r, bytes, s.actor, reliable); break;
        case ReceiverGroup::All: n = broadcast(*r, bytes, 0, reliable); break;
        case ReceiverGroup::MasterClient:
            if (Session* master = sessionOfActor(*r, r->master)) {
                sendBytes(*master, bytes, reliable);
                n = 1;
            }
            break;
    }
    // Counts deliveries rather than events: sent to the others in a room of 5 connected players,
    // one event adds 4.
    stats.relayed += n;
}

void RoomServer::Impl::onLoadScene(Session& s, LoadSceneOp& m) {
    Room* r = needRoom(s, MsgType::LoadScene);
    if (!r) return;
    if (r->master != s.actor) return fail(s, MsgType::LoadScene, ErrorCode::NotAllowed, "only the master client loads scenes for the room");
    if (m.scene.empty()) return fail(s, MsgType::LoadScene, ErrorCode::InvalidArguments, "no scene name");
    r->scene = m.scene;
    // Rises even when the same scene is loaded again, which tells a reload from a repeat. Later
    // joiners get the name and number from enter().
    ++r->sceneSeq;
    broadcast(*r, encode(SceneLoadMsg{r->scene, r->sceneSeq}), s.actor);
}

}  // namespace ct::rooms
