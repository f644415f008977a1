#include <cmath>

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/ui/orientation_layout.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "tests/engine/ui/ui_fixture.h"

namespace ct {
namespace {

using test::UiWorld;

void expectRect(glm::vec4 got, glm::vec4 want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
    EXPECT_NEAR(got.w, want.w, 1e-3f);
}

TEST(Canvas, ScaleFactorBlendsWidthAndHeightRatiosLogarithmically) {
    struct Case {
        int w, h;
        float match, want;
    } cases[] = {
        {540, 960, 0.5f, 0.5f},      // same aspect: both ratios agree
        {1080, 1080, 0.f, 1.f},      // follows the width
        {1080, 1080, 1.f, 0.5625f},  // follows the height
        {1080, 1080, 0.5f, 0.75f},   // geometric mean of 1 and 0.5625
        {2160, 1920, 0.5f, std::sqrt(2.f)},
    };
    for (const Case& c : cases) {
        UiWorld ui(c.w, c.h);
        ui.canvas->scaleMode = ScaleMode::MatchWidthOrHeight;
        ui.canvas->matchWidthOrHeight = c.match;
        EXPECT_NEAR(ui.canvas->scaleFactor(), c.want, 1e-4f) << c.w << "x" << c.h << " match " << c.match;
    }
}

TEST(RectTransform, PinnedAndStretchedRectsFollowTheWindowSize) {
    struct Case {
        int w, h;
        glm::vec4 pinned, stretched;
    } cases[] = {
        // 540x960: scale 0.5, canvas 1080x1920 units
        {540, 960, {270.f, 430.f, 100.f, 50.f}, {10.f, 0.f, 520.f, 480.f}},
        // 1080x1080: scale 0.75, canvas 1440x1440 units
        {1080, 1080, {540.f, 465.f, 150.f, 75.f}, {15.f, 0.f, 1050.f, 540.f}},
    };
    for (const Case& c : cases) {
        UiWorld ui(c.w, c.h);
        ui.canvas->scaleMode = ScaleMode::MatchWidthOrHeight;
        RectTransform& pinned =
            *ui.rect("Pinned", {100.f, -50.f}, {200.f, 100.f}).getComponent<RectTransform>();
        // Bottom half of the screen with 20-unit side margins, pivot on its bottom edge.
        RectTransform& band = *ui.rect("Band", {0.f, 0.f}, {-40.f, 0.f}).getComponent<RectTransform>();
        band.setAnchors({0.f, 0.f}, {1.f, 0.5f});
        band.pivot = {0.5f, 0.f};
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        expectRect(pinned.screenRect(), c.pinned);
        expectRect(band.screenRect(), c.stretched);
    }
}

TEST(RectTransform, ParentScaleAndPivotCarryToChildren) {
    UiWorld ui;  // 540x960, 0.5 px per unit
    GameObject& panel = ui.rect("Panel", {0.f, 0.f}, {400.f, 400.f});
    panel.transform().localScale = {0.5f, 0.5f, 1.f};
    GameObject& corner = ui.rect("Corner", {0.f, 0.f}, {100.f, 100.f}, &panel);
    RectTransform& rt = *corner.getComponent<RectTransform>();
    rt.setAnchors({1.f, 1.f}, {1.f, 1.f});
    rt.pivot = {1.f, 1.f};
    // The panel spans 100 px around the screen centre (270, 480); its top-right corner is at (320, 530).
    expectRect(rt.screenRect(), {295.f, 505.f, 25.f, 25.f});
    EXPECT_FLOAT_EQ(rt.screenScale().x, 0.25f);
    EXPECT_TRUE(rt.containsScreenPoint({300.f, 510.f}));
    EXPECT_FALSE(rt.containsScreenPoint({290.f, 510.f}));

    // A plain object in between (no RectTransform) passes its parent's rect through.
    GameObject& group = ui.world.createObject("Group", &panel);
    GameObject& inner = ui.rect("Inner", {0.f, 0.f}, {0.f, 0.f}, &group);
    inner.getComponent<RectTransform>()->stretch();
    expectRect(inner.getComponent<RectTransform>()->screenRect(), {220.f, 430.f, 100.f, 100.f});
}

TEST(Canvas, CameraCanvasFillsTheCameraViewport) {
    UiWorld ui;
    GameObject& camObject = ui.world.createObject("TopCamera");
    Camera& cam = camObject.addComponent<Camera>();
    cam.rect = {0.f, 0.5f, 1.f, 0.5f};  // top half: 540x480 px
    ui.canvas->worldCamera = &cam;
    ui.canvas->scaleMode = ScaleMode::MatchWidthOrHeight;
    ui.canvas->matchWidthOrHeight = 0.f;
    EXPECT_NEAR(ui.canvas->scaleFactor(), 0.5f, 1e-5f);
    RectTransform& full = *ui.rect("Full", {0.f, 0.f}, {0.f, 0.f}).getComponent<RectTransform>();
    full.stretch();
    expectRect(full.screenRect(), {0.f, 480.f, 540.f, 480.f});
}

TEST(Canvas, ExpandFollowsTheLimitingSideSoTheReferenceRectIsAlwaysWhole) {
    struct Case {
        int w, h;
        float scale;
        glm::vec2 units;  // the canvas's size in reference units
    } cases[] = {
        {540, 960, 0.5f, {1080.f, 1920.f}},
        {720, 1600, 2.f / 3.f, {1080.f, 2400.f}},     // a tall phone: more height, never less width
        {768, 1024, 1024.f / 1920.f, {1440.f, 1920.f}},  // 3:4: the height limits
        // Landscape turns the reference rect: 1920x1080, a control as big as on the portrait phone.
        {960, 540, 0.5f, {1920.f, 1080.f}},
        {1280, 720, 2.f / 3.f, {1920.f, 1080.f}},
        {1024, 768, 1024.f / 1920.f, {1920.f, 1440.f}},  // 4:3: the width limits
        {2560, 1080, 1.f, {2560.f, 1080.f}},             // 21:9: the height limits
        {1080, 1080, 0.5625f, {1920.f, 1920.f}},         // square is portrait
    };
    for (const Case& c : cases) {
        UiWorld ui(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_NEAR(ui.canvas->scaleFactor(), c.scale, 1e-4f);
        EXPECT_NEAR(ui.canvas->size().x, c.units.x, 0.01f);
        EXPECT_NEAR(ui.canvas->size().y, c.units.y, 0.01f);
        EXPECT_EQ(ui.canvas->landscape(), c.w > c.h);
    }
    UiWorld fixed(1280, 720);
    fixed.canvas->turnsWithScreen = false;  // the portrait reference kept: the height limits
    EXPECT_NEAR(fixed.canvas->scaleFactor(), 0.375f, 1e-4f);
}

TEST(OrientationLayout, ALandscapeWindowGetsTheLandscapePlacementsAndALiveResizeSwitchesBack) {
    UiWorld ui(540, 960);
    GameObject& column = ui.rect("Column", {0.f, 300.f}, {600.f, 140.f});
    GameObject& untouched = ui.rect("Untouched", {0.f, -300.f}, {100.f, 100.f});
    auto& turn = ui.root->addComponent<OrientationLayout>();
    turn.add(column, {0.f, 0.5f}, {400.f, 0.f});  // landscape: the left side, its own size kept
    ui.step();
    EXPECT_FALSE(turn.landscape());
    expectRect(column.getComponent<RectTransform>()->screenRect(), {120.f, 595.f, 300.f, 70.f});

    // Resized past square: the switch is made before presses are routed, within the frame.
    ui.world.screenWidth = 960;
    ui.world.screenHeight = 540;
    ui.step();
    EXPECT_TRUE(turn.landscape());
    expectRect(column.getComponent<RectTransform>()->screenRect(), {50.f, 235.f, 300.f, 70.f});
    expectRect(untouched.getComponent<RectTransform>()->screenRect(), {455.f, 95.f, 50.f, 50.f});

    ui.world.screenWidth = 540;
    ui.world.screenHeight = 960;
    ui.step();
    EXPECT_FALSE(turn.landscape());
    expectRect(column.getComponent<RectTransform>()->screenRect(), {120.f, 595.f, 300.f, 70.f});

    // Shown again on a landscape window: it is laid out for it before its first frame.
    ui.root->setActive(false);
    ui.world.screenWidth = 960;
    ui.world.screenHeight = 540;
    ui.root->setActive(true);
    EXPECT_TRUE(turn.landscape());
    expectRect(column.getComponent<RectTransform>()->screenRect(), {50.f, 235.f, 300.f, 70.f});
}

TEST(Canvas, TheSafeAreaIsLeftFreeByCanvasesAndCameras) {
    UiWorld ui(540, 960);
    ui.world.safeArea = {.top = 60, .right = 10, .bottom = 40, .left = 20};
    GameObject& full = ui.rect("Full", {0.f, 0.f}, {0.f, 0.f});
    full.getComponent<RectTransform>()->stretch();
    expectRect(full.getComponent<RectTransform>()->screenRect(), {20.f, 40.f, 510.f, 860.f});
    // A top-right corner pin stays clear of the notch and the side inset.
    GameObject& corner = ui.rect("Corner", {0.f, 0.f}, {100.f, 100.f});
    RectTransform& rt = *corner.getComponent<RectTransform>();
    rt.setAnchors({1.f, 1.f}, {1.f, 1.f});
    rt.pivot = {1.f, 1.f};
    const glm::vec4 r = rt.screenRect();
    EXPECT_NEAR(r.x + r.z, 530.f, 1e-3f);
    EXPECT_NEAR(r.y + r.w, 900.f, 1e-3f);
    Camera& cam = ui.world.createObject("Cam").addComponent<Camera>();
    cam.rect = {0.f, 0.5f, 1.f, 0.5f};
    expectRect(cam.pixelRect(), {20.f, 470.f, 510.f, 430.f});
}

TEST(RectTransform, FitInParentShrinksATooBigCardAndItsChildrenButNeverGrowsOne) {
    UiWorld ui(1280, 720);
    ui.canvas->turnsWithScreen = false;  // 3413x1920 units
    GameObject& card = ui.rect("Card", {0.f, 0.f}, {1000.f, 2400.f});
    card.getComponent<RectTransform>()->fitInParent = true;
    GameObject& button = ui.rect("Button", {0.f, -1100.f}, {400.f, 200.f}, &card);
    const glm::vec4 c = card.getComponent<RectTransform>()->screenRect();
    expectRect(c, {640.f - 150.f, 0.f, 300.f, 720.f});  // 2400 units squeezed into 1920
    const glm::vec4 b = button.getComponent<RectTransform>()->screenRect();
    EXPECT_GE(b.y, c.y - 1e-3f);  // the bottom button stays on the card, on screen
    EXPECT_NEAR(b.z, 400.f * 0.375f * 0.8f, 1e-3f);

    GameObject& small = ui.rect("Small", {0.f, 0.f}, {300.f, 300.f});
    small.getComponent<RectTransform>()->fitInParent = true;
    EXPECT_NEAR(small.getComponent<RectTransform>()->screenRect().z, 300.f * 0.375f, 1e-3f);

    // A margin is kept from the parent's edges, on the room each side of a card moved off centre.
    card.getComponent<RectTransform>()->fitMargin = 60.f;
    card.getComponent<RectTransform>()->anchoredPosition = {0.f, 120.f};
    const glm::vec4 m = card.getComponent<RectTransform>()->screenRect();
    EXPECT_NEAR(m.y + m.w, 720.f - 60.f * 0.375f, 1e-3f);  // the nearer edge: the top
    EXPECT_NEAR(m.w, (960.f - 120.f - 60.f) * 2.f * 0.375f, 1e-3f);
}

TEST(Text, AFitWidthLineIsDrawnSmallerUntilItsMeasuredWidthFitsItsRect) {
    UiWorld ui(540, 960);  // 0.5 px per unit
    GameObject& box = ui.rect("Name", {0.f, 0.f}, {400.f, 100.f});  // 200 x 50 px
    Text& t = box.addComponent<Text>();
    t.fontSize = 60.f;  // 30 px
    t.wrap = false;
    t.text = std::string(16, 'W');
    RectTransform& rt = *box.getComponent<RectTransform>();
    EXPECT_FLOAT_EQ(t.drawnLineHeight(rt), 30.f) << "not asked to fit";
    t.fitWidth = true;
    EXPECT_FLOAT_EQ(t.drawnLineHeight(rt), 30.f) << "no measure (headless): as authored";
    // A font whose letters are 0.8 of the line wide, in whole pixels.
    ui.world.service<TextMeasure>().width = [](const std::string& s, float line, bool) {
        return std::ceil(float(s.size()) * 0.8f * std::floor(line));
    };
    const float fitted = t.drawnLineHeight(rt);
    EXPECT_LE(std::ceil(16.f * 0.8f * std::floor(fitted)), 200.f);
    EXPECT_GT(fitted, 12.f) << "no smaller than it must be";
    t.text = "WW";
    EXPECT_FLOAT_EQ(t.drawnLineHeight(rt), 30.f) << "a short name keeps its size";
    t.text = std::string(16, 'W');
    t.wrap = true;
    EXPECT_FLOAT_EQ(t.drawnLineHeight(rt), 30.f) << "a wrapped text wraps instead";
}

TEST(UiBuild, RowCentresSpreadItemsAndCloseTheGapsWhenTheRowIsTooWide) {
    EXPECT_EQ(ui::rowCentres(3, 100.f, 50.f, 1000.f), (std::vector<float>{-150.f, 0.f, 150.f}));
    EXPECT_EQ(ui::rowCentres(3, 100.f, 50.f, 320.f), (std::vector<float>{-110.f, 0.f, 110.f}));  // gap 10
    EXPECT_EQ(ui::rowCentres(2, 100.f, 50.f, 100.f), (std::vector<float>{-50.f, 50.f}));         // no gap left
    EXPECT_EQ(ui::rowCentres(1, 100.f, 50.f, 10.f), (std::vector<float>{0.f}));
    EXPECT_TRUE(ui::rowCentres(0, 100.f, 50.f, 10.f).empty());
}

TEST(Image, HorizontalAndVerticalFillsCutTheRectFromTheirOrigin) {
    Image img;
    img.fillAmount = 0.25f;
    glm::vec4 r{10.f, 20.f, 100.f, 40.f};
    img.fillMethod = FillMethod::Horizontal;
    expectRect(img.filledRect(r), {10.f, 20.f, 25.f, 40.f});
    img.fillOrigin = 1;
    expectRect(img.filledRect(r), {85.f, 20.f, 25.f, 40.f});
    img.fillMethod = FillMethod::Vertical;
    expectRect(img.filledRect(r), {10.f, 50.f, 100.f, 10.f});
    img.fillAmount = 7.f;  // out of range clamps
    expectRect(img.filledRect(r), r);
}

}  // namespace
}  // namespace ct
