/*
 * Keeps one persistent strip in step with the store's message for the player. addSaveNotice builds
 * the canvas and hands the strip and its text to the component, whose onCreate keeps the object
 * across scene loads and runs the first update. Each update copies the store's current line into
 * the text and shows the strip only while that line is not empty.
 */
#include "game/services/save_notice.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"

namespace ct {

void SaveNotice::onCreate() {
    if (!claimSingleton<SaveNotice>()) return;
    world().dontDestroyOnLoad(gameObject());
    update();  // a second copy says so on its first frame
}

void SaveNotice::update() {
    SettingsStore& store = prefs(world());
    sinceRetry_ += world().clock().unscaledDeltaTime();
    // The retry comes before the line is read, so its outcome can show in the same frame. The
    // timer restarts from zero, so a frame of 3.5 s causes one retry, not three.
    if (sinceRetry_ >= kRetrySeconds) {
        sinceRetry_ = 0.f;
        store.retry();
    }
    const std::string line = store.playerNotice();
    if (Text* t = message.get())
        if (t->text != line) t->text = line;
    // True only on a mismatch: shown with an empty line, or hidden with text to show. setActive is
    // therefore called on a change, not every frame.
    if (strip && strip->activeSelf() == line.empty()) strip->setActive(!line.empty());
}

void SaveNotice::inspect(Inspector& in) const {
    in.field("strip", FieldValue::object(strip.get()));
    in.field("message", FieldValue::of(message ? message->text : std::string()));
}

void addSaveNotice(World& world) {
    if (world.registry().has<SaveNotice>()) return;
    world.batch([&] {
        GameObject& root = ui::rootCanvas(world, "SaveNotice", SaveNotice::kSortingOrder);
        auto& notice = root.addComponent<SaveNotice>();
        GameObject& strip = ui::place(world, "Strip", root, {0.5f, 1.f}, {0.f, -60.f}, {1080.f, 120.f});
        Image& back = ui::picture(strip, "", {0.55f, 0.12f, 0.2f, 0.92f}, true);
        back.preserveAspect = false;
        back.raycastTarget = false;  // the screen under it keeps its presses
        Text& text = ui::label(ui::fill(world, "Message", strip), "", 34.f, {1.f, 0.97f, 0.92f, 1.f}, true);
        text.wrap = true;
        notice.strip = strip;
        notice.message = text;
        strip.setActive(false);
    });
}

}  // namespace ct
