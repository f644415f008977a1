// The online parts of the menu (see game/online/online_menu.h for the objects).
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/orientation_layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/flow/ui_manager.h"
#include "game/online/connection_manager.h"
#include "game/online/game_room_manager.h"
#include "game/online/multiplayer_manager.h"
#include "game/online/online_menu.h"
#include "game/online/room_objects.h"
#include "game/scenes/ui_kit.h"

namespace ct {

using namespace ui_kit;

namespace {
// On a landscape menu the status line sits between the title and the name; the cards shown while
// it speaks (the room screen, the code entry) hang below it instead of round it.
constexpr float kStatusLandscapeY = -205.f, kStatusHeight = 80.f;
RectPlacement underTheStatusLine(glm::vec2 size) {
    return {kTop, kTop, {0.5f, 1.f}, {0.f, kStatusLandscapeY - kStatusHeight / 2.f - kCardMargin}, size};
}
}  // namespace

void addOnlineMenuParts(World& w, GameObject& canvas) {
    GameObject& online = w.createObject("Online", &canvas);
    auto& mm = online.addComponent<MultiplayerManager>();
    online.addComponent<ConnectionManager>();
    online.addComponent<MultiplayerScreen>();
    Ref<MultiplayerManager> m(mm);
    if (auto* ui = canvas.getComponent<UIManager>()) ui->multiplayerManager = Ref<Component>(&mm);

    // The room screen, shown while this client is in a room.
    GameObject* roomScreen = nullptr;
    GameObject& card = modal(w, "RoomScreen", canvas, {900.f, 1180.f}, roomScreen);
    auto& room = roomScreen->addComponent<GameRoomManager>();
    label(place(w, "Title", card, kTop, {0.f, -100.f}, {820.f, 120.f}), "ONLINE RACE", 80.f, kInk, true);
    label(place(w, "RoomCode", card, kTop, {0.f, -230.f}, {820.f, 100.f}), "", 60.f, kInk, true)
        .gameObject()
        .addComponent<RoomCodeText>();
    GameObject& friends = place(w, "FriendsGamePanel", card, kCentre, {0.f, 230.f}, {820.f, 200.f});
    label(friends, "Share the code with a friend.\nThe race starts when your friend is here.", 44.f, kInk).wrap = true;
    GameObject& world_ = place(w, "WorldGameGamePanel", card, kCentre, {0.f, 230.f}, {820.f, 200.f});
    label(world_, "Looking for a player.\nNo one within 5 seconds? You race the bot.", 44.f, kInk).wrap = true;
    room.FriendsGamePanel = friends;
    room.WorldGameGamePanel = world_;
    // Who is here: the host sees the friend arrive.
    room.PlayersText = label(place(w, "Players", card, kCentre, {0.f, 60.f}, {820.f, 130.f}), "", 44.f, kInk, true);
    Button& invite = textButton(w, "InviteButton", card, {0.f, -90.f}, "INVITE A FRIEND", kBlue, 640.f);
    room.InviteFriendsButton = invite.gameObject();
    // The host of a private room may stop waiting and race the bot instead (the race starts by
    // itself once the friend is here, so no START is needed).
    Button& botButton = textButton(w, "RaceTheBotButton", card, {0.f, -250.f}, "RACE THE BOT", kGreen, 640.f);
    onClick(botButton, m, &MultiplayerManager::RaceTheBot);
    room.RaceTheBotButton = botButton.gameObject();
    room.StartGameButton = botButton.gameObject();
    botButton.gameObject().setActive(false);
    Button& leaveRoom = textButton(w, "LeaveButton", card, {0.f, -410.f}, "CANCEL", kPink, 640.f);
    onClick(leaveRoom, m, &MultiplayerManager::LeaveRoom);
    // Landscape: a wide card, who and where on its left half, the buttons on its right.
    {
        auto& turn = *roomScreen->getComponent<OrientationLayout>();
        turn.add(*card.getComponent<RectTransform>(), underTheStatusLine({1600.f, 600.f}));
        constexpr glm::vec2 kLeftTop{0.25f, 1.f}, kRight{0.75f, 0.5f};
        auto left = [&](GameObject& o, float y, float height) {
            turn.add(*o.getComponent<RectTransform>(), RectPlacement::at(kLeftTop, {0.f, y}, {740.f, height}));
        };
        left(*card.child("Title"), -75.f, 120.f);
        left(*card.child("RoomCode"), -190.f, 100.f);
        left(friends, -340.f, 200.f);
        left(world_, -340.f, 200.f);
        left(*card.child("Players"), -510.f, 130.f);
        turn.add(invite.gameObject(), kRight, {0.f, 170.f});
        turn.add(botButton.gameObject(), kRight, {0.f, 0.f});
        turn.add(leaveRoom.gameObject(), kRight, {0.f, -170.f});
    }
    backClicks(*roomScreen, leaveRoom);
    Ref<GameObject> rs(*roomScreen);
    mm.OnJoinedRoomEvent
        .connect([rs] {
            if (rs) rs->setActive(true);
        })
        .release();
    mm.OnLeftRoomEvent
        .connect([rs] {
            if (rs) rs->setActive(false);
        })
        .release();

    // The code entry: JOIN ROOM opens it once the device can reach the network.
    GameObject* codeScreen = nullptr;
    GameObject& codeCard = modal(w, "RoomCodeScreen", canvas, {860.f, 760.f}, codeScreen);
    label(place(w, "Title", codeCard, kTop, {0.f, -100.f}, {760.f, 120.f}), "JOIN A FRIEND", 72.f, kInk, true);
    GameObject& box = place(w, "CodeField", codeCard, kCentre, {0.f, 40.f}, {560.f, 120.f});
    picture(box, "", glm::vec4(1.f), true).preserveAspect = false;
    auto& field = box.addComponent<InputField>();
    // No limit on the field itself: spaces (a pasted " 763799 ") go first, then the code is cut to six.
    Ref<InputField> entry(field);
    field.onValueChanged
        .connect([entry](const std::string& typed) {
            std::string code = MultiplayerManager::trimmedCode(typed);
            if (code.size() > 6) code.resize(6);
            if (entry && code != typed) entry->setTextWithoutNotify(code);
        })
        .release();
    field.textComponent = label(fill(w, "Text", box), "", 64.f, kInk, true);
    field.placeholder = label(fill(w, "Placeholder", box), "6-digit code", 52.f, {0.5f, 0.45f, 0.55f, 1.f});
    Ref<InputField> code(field);
    Ref<GameObject> cs(*codeScreen);
    // What became of the code; the entry stays open until its room is joined.
    Text& message = label(place(w, "Message", codeCard, kCentre, {0.f, -70.f}, {780.f, 90.f}), "", 40.f, kPink, true);
    message.wrap = true;
    mm.roomCodeScreen = *codeScreen;
    mm.roomCodeMessage = message;
    Ref<Text> msg(message);
    const auto codeRow = rowCentres(2, 340.f, 40.f, 760.f);  // side by side, under the message
    onClick(textButton(w, "JoinButton", codeCard, {codeRow[1], -250.f}, "JOIN", kGreen, 340.f), [m, code] {
        if (m && code) m->JoinRoomWithName(code->text);
    });
    Button& cancelCode = textButton(w, "CloseButton", codeCard, {codeRow[0], -250.f}, "CANCEL", kPink, 340.f);
    onClick(cancelCode, [cs, msg] {
        if (msg) msg->text.clear();
        if (cs) cs->setActive(false);
    });
    backClicks(*codeScreen, cancelCode);
    // Landscape: the same column, closer together, below the status line.
    {
        auto& turn = *codeScreen->getComponent<OrientationLayout>();
        turn.add(*codeCard.getComponent<RectTransform>(), underTheStatusLine({1000.f, 600.f}));
        turn.add(*codeCard.child("Title"), kTop, {0.f, -80.f});
        turn.add(box, kCentre, {0.f, 90.f});
        turn.add(message.gameObject(), kCentre, {0.f, -30.f});
        turn.add(*codeCard.child("JoinButton"), kCentre, {codeRow[1], -195.f});
        turn.add(cancelCode.gameObject(), kCentre, {codeRow[0], -195.f});
    }
    GameObject* mainMenu = canvas.child("MainMenu");
    if (GameObject* join = mainMenu ? mainMenu->child("JoinRoomButton") : nullptr) {
        if (auto* b = join->getComponent<Button>()) {
            Ref<ConnectionManager> reach(online.getComponent<ConnectionManager>());
            b->onClick
                .connect([cs, reach] {
                    if (cs && reach && reach->IsConnected()) cs->setActive(true);
                })
                .release();
        }
    }

    // Lost connection.
    GameObject* lost = nullptr;
    GameObject& lostCard = modal(w, "ConnectionLostScreen", canvas, {820.f, 520.f}, lost);
    mm.errorMessage = label(place(w, "Message", lostCard, kCentre, {0.f, 80.f}, {740.f, 200.f}),
                            MultiplayerManager::kConnectionLost, 56.f, kInk, true);
    Ref<GameObject> ls(*lost);
    Button& lostOk = textButton(w, "OkButton", lostCard, {0.f, -150.f}, "OK", kPink, 360.f);
    onClick(lostOk, [ls] {
        if (ls) ls->setActive(false);
    });
    backClicks(*lost, lostOk);
    mm.errorScreen = *lost;

    // The status line above everything, and the diagnostic summary (hidden).
    // Under the wallet and over the title in portrait.
    GameObject& statusLine = place(w, "OnlineStatus", canvas, kTop, {0.f, -165.f}, {1000.f, kStatusHeight});
    mm.connectionStatusText = label(statusLine, "", 48.f, kInk, true);
    canvas.addComponent<OrientationLayout>().add(statusLine, kTop, {0.f, kStatusLandscapeY});
    GameObject& debug = place(w, "DebugText", canvas, kBottom, {0.f, 400.f}, {1000.f, 300.f});
    mm.DebugText = label(debug, "", 28.f, kInk);
    debug.setActive(false);
    // The status line speaks for the room screen and the code entry, so it draws over them; every
    // other popup covers it as it covers the menu ("Connecting..." can still be up under the store).
    if (GameObject* menuScreen = canvas.child("MainMenu")) {
        int at = menuScreen->siblingIndex() + 1;
        for (GameObject* o : {roomScreen, codeScreen, &statusLine}) o->setSiblingIndex(at++);
    }
    Ref<Text> status = mm.connectionStatusText;
    onClick(invite, [status] {
        if (!status) return;
        // The code is on the screen; say what to do with it.
        status->text = "Tell your friend the room code";
    });
}

}  // namespace ct
