#include "rooms/client/engine/room_service.h"

#include <algorithm>

#include "engine/log/log.h"
#include "rooms/client/engine/engine_log_sink.h"
#include "rooms/client/engine/network_view.h"

namespace ct::rooms {

RoomService::RoomService(World& world) : world_(world) {
    client_.setLogSink(std::make_shared<EngineLogSink>());
    client_.setSceneHooks(
        [this](const std::string& scene) {
            if (!world_.hasScene(scene)) {
                // Nothing will load: holding the room's messages for it would hold them for ever.
                log::error("rooms: the room asks for scene '" + scene + "', which this game does not have");
                client_.sceneLoadFinished();
                return;
            }
            pendingLoad_ = world_.loadSceneAsync(scene);
        },
        [this] { return world_.activeSceneName(); });
    client_.setPoseSink([this](std::int32_t, const PoseUpdate& u) {
        if (NetworkView* v = find(u.viewId)) v->applyRemote(u);
    });
}

RoomService::~RoomService() = default;

void RoomService::add(NetworkView& view) {
    auto [it, inserted] = views_.emplace(view.viewID, &view);
    if (inserted) undeclared_.push_back(view.viewID);
    if (!inserted && it->second != &view)
        log::warn("rooms: two network views with id " + std::to_string(view.viewID) + "; '" +
                  view.gameObject().path() + "' is not synchronised");
}

void RoomService::remove(NetworkView& view) {
    auto it = views_.find(view.viewID);
    if (it != views_.end() && it->second == &view) {
        views_.erase(it);
        client_.forgetView(view.viewID);
    }
}

NetworkView* RoomService::find(std::int32_t viewId) const {
    auto it = views_.find(viewId);
    return it == views_.end() ? nullptr : it->second;
}

// Each scene numbers its views from 1 again, so the ids don't depend on which scenes a client had
// loaded before.
void RoomService::onSceneUnloading() { lastSceneViewId_ = 0; }

void RoomService::onPhase(FramePhase phase) {
    if (phase != FramePhase::Network) return;
    // The scene that scene sync asked for is live (created and enabled): let messages flow again.
    if (pendingLoad_ && pendingLoad_->isDone) {
        pendingLoad_.reset();
        client_.sceneLoadFinished();
    }
    // Declared once every component of the frame has had its onEnable: a component beside the
    // view may set its ownership mode there.
    for (std::int32_t id : undeclared_)
        if (NetworkView* v = find(id)) client_.declareView(id, ViewOwnership(std::uint8_t(v->ownershipTransfer)));
    undeclared_.clear();
    client_.service();
    sinceSend_ += world_.clock().unscaledDeltaTime();
    // Poses are state: when the client's send allowance is spent (a headless game stepping
    // thousands of frames in a moment) they wait, and the next send carries the latest.
    if (sendRate > 0 && sinceSend_ >= 1.f / sendRate && client_.withinSendAllowance()) {
        sinceSend_ = 0.f;
        sendPoses();
    }
}

void RoomService::sendPoses() {
    if (!client_.inRoom() || client_.isSceneLoading()) return;
    std::vector<PoseUpdate> reliable, unreliable;
    for (auto& [id, view] : views_) {
        if (view->synchronization == ViewSynchronization::Off || !view->isActiveAndEnabled() || !view->isMine()) continue;
        auto& out = view->synchronization == ViewSynchronization::ReliableDeltaCompressed ? reliable : unreliable;
        for (PoseSync* p : view->observedPoses())
            if (auto u = p->collect(id, view->synchronization)) out.push_back(std::move(*u));
    }
    // Views in id order: the same bytes for the same scene, whatever the hash map's order.
    auto byId = [](const PoseUpdate& a, const PoseUpdate& b) { return a.viewId < b.viewId; };
    std::sort(reliable.begin(), reliable.end(), byId);
    std::sort(unreliable.begin(), unreliable.end(), byId);
    constexpr std::size_t kPerMessage = 256;  // well inside the server's message size
    for (auto* list : {&reliable, &unreliable}) {
        for (std::size_t i = 0; i < list->size(); i += kPerMessage) {
            // 600 updates become parts of 256, 256 and 88.
            std::vector<PoseUpdate> part(list->begin() + long(i),
                                         list->begin() + long(std::min(list->size(), i + kPerMessage)));
            client_.sendPoses(part, list == &reliable);
        }
    }
}

}  // namespace ct::rooms
