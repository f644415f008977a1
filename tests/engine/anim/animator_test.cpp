/*
 * Checks the Animator by stepping a small World in fixed 0.05 s frames and reading back states,
 * parameters, clip events and the object fields that curves write. Rig builds the same three-level
 * hierarchy for a test, parses the JSON controller and records the clip events it hears. A test
 * sets parameters first and then steps: the change of state shows on the next frame, at time 0 of
 * the new clip. Frame counts therefore spend one step on entering Move before its clip time begins
 * to run.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/ui/image.h"

namespace ct {
namespace {

constexpr float kDt = 0.05f;  // exact in binary sums up to the times used below within float error

// Idle loops a slide of Hand; Go plays Move once (Glow switches on halfway), then Done; Open goes
// straight to Done; Fade cross-fades from Move back to Idle.
constexpr const char* kController = R"json({
  "parameters": [
    {"name": "Go", "type": "trigger"},
    {"name": "Spare", "type": "trigger"},
    {"name": "Fade", "type": "trigger"},
    {"name": "Open", "type": "bool"},
    {"name": "Level", "type": "float", "default": 1}
  ],
  "defaultState": "Idle",
  "states": [
    {"name": "Idle", "clip": "slide", "loop": true},
    {"name": "Move", "clip": "move"},
    {"name": "Done"},
    {"name": "High"}
  ],
  "transitions": [
    {"from": "any", "to": "Move", "conditions": [{"trigger": "Go"}], "canTransitionToSelf": false},
    {"from": "Move", "to": "Done", "exitTime": 1},
    {"from": "Idle", "to": "Done", "conditions": [{"bool": "Open", "equals": true}]},
    {"from": "Idle", "to": "High", "conditions": [{"float": "Level", "greater": 5}]},
    {"from": "Move", "to": "Idle", "conditions": [{"trigger": "Fade"}], "duration": 0.2}
  ],
  "clips": {
    "slide": {
      "length": 1.0,
      "curves": [{"path": "Hand", "property": "localPosition.x", "keys": [[0, 0], [1, 10]]}],
      "events": [{"time": 0, "function": "Loop", "int": 0}]
    },
    "move": {
      "length": 0.5,
      "curves": [
        {"path": "Hand/Glow", "property": "active", "keys": [[0, 0], [0.25, 1]]},
        {"property": "localScale.x", "keys": [[0, 1], [0.5, 2]]},
        {"path": "Hand", "property": "localPosition.x", "keys": [[0, 20]]},
        {"path": "Hand", "property": "color.a", "keys": [[0, 0], [0.5, 1]]}
      ],
      "events": [{"time": 0.25, "function": "Hit", "int": 7}, {"time": 0.5, "function": "End", "int": -2}]
    }
  }
})json";

// The event handlers hold this Rig's address, so a Rig must stay where it was built and must not
// be copied or moved. The object and component pointers are borrowed from world and are usable
// while world keeps those objects alive.
struct Rig {
    World world;
    GameObject* panel = nullptr;
    GameObject* hand = nullptr;
    GameObject* glow = nullptr;
    Animator* anim = nullptr;
    std::vector<std::pair<std::string, int>> events;

    // Glow is nested under Hand, and Hand under Panel, because curve paths such as Hand/Glow start
    // from the object that carries the Animator. A parse failure is reported with the parser's own
    // message.
    Rig() {
        log::setConsoleLevel(log::Level::Error);
        panel = &world.createObject("Panel");
        hand = &world.createObject("Hand", panel);
        hand->addComponent<Image>();
        glow = &world.createObject("Glow", hand);
        std::string error;
        auto asset = parseAnimatorController(kController, "test", error);
        EXPECT_TRUE(asset) << error;
        anim = &panel->addComponent<Animator>();
        anim->setController(asset);
        // The recorders are added after setController, yet the first test still counts Idle's
        // event at time 0, so setting a controller does not deliver that event before this point.
        for (const char* name : {"Loop", "Hit", "End"})
            anim->setEventHandler(name, [this, name](int arg) { events.emplace_back(name, arg); });
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) world.step(kDt);
    }
    // The comparison adds 0 or 1 for each recorded event, so the result is the number of exact
    // name matches, and 0 when nothing was recorded.
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& e : events) n += e.first == name;
        return n;
    }
};

TEST(Animator, DefaultStateLoopsItsClip) {
    Rig r;
    // The default state can be read before the first step.
    EXPECT_EQ(r.anim->currentStateName(), "Idle");
    EXPECT_FLOAT_EQ(r.hand->transform().localPosition.x, 0.f);
    r.steps(5);  // 0.25 s
    // Five frames cover 0.25 of the one-second clip, and the line from 0 to 10 gives x = 2.5
    // there.
    EXPECT_NEAR(r.anim->normalizedTime(), 0.25f, 1e-4f);
    EXPECT_NEAR(r.hand->transform().localPosition.x, 2.5f, 1e-3f);
    r.steps(25);  // 1.5 s: halfway through the second pass
    // normalizedTime keeps counting across loops, so 30 frames read 1.5, while the curve is
    // sampled at the fraction 0.5 and gives x = 5.
    EXPECT_NEAR(r.anim->normalizedTime(), 1.5f, 1e-4f);
    EXPECT_NEAR(r.hand->transform().localPosition.x, 5.f, 1e-3f);
    EXPECT_EQ(r.count("Loop"), 2);  // at entry and at the start of the second pass
}

TEST(Animator, TriggerIsConsumedByTheTransitionItFires) {
    Rig r;
    r.steps(2);
    r.anim->setTrigger("Go");
    r.anim->setTrigger("Spare");  // no transition tests it from here
    EXPECT_TRUE(r.anim->isTriggerSet("Go"));
    r.steps(1);
    EXPECT_TRUE(r.anim->isInState("Move"));
    // The frame that fires the transition enters Move at time 0 and does not advance the new clip.
    EXPECT_FLOAT_EQ(r.anim->normalizedTime(), 0.f);
    EXPECT_FALSE(r.anim->isTriggerSet("Go"));
    r.steps(3);
    EXPECT_TRUE(r.anim->isTriggerSet("Spare"));  // stays set until reset
    r.anim->resetTrigger("Spare");
    EXPECT_FALSE(r.anim->isTriggerSet("Spare"));

    r.anim->setTrigger("Go");  // any-state transition that may not restart its own target
    r.steps(1);
    EXPECT_TRUE(r.anim->isInState("Move"));
    // Four frames have passed since Move was entered: 0.2 s of a 0.5 s clip is 0.4. A restart
    // would read 0 here.
    EXPECT_NEAR(r.anim->normalizedTime(), 0.4f, 1e-4f);  // not restarted
}

TEST(Animator, ExitTimeLeavesAfterTheClipAndSpeedScalesIt) {
    for (float speed : {1.f, 2.f}) {
        Rig r;
        r.anim->speed = speed;
        r.anim->setTrigger("Go");
        r.steps(1);
        ASSERT_TRUE(r.anim->isInState("Move"));
        // Adding 0.5 before the cast rounds to the nearest frame, so a quotient a hair under a
        // whole number is not cut short: 10 frames at speed 1 and 5 at speed 2.
        int frames = int(0.5f / (kDt * speed) + 0.5f);  // clip length over the scaled step
        // Stops one frame before the end, at 0.45 s of clip time at speed 1 and 0.4 s at speed 2,
        // where the exit time of 1 is not yet reached.
        r.steps(frames - 1);
        EXPECT_TRUE(r.anim->isInState("Move")) << "speed " << speed;
        r.steps(1);
        EXPECT_TRUE(r.anim->isInState("Done")) << "speed " << speed;
        // The last key of Move is still applied on the frame that leaves it, and Done has no clip
        // that would change the scale afterwards.
        EXPECT_NEAR(r.panel->transform().localScale.x, 2.f, 1e-4f);
    }
}

TEST(Animator, ClipEventsCallHandlersWithTheirIntArguments) {
    Rig r;
    r.anim->setTrigger("Go");
    r.steps(1);
    r.events.clear();  // Idle's event at its start
    r.steps(4);        // 0.2 s into Move
    EXPECT_TRUE(r.events.empty());
    r.steps(1);  // 0.25
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0], std::make_pair(std::string("Hit"), 7));
    // Five of these frames reach 0.5 s and the rest pass in Done. Comparing the whole list checks
    // order and arguments as well as the absence of repeats.
    r.steps(10);  // the clip ends; nothing fires twice
    EXPECT_EQ(r.events, (std::vector<std::pair<std::string, int>>{{"Hit", 7}, {"End", -2}}));
}

TEST(Animator, HandlerOfAGoneOwnerIsSkippedAndReported) {
    Rig r;
    GameObject& other = r.world.createObject("Listener");
    Image& owner = other.addComponent<Image>();
    int calls = 0;
    // The third argument ties the handler to a component. Once that owner is gone the log says
    // "Hit" has no handler, so the recorder that Rig set for the same name does not step in.
    r.anim->setEventHandler(
        "Hit", [&](int) { ++calls; }, &owner);
    r.world.destroy(other);
    r.steps(1);  // the destroy lands at the end of this frame
    std::uint64_t next = 0;
    // Called for its output value: next becomes the sequence number from which later lines are
    // read, so older log lines do not count.
    log::recent(0, next);
    r.anim->setTrigger("Go");
    // One frame enters Move and five more reach 0.25 s, so eight frames pass the Hit event but not
    // End.
    r.steps(8);
    EXPECT_EQ(calls, 0);
    std::uint64_t after = 0;
    auto lines = log::recent(next, after);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("\"Hit\" has no handler"), std::string::npos) << lines.back();
}

TEST(Animator, HandlerThatChangesStateStopsTheRestOfTheClip) {
    Rig r;
    // Changes state from inside event delivery, the case where the rest of the old clip's events
    // must be dropped.
    r.anim->setEventHandler("Hit", [&](int) { r.anim->play("Done"); });
    r.anim->setTrigger("Go");
    r.steps(1);
    r.world.step(0.5f);  // one long frame spans both events
    EXPECT_TRUE(r.anim->isInState("Done"));
    EXPECT_EQ(r.count("End"), 0);
}

TEST(Animator, CurvesDriveActiveFlagsColoursAndScale) {
    Rig r;
    r.anim->setTrigger("Go");
    r.steps(1);
    // The frame that enters Move already applies its curves at time 0, so Glow is off and Hand is
    // transparent before any clip time has passed.
    EXPECT_FALSE(r.glow->activeSelf());
    EXPECT_FLOAT_EQ(r.hand->getComponent<Image>()->color.a, 0.f);
    EXPECT_FLOAT_EQ(r.hand->transform().localPosition.x, 20.f);
    // At 0.25 s the active key has just been reached, and alpha and scale are halfway, from 0 to 1
    // and from 1 to 2.
    r.steps(5);
    EXPECT_TRUE(r.glow->activeSelf());
    EXPECT_NEAR(r.hand->getComponent<Image>()->color.a, 0.5f, 1e-4f);
    EXPECT_NEAR(r.panel->transform().localScale.x, 1.5f, 1e-4f);
}

TEST(Animator, BoolAndFloatConditions) {
    Rig r;
    EXPECT_FALSE(r.anim->getBool("Open"));
    r.anim->setFloat("Level", 5.f);  // not greater than 5
    r.steps(1);
    EXPECT_TRUE(r.anim->isInState("Idle"));
    r.anim->setFloat("Level", 6.f);
    r.steps(1);
    EXPECT_TRUE(r.anim->isInState("High"));

    // A fresh Rig is needed because the first one is in High, and the Open transition starts from
    // Idle.
    Rig s;
    s.anim->setBool("Open", true);
    EXPECT_TRUE(s.anim->getBool("Open"));
    s.steps(1);
    EXPECT_TRUE(s.anim->isInState("Done"));
}

TEST(Animator, UnknownOrMistypedParametersWarnAndDoNothing) {
    Rig r;
    std::uint64_t next = 0;
    log::recent(0, next);
    r.anim->setTrigger("Nope");
    r.anim->setBool("Go", true);  // a trigger, not a bool
    // Asks for the unknown name a second time. It reads false and adds no third line to the two
    // expected below.
    EXPECT_FALSE(r.anim->getBool("Nope"));
    EXPECT_FALSE(r.anim->isTriggerSet("Go"));
    r.steps(1);
    EXPECT_TRUE(r.anim->isInState("Idle"));
    std::uint64_t after = 0;
    auto lines = log::recent(next, after);
    ASSERT_EQ(lines.size(), 2u);  // each mistake once, however often it is repeated
    EXPECT_NE(lines[0].find("no parameter \"Nope\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"Go\" is of another type"), std::string::npos) << lines[1];
}

TEST(Animator, GameTimeStopsAtTimeScaleZeroUnlessUnscaled) {
    Rig r;
    r.world.clock().setTimeScale(0.f);
    r.steps(4);
    EXPECT_FLOAT_EQ(r.anim->normalizedTime(), 0.f);
    r.anim->unscaledTime = true;
    r.steps(4);
    // The four frozen frames are not made up for: the four unscaled ones alone give 0.2 s.
    EXPECT_NEAR(r.anim->normalizedTime(), 0.2f, 1e-4f);
}

TEST(Animator, CrossFadeBlendsThenSettles) {
    Rig r;
    r.anim->setTrigger("Go");
    r.steps(1);
    EXPECT_FLOAT_EQ(r.hand->transform().localPosition.x, 20.f);  // Move holds Hand at 20
    r.anim->setTrigger("Fade");
    r.steps(1);
    // The target counts as the current state from the first frame of the fade, while Move still
    // supplies the whole pose.
    EXPECT_TRUE(r.anim->isInState("Idle"));
    EXPECT_TRUE(r.anim->isInTransition());
    EXPECT_FLOAT_EQ(r.hand->transform().localPosition.x, 20.f);  // weight 0 at the start
    r.steps(1);  // a quarter of the fade: 20 blended towards Idle's 0.5
    EXPECT_NEAR(r.hand->transform().localPosition.x, 20.f + (0.5f - 20.f) * 0.25f, 1e-3f);
    r.steps(3);  // 0.2 s: the fade is over
    EXPECT_FALSE(r.anim->isInTransition());
    // Idle's own time ran from 0 during the fade, so after four frames its curve stands at x = 2
    // with nothing of Move's 20 left.
    EXPECT_NEAR(r.hand->transform().localPosition.x, 2.f, 1e-3f);
}

TEST(Animator, ReenablingRestartsTheDefaultStateAndKeepsParameters) {
    Rig r;
    r.anim->setBool("Open", true);
    r.steps(1);
    ASSERT_TRUE(r.anim->isInState("Done"));
    r.anim->setBool("Open", false);
    r.panel->setActive(false);
    r.panel->setActive(true);
    // Done has no transition to Idle, and no step has run since, so it is the re-enabling that
    // brings the default state back.
    EXPECT_TRUE(r.anim->isInState("Idle"));
    EXPECT_FALSE(r.anim->getBool("Open"));
    EXPECT_FLOAT_EQ(r.anim->normalizedTime(), 0.f);
}

}  // namespace
}  // namespace ct
