/*
 * Small independent components for labels, timed panels, a spinning icon and a random background.
 * They share no state and act from their own lifecycle calls: the level label and the icon work on
 * every update, while the panel, the timer and the background do their work on each enabling.
 */
#include "game/flow/widgets.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/device/device_service.h"
#include "engine/log/log.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/save/prefs_manager.h"

namespace ct {

namespace {
FieldValue pathOf(const Component* c) { return FieldValue::object(c ? &c->gameObject() : nullptr); }
}  // namespace

void CurrentLevelText::update() {
    if (currentLevelText) currentLevelText->text = "LEVEL " + std::to_string(PrefsManager::CurrentLevel(world()));
}

void CurrentLevelText::inspect(Inspector& in) const { in.field("currentLevelText", pathOf(currentLevelText.get())); }

void GemsText::onCreate() { gemsText = gameObject().getComponent<Text>(); }

void GemsText::inspect(Inspector& in) const { in.field("gemsText", pathOf(gemsText.get())); }

void blackPanel::onEnable() {
    // invoke counts game seconds, so a time scale left at 0 would keep the panel up for good.
    world().clock().setTimeScale(1.f);
    if (panel) panel->setActive(true);
    invoke("panelActive", kShowSeconds, [this] { panelActive(); });
}

void blackPanel::panelActive() {
    if (panel) panel->setActive(false);
}

void blackPanel::inspect(Inspector& in) const {
    in.field("panel", FieldValue::object(panel.get()));
}

void DisableAfterTime::onEnable() {
    invoke("disable", time, [this] { disable(); });
}

// Drops the pending call when the object is switched off early, so the next enabling gets its full
// time and isn't cut short by the old one.
void DisableAfterTime::onDisable() { cancelInvoke("disable"); }

void DisableAfterTime::disable() { gameObject().setActive(false); }

void DisableAfterTime::inspect(Inspector& in) const { in.field("time", FieldValue::of(time)); }

void rotateLoadingIcon::update() {
    // RotationSpeed is in degrees per second: 90 over a 0.02 s frame turns 1.8 degrees.
    // Multiplying on the right turns the icon about its own z axis.
    const float degrees = RotationSpeed * world().clock().deltaTime();
    Transform& t = transform();
    t.localRotation = t.localRotation * glm::angleAxis(glm::radians(degrees), glm::vec3(0.f, 0.f, 1.f));
}

void rotateLoadingIcon::inspect(Inspector& in) const { in.field("RotationSpeed", FieldValue::of(RotationSpeed)); }

void SkyboxColorChanger::onEnable() {
    if (Backgrounds.empty()) {
        log::warn("'" + gameObject().path() + "': SkyboxColorChanger has no backgrounds to choose from");
        return;
    }
    // The upper limit is the size, one past the last index, so the lookup relies on randomRangeInt
    // excluding it. The empty list has to be turned away before this.
    const int pick = device(world()).randomRangeInt(0, int(Backgrounds.size()));
    if (Render) Render->sprite = Backgrounds[std::size_t(pick)];
}

void SkyboxColorChanger::inspect(Inspector& in) const {
    std::vector<FieldValue> names;
    for (const auto& b : Backgrounds) names.push_back(FieldValue::of(b));
    in.field("Backgrounds", FieldValue::list(std::move(names)));
    in.field("Render", pathOf(Render.get()));
}

}  // namespace ct
