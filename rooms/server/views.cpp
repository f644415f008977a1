/*
 * Decides who owns each view of a room and passes pose updates on to the room. The handlers look
 * views up in the room's map, where a view without an entry is treated like one with owner 0: it
 * belongs to the room, and the master acts for it. Ownership changes go through one helper that
 * stores the new owner and broadcasts the change. Accepted poses are merged into the stored view
 * before they are relayed.
 */
#include "rooms/server/server_core.h"

#include <algorithm>

namespace ct::rooms {

using namespace server;

// The limit applies only to new views, so an existing one is still found in a full room. With a
// limit of 3 the third view is created and the fourth refused. On null the failure has already
// been reported to the session, so callers just stop.
View* RoomServer::Impl::viewFor(Session& s, Room& r, std::int32_t id, MsgType op) {
    auto it = r.views.find(id);
    if (it != r.views.end()) return &it->second;
    if (r.views.size() >= limits().maxViewsPerRoom) {
        fail(s, op, ErrorCode::LimitExceeded, "the room holds its most views");
        return nullptr;
    }
    return &r.views[id];
}

void RoomServer::Impl::setOwner(Room& r, std::int32_t id, View& v, std::int32_t owner) {
    // Setting the same owner again sends nothing, so a repeated take is silent.
    if (v.owner == owner) return;
    const std::int32_t old = v.owner;
    v.owner = owner;
    broadcast(r, encode(OwnershipChangedMsg{id, old, owner}), 0);
}

void RoomServer::Impl::onAnnounceViews(Session& s, AnnounceViewsOp& m) {
    Room* r = needRoom(s, MsgType::AnnounceViews);
    if (!r) return;
    for (const ViewMode& vm : m.views) {
        auto it = r->views.find(vm.viewId);
        if (it == r->views.end()) {
            // Stops at the first new view that does not fit; the modes set earlier in the list
            // stay.
            if (r->views.size() >= limits().maxViewsPerRoom) return fail(s, MsgType::AnnounceViews, ErrorCode::LimitExceeded, "the room holds its most views");
            r->views[vm.viewId].mode = vm.mode;
            continue;
        }
        // Whoever drives a view says how it changes hands: its owner, or the master for the room's.
        View& v = it->second;
        // A view without a mode takes one from whoever announces it. Once set, only its driver
        // changes it: if actor 1 is master and the view has owner 0, an announcement from actor 2
        // leaves the mode alone.
        const bool drives = v.owner == s.actor || (v.owner == 0 && r->master == s.actor);
        if (!v.mode || drives) v.mode = vm.mode;
    }
}

void RoomServer::Impl::onTake(Session& s, TakeOwnershipOp& m) {
    Room* r = needRoom(s, MsgType::TakeOwnership);
    if (!r) return;
    // A view that is unknown or has no mode may be taken. Owner 0 is no exception to the mode:
    // unless it is Takeover, the view has to be asked for through onRequest, which turns to the
    // master.
    if (auto it = r->views.find(m.viewId); it != r->views.end() && it->second.mode && *it->second.mode != ViewOwnership::Takeover &&
                                           it->second.owner != s.actor)
        return fail(s, MsgType::TakeOwnership, ErrorCode::NotAllowed,
                    *it->second.mode == ViewOwnership::Fixed ? "the view's ownership is fixed" : "the view's owner must hand it over (request it)");
    if (View* v = viewFor(s, *r, m.viewId, MsgType::TakeOwnership)) setOwner(*r, m.viewId, *v, s.actor);
}

void RoomServer::Impl::onRequest(Session& s, RequestOwnershipOp& m) {
    Room* r = needRoom(s, MsgType::RequestOwnership);
    if (!r) return;
    auto it = r->views.find(m.viewId);
    if (it != r->views.end() && it->second.mode == ViewOwnership::Fixed)
        return fail(s, MsgType::RequestOwnership, ErrorCode::NotAllowed, "the view's ownership is fixed");
    const std::int32_t owner = it == r->views.end() ? 0 : it->second.owner;
    // Nothing changes hands here; the request is only forwarded. With owner 0 and master 1, a
    // request from actor 3 goes to actor 1, who can answer with a transfer.
    const std::int32_t asked = owner != 0 ? owner : r->master;
    if (asked == s.actor) return;
    if (Session* target = sessionOfActor(*r, asked)) send(*target, OwnershipRequestedMsg{m.viewId, s.actor});
}

void RoomServer::Impl::onTransfer(Session& s, TransferOwnershipOp& m) {
    Room* r = needRoom(s, MsgType::TransferOwnership);
    if (!r) return;
    auto it = r->views.find(m.viewId);
    const std::int32_t owner = it == r->views.end() ? 0 : it->second.owner;
    if (!(owner == s.actor || (owner == 0 && r->master == s.actor)))
        return fail(s, MsgType::TransferOwnership, ErrorCode::NotAllowed, "only the owner hands a view over");
    // A new owner of 0 gives the view back to the room, so there is no actor to look up.
    if (m.newOwner != 0) {
        Actor* to = r->actor(m.newOwner);
        if (!to || to->inactive) return fail(s, MsgType::TransferOwnership, ErrorCode::InvalidArguments, "no such active actor");
    }
    if (View* v = viewFor(s, *r, m.viewId, MsgType::TransferOwnership)) setOwner(*r, m.viewId, *v, m.newOwner);
}

// `raw` must be the bytes `m` was decoded from, because the relay may be built from them instead
// of from `m`.
void RoomServer::Impl::onPose(Session& s, PoseOp& m, bool reliable, std::span<const std::uint8_t> raw) {
    Room* r = roomOf(s);
    if (!r) return;  // a late update after leaving: nothing to do
    PoseRelayMsg relay;
    relay.sender = s.actor;
    for (PoseUpdate& u : m.updates) {
        // Checked before ownership, so a malformed pose ends the connection even when it names a
        // view the sender does not drive.
        if (!validPose(u)) return kick(s, DisconnectCause::BadMessage, "a pose update with a bad mask or value count");
        auto it = r->views.find(u.viewId);
        const std::int32_t owner = it == r->views.end() ? 0 : it->second.owner;
        if (!(owner == s.actor || (owner == 0 && r->master == s.actor))) {
            ++stats.posesDropped;  // only the owner moves a view
            continue;
        }
        // Only the master gets here, since a missing view counts as owner 0. The new entry keeps
        // that owner.
        if (it == r->views.end()) {
            if (r->views.size() >= limits().maxViewsPerRoom) {
                ++stats.posesDropped;
                continue;
            }
            it = r->views.emplace(u.viewId, View{}).first;
        }
        // The merge has to come first, as the next line moves the update away.
        mergePose(it->second.pose, u);
        relay.updates.push_back(std::move(u));
    }
    if (relay.updates.empty()) return;
    // Every update accepted: the relay is the received list behind a new header, not re-encoded.
    if (relay.updates.size() == m.updates.size()) {
        // With 3 of 3 updates accepted the received bytes can be reused; with 2 of 3 they would
        // carry the refused one, so the shorter list is encoded below. That path also serves when
        // no relay can be built from the bytes.
        if (std::optional<Bytes> out = relayOfPoseBytes(raw, s.actor)) {
            stats.relayed += broadcast(*r, *out, s.actor, reliable);
            return;
        }
    }
    stats.relayed += broadcast(*r, encode(relay), s.actor, reliable);
}

}  // namespace ct::rooms
