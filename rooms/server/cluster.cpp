// A node of a service of several: matchmaking through the shared directory, redirects to the
// node that holds a room, and the tickets redirected players bring.
#include "rooms/server/server_core.h"

namespace ct::rooms {

using namespace server;

namespace {

std::string toString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A room placed on a node for players still on their way travels as its creation request.
std::string encodeCreation(const Room& r) { return toString(encode(CreateRoomOp{r.name, r.options, r.lobby})); }

bool decodeCreation(const std::string& bytes, CreateRoomOp& out) {
    std::string error;
    auto frame = parseFrame(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), error);
    return frame && decode(*frame, out, error);
}

}  // namespace

ErrorCode RoomServer::Impl::placementError(const Placement& p, std::string& why) const {
    using R = Placement::Result;
    switch (p.result) {
        case R::NoMatch: return why = "no open room matches", ErrorCode::NoMatchFound;
        case R::NotFound: return why = "no room named " + printable(p.room), ErrorCode::RoomNotFound;
        case R::Closed: return why = "the room is closed", ErrorCode::RoomClosed;
        case R::Full: return why = "the room is full", ErrorCode::RoomFull;
        case R::Taken: return why = "a room named " + printable(p.room) + " exists", ErrorCode::RoomNameTaken;
        case R::Unavailable:
        default: return why = "the room directory cannot be reached; try again in a moment", ErrorCode::ServiceUnavailable;
    }
}

void RoomServer::Impl::clusterService() {
    shared->service(sessions.size());
    const std::uint64_t wall = wallClockMs();
    if (wall - lastTicketPurge < 1000) return;
    lastTicketPurge = wall;
    std::erase_if(usedTickets, [wall](const auto& kv) { return kv.second < wall; });
}

ErrorCode RoomServer::Impl::createShared(Session& s, std::unique_ptr<Room> room, std::string& why) {
    const Placement p = shared->createByName(listingOf(*room), encodeCreation(*room));
    if (!p.placed()) return placementError(p, why);
    if (p.nodeId != shared->nodeId()) {
        redirect(s, MsgType::CreateRoom, p, {});
        return ErrorCode::Ok;
    }
    Room& r = keepRoom(std::move(room), &s);
    enter(s, r, true);
    shared->release(p.room, p.reservation);
    return ErrorCode::Ok;
}

void RoomServer::Impl::joinShared(Session& s, JoinRoomOp& m) {
    auto it = rooms.find(m.name);
    if (it != rooms.end()) {
        // A kept place here is taken back without the directory: it holds its place already.
        Actor* a = it->second->byUser(s.userId);
        if (a && a->inactive) {
            std::string why;
            ErrorCode c = canJoin(s, *it->second, m.rejoinToken, why);
            if (c != ErrorCode::Ok) return fail(s, MsgType::JoinRoom, c, why);
            return enter(s, *it->second, false);
        }
    }
    Placement p = shared->joinByName(m.name);
    // A full room elsewhere may hold this player's kept place: its node decides.
    if (p.result == Placement::Result::Full && !m.rejoinToken.empty() && !p.nodeId.empty() && p.nodeId != shared->nodeId()) {
        p.result = Placement::Result::Joined;
        return redirect(s, MsgType::JoinRoom, p, m.rejoinToken);
    }
    place(s, MsgType::JoinRoom, p, m.rejoinToken);
}

void RoomServer::Impl::joinRandomShared(Session& s, JoinRandomOp& m, RandomQuery q, std::optional<Filter> filter) {
    WaitingJoin w;
    if (m.createIfNone) {
        std::string why;
        RoomOptions o = m.createOptions;
        ErrorCode c = creationAllowed(s, o, m.lobby, why);
        if (c != ErrorCode::Ok) return fail(s, MsgType::JoinRandom, c, why);
        std::unique_ptr<Room> proto = newRoom(s, m.createName, std::move(o), m.lobby);
        w.create = listingOf(*proto);
        w.creation = encodeCreation(*proto);
    }
    w.session = s.id;
    w.lobbyKey = lobbyKeyOf(s.appVersion, m.lobby);
    q.filter = nullptr;
    w.query = std::move(q);
    w.filter = std::move(filter);
    waitingJoins.push_back(std::move(w));
    s.joinWaiting = true;
    if (waitingJoins.size() >= kJoinBatch) flushJoins();
}

void RoomServer::Impl::flushJoins() {
    if (waitingJoins.empty()) return;
    // The batch owns what its joins point to until they are answered.
    auto batch = std::make_shared<std::vector<WaitingJoin>>(std::move(waitingJoins));
    waitingJoins.clear();
    std::vector<SharedDirectory::RandomJoin> joins;
    std::vector<std::uint32_t> who;
    for (WaitingJoin& w : *batch) {
        auto it = sessions.find(w.session);
        if (it == sessions.end()) continue;  // gone before its join was sent: nothing was held for it
        Session& s = it->second;
        if (s.closing) {
            s.joinWaiting = false;
            continue;
        }
        SharedDirectory::RandomJoin j;
        j.lobbyKey = std::move(w.lobbyKey);
        j.query = std::move(w.query);
        j.query.filter = w.filter ? &*w.filter : nullptr;
        j.accept = [this, id = s.id](const std::string& name) {
            auto r = rooms.find(name);
            auto session = sessions.find(id);
            std::string why;
            return r == rooms.end() || session == sessions.end() ||
                   canJoin(session->second, *r->second, {}, why) == ErrorCode::Ok;
        };
        j.create = w.create ? &*w.create : nullptr;
        j.createOptions = std::move(w.creation);
        joins.push_back(std::move(j));
        who.push_back(s.id);
    }
    if (joins.empty()) return;
    // Answered in a later round (the polling thread reads on meanwhile), or at once when the
    // directory cannot be reached.
    shared->joinRandomAsync(std::move(joins), [this, batch, who = std::move(who)](std::vector<Placement> placed) {
        for (std::size_t i = 0; i < who.size() && i < placed.size(); ++i) {
            auto it = sessions.find(who[i]);
            if (it == sessions.end() || it->second.closing) {
                // Gone while its join was on its way: the place held for it goes back.
                if (placed[i].placed()) shared->release(placed[i].room, placed[i].reservation);
                continue;
            }
            it->second.joinWaiting = false;
            place(it->second, MsgType::JoinRandom, placed[i], {});
        }
    });
}

// A message from a player whose random join is on its way waits for the join's answer (and the
// answers of the joins ahead of it, not those behind), so each client's messages act in the
// order it sent them.
void RoomServer::Impl::answerJoinsNow(Session& s) {
    flushJoins();
    shared->awaitJoins([&s] { return !s.joinWaiting; });
}

void RoomServer::Impl::place(Session& s, MsgType op, const Placement& p, const std::string& rejoinToken) {
    std::string why;
    if (!p.placed()) return fail(s, op, placementError(p, why), why);
    if (p.nodeId != shared->nodeId()) return redirect(s, op, p, rejoinToken);
    ErrorCode c = enterHere(s, p.room, p.options, p.result == Placement::Result::Created, rejoinToken, why);
    shared->release(p.room, p.reservation);
    if (c != ErrorCode::Ok) fail(s, op, c, why);
}

ErrorCode RoomServer::Impl::enterHere(Session& s, const std::string& name, const std::string& creation, bool created,
                                      const std::string& rejoinToken, std::string& why) {
    if (s.room) return why = "already in a room", ErrorCode::InvalidOperation;
    auto it = rooms.find(name);
    Room* r = it == rooms.end() ? nullptr : it->second.get();
    if (!r) {
        // Placed here by a front door for players on their way: made when the first one arrives.
        CreateRoomOp c;
        if (creation.empty() || !decodeCreation(creation, c)) return why = "no room named " + printable(name), ErrorCode::RoomNotFound;
        if (rooms.size() >= limits().maxRooms) return why = "the server holds its most rooms", ErrorCode::LimitExceeded;
        if (ErrorCode e = normalise(c.options, why); e != ErrorCode::Ok) return e;
        r = &keepRoom(newRoom(s, name, std::move(c.options), c.lobby), created ? &s : nullptr);
    }
    if (r->lobbyKey != lobbyKeyOf(s.appVersion, r->lobby))
        return why = "no room named " + printable(name) + " for this version", ErrorCode::RoomNotFound;
    ErrorCode c = canJoin(s, *r, rejoinToken, why);
    if (c != ErrorCode::Ok) return c;
    enter(s, *r, created);
    return ErrorCode::Ok;
}

void RoomServer::Impl::redirect(Session& s, MsgType op, const Placement& p, const std::string& rejoinToken) {
    Ticket t;
    t.kind = p.result == Placement::Result::Created ? Ticket::Kind::Create : Ticket::Kind::Join;
    t.op = std::uint8_t(op);
    t.id = randomId("t-");
    t.room = p.room;
    t.userId = s.userId;
    t.node = p.nodeId;
    t.appVersion = s.appVersion;
    t.reservation = p.reservation;
    t.options = p.options;
    t.rejoinToken = rejoinToken;
    t.expiresAtMs = wallClockMs() + shared->holdMs();
    send(s, RedirectMsg{std::uint8_t(op), p.address, signer->sign(t)});
    ++shared->counters().redirectsIssued;
}

void RoomServer::Impl::onRedeem(Session& s, RedeemTicketOp& m) {
    if (!shared || !signer) return fail(s, MsgType::RedeemTicket, ErrorCode::InvalidOperation, "this server is not a node of a service");
    if (s.room) return fail(s, MsgType::RedeemTicket, ErrorCode::InvalidOperation, "already in a room");
    std::string why;
    std::optional<Ticket> t = signer->verify(m.ticket, wallClockMs(), why);
    if (t && t->node != shared->nodeId()) why = "the ticket is for another node", t.reset();
    if (t && (t->userId != s.userId || t->appVersion != s.appVersion)) why = "the ticket is made out to another player", t.reset();
    if (t && usedTickets.count(t->id)) why = "the ticket was used already", t.reset();
    if (!t) {
        ++shared->counters().ticketsRefused;
        log(LogLevel::Warn, "ticket_refused", "refused a redirect ticket: " + why, {{"user", printable(s.userId)}});
        return fail(s, MsgType::RedeemTicket, ErrorCode::NotAllowed, why);
    }
    usedTickets[t->id] = t->expiresAtMs;
    ++shared->counters().redirectsAccepted;
    ErrorCode c = enterHere(s, t->room, t->options, t->kind == Ticket::Kind::Create, t->rejoinToken, why);
    shared->release(t->room, t->reservation);
    if (c != ErrorCode::Ok) fail(s, MsgType(t->op), c, why);
}

}  // namespace ct::rooms
