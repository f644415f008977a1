/*
 * Runs the boot scene as one coroutine: a fixed wait, a bar filled from the game clock, then an
 * asynchronous scene load chosen by a stored first-run flag. The flag is read only once the bar is
 * full, and the branch that finds it set also writes the saved level before it loads the offline
 * scene. The persistent holder has no part in that sequence; it claims a place in the world's
 * registry and keeps its object through scene loads.
 */
#include "game/flow/boot.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/image.h"
#include "game/content/scene_names.h"
#include "game/save/prefs_manager.h"
#include "game/flow/service_calls.h"

namespace ct {

void SceneLoader::start() { startRoutine(Boot()); }

Routine SceneLoader::Boot() {
    co_await waitSeconds(kFirstWait);
    float t = 0.f;
    float fill = 0.f;
    while (fill != 1.f) {
        co_await nextFrame();
        t += world().clock().deltaTime();
        // The clamp lands on exactly 1, which lets the loop's exact comparison end: a frame that
        // takes t from 0.98 to 1.01 gives 1.
        fill = std::clamp(t, 0.f, 1.f);
        if (Image* bar = LoadingFiller.get()) bar->fillAmount = fill;
    }
    std::shared_ptr<AsyncOperation> load;
    SettingsStore& store = prefs(world());
    if (store.getInt(prefs_keys::kFirstTime.name, prefs_keys::kFirstTime.fallback) == 1) {
        PrefsManager::CurrentLevel(world(), 1);
        load = world().loadSceneAsync(kOfflineGameplayScene);
        store.setInt(prefs_keys::kFirstTime.name, 0);  // in the same step: any later launch goes to the menu
    } else {
        ads_calls::ShowBannerAd(world());
        // A build without the menu goes on with the offline game rather than stay on the bar.
        const char* next = world().hasScene(kMainMenuScene) ? kMainMenuScene : kOfflineGameplayScene;
        if (!world().hasScene(kMainMenuScene)) log::warn("boot: no menu scene \"main\"; opening OfflineGameplay");
        load = world().loadSceneAsync(next);
    }
    while (!load->isDone) co_await endOfFrame();
}

Ref<PersistantObjects> PersistantObjects::Instance(World& world) { return world.registry().get<PersistantObjects>(); }

void PersistantObjects::onCreate() {
    // A duplicate leaves here, so only the holder of the place is marked to survive loads.
    if (!claimSingleton<PersistantObjects>()) return;
    world().dontDestroyOnLoad(gameObject());
}

void SceneLoader::inspect(Inspector& in) const { showFields(*this, in); }

}  // namespace ct
