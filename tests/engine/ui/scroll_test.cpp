// A scroll view over a long list: drags move it, a press that turns into a drag clicks nothing,
// what the mask hides cannot be pressed, and a fling slows down and stops at the end.
#include <gtest/gtest.h>

#include "engine/ui/scroll_view.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/ui/ui_fixture.h"

namespace ct {
namespace {

using test::UiWorld;

// A 600x800 view at the centre of the 1080x1920 canvas, with 100 rows of 150 units.
struct List {
    UiWorld ui;
    ScrollView* view = nullptr;
    RectTransform* content = nullptr;
    std::vector<int> clicks = std::vector<int>(100, 0);
    std::vector<Button*> rows;

    List() {
        ui.world.batch([&] {
            GameObject& v = ui.rect("View", {0.f, 0.f}, {600.f, 800.f});
            v.addComponent<Image>();  // takes presses between the rows
            v.addComponent<RectMask>();
            view = &v.addComponent<ScrollView>();
            GameObject& c = ui.rect("Content", {0.f, 0.f}, {600.f, 100 * 150.f}, &v);
            content = c.getComponent<RectTransform>();
            content->anchorMin = content->anchorMax = {0.5f, 1.f};
            content->pivot = {0.5f, 1.f};
            view->content = content;
            for (int i = 0; i < 100; ++i) {
                Button& b = ui.button("Row" + std::to_string(i), {0.f, -75.f - 150.f * float(i)}, {560.f, 140.f}, &c);
                RectTransform* rt = b.gameObject().getComponent<RectTransform>();
                rt->anchorMin = rt->anchorMax = {0.5f, 1.f};
                b.onClick.connect([this, i] { ++clicks[std::size_t(i)]; }).release();
                rows.push_back(&b);
            }
        });
        ui.step();
    }
};

TEST(ScrollView, ADragMovesTheListAndClicksNothing) {
    List l;
    const glm::vec2 start = UiWorld::centre(l.rows[1]->gameObject());
    l.ui.down(start);
    for (int i = 1; i <= 10; ++i) l.ui.move(start + glm::vec2(0.f, 20.f * float(i)));  // 200 px up
    l.ui.up(start + glm::vec2(0.f, 200.f));
    EXPECT_EQ(l.clicks[1], 0);
    EXPECT_GT(l.view->offset().y, 300.f);  // 200 px at 0.5 px per unit
}

TEST(ScrollView, WhatTheMaskHidesCannotBePressedAndATapStillClicks) {
    List l;
    // Row 6 lies just below the view, still on the screen: clipped away, it takes no press.
    const glm::vec2 hidden = UiWorld::centre(l.rows[6]->gameObject());
    ASSERT_GT(hidden.y, 0.f);
    l.ui.tap(hidden);
    EXPECT_EQ(l.clicks[6], 0);
    l.ui.tap(l.rows[0]->gameObject());
    EXPECT_EQ(l.clicks[0], 1);
}

TEST(ScrollView, AFlingSlowsDownAndStopsAtTheEnd) {
    List l;
    l.view->beginDrag();
    l.view->drag({0.f, 4000.f}, 1.f / 60.f);  // a very fast flick
    l.view->endDrag();
    EXPECT_GT(l.view->velocity().y, 0.f);
    float last = l.view->offset().y;
    for (int i = 0; i < 600 && l.view->velocity().y != 0.f; ++i) {
        l.ui.step();
        EXPECT_GE(l.view->offset().y, last);
        last = l.view->offset().y;
    }
    EXPECT_EQ(l.view->velocity().y, 0.f);
    EXPECT_LE(l.view->offset().y, l.view->maxOffset().y);
    EXPECT_FLOAT_EQ(l.view->maxOffset().y, 100 * 150.f - 800.f);
    l.view->setOffset({0.f, 1e9f});
    EXPECT_FLOAT_EQ(l.view->offset().y, l.view->maxOffset().y);
}

}  // namespace
}  // namespace ct
