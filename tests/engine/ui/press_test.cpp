#include <gtest/gtest.h>

#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/ui/ui_fixture.h"

namespace ct {
namespace {

using test::UiWorld;

struct Clicks {
    int count = 0;
    void watch(Button& b) {
        b.onClick.connect([this] { ++count; }).release();
    }
};

TEST(UiPress, PressOnAButtonClicksItAndNeverReachesTheGame) {
    UiWorld ui;
    Button& play = ui.button("Play", {0.f, 0.f}, {300.f, 120.f});
    Clicks clicks;
    clicks.watch(play);
    glm::vec2 at = UiWorld::centre(play.gameObject());
    EXPECT_EQ(ui.world.service<UiSystem>().hitTest(at), &play.gameObject());

    ui.down(at);
    EXPECT_TRUE(ui.input().capturedByUi());
    EXPECT_FALSE(ui.input().pointerDown());
    EXPECT_TRUE(play.isPressed());
    EXPECT_EQ(clicks.count, 0);  // a click needs the release
    ui.up(at);
    EXPECT_FALSE(ui.input().pointerUp());
    EXPECT_EQ(clicks.count, 1);

    // A press on empty screen is the game's.
    ui.down({10.f, 10.f});
    EXPECT_TRUE(ui.input().pointerDown());
    ui.up({10.f, 10.f});
    EXPECT_TRUE(ui.input().pointerUp());
    EXPECT_EQ(clicks.count, 1);
}

TEST(UiPress, ClickNeedsPressAndReleaseOnTheSameButton) {
    UiWorld ui;
    Button& a = ui.button("A", {-200.f, 0.f}, {200.f, 200.f});
    Button& b = ui.button("B", {200.f, 0.f}, {200.f, 200.f});
    Clicks ca, cb;
    ca.watch(a);
    cb.watch(b);
    glm::vec2 pa = UiWorld::centre(a.gameObject()), pb = UiWorld::centre(b.gameObject());

    ui.down(pa);
    ui.up(pb);  // released on another button
    ui.down(pa);
    ui.up({10.f, 10.f});  // released on empty screen
    EXPECT_EQ(ca.count + cb.count, 0);

    ui.down(pa);
    ui.move(pb);
    ui.move(pa);  // dragged off and back
    ui.up(pa);
    EXPECT_EQ(ca.count, 1);
    EXPECT_EQ(cb.count, 0);
}

TEST(UiPress, TopmostTargetTakesThePress) {
    UiWorld ui;
    Button& under = ui.button("Under", {0.f, 0.f}, {400.f, 400.f});
    Button& over = ui.button("Over", {0.f, 0.f}, {200.f, 200.f});  // later sibling: on top
    Clicks cu, co;
    cu.watch(under);
    co.watch(over);
    glm::vec2 centre = UiWorld::centre(over.gameObject());
    glm::vec2 edge = centre + glm::vec2(80.f, 0.f);  // inside Under only (Over spans 50 px each way)

    ui.tap(centre);
    ui.tap(edge);
    EXPECT_EQ(co.count, 1);
    EXPECT_EQ(cu.count, 1);

    // A label with raycastTarget on a button passes the press to the button; one without is ignored.
    GameObject& label = ui.rect("Label", {0.f, 0.f}, {200.f, 200.f}, &over.gameObject());
    label.addComponent<Text>().text = "Go";
    ui.tap(centre);
    EXPECT_EQ(co.count, 2);

    // A full-screen panel that is no control still blocks everything under it.
    GameObject& blocker = ui.rect("Blocker", {0.f, 0.f}, {0.f, 0.f});
    blocker.getComponent<RectTransform>()->stretch();
    Image& veil = blocker.addComponent<Image>();
    ui.down(centre);
    EXPECT_FALSE(ui.input().pointerDown());
    ui.up(centre);
    EXPECT_EQ(co.count, 2);
    EXPECT_EQ(ui.world.service<UiSystem>().hitTest(centre), &blocker);

    veil.raycastTarget = false;  // drawn, but presses go through
    ui.tap(centre);
    EXPECT_EQ(co.count, 3);
    blocker.setActive(false);
    over.gameObject().setActive(false);  // hidden controls are not hit
    ui.tap(centre);
    EXPECT_EQ(cu.count, 2);
}

TEST(UiPress, HigherSortingOrderCanvasIsOnTop) {
    UiWorld ui;
    Button& back = ui.button("Back", {0.f, 0.f}, {300.f, 300.f});
    GameObject& popupRoot = ui.world.createObject("Popup");
    Canvas& popup = popupRoot.addComponent<Canvas>();
    GameObject& ok = ui.world.createObject("Ok", &popupRoot);
    rectTransformOf(ok).sizeDelta = {300.f, 300.f};
    ok.addComponent<Image>();
    Button& okButton = ok.addComponent<Button>();
    Clicks cb, co;
    cb.watch(back);
    co.watch(okButton);
    glm::vec2 at = UiWorld::centre(ok);

    ui.canvas->sortingOrder = 5;  // the earlier canvas now draws over the popup
    ui.tap(at);
    popup.sortingOrder = 10;
    ui.tap(at);
    EXPECT_EQ(cb.count, 1);
    EXPECT_EQ(co.count, 1);
}

TEST(UiPress, NonInteractableButtonSwallowsThePressWithoutClicking) {
    UiWorld ui;
    Button& buy = ui.button("Buy", {0.f, 0.f}, {300.f, 120.f});
    Clicks clicks;
    clicks.watch(buy);
    buy.interactable = false;
    glm::vec2 at = UiWorld::centre(buy.gameObject());

    ui.down(at);
    EXPECT_FALSE(ui.input().pointerDown());
    EXPECT_FALSE(buy.isPressed());
    ui.up(at);
    EXPECT_EQ(clicks.count, 0);
    EXPECT_EQ(buy.gameObject().getComponent<Image>()->tint, buy.disabledColor);
    buy.click();  // programmatic clicks respect it too
    EXPECT_EQ(clicks.count, 0);

    buy.interactable = true;
    ui.down(at);
    EXPECT_EQ(buy.gameObject().getComponent<Image>()->tint, buy.pressedColor);
    ui.up(at);
    EXPECT_EQ(clicks.count, 1);
    EXPECT_EQ(buy.gameObject().getComponent<Image>()->tint, buy.normalColor);
}

TEST(UiPress, ButtonHiddenWhilePressedDoesNotClick) {
    UiWorld ui;
    Button& b = ui.button("B", {0.f, 0.f}, {300.f, 300.f});
    Clicks clicks;
    clicks.watch(b);
    glm::vec2 at = UiWorld::centre(b.gameObject());
    ui.down(at);
    b.gameObject().setActive(false);
    ui.up(at);
    b.gameObject().setActive(true);
    EXPECT_EQ(clicks.count, 0);
    EXPECT_FALSE(ui.input().pointerUp());  // the release of a UI press stays the UI's
}

}  // namespace
}  // namespace ct
