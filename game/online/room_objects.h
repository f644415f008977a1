#pragma once
// The small components around the race:
//   Remtach           the "Rematch" scene: 1 s after it starts, the master client loads the race again
//   NetViewAssigner   sets up a candy's network view (reliable delta sync, take-over ownership,
//                     observing only the candy's pose synchroniser, scale included); it is also the
//                     board's CandyNetworkView, through which a candy hands its view to this player
//   ballmanager       cycles every active candy off and on to set each one up again
//   OnlinePlayer      a view of one room player (name and user id)
//   MultiplayerScreen an empty marker of the menu's online screen
//   SplitViewFraming  frames a side's open level in the visible half of its camera's viewport
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/board/hooks/candy_network_view.h"
#include "rooms/client/room_client.h"

namespace ct {

class RectTransform;

class Image;
class LevelController;
class Text;

class Remtach : public Component {
    CT_COMPONENT(Remtach)
public:
    static constexpr float kWait = 1.f;  // game seconds
    void start() override;

private:
    Routine reload();
};

class NetViewAssigner : public Component, public CandyNetworkView {
    CT_COMPONENT(NetViewAssigner)
public:
    // Applies the settings to the NetworkView and PoseSync of this object.
    void Assign();
    // CandyNetworkView: takes the view over for the local player.
    void requestOwnership() override;
    void onEnable() override;
    int assignments() const { return assignments_; }

private:
    int assignments_ = 0;
};

class ballmanager : public Component {
    CT_COMPONENT(ballmanager)
public:
    static constexpr float kStep = 0.1f;  // game seconds
    void onEnable() override;
    Routine Asign();
};

class OnlinePlayer : public Component {
    CT_COMPONENT(OnlinePlayer)
public:
    Ref<Text> playerName;
    Ref<Image> PlayerAvatar;  // never changed
    std::string UserId;
    rooms::Player thisplayer;
    void Setup(const rooms::Player& player);
    void inspect(Inspector& in) const override;
};

class MultiplayerScreen : public Component {
    CT_COMPONENT(MultiplayerScreen)
};

// On a side's camera: each frame, puts the camera where the side's open level is seen whole in the
// on-screen half of the viewport (the split screen shows half of a camera's view), in the part of
// that half that the UI over it leaves free: the `keepClear` rects (the player bars, LEAVE) and the
// bottom banner ad's strip (game/flow/board_framing.h).
class SplitViewFraming : public Component {
    CT_COMPONENT(SplitViewFraming)
public:
    struct Frame {
        Ref<LevelController> level;
        glm::vec2 centre{0.f};   // world point the level's own view is centred on
        float halfHeight = 5.f;  // half the height the level's own view shows (its orthographic size)
    };
    std::vector<Frame> frames;  // one per level of the side
    float cameraZ = -10.f;
    std::vector<Ref<RectTransform>> keepClear;  // UI rects the level is not drawn under
    bool keepClearOfBanner = true;              // and the banner ad's strip, when it shows

    void onEnable() override { frame(); }
    void lateUpdate() override { frame(); }
    void frame();
    void inspect(Inspector& in) const override;
};

}  // namespace ct

namespace ct {

// Shows the current room's code on its Text ("" outside a room), for the room screen.
class RoomCodeText : public Component {
    CT_COMPONENT(RoomCodeText)
public:
    std::string prefix = "ROOM CODE: ";
    void update() override;
};

}  // namespace ct
