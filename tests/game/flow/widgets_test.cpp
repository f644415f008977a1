// The small widgets: the level caption, the cover, the self-disabling object, the spinner and the
// background picker.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/flow/widgets.h"

namespace ct {
namespace {

constexpr float kDt = 1.f / 60.f;

// The added half rounds to the nearest frame, since s / kDt can land just under a whole number and
// truncation would then drop a frame.
void stepSeconds(World& w, float s) {
    for (int i = 0, n = int(s / kDt + 0.5f); i < n; ++i) w.step(kDt);
}

// Creates the object and its component in one batch and returns the component, which the world
// owns. The object's address is handed out only when the caller asks for it.
template <class T>
T& make(World& w, const std::string& name, GameObject** out = nullptr) {
    T* c = nullptr;
    w.batch([&] {
        GameObject& o = w.createObject(name);
        c = &o.addComponent<T>();
        if (out) *out = &o;
    });
    return *c;
}

TEST(Widgets, LevelCaptionFollowsTheSavedLevelWithinAFrame) {
    World w;
    Text* text = nullptr;
    auto& caption = make<CurrentLevelText>(w, "Caption");
    w.batch([&] { text = &caption.gameObject().addComponent<Text>(); });
    caption.currentLevelText = text;
    w.step(kDt);
    EXPECT_EQ(text->text, "LEVEL 1") << "nothing saved";
    prefs(w).setInt("CurrentLevel", 12);
    w.step(kDt);
    EXPECT_EQ(text->text, "LEVEL 12");
    // With the reference emptied, the saved 13 must not reach the widget, which keeps "LEVEL 12".
    caption.currentLevelText.reset();
    prefs(w).setInt("CurrentLevel", 13);
    w.step(kDt);  // unset: nothing happens
    EXPECT_EQ(text->text, "LEVEL 12");
}

TEST(Widgets, GemsTextTakesItsOwnTextWidget) {
    World w;
    GemsText* g = nullptr;
    Text* t = nullptr;
    w.batch([&] {
        GameObject& o = w.createObject("Gems");
        // The Text is added before GemsText and never assigned to it, so GemsText has to find it
        // on its own object.
        t = &o.addComponent<Text>();
        g = &o.addComponent<GemsText>();
    });
    EXPECT_EQ(g->text(), t);
}

TEST(Widgets, CoverRunsTheClockAndLiftsItselfTwoSecondsAfterEachEnabling) {
    World w;
    GameObject* holder = nullptr;
    GameObject* cover = nullptr;
    w.batch([&] {
        holder = &w.createObject("Holder");
        cover = &w.createObject("Cover");
        // The holder is off while the component is added and its panel set, so the enabling below
        // is the first one and already finds the cover.
        holder->setActive(false);
    });
    auto* panel = &holder->addComponent<blackPanel>();
    panel->panel = cover;
    cover->setActive(false);
    w.clock().setTimeScale(0.f);
    holder->setActive(true);
    EXPECT_FLOAT_EQ(w.clock().timeScale(), 1.f);
    EXPECT_TRUE(cover->activeSelf());
    stepSeconds(w, 1.9f);
    EXPECT_TRUE(cover->activeSelf());
    stepSeconds(w, 0.2f);
    EXPECT_FALSE(cover->activeSelf());
}

TEST(Widgets, DisableAfterTimeWaitsTheFullTimeAgainAfterAnEarlySwitchOff) {
    World w;
    GameObject* o = nullptr;
    auto& d = make<DisableAfterTime>(w, "Toast", &o);
    d.time = 3.f;
    o->setActive(false);
    o->setActive(true);  // re-arm with the new time
    stepSeconds(w, 1.f);
    o->setActive(false);
    o->setActive(true);
    // By now 3.5 s have passed since the first arming but only 2.5 s since the second. A timer
    // that survived the switch-off would have fired 2 s into this stretch.
    stepSeconds(w, 2.5f);
    EXPECT_TRUE(o->activeSelf()) << "3 s from the re-enabling, not 2 s";
    stepSeconds(w, 0.6f);
    EXPECT_FALSE(o->activeSelf());
}

TEST(Widgets, SpinnerTurnsByItsSpeedAboutZ) {
    struct Case {
        float speed, seconds, degrees;
    };
    // The expected angle is speed times seconds. At 180 degrees a second a frame turns 3 degrees,
    // so 30 frames give 90, and one frame too many or too few already breaks the tolerance of 2.
    for (const Case c : {Case{-90.f, 1.f, -90.f}, Case{0.f, 1.f, 0.f}, Case{180.f, 0.5f, 90.f}}) {
        World w;
        GameObject* o = nullptr;
        make<rotateLoadingIcon>(w, "Spinner", &o).RotationSpeed = c.speed;
        stepSeconds(w, c.seconds);
        const float z = glm::degrees(glm::eulerAngles(o->transform().localRotation).z);
        EXPECT_NEAR(z, c.degrees, 2.f) << "speed " << c.speed;
    }
}

TEST(Widgets, BackgroundPickerShowsOneOfItsSprites) {
    World w;
    GameObject* o = nullptr;
    Image* image = nullptr;
    w.batch([&] {
        o = &w.createObject("Sky");
        image = &o->addComponent<Image>();
        o->setActive(false);
    });
    auto& sky = o->addComponent<SkyboxColorChanger>();
    sky.Render = image;
    sky.Backgrounds = {"background"};
    o->setActive(true);
    EXPECT_EQ(image->sprite, "background");

    sky.Backgrounds = {"a", "b", "c"};
    bool seen[3] = {false, false, false};
    // A sprite is picked at each enabling. If the three are equally likely, the chance that 60
    // picks miss one of them is below one in a billion.
    for (int i = 0; i < 60; ++i) {
        o->setActive(false);
        o->setActive(true);
        ASSERT_TRUE(image->sprite == "a" || image->sprite == "b" || image->sprite == "c") << image->sprite;
        // The first letter gives the index, 'a' being 0; the ASSERT above keeps it within the
        // three entries.
        seen[image->sprite[0] - 'a'] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);

    // With an empty list there is no index to pick, so enabling must leave the sprite as it was.
    sky.Backgrounds.clear();
    image->sprite = "kept";
    o->setActive(false);
    o->setActive(true);
    EXPECT_EQ(image->sprite, "kept") << "no backgrounds: the image is left alone";
}

}  // namespace
}  // namespace ct
