// Back (Key::Back): the top screen's BackAction takes it, one screen a press.
#include <gtest/gtest.h>

#include "engine/ui/back_action.h"
#include "engine/ui/input_field.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/ui/ui_fixture.h"

namespace ct {
namespace {

using test::UiWorld;

// Builds two screens under one fixture, a full-size one and a popup, each with a BackAction tied
// to its own button, and counts the clicks that Back causes. The tests send presses through back()
// and read the counters and active flags to see which screen took each press. The popup's handler
// also hides it, so the next press can reach the screen below.
struct Screens : UiWorld {
    GameObject& screen = rect("Screen", {0.f, 0.f}, {1080.f, 1920.f});
    Button& exit = button("Exit", {-400.f, 800.f}, {110.f, 110.f}, &screen);
    GameObject& popup = rect("Popup", {0.f, 0.f}, {800.f, 800.f});
    Button& close = button("Close", {300.f, 300.f}, {110.f, 110.f}, &popup);
    int exits = 0, closes = 0;

    Screens() {
        screen.addComponent<BackAction>().button = exit;
        popup.addComponent<BackAction>().button = close;
        exit.onClick.connect([this] { ++exits; }).release();
        close.onClick
            .connect([this] {
                ++closes;
                popup.setActive(false);
            })
            .release();
    }
    // Runs one frame per key, so each call counts as one press and its effect can be checked on
    // return.
    void back() {
        input().key(Key::Back);
        step();
    }
};

TEST(Back, ClosesTheTopPopupFirstThenActsOnTheScreenBelow) {
    Screens s;
    s.step();
    EXPECT_EQ(BackAction::top(s.world), s.popup.getComponent<BackAction>());
    s.back();
    EXPECT_EQ(s.closes, 1);
    EXPECT_EQ(s.exits, 0);
    EXPECT_FALSE(s.popup.activeSelf());
    s.back();
    EXPECT_EQ(s.exits, 1);
    EXPECT_EQ(s.closes, 1);
}

TEST(Back, AHiddenOrDisabledButtonSwallowsBackInsteadOfPassingItDown) {
    Screens s;
    // Only the button is hidden; the popup stays active, so its BackAction still takes the press
    // and neither counter moves.
    s.close.gameObject().setActive(false);  // an ad whose close button is not shown yet
    s.step();
    s.back();
    EXPECT_EQ(s.closes, 0);
    EXPECT_EQ(s.exits, 0);
    EXPECT_FALSE(s.popup.getComponent<BackAction>()->acts());
    s.close.gameObject().setActive(true);
    s.close.interactable = false;
    s.back();
    // Neither counter ever goes down, so a zero sum proves both are still zero.
    EXPECT_EQ(s.closes + s.exits, 0);
}

TEST(Back, AHigherCanvasTakesBackAndAFocusedFieldOnlyEndsItsEditing) {
    Screens s;
    GameObject& overlay = s.world.createObject("Overlay");
    overlay.addComponent<Canvas>().sortingOrder = 10;
    rectTransformOf(overlay);
    auto& ask = overlay.addComponent<BackAction>();
    // No button is set here: the press switches off the overlay object itself.
    ask.closeObject = true;
    GameObject& fieldObject = s.rect("Field", {0.f, -500.f}, {600.f, 120.f}, &s.screen);
    fieldObject.addComponent<Image>();
    auto& field = fieldObject.addComponent<InputField>();
    int ended = 0;
    field.onEndEdit.connect([&](const std::string&) { ++ended; }).release();
    s.step();
    // The field sits on the lowest screen, yet its focus takes the first press; the second closes
    // the overlay and the third the popup.
    ui(s.world).focus(&field);
    s.back();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(overlay.activeSelf());  // the keyboard went first
    s.back();
    EXPECT_FALSE(overlay.activeSelf());
    EXPECT_EQ(s.closes, 0);
    s.back();
    EXPECT_EQ(s.closes, 1);
}

}  // namespace
}  // namespace ct
