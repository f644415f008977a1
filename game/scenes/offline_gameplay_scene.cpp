#include "game/scenes/offline_gameplay_scene.h"

#include <memory>
#include <system_error>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/ui/button.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/orientation_layout.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/board/level_builder.h"
#include "game/board/level_controller.h"
#include "game/board/leveldata/level_index.h"
#include "game/content/game_json.h"
#include "game/economy/gem_wallet.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_complete.h"
#include "game/flow/move_counter.h"
#include "game/flow/ui_manager.h"
#include "game/flow/widgets.h"
#include "game/scenes/assist_bar.h"
#include "game/scenes/board_hud.h"
#include "game/tutorial/guidance_manager.h"
#include "game/flow/board_framing.h"
#include "game/scenes/ui_kit.h"

namespace ct {

namespace {

// ---------------------------------------------------------------- scene values

struct SceneValues {
    int totalDiamonds = 10;         // levelComplete: gems of the count when the panel appears
    int remainingDiamonds = 0;      // levelComplete: budget of the second count
    int currencyToAddAfterRV = 50;  // NotEnoughCurrencyPopup
    float rewardNoticeTime = 2.5f;  // seconds the no-panel reward notice stays up
    AssistValues assists;           // section "Assists"
};

bool loadSceneValues(const std::filesystem::path& file, SceneValues& values, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        log::warn(file.string() + ": not found; the offline scene keeps its built-in values");
        return true;
    }
    GameJson json;
    return json.load(file, error) &&
           json.read("levelComplete", "totalDiamonds", values.totalDiamonds, error) &&
           json.read("levelComplete", "remainingDiamonds", values.remainingDiamonds, error) &&
           json.read("NotEnoughCurrencyPopup", "CurrencyToAddAfterRV", values.currencyToAddAfterRV, error) &&
           json.read("RewardNotice", "time", values.rewardNoticeTime, error) && readAssistValues(json, values.assists, error);
}

// The screens are built from the shared builders and colours.
using namespace ui_kit;

// ---------------------------------------------------------------- the scene

struct OfflineLevels {
    std::filesystem::path folder;
    std::vector<leveldata::IndexEntry> levels;  // the catalogue's offline list, in level order
    SceneValues values;
};

void buildGameScreen(World& w, GameObject& canvas, GameManager& gm, UIManager& ui) {
    GameObject& screen = w.createObject("GameplayScreen", &canvas);
    rectTransformOf(screen).stretch();
    Ref<GameManager> m(gm);
    // One row along the top, above the lifted candy of the highest tubes.
    Button& exit = iconButton(w, "ExitButton", screen, kTop, {-470.f, -75.f}, "home");
    onClick(exit, m, &GameManager::ExitGame);
    // Back leaves for the menu, as Exit does, also while the tutorial hides this row; the canvas's
    // panels, built later, take Back first while they show.
    canvas.addComponent<BackAction>()
        .onBack
        .connect([m] {
            if (m) m->ExitGame();
        })
        .release();
    Button& reset = iconButton(w, "ResetButton", screen, kTop, {-345.f, -75.f}, "restart");
    onClick(reset, m, &GameManager::btn_resetLevel);
    Button& skip = iconButton(w, "SkipButton", screen, kTop, {-220.f, -75.f}, "skip");
    onClick(skip, m, &GameManager::OnSkipLevelPressed);
    GameObject& levelText = place(w, "LevelText", screen, kTop, {45.f, -50.f}, {380.f, 80.f});
    ui.currentLevel = label(levelText, "", 62.f, kInk, true);
    // This game's moves and the level's best, under the level's number: the row stays above the
    // candy lifted out of the highest tubes.
    auto& counter = screen.addComponent<MoveCounter>();
    GameObject& moves = place(w, "MovesText", screen, kTop, {-50.f, -120.f}, {190.f, 50.f});
    counter.movesText = label(moves, "", 40.f, kInk, true);
    GameObject& best = place(w, "BestText", screen, kTop, {140.f, -120.f}, {190.f, 50.f});
    counter.bestText = label(best, "", 40.f, kInk, true);
    // Landscape: the board is a column in the middle; the row and the counts stand on its left.
    auto& turn = screen.addComponent<OrientationLayout>();
    turn.add(exit.gameObject(), kTopLeft, {90.f, -75.f});
    turn.add(reset.gameObject(), kTopLeft, {215.f, -75.f});
    turn.add(skip.gameObject(), kTopLeft, {340.f, -75.f});
    turn.add(levelText, kTopLeft, {215.f, -200.f});
    turn.add(moves, kTopLeft, {120.f, -280.f});
    turn.add(best, kTopLeft, {310.f, -280.f});
    ui.GameplayScreen = screen;
    screen.setActive(false);  // shown when the level is loaded
}

void buildLevelCompletePanel(World& w, GameObject& canvas, GameManager& gm, UIManager& ui, const SceneValues& v) {
    GameObject* screen = nullptr;
    GameObject& card = modal(w, "LevelCompleteScreen", canvas, {860.f, 1180.f}, screen);
    label(place(w, "Title", card, kCentre, {0.f, 460.f}, {800.f, 120.f}), "LEVEL COMPLETE!", 80.f, kInk, true);
    Text& moves = label(place(w, "Moves", card, kCentre, {-200.f, 340.f}, {380.f, 80.f}), "", 52.f, kInk, true);
    Text& best = label(place(w, "Best", card, kCentre, {200.f, 340.f}, {380.f, 80.f}), "", 52.f, kInk, true);
    // The best-moves record counts the moves that stand: a move taken back is not one.
    label(place(w, "MovesNote", card, kCentre, {0.f, 285.f}, {800.f, 44.f}), "UNDONE MOVES DON'T COUNT", 34.f, kInk);
    GameObject& gem = place(w, "Diamond", card, kCentre, {-130.f, 140.f}, {240.f, 240.f});
    picture(gem, "gem", {1.f, 1.f, 1.f, 1.f});
    gem.setActive(false);  // shown when the completion is recorded
    // The gems of the count so far, beside the gem, so the count reads as it runs.
    Text& gems = label(place(w, "Gems", card, kCentre, {150.f, 140.f}, {320.f, 140.f}), "", 96.f, kPink, true);
    gm.rewardGemsText = label(place(w, "RewardGems", card, kCentre, {0.f, -50.f}, {700.f, 90.f}), "", 64.f, kPink, true);
    Ref<GameManager> m(gm);
    Button& next = textButton(w, "NextButton", card, {0.f, -230.f}, "NEXT", kGreen);
    onClick(next, m, &GameManager::LoadNextLevel);
    backClicks(*screen, next);  // once the count has shown it
    Button& rewarded = textButton(w, "RewardedButton", card, {0.f, -420.f}, "WATCH AD: MORE GEMS", kPink, 700.f);
    onClick(rewarded, m, &GameManager::doublexRewardedVideo);
    next.gameObject().setActive(false);  // the count reveals the buttons
    rewarded.gameObject().setActive(false);

    auto& anim = screen->addComponent<Animator>();
    anim.controller = "level_complete";
    auto& panel = screen->addComponent<levelComplete>();
    panel.Diamond = gem;
    panel.loadNextBtn = next.gameObject();
    panel.rewardedBtn = rewarded.gameObject();
    panel.movesText = moves;
    panel.bestText = best;
    panel.gemsText = gems;
    panel.totalDiamonds = v.totalDiamonds;
    panel.remainingDiamonds = v.remainingDiamonds;
    ui.LevelCompleteScreen = *screen;
}

void buildLevelFailedPanel(World& w, GameObject& canvas, GameManager& gm) {
    GameObject* screen = nullptr;
    GameObject& card = modal(w, "LevelFailedScreen", canvas, {860.f, 800.f}, screen);
    label(place(w, "Title", card, kCentre, {0.f, 260.f}, {800.f, 120.f}), "LEVEL FAILED", 80.f, kInk, true);
    GameObject& caption = place(w, "Level", card, kCentre, {0.f, 120.f}, {800.f, 90.f});
    caption.addComponent<CurrentLevelText>().currentLevelText = label(caption, "", 60.f, kInk);
    Ref<GameManager> m(gm);
    onClick(textButton(w, "RetryButton", card, {0.f, -60.f}, "TRY AGAIN", kGreen), m, &GameManager::resetLevel);
    Button& menu = textButton(w, "MenuButton", card, {0.f, -240.f}, "MENU", kPink);
    onClick(menu, m, &GameManager::ExitGame);
    backClicks(*screen, menu);
    gm.LevelFailedScreen = *screen;
}

void buildAllLevelsComplete(World& w, GameObject& canvas, GameManager& gm) {
    GameObject* screen = nullptr;
    // No level is on: the screen brings its own background.
    GameObject& card = modal(w, "AllLevelsComplete", canvas, {900.f, 1100.f}, screen, "background");
    GameObject& shine = place(w, "Shine", card, kCentre, {0.f, 200.f}, {420.f, 420.f});
    picture(shine, "star", {1.f, 0.85f, 0.35f, 0.8f});
    shine.addComponent<rotateLoadingIcon>().RotationSpeed = 30.f;
    picture(place(w, "Trophy", card, kCentre, {0.f, 200.f}, {240.f, 240.f}), "icon/trophy", kPink);
    label(place(w, "Title", card, kCentre, {0.f, -100.f}, {820.f, 220.f}), "YOU FINISHED EVERY LEVEL!", 72.f, kInk,
          true);
    onClick(textButton(w, "RestartButton", card, {0.f, -380.f}, "PLAY FROM LEVEL 1", kGreen, 700.f), Ref<GameManager>(gm),
            &GameManager::btn_onWinAllLevels);
    backIgnored(*screen);  // nothing to go back to: the only way on is from level 1
    gm.AllLevelsCompleteScreen = *screen;
}

NotEnoughCurrencyPopup& buildGemPopup(World& w, GameObject& canvas, const SceneValues& v) {
    GameObject* screen = nullptr;
    GameObject& card = modal(w, "NotEnoughCurrencyPopup", canvas, {860.f, 800.f}, screen);
    auto& popup = screen->addComponent<NotEnoughCurrencyPopup>();
    popup.MessageText = label(place(w, "Message", card, kCentre, {0.f, 180.f}, {780.f, 260.f}), "", 60.f, kInk, true);
    popup.CurrencyToAddAfterRV = v.currencyToAddAfterRV;
    Ref<NotEnoughCurrencyPopup> p(popup);
    onClick(textButton(w, "WatchAdButton", card, {0.f, -60.f}, "+" + std::to_string(v.currencyToAddAfterRV) + " GEMS",
                       kPink),
            p, &NotEnoughCurrencyPopup::OnWatchAdPressed);
    Button& ok = textButton(w, "OKButton", card, {0.f, -240.f}, "OK", kGreen);
    onClick(ok, p, &NotEnoughCurrencyPopup::OnOKPressed);
    backClicks(*screen, ok);
    return popup;
}

void buildWallet(World& w, GameObject& canvas, NotEnoughCurrencyPopup& popup) {
    // Drawn over the panels (a later sibling), on a pill that keeps it readable over their dimming.
    GameObject& wallet = place(w, "Wallet", canvas, kTop, {395.f, -75.f}, {260.f, 100.f});
    canvas.addComponent<OrientationLayout>().add(wallet, kTopRight, {-150.f, -75.f});  // beside the board
    picture(wallet, "panel", {kPaper.r, kPaper.g, kPaper.b, 0.9f}).preserveAspect = false;
    picture(place(w, "GemIcon", wallet, {0.f, 0.5f}, {50.f, 0.f}, {84.f, 84.f}), "gem", {1.f, 1.f, 1.f, 1.f});
    GameObject& count = place(w, "Count", wallet, {0.f, 0.5f}, {180.f, 0.f}, {150.f, 90.f});
    Text& text = label(count, "0", 56.f, kInk, true);
    text.align = TextAlign::MiddleLeft;
    count.addComponent<GemsText>();
    auto& wc = wallet.addComponent<InGameCurrency>();
    wc.currencyCountText = text;
    wc.notEnoughCurrencyPopup = popup;
}

// Image, Text and DisableAfterTime share one object, so switching that object off hides the whole
// notice. The manager gets the text and the object separately, to set the words and to show them.
void buildRewardNotice(World& w, GameObject& canvas, GameManager& gm, const SceneValues& v) {
    GameObject& notice = place(w, "RewardNotice", canvas, kTop, {0.f, -260.f}, {700.f, 120.f});
    picture(notice, "", kPink).preserveAspect = false;
    gm.RewardNoticeText = label(notice, "", 64.f, kPaper, true);
    notice.addComponent<DisableAfterTime>().time = v.rewardNoticeTime;
    gm.RewardNotice = notice;
    notice.setActive(false);
}

void buildOfflineScene(World& w, const OfflineLevels& data) {
    GameManager& gm = w.createObject("GameManager").addComponent<GameManager>();
    // The game screen's rects the board is kept out from under, filled once they are built (a
    // level's parts are built when it is opened, after them).
    auto hud = std::make_shared<std::vector<Ref<RectTransform>>>();
    gm.gameLevels.reserve(data.levels.size());
    // Every level is a switched-off root; the one the manager switches on reads its file and builds
    // its tubes then, so the scene's load does not grow with the catalogue.
    for (std::size_t i = 0; i < data.levels.size(); ++i) {
        LevelController& lc = buildLevelWhenOpened(w, int(i) + 1, data.folder, data.levels[i], {},
                                                   [hud](World& world, LevelController& level) {
                                                       addLevelBackground(world, level);
                                                       if (Camera* cam = level.LevelCamera.get()) {
                                                           auto& framing = cam->gameObject().addComponent<BoardFraming>();
                                                           framing.level = level;
                                                           framing.keepClear = *hud;
                                                       }
                                                   });
        gm.gameLevels.emplace_back(&lc);
    }
    // The assists read the data of the level in play, which its root holds once it is opened.
    auto contents = std::make_shared<std::vector<Ref<LevelContent>>>();
    for (const Ref<LevelController>& lc : gm.gameLevels) contents->emplace_back(lc->gameObject().getComponent<LevelContent>());
    LevelLookup levelByNumber = [contents](int number) -> const leveldata::LevelData* {
        if (number < 1 || number > int(contents->size())) return nullptr;
        const LevelContent* content = (*contents)[std::size_t(number - 1)].get();
        return content ? content->data.get() : nullptr;
    };

    GameObject& canvas = w.createObject("GameCanvas");
    canvas.addComponent<Canvas>();
    rectTransformOf(canvas);
    auto& ui = canvas.addComponent<UIManager>();
    ui.uiManagerType = UI_MANAGER_TYPE::GAMEPLAY;
    canvas.addComponent<GlimmoGameUIManager>();

    buildGameScreen(w, canvas, gm, ui);
    buildAssistBar(w, *canvas.child("GameplayScreen"), data.values.assists, levelByNumber);
    buildLevelCompletePanel(w, canvas, gm, ui, data.values);
    buildLevelFailedPanel(w, canvas, gm);
    buildAllLevelsComplete(w, canvas, gm);
    NotEnoughCurrencyPopup& popup = buildGemPopup(w, canvas, data.values);
    buildWallet(w, canvas, popup);
    buildRewardNotice(w, canvas, gm, data.values);
    GameObject& playScreen = *canvas.child("GameplayScreen");
    for (const char* name : {"ExitButton", "ResetButton", "SkipButton", "LevelText", "MovesText", "BestText", "AssistBar"})
        if (GameObject* o = playScreen.child(name)) hud->emplace_back(o->getComponent<RectTransform>());
    hud->emplace_back(canvas.child("Wallet")->getComponent<RectTransform>());

    // Scene events: the manager's level load and each level's completion reach the game screen.
    Ref<UIManager> screen(ui);
    gm.OnLevelLoaded
        .connect([screen] {
            if (screen) screen->OnLevelLoaded();
        })
        .release();
    for (const Ref<LevelController>& lc : gm.gameLevels)
        lc->OnLevelCompleted
            .connect([screen] {
                if (screen) screen->OnLevelCompleted();
            })
            .release();
    // Music and the board's sounds come from the persistent audio manager. The level-1 tutorial
    // hides the game screen's controls while it shows.
    addGuidance(w, canvas.child("GameplayScreen"));
}

}  // namespace

bool registerOfflineGameplayScene(World& world, const std::filesystem::path& assetsDir, std::string& error) {
    // The catalogue only: a level's own file is read when that level is first played.
    leveldata::IndexResult catalogue = leveldata::levelCatalogue(assetsDir / "levels");
    if (!catalogue.ok()) {
        error = catalogue.error;
        return false;
    }
    auto data = std::make_shared<OfflineLevels>();
    data->folder = assetsDir / "levels";
    data->levels = std::move(catalogue.index.offline);
    if (!loadSceneValues(assetsDir / "game.json", data->values, error)) return false;
    // The long-lived managers (ads, analytics) come from the launcher's registration, not from here.
    world.registerScene(kOfflineGameplaySceneName, [data](World& w) { buildOfflineScene(w, *data); });
    return true;
}

}  // namespace ct
