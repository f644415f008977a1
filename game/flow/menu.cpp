/*
 * Runs the menu and its scrolling level list, and leads from either into the offline scene.
 * Pressing an open level's cell stores that level as the saved one and asks the menu manager to
 * start; the manager shows the waiting screen, fills its bar by the game clock and then loads the
 * scene. The list keeps a small pool of cells and, as the view scrolls, moves and relabels them
 * instead of making one per level. Online play is handed to a matchmaking hook looked up in the
 * registry.
 */
#include "game/flow/menu.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/store/prefs_service.h"
#include "engine/time/clock.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "game/content/scene_names.h"
#include "game/flow/online_hooks.h"
#include "game/save/prefs_manager.h"
#include "game/flow/service_calls.h"
#include "game/services/settings_manager.h"

namespace ct {

// ---------------------------------------------------------------- menu manager

Ref<GlimmoUIManager> GlimmoUIManager::instance(World& world) { return world.registry().get<GlimmoUIManager>(); }

void GlimmoUIManager::onCreate() {
    // A scene left while paused would leave the clock stopped, and the waiting bar, which measures
    // clock time, would never fill. This comes before the singleton claim, so it happens for a
    // duplicate as well.
    if (world().clock().timeScale() == 0.f) world().clock().setTimeScale(1.f);
    claimSingleton<GlimmoUIManager>();
}

void GlimmoUIManager::onDisable() {
    // The panel stays up until gemsAnim switches it off, a second after the level selection is
    // opened.
    if (blackPanel) blackPanel->setActive(true);
}

// ShowWaitThenLoadOffline takes the whole wait, including the half second before the bar moves;
// adding it here leaves kSinglePlayerDelay for the bar itself.
void GlimmoUIManager::OnSinglePlayerPressed() { ShowWaitThenLoadOffline(0.5f + kSinglePlayerDelay); }

void GlimmoUIManager::ShowWaitThenLoadOffline(float seconds) {
    if (WaitingScreen) WaitingScreen->setActive(true);
    // A total of 2 s gives the bar 1.5 s. A total under 0.5 s gives it 0, and the opening half
    // second is still waited in full.
    startRoutine(LoadSinglePlayer(std::max(seconds - 0.5f, 0.f)));
}

Routine GlimmoUIManager::LoadSinglePlayer(float fakeDelay) {
    if (Image* bar = WaitingScreenFillerBar.get()) bar->fillAmount = 0.f;
    // Whoever switches the waiting screen off has called the start off.
    auto cancelled = [this] { return WaitingScreen && !WaitingScreen->activeSelf(); };
    co_await waitSeconds(0.5f);
    // The bar fills by the game clock, so the wait lasts what it says whatever the frame rate.
    const float start = world().clock().time();
    // With a delay of 0 the loop is skipped, so the division by fakeDelay never meets zero. With a
    // delay of 2 s, the bar stands at 0.25 after half a second.
    for (float t = 0.f; t < fakeDelay; t = world().clock().time() - start) {
        if (cancelled()) co_return;
        if (Image* bar = WaitingScreenFillerBar.get()) bar->fillAmount = t / fakeDelay;
        co_await nextFrame();
    }
    if (Image* bar = WaitingScreenFillerBar.get()) bar->fillAmount = 1.f;
    // Asked once more because the loop can end on a frame in which the screen was switched off.
    // This is the last chance to call the start off: once the load has begun, the waiting screen
    // is not looked at again.
    if (cancelled()) co_return;
    std::shared_ptr<AsyncOperation> load = world().loadSceneAsync(kOfflineGameplayScene);
    while (!load->isDone) co_await endOfFrame();
}

void GlimmoUIManager::ConnectToServer() {
    ads_calls::ShowQuickInterstitial(world());
    log::info("menu: connecting to play online");
    if (MatchmakingHook* m = registry().find<MatchmakingHook>()) {
        // Joining is passed as a callback for the hook to run. It holds a plain pointer to the
        // hook, which must still exist when the callback runs.
        m->Connect([m] { m->JoinRandomRoom(); });
    } else {
        log::info("menu: no matchmaking in this world; staying offline");
    }
}

void GlimmoUIManager::btn_CreateRoom() {
    log::info("menu: creating a public room");
    if (MatchmakingHook* m = registry().find<MatchmakingHook>()) m->CreateRoom(false);
}

void GlimmoUIManager::OnOfflineGamePressed() { log::info("menu: offline game chosen"); }
void GlimmoUIManager::OnOnlineGamePressed() { log::info("menu: online game chosen"); }

void GlimmoUIManager::LevelSelectionButton() {
    if (gems) gems->setActive(false);
    startRoutine(gemsAnim());
}

Routine GlimmoUIManager::gemsAnim() {
    co_await waitSeconds(1.f);
    if (blackPanel) blackPanel->setActive(false);
    if (gems) gems->setActive(true);  // the counter counts up again as it shows
}

void GlimmoUIManager::inspect(Inspector& in) const { showFields(*this, in); }

// ---------------------------------------------------------------- level buttons

bool LevelSelectionButton::unlocked() const {
    // Level 1 is open whatever the store holds; for other levels a missing key reads as 0, which
    // means locked.
    return levelToPlay == 1 || prefs(world()).getInt(prefs_keys::levelUnlockedKey(levelToPlay), 0) == 1;
}

void LevelSelectionButton::show(int level) {
    // Assigned first because unlocked() looks up the key of levelToPlay. The grid calls this again
    // whenever it gives the cell another level, so number and lock are both set each time, one
    // shown and the other hidden.
    levelToPlay = level;
    if (Text* t = levelNumberText.get()) t->text = std::to_string(levelToPlay);
    const bool open = unlocked();
    if (levelNumberText) levelNumberText->gameObject().setActive(open);
    if (lockIcon) lockIcon->setActive(!open);
}

void LevelSelectionButton::onEnable() {
    show(levelToPlay);
    // A cell shows other levels as the list scrolls: whether it is open is asked at the press.
    if (Button* b = gameObject().getComponent<Button>())
        own(b->onClick.connect([this] {
            if (unlocked()) btn_playSelectedLevel();  // a locked button does nothing when pressed
        }));
}

void LevelSelectionButton::onDisable() {
    // Empties the button's whole listener list. onEnable connects anew, so a cell switched off and
    // on again still starts one game per press.
    if (Button* b = gameObject().getComponent<Button>()) b->onClick.removeAllListeners();
}

void LevelSelectionButton::btn_playSelectedLevel() {
    ads_calls::ShowQuickInterstitial(world());
    // Stored before the start is requested, since the offline scene picks its level from this
    // value. Without a menu manager the level is still saved, but nothing is loaded.
    PrefsManager::CurrentLevel(world(), levelToPlay);
    if (GlimmoUIManager* menu = GlimmoUIManager::instance(world()).get()) menu->OnSinglePlayerPressed();
}

void LevelSelectionButton::inspect(Inspector& in) const { showFields(*this, in); }

// ---------------------------------------------------------------- level grid

int LevelGrid::rowCount() const { return columns > 0 ? (levelCount + columns - 1) / columns : 0; }

void LevelGrid::onEnable() {
    currentLevel = PrefsManager::CurrentLevel(world());
    ScrollView* view = scroll.get();
    if (view && levelCount > 0) {
        // The saved level's row in the middle of the view (the view clamps at both ends).
        const RectTransform* rect = view->gameObject().getComponent<RectTransform>();
        const float viewHeight = rect ? rect->rectSize().y : 0.f;
        // A saved level past the end, such as 101 of 100, is centred on the last level's row.
        const int row = rowOf(std::clamp(currentLevel, 1, levelCount));
        // The row's middle lies half a pitch below its top edge. With a margin of 20, a pitch of
        // 100, row 7 and a view 600 high, the offset is 20 + 750 - 300 = 470.
        view->setOffset({0.f, topMargin + cellPitch * (float(row) + 0.5f) - viewHeight / 2.f});
    }
    // Forces a full pass: the saved level or the unlocks may have changed while the list was
    // hidden, even if the first row has not.
    layOut(true);
}

void LevelGrid::lateUpdate() { layOut(false); }

void LevelGrid::layOut(bool refresh) {
    ScrollView* view = scroll.get();
    RectTransform* content = view ? view->content.get() : nullptr;
    // Columns and cellPitch are divisors further down, so neither may be zero.
    if (!content || columns <= 0 || cellPitch <= 0.f || !makeCell) return;
    const RectTransform* rect = view->gameObject().getComponent<RectTransform>();
    const float viewHeight = rect ? rect->rectSize().y : 0.f;
    // The rows on screen, and one more at each end: the view may move after this in the frame.
    const int shown = std::min(rowCount(), int(std::ceil(viewHeight / cellPitch)) + 3);
    const int wanted = std::min(levelCount, shown * columns);
    // The pool grows but is never shrunk here. A view 600 high with a pitch of 100 wants 6 + 3 = 9
    // rows, so 36 cells at four columns. A new cell has no place or label yet, hence the forced
    // refresh.
    while (int(cells_.size()) < wanted) {
        cells_.emplace_back(&makeCell(world(), content->gameObject()));
        refresh = true;
    }
    cellCount = int(cells_.size());
    const float top = view->offset().y - topMargin;
    // Starts one row above the view: offset 470 less margin 20 is 450, so row 4 is at the top and
    // the pool starts at row 3. The upper bound stops the pool at the last row, and the lower one
    // covers an offset above the first.
    const int first = std::clamp(int(std::floor(top / cellPitch)) - 1, 0, std::max(0, rowCount() - shown));
    // In most frames the first row is unchanged and the pass ends here, which keeps the call from
    // lateUpdate cheap.
    if (!refresh && first == firstRow) return;
    firstRow = first;
    for (int i = 0; i < int(cells_.size()); ++i) {
        LevelSelectionButton* cell = cells_[std::size_t(i)].get();
        if (!cell) continue;
        const int level = firstRow * columns + i + 1;
        GameObject& o = cell->gameObject();
        // The last row may be partly filled: with 98 levels in four columns, the cells for 99 and
        // 100 are switched off until scrolling gives them a real level again.
        if (level > levelCount) {
            o.setActive(false);
            continue;
        }
        const int row = (level - 1) / columns, col = (level - 1) % columns;
        RectTransform* rt = o.getComponent<RectTransform>();
        // The x is centred on the content and y runs downwards. With the same figures and first
        // row 3, slot 5 is level 18, in row 4 and column 1, placed at (-50, -470).
        if (rt)
            rt->anchoredPosition = {(float(col) - float(columns - 1) / 2.f) * cellPitch,
                                    -cellPitch * (float(row) + 0.5f) - topMargin};
        if (refresh || cell->levelToPlay != level) {
            o.name = "Level" + std::to_string(level);
            cell->show(level);
            if (Image* picture = o.getComponent<Image>()) picture->color = level == currentLevel ? currentColour : cellColour;
        }
        // Comes after show(), because a cell being switched on redraws itself from levelToPlay in
        // its onEnable.
        o.setActive(true);
    }
}

void LevelGrid::inspect(Inspector& in) const { showFields(*this, in); }

}  // namespace ct
