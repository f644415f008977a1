/*
 * Builds the main menu and its screens in code and wires their buttons to UIManager,
 * GlimmoUIManager, Store and SettingsManager. Registration reads game.json once into a shared
 * MenuValues; each load of the scene then counts the levels and runs buildMenu. That makes the
 * canvas and both managers first, then the main page, then the other screens, because a button can
 * be told to open a screen only once it exists. Callbacks hold Refs and test them before use. The
 * larger screens carry a second set of placements for landscape in an OrientationLayout.
 */
#include "game/scenes/main_menu_scene.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/app/app_control.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/orientation_layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "game/content/game_json.h"
#include "game/assists/candy_skins.h"
#include "game/economy/candy_store.h"
#include "game/board/leveldata/level_index.h"
#include "game/economy/gem_wallet.h"
#include "game/flow/menu.h"
#include "game/save/prefs_manager.h"
#include "game/flow/ui_manager.h"
#include "game/flow/widgets.h"
#include "game/scenes/ui_kit.h"
#include "game/services/app_rating.h"
#include "game/services/settings_manager.h"
#include "game/online/online_menu.h"

namespace ct {

using namespace ui_kit;

namespace {

// Filled from game.json at registration, except levelCount, which is set at each build of the
// menu. The position of a price in candyPrices is also the candy's ID and picks its sprite.
struct MenuValues {
    int levelCount = 0;
    std::string siteAddress;
    std::string privacyPolicyURL;
    std::string soundPrefsString = prefs_keys::kCanPlaySound.name;
    std::vector<int> candyPrices{0, 100, 150, 200, 250, 300, 400};
};

// The offline levels the catalogue lists (the offline scene refuses a bad catalogue first).
int countOfflineLevels(const std::filesystem::path& levels) {
    leveldata::IndexResult catalogue = leveldata::levelCatalogue(levels);
    // A catalogue that fails to load counts as 0 levels, so the menu still opens, with an empty
    // level list.
    return catalogue.ok() ? int(catalogue.index.offline.size()) : 0;
}

Button& closeButton(World& w, GameObject& card, GameObject& screen) {
    Button& b = iconButton(w, "CloseButton", card, {1.f, 1.f}, {-70.f, -70.f}, "close");
    // The callback keeps a Ref, not a reference, so a press after the screen is gone does nothing.
    Ref<GameObject> s(screen);
    onClick(b, [s] {
        if (s) s->setActive(false);
    });
    return b;
}

// A modal card (inactive) with its title at the top and a close button; returns the card.
struct TitleLook {
    // `y` is an offset from the card's top edge, so it is negative. Callers override single fields
    // by name and keep the other defaults.
    float width = 800.f, y = -90.f, height = 120.f, size = 80.f;
};
GameObject& titledModal(World& w, const std::string& name, GameObject& canvas, glm::vec2 cardSize,
                        const std::string& title, GameObject*& screen, TitleLook look = {}) {
    GameObject& card = modal(w, name, canvas, cardSize, screen);
    label(place(w, "Title", card, kTop, {0.f, look.y}, {look.width, look.height}), title, look.size, kInk,
          true);
    // Back acts as a press on the close button, so whatever else is connected to that button runs
    // for both ways of leaving.
    backClicks(*screen, closeButton(w, card, *screen));
    return card;
}

// Adds one more click handler and leaves the others in place: the LEVELS button both opens its
// screen here and calls GlimmoUIManager.
void opens(Button& b, GameObject& screen) {
    Ref<GameObject> s(screen);
    onClick(b, [s] {
        if (s) s->setActive(true);
    });
}

// The Toggle sits on the row, and its press area is a picture with zero alpha. The green check
// inside the box is the toggle's graphic, so the toggle itself shows the state.
Toggle& switchRow(World& w, const std::string& name, GameObject& card, float y, const std::string& text) {
    GameObject& row = place(w, name, card, kCentre, {0.f, y}, {640.f, 120.f});
    picture(row, "", {0.f, 0.f, 0.f, 0.f}, true).preserveAspect = false;  // the whole row toggles
    label(place(w, "Label", row, {0.f, 0.5f}, {180.f, 0.f}, {360.f, 100.f}), text, 54.f, kInk, true);
    GameObject& box = place(w, "Box", row, {1.f, 0.5f}, {-70.f, 0.f}, {96.f, 96.f});
    picture(box, "circle", kDim).preserveAspect = false;
    GameObject& mark = place(w, "Check", box, kCentre, {0.f, 0.f}, {64.f, 64.f});
    Image& check = picture(mark, "circle", kGreen);
    auto& t = row.addComponent<Toggle>();
    t.graphic = check;
    return t;
}

void buildLevelSelection(World& w, GameObject& canvas, GlimmoUIManager& menu, const MenuValues& v) {
    GameObject* screen = nullptr;
    GameObject& card = titledModal(w, "LevelSelection", canvas, {960.f, 1560.f}, "LEVELS", screen);
    // The list takes the card's height less its title: the card is shorter on a landscape screen.
    GameObject& view = fill(w, "Scroll", card);
    RectTransform& viewRect = *view.getComponent<RectTransform>();
    // The view stretches with the card, so these are margins. On the 960 by 1560 card it is 880 by
    // 1320; the shift of 60 down leaves 180 above for the title and 60 below. At the landscape
    // height of 850 it becomes 610 high.
    viewRect.sizeDelta = {-80.f, -240.f};
    viewRect.anchoredPosition = {0.f, -60.f};
    // The card is raised by half the banner's strip, which centres it in the space above the
    // banner. The layout must already be on the screen that modal made, as the result is used
    // without a test.
    screen->getComponent<OrientationLayout>()->add(*card.getComponent<RectTransform>(),
                                                  RectPlacement::at(kCentre, {0.f, kBannerStrip / 2.f}, {960.f, 850.f}));
    // Opaque: it takes drags between the buttons, and what lies under it need not be redrawn as it scrolls.
    picture(view, "", kPaper, true).preserveAspect = false;
    view.addComponent<RectMask>();
    auto& scroll = view.addComponent<ScrollView>();
    constexpr int kColumns = 4;
    constexpr float kCell = 210.f;
    // Rounds up to whole rows: 9 levels give (9 + 3) / 4 = 3 rows and a content height of 3 * 210
    // + 20 = 650. With 0 levels there are 0 rows.
    const int rows = (v.levelCount + kColumns - 1) / kColumns;
    GameObject& content = place(w, "Content", view, kTop, {0.f, 0.f}, {880.f, float(rows) * kCell + 20.f});
    RectTransform& list = *content.getComponent<RectTransform>();
    // The pivot at the top edge makes the content hang down from the top of the view, whatever its
    // height.
    list.pivot = {0.5f, 1.f};
    scroll.content = list;
    // Only the cells on screen exist; the grid moves them along as the list scrolls.
    auto& grid = view.addComponent<LevelGrid>();
    grid.levelCount = v.levelCount;
    grid.columns = kColumns;
    grid.cellPitch = kCell;
    grid.scroll = scroll;
    grid.cellColour = kPink;
    grid.currentColour = kGreen;
    // Called by the grid whenever it needs a cell, so it captures nothing from this function and
    // works with the world and parent it is given. The number is left empty and the cell at a zero
    // offset, since a cell is not tied to one level.
    grid.makeCell = [](World& world, GameObject& parent) -> LevelSelectionButton& {
        // The lambda given to batch returns nothing, so the finished cell is passed out through
        // this pointer.
        GameObject* made = nullptr;
        world.batch([&] {
            GameObject& cell = place(world, "Level", parent, kTop, {0.f, 0.f}, {180.f, 180.f});
            picture(cell, "circle", kPink, true).preserveAspect = false;
            cell.addComponent<Button>();
            auto& button = cell.addComponent<LevelSelectionButton>();
            button.levelNumberText = label(fill(world, "Number", cell), "", 72.f, kPaper, true);
            GameObject& lock = place(world, "Lock", cell, kCentre, {0.f, 0.f}, {96.f, 96.f});
            picture(lock, "lock", kPaper);
            button.lockIcon = lock;
            made = &cell;
        });
        return *made->getComponent<LevelSelectionButton>();
    };
    // buildMenu dereferences this right after the call, to connect the LEVELS button.
    menu.LevelSelection = *screen;
}

void buildStore(World& w, GameObject& canvas, const MenuValues& v, GemsController& gems) {
    GameObject* screen = nullptr;
    GameObject& card = titledModal(w, "StoreScreen", canvas, {960.f, 1400.f}, "CANDY STORE", screen);
    auto& store = screen->addComponent<Store>();
    // This is the menu's own gem counter, so the store and the main page work with the same one.
    store.gemsController = gems;
    GameObject& grid = place(w, "Candies", card, kCentre, {0.f, 140.f}, {880.f, 700.f});
    // A press on an owned candy makes it the boards' skin; its ring marks the choice.
    auto& choice = screen->addComponent<CandySkinChoice>();
    GameObject& hint = place(w, "ChooseHint", card, kCentre, {0.f, 540.f}, {880.f, 60.f});
    label(hint, "TAP A CANDY YOU OWN TO PLAY WITH IT", 38.f, kInk);
    constexpr int kColumns = 4;
    for (std::size_t i = 0; i < v.candyPrices.size(); ++i) {
        // Four columns centred on the grid, rows going down. Candy 5 is column 1, row 1: x = (1 -
        // 1.5) * 210 = -105 and y = -120 - 230 = -350. The column centres are -315, -105, 105 and
        // 315.
        const int col = int(i) % kColumns, row = int(i) / kColumns;
        GameObject& cell = place(w, "Candy" + std::to_string(i), grid, kTop,
                                 {(float(col) - 1.5f) * 210.f, -120.f - 230.f * float(row)}, {190.f, 210.f});
        auto& item = cell.addComponent<StoreItem>();
        item.candyID = int(i);
        item.candyPrice = v.candyPrices[i];
        GameObject& chosen = place(w, "Chosen", cell, kCentre, {0.f, 10.f}, {196.f, 196.f});
        // At 196 units it reaches 13 past the 170-unit shadow on each side, and that rim is the
        // ring the player sees.
        picture(chosen, "circle", kGreen);
        chosen.setActive(false);
        // `items` and `marks` are parallel lists: both grow once per pass, so one index finds a
        // candy and its ring. Adding to one without the other would mark the wrong candy.
        choice.items.emplace_back(&item);
        choice.marks.emplace_back(&chosen);
        GameObject& shadow = place(w, "Shadow", cell, kCentre, {0.f, 10.f}, {170.f, 170.f});
        item.candyShadow = picture(shadow, "circle", glm::vec4(1.f));
        GameObject& candy = place(w, "CandyImage", cell, kCentre, {0.f, 10.f}, {150.f, 150.f});
        picture(candy, "candy/2/" + std::to_string(i), glm::vec4(1.f), true).preserveAspect = false;
        Button& press = cell.addComponent<Button>();
        // Two handlers share one press: the item's own, and the choice of skin below. The index is
        // copied into the lambda because `i` moves on with the loop.
        onClick(press, Ref<StoreItem>(item), &StoreItem::OnCandySelected);
        onClick(press, [c = Ref<CandySkinChoice>(choice), index = int(i)] {
            if (c) c->Choose(index);
        });
        item.CandyImage = candy;
        GameObject& lock = place(w, "Lockedimage", cell, kCentre, {0.f, 10.f}, {110.f, 110.f});
        picture(lock, "lock", kInk);
        item.Lockedimage = lock;
        label(place(w, "Price", cell, kBottom, {0.f, 10.f}, {190.f, 50.f}), std::to_string(v.candyPrices[i]),
              40.f, kInk, true);
        store.items.emplace_back(&item);
    }
    Ref<Store> s(store);
    Button& buy = textButton(w, "BuyButton", card, {0.f, -320.f}, "BUY RANDOM CANDY", kGreen, 640.f);
    onClick(buy, s, &Store::UnlockCandy);
    store.buyButton = buy;
    // Two lines on the button: what it does, and what the locked candies cost.
    Text& buyLabel = *buy.gameObject().child("Label")->getComponent<Text>();
    buyLabel.fontSize = 46.f;
    store.buyButtonText = buyLabel;
    store.messageText = label(place(w, "Message", card, kCentre, {0.f, -630.f}, {880.f, 80.f}), "", 44.f, kInk, true);
    Button& getGems = textButton(w, "GetGemsButton", card, {-170.f, -500.f}, "+150", kBlue, 300.f);
    onClick(getGems, s, &Store::OnGetGemsPressed);
    Button& ad = textButton(w, "AdButton", card, {150.f, -500.f}, "WATCH AD", kPink, 300.f);
    labelSize(ad, 46.f);
    RectTransform& adRect = *ad.gameObject().getComponent<RectTransform>();
    // Replaces the 150 given above, so that the button starts at the very x its shake comes back
    // to.
    adRect.anchoredPosition.x = Store::kShakeRest;
    store.AdButton = adRect;
    onClick(ad, s, &Store::OnGetGemsPressed);

    // Landscape: the candies on the card's left half, what to do with gems on its right. The ad
    // button keeps its x (its shake returns there) and moves with its anchor.
    auto& turn = *screen->getComponent<OrientationLayout>();
    turn.add(*card.getComponent<RectTransform>(), RectPlacement::at(kCentre, {0.f, kBannerStrip / 2.f}, {1800.f, 850.f}));
    // The anchors are shares of the card's width: on 1800 units they lie at 450 and 1350. The
    // 880-wide candy grid, moved 40 to the right, spans 50 to 930; the message, equally wide,
    // spans 910 to 1790.
    constexpr glm::vec2 kLeft{0.25f, 0.5f}, kRight{0.75f, 0.5f};
    turn.add(grid, kLeft, {40.f, -90.f});
    turn.add(hint, kLeft, {40.f, -300.f});
    turn.add(buy.gameObject(), kRight, {0.f, 100.f});
    turn.add(getGems.gameObject(), kRight, {-170.f, -80.f});
    turn.add(ad.gameObject(), kRight, {Store::kShakeRest, -80.f});
    turn.add(*store.messageText->gameObject().getComponent<RectTransform>(),
             RectPlacement::at(kRight, {0.f, -250.f}, {880.f, 80.f}));
}

void buildSettings(World& w, GameObject& canvas, const MenuValues& v, Button& opener) {
    GameObject* screen = nullptr;
    GameObject& card =
        titledModal(w, "SettingsScreen", canvas, {860.f, 1100.f}, "SETTINGS", screen, {.width = 700.f});
    // The component sits on the screen rather than the card, and the screen starts inactive; a
    // search for it by type has to include inactive objects.
    auto& settings = screen->addComponent<SettingsManager>();
    settings.soundPrefsString = v.soundPrefsString;
    settings.privacyPolicyURL = v.privacyPolicyURL;
    Toggle& sound = switchRow(w, "Sound", card, 260.f, "SOUND");
    Toggle& music = switchRow(w, "Music", card, 110.f, "MUSIC");
    Toggle& vibration = switchRow(w, "Vibration", card, -40.f, "VIBRATION");
    settings.SoundToggle = sound;
    settings.musicToggle = music;
    settings.vibrationToggle = vibration;
    Ref<SettingsManager> s(settings);
    Button& rate = textButton(w, "RateUsButton", card, {0.f, -220.f}, "RATE US", kPink);
    onClick(rate, s, &SettingsManager::OnRateUsPressed);
    Button& privacy = textButton(w, "PrivacyButton", card, {0.f, -390.f}, "PRIVACY POLICY", kBlue);
    onClick(privacy, s, &SettingsManager::OnPrivacyPolicyPressed);
    // Landscape: a wide card that needs no shrinking, the switches on the left, the pages on the right.
    auto& turn = *screen->getComponent<OrientationLayout>();
    turn.add(*card.getComponent<RectTransform>(), RectPlacement::at(kCentre, {0.f, kBannerStrip / 2.f}, {1500.f, 880.f}));
    // 0.27 of the 1500-unit card is 405, so the 640-wide switch rows span 85 to 725 and stay in
    // the left half.
    constexpr glm::vec2 kLeft{0.27f, 0.5f}, kRight{0.75f, 0.5f};
    turn.add(sound.gameObject(), kLeft, {0.f, 150.f});
    turn.add(music.gameObject(), kLeft, {0.f, 0.f});
    turn.add(vibration.gameObject(), kLeft, {0.f, -150.f});
    turn.add(rate.gameObject(), kRight, {0.f, 60.f});
    turn.add(privacy.gameObject(), kRight, {0.f, -120.f});
    opens(opener, *screen);
}

// Back on the menu asks before the game quits; Back again (or STAY) keeps it running.
void buildQuitQuestion(World& w, GameObject& canvas, GameObject& mainMenu) {
    GameObject* screen = nullptr;
    GameObject& card = modal(w, "QuitPopup", canvas, {820.f, 560.f}, screen);
    label(place(w, "Message", card, kCentre, {0.f, 130.f}, {740.f, 160.f}), "QUIT CANDY TUBES?", 64.f, kInk, true);
    const Ref<GameObject> s(*screen);
    const Ref<GameObject> top(mainMenu);
    // Two buttons of 320 with a gap of 60 take 700 units, which fits the 740 allowed.
    const auto row = rowCentres(2, 320.f, 60.f, 740.f);
    Button& stay = textButton(w, "StayButton", card, {row[0], -130.f}, "STAY", kGreen, 320.f);
    onClick(stay, [s] {
        if (s) s->setActive(false);
    });
    onClick(textButton(w, "QuitButton", card, {row[1], -130.f}, "QUIT", kPink, 320.f), [top] {
        if (top) appControl(top->world()).requestQuit(0);
    });
    // Back has two meanings here: with the question open it presses STAY, while on the main page
    // the handler below opens the question.
    backClicks(*screen, stay);
    // A Connection ends with its holder, and here it would be a temporary. release() lets the
    // handler stay connected after this statement, so the lambda must test its Ref. The same
    // pattern is used for the other events of this menu.
    mainMenu.addComponent<BackAction>()
        .onBack
        .connect([s] {
            if (s) s->setActive(true);
        })
        .release();
}

void buildMenu(World& w, const MenuValues& v) {
    GameObject& canvas = w.createObject("MenuCanvas");
    canvas.addComponent<Canvas>();
    rectTransformOf(canvas);
    picture(fill(w, "Background", canvas), "background", glm::vec4(1.f)).preserveAspect = false;

    // The two managers share the canvas and the work: both have button handlers, and each gets the
    // refs it needs as the parts are made below. Any new part a manager uses must be assigned here
    // as well, since the scene has no other source for it.
    auto& ui = canvas.addComponent<UIManager>();
    ui.uiManagerType = UI_MANAGER_TYPE::MAIN_MENU;
    ui.siteAddress = v.siteAddress;
    auto& menu = canvas.addComponent<GlimmoUIManager>();
    Ref<UIManager> u(ui);
    Ref<GlimmoUIManager> m(menu);

    GameObject& main = fill(w, "MainMenu", canvas);
    ui.MainMenu = main;
    GameObject& title = place(w, "Title", main, kTop, {0.f, -250.f}, {1000.f, 200.f});
    label(title, "CANDY TUBES", 120.f, kInk, true);

    // The player's name, shown up to its "#".
    GameObject& nameBox = place(w, "NameField", main, kTop, {0.f, -450.f}, {640.f, 110.f});
    picture(nameBox, "", kPaper, true).preserveAspect = false;
    auto& field = nameBox.addComponent<InputField>();
    field.characterLimit = 16;
    Text& typed = label(fill(w, "Text", nameBox), "", 52.f, kInk);
    typed.wrap = false;
    typed.fitWidth = true;  // up to 16 of the widest letters
    field.textComponent = typed;
    field.placeholder = label(fill(w, "Placeholder", nameBox), "Your name", 52.f, {0.5f, 0.45f, 0.55f, 1.f});
    // Only the display form goes into the field; the stored name may be longer. On the first run
    // the key's fallback is shown.
    field.text = UIManager::displayName(
        prefs(w).getString(prefs_keys::kPlayerName.name, prefs_keys::kPlayerName.fallback));
    field.onEndEdit
        .connect([u](const std::string& name) {
            if (u) u->OnPlayerNameChanged(name);
        })
        .release();

    Button& play = textButton(w, "PlayButton", main, {0.f, 310.f}, "PLAY", kGreen, 640.f);
    onClick(play, m, &GlimmoUIManager::OnSinglePlayerPressed);
    // This button and the next get their click handlers further down, once the screens they open
    // have been built.
    Button& levels = textButton(w, "LevelsButton", main, {0.f, 140.f}, "LEVELS", kPink, 640.f);
    Button& gameType = textButton(w, "GameTypeButton", main, {0.f, -30.f}, "NEW GAME", kBlue, 640.f);
    Button& online = textButton(w, "PlayOnlineButton", main, {0.f, -200.f}, "PLAY ONLINE", kPink, 640.f);
    onClick(online, m, &GlimmoUIManager::ConnectToServer);
    ui.PlayWithWorldButton = online;
    // The half-width pair lines up with the 640-wide buttons: 310 wide at -165 and 165, it spans
    // -320 to -10 and 10 to 320, with a gap of 20.
    Button& friends = textButton(w, "CreateRoomButton", main, {-165.f, -370.f}, "PRIVATE ROOM", kBlue, 310.f);
    onClick(friends, u, &UIManager::CreateRoom);
    ui.PlayWithFriendsButton = friends;
    Button& join = textButton(w, "JoinRoomButton", main, {165.f, -370.f}, "JOIN ROOM", kBlue, 310.f);
    onClick(join, u, &UIManager::JoinRoom);
    labelSize(friends, 46.f);  // half-width buttons
    labelSize(join, 46.f);
    Button& host = textButton(w, "PublicRoomButton", main, {0.f, -540.f}, "HOST A RACE", kPink, 640.f);
    onClick(host, m, &GlimmoUIManager::btn_CreateRoom);

    // Bottom row, above the banner's strip: store, settings, rating, pages, music.
    Button& storeOpener = iconButton(w, "StoreButton", main, kBottom, {-375.f, 240.f}, "shop");
    Button& settingsOpener = iconButton(w, "SettingsButton", main, kBottom, {-225.f, 240.f}, "gear");
    Button& rate = iconButton(w, "RateButton", main, kBottom, {-75.f, 240.f}, "crown");
    onClick(rate, u, &UIManager::OnRateAppPressed);
    Button& privacy = iconButton(w, "PrivacyButton", main, kBottom, {75.f, 240.f}, "globe");
    onClick(privacy, u, &UIManager::OnPrivacyPolicyPressed);
    Button& terms = iconButton(w, "TermsButton", main, kBottom, {225.f, 240.f}, "friends");
    onClick(terms, u, &UIManager::OnTermsOfUsePressed);
    GameObject& mute = place(w, "MuteMusic", main, kBottom, {375.f, 240.f}, {110.f, 110.f});
    picture(mute, "circle", kPink, true).preserveAspect = false;
    GameObject& playing = place(w, "Playing", mute, kCentre, {0.f, 0.f}, {68.f, 68.f});
    picture(playing, "icon/music", kPaper);
    ui.MusicOnIcon = playing;
    Image& muted =
        picture(place(w, "Muted", mute, kCentre, {0.f, 0.f}, {68.f, 68.f}), "icon/music-off", kPaper);
    // The sense is inverted against the MUSIC switch in the settings: on means muted here. The
    // toggle shows the "Muted" icon itself, while the "Playing" icon is handed to UIManager.
    auto& muteToggle = mute.addComponent<Toggle>();
    muteToggle.graphic = muted;  // shown while the music is muted
    muteToggle.onValueChanged
        .connect([u](bool on) {
            if (u) u->OnToggleMusic(on);
        })
        .release();
    ui.MuteMusic = muteToggle;

    // Landscape (1920 units wide, 1080 high on 16:9): the title and the name along the top, the
    // offline game in a column on the left, the online one on the right, and the icons in the
    // bottom corners, beside the banner's strip (960 units wide) rather than above it.
    auto& turn = main.addComponent<OrientationLayout>();
    turn.add(title, kTop, {0.f, -100.f});
    turn.add(nameBox, kTop, {0.f, -310.f});
    constexpr float kColumn = 380.f;
    // Both columns share these three heights, which keeps the offline and online buttons level
    // with each other.
    constexpr float kRows[] = {90.f, -80.f, -250.f};
    turn.add(play.gameObject(), kCentre, {-kColumn, kRows[0]});
    turn.add(levels.gameObject(), kCentre, {-kColumn, kRows[1]});
    turn.add(gameType.gameObject(), kCentre, {-kColumn, kRows[2]});
    turn.add(online.gameObject(), kCentre, {kColumn, kRows[0]});
    // The pair is centred on the column: 215 and 545 with a width of 310 span 60 to 700, the same
    // as a 640-wide button at 380.
    turn.add(friends.gameObject(), kCentre, {kColumn - 165.f, kRows[1]});
    turn.add(join.gameObject(), kCentre, {kColumn + 165.f, kRows[1]});
    turn.add(host.gameObject(), kCentre, {kColumn, kRows[2]});
    // The order matters: the first three go to the left corner and the last three to the right,
    // both read from left to right.
    GameObject* corners[] = {&storeOpener.gameObject(), &settingsOpener.gameObject(), &rate.gameObject(),
                             &privacy.gameObject(),     &terms.gameObject(),          &mute};
    for (int i = 0; i < 6; ++i) {
        const bool left = i < 3;
        // Icons step 150 inwards from 90 off the edge: indices 0, 1, 2 give 90, 240, 390 and
        // indices 3, 4, 5 give -390, -240, -90. On 1920 units the centred strip begins 480 from
        // each edge, so the innermost icons end before it.
        const float x = left ? 90.f + 150.f * float(i) : -90.f - 150.f * float(5 - i);
        turn.add(*corners[i], left ? kBottomLeft : kBottomRight, {x, 100.f});
    }

    // The gem counter, top right, behind its entrance cover.
    GameObject& gems = place(w, "Gems", canvas, {1.f, 1.f}, {-170.f, -90.f}, {280.f, 100.f});
    picture(gems, "panel", kPaper).preserveAspect = false;
    picture(place(w, "Icon", gems, {0.f, 0.5f}, {55.f, 0.f}, {70.f, 70.f}), "gem", glm::vec4(1.f));
    // Made before buildStore, which takes it as an argument.
    auto& counter = gems.addComponent<GemsController>();
    counter.prefsString = prefs_keys::kCurrency.name;
    counter.GemsCountText =
        label(place(w, "Count", gems, kCentre, {30.f, 0.f}, {180.f, 90.f}), "0", 52.f, kInk, true);
    menu.gems = gems;

    buildLevelSelection(w, canvas, menu, v);
    // Valid only after buildLevelSelection, which sets menu.LevelSelection.
    opens(levels, *menu.LevelSelection);
    onClick(levels, m, &GlimmoUIManager::LevelSelectionButton);
    buildStore(w, canvas, v, counter);
    // Finds the screen by the names given to the canvas and the store's modal. Renaming either
    // means changing this path too, as the result is used without a test.
    opens(storeOpener, *w.findByPath("MenuCanvas/StoreScreen"));
    buildSettings(w, canvas, v, settingsOpener);
    // The argument includes inactive objects, which is needed because the settings screen is
    // closed at this point.
    menu.settings = w.findObjectOfType<SettingsManager>(true);

    // The game-type choice: queue resume or reset, then pick with or without a timer.
    GameObject* typeScreen = nullptr;
    GameObject& typeCard =
        titledModal(w, "GameTypeScreen", canvas, {860.f, 1000.f}, "NEW GAME", typeScreen, {.width = 760.f});
    // The first pair of buttons says where to start and the second pair whether the clock runs.
    // UIManager keeps the first answer until the second arrives.
    Button& resume = textButton(w, "ResumeButton", typeCard, {0.f, 220.f}, "CONTINUE", kGreen);
    onClick(resume, u, &UIManager::LoadOfflineGameplay);
    Button& reset = textButton(w, "ResetButton", typeCard, {0.f, 60.f}, "START OVER", kPink);
    onClick(reset, u, &UIManager::ResetGame);
    Button& timer = textButton(w, "TimerButton", typeCard, {0.f, -120.f}, "WITH TIMER", kBlue);
    Button& noTimer = textButton(w, "NoTimerButton", typeCard, {0.f, -280.f}, "NO TIMER", kBlue);
    // Landscape: a wider card, where to start on the left, the clock on the right.
    {
        auto& turn = *typeScreen->getComponent<OrientationLayout>();
        turn.add(*typeCard.getComponent<RectTransform>(), RectPlacement::at(kCentre, {0.f, kBannerStrip / 2.f}, {1400.f, 650.f}));
        constexpr glm::vec2 kLeft{0.25f, 0.5f}, kRight{0.75f, 0.5f};
        turn.add(resume.gameObject(), kLeft, {0.f, 40.f});
        turn.add(reset.gameObject(), kLeft, {0.f, -140.f});
        turn.add(timer.gameObject(), kRight, {0.f, 40.f});
        turn.add(noTimer.gameObject(), kRight, {0.f, -140.f});
    }
    // GameWithTimer takes an argument, so these two need lambdas where the other buttons pass a
    // member function directly.
    onClick(timer, [u] {
        if (u) u->GameWithTimer(true);
    });
    onClick(noTimer, [u] {
        if (u) u->GameWithTimer(false);
    });
    opens(gameType, *typeScreen);
    // A choice belongs to one visit of the dialog: opening it afresh or closing it forgets it.
    onClick(gameType, u, &UIManager::CancelGameType);
    // The close button is looked up by the name closeButton gave it. Back presses that same
    // button, so leaving with Back forgets the choice too.
    onClick(*typeCard.child("CloseButton")->getComponent<Button>(), u, &UIManager::CancelGameType);
    ui.GameTypeScreen = *typeScreen;

    // The rating popup of the persistent rating component.
    GameObject* ratingScreen = nullptr;
    GameObject& ratingCard =
        titledModal(w, "RatingPopup", canvas, {820.f, 640.f}, "ENJOYING CANDY TUBES?", ratingScreen,
                    {.width = 740.f, .y = -190.f, .height = 110.f, .size = 60.f});  // under the close button: it is as wide as the card
    // The rating component outlives this scene while the popup does not, so each build of the menu
    // hands it the new popup. Without an instance the popup stays closed and gets no RATE NOW
    // button.
    if (AppRating* rating = AppRating::Instance(w).get()) {
        rating->RatingPopup = *ratingScreen;
        Ref<AppRating> r(rating);
        onClick(textButton(w, "RateButton", ratingCard, {0.f, -100.f}, "RATE NOW", kGreen), r,
                &AppRating::Rate);
    }

    // The error popup.
    GameObject* errorScreen = nullptr;
    GameObject& errorCard = modal(w, "ErrorMessagePopup", canvas, {820.f, 560.f}, errorScreen);
    // UIManager gets the popup and its text separately: the text is empty until there is an error
    // to show, and wraps because messages differ in length.
    ui.ErrorMessagePopup = *errorScreen;
    ui.errorMessageText =
        label(place(w, "Message", errorCard, kCentre, {0.f, 80.f}, {740.f, 220.f}), "", 52.f, kInk);
    ui.errorMessageText->wrap = true;
    Ref<GameObject> err(*errorScreen);
    Button& errorOk = textButton(w, "OkButton", errorCard, {0.f, -170.f}, "OK", kPink, 360.f);
    onClick(errorOk, [err] {
        if (err) err->setActive(false);
    });
    backClicks(*errorScreen, errorOk);

    // The waiting screen of the single-player start.
    GameObject& waiting = fill(w, "WaitingScreen", canvas);
    // A press target over the whole canvas, so the menu beneath gets no presses while the player
    // waits.
    picture(waiting, "background", glm::vec4(1.f), true).preserveAspect = false;
    label(place(w, "Label", waiting, kCentre, {0.f, 120.f}, {900.f, 140.f}), "GET READY!", 90.f, kInk, true);
    GameObject& track = place(w, "Bar", waiting, kCentre, {0.f, -120.f}, {720.f, 56.f});
    picture(track, "", {1.f, 1.f, 1.f, 0.55f}).preserveAspect = false;
    Image& bar = picture(fill(w, "Filler", track), "", kPink);
    bar.preserveAspect = false;
    bar.fillMethod = FillMethod::Horizontal;
    // Starts empty; the filler is handed to GlimmoUIManager below, so the bar can be moved while
    // the screen is up.
    bar.fillAmount = 0.f;
    backIgnored(waiting);  // the level is on its way
    menu.WaitingScreen = waiting;
    menu.WaitingScreenFillerBar = bar;
    waiting.setActive(false);

    // The cover the gem counter's entrance lifts.
    GameObject& cover = fill(w, "BlackPanel", canvas);
    picture(cover, "", kDim).preserveAspect = false;
    cover.setActive(false);
    // Handed over inactive, so the menu is not dimmed until the manager turns the cover on.
    menu.blackPanel = cover;

    addOnlineMenuParts(w, canvas);
    // Needs the finished main page, on which it puts the Back handler.
    buildQuitQuestion(w, canvas, main);
}

}  // namespace

bool registerMainMenuScene(World& world, const std::filesystem::path& assetsDir, std::string& error) {
    // Shared with the scene's builder, which runs after this function has returned and again on
    // every later visit to the menu.
    auto v = std::make_shared<MenuValues>();
    GameJson values;
    // The reads stop at the first failure, so `error` describes that one, and the scene is then
    // not registered.
    if (!values.load(assetsDir / "game.json", error) ||
        !values.read("UIManager", "siteAddress", v->siteAddress, error) ||
        !values.read("SettingsManager", "privacyPolicyURL", v->privacyPolicyURL, error) ||
        !values.read("SettingsManager", "soundPrefsString", v->soundPrefsString, error) ||
        !values.read("Store", "candyPrices", v->candyPrices, error))
        return false;
    // Extra prices are dropped from the end: a list of 9 keeps its first 7. A shorter list is left
    // alone and gives a store with fewer candies.
    if (v->candyPrices.size() > 7) v->candyPrices.resize(7);  // the candy skins the art has
    // The catalogue is counted when the menu is built, not at launch: the offline scene has read it
    // once already, and a player who starts on a level never needs the count.
    const std::filesystem::path levels = assetsDir / "levels";
    world.registerScene(kMainMenuScene, [v, levels](World& w) {
        v->levelCount = countOfflineLevels(levels);
        buildMenu(w, *v);
    });
    return true;
}

}  // namespace ct
