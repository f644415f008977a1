/*
 * Checks how animator controllers are read from JSON and how an Animator finds its controller by
 * name. The parser returns null on bad data, with a message that starts with the source name and
 * then gives the path of the faulty field. The loading tests set a folder for a World first, give
 * a component a controller name and then query it, which is enough to load the file without a
 * step. The log is read from a noted sequence number, so that only lines from the failing loads
 * count.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/anim/controller.h"
#include "engine/core/asset_folder.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "tests/support/shipped_data.h"
#include "tests/support/temp_dir.h"

namespace ct {
namespace {

TEST(AnimatorController, BadDataNamesTheFieldAtFault) {
    // The field text is a part of the expected message, mostly the path of the fault with
    // zero-based indexes: a second state named A is reported at states[1].name, the later of the
    // two.
    struct Case {
        const char* json;
        const char* field;
    } cases[] = {
        {R"({"states": [)", "not valid JSON"},
        {R"({"states": [{"name": "A", "speed": 1E999999}]})", "not valid JSON"},  // overflows a double
        {R"({"parameters": []})", "states: missing"},
        {R"({"states": []})", "states: needs at least one state"},
        {R"({"states": [{"name": "A", "clip": "nope"}]})", "states[0].clip: unknown clip \"nope\""},
        {R"({"states": [{"name": "A"}, {"name": "A"}]})", "states[1].name: \"A\" is defined twice"},
        {R"({"states": [{"name": "A"}], "defaultState": "B"})", "defaultState: unknown state \"B\""},
        {R"({"parameters": [{"name": "x", "type": "int"}], "states": [{"name": "A"}]})",
         "parameters[0].type: \"int\" is not one of"},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A", "conditions": [{"trigger": "T"}]}]})",
         "transitions[0].conditions[0].trigger: unknown parameter \"T\""},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "any", "to": "A"}]})",
         "transitions[0]: needs conditions or an exitTime"},
        {R"({"states": [{"name": "A"}], "clips": {"c": {"curves": [{"property": "glow", "keys": [[0, 1]]}]}}})",
         "clips.c.curves[0].property: unknown property \"glow\""},
        {R"({"states": [{"name": "A"}], "clips": {"c": {"events": [{"time": 0.1, "function": "F", "int": 1.5}]}}})",
         "clips.c.events[0].int: must be a whole number"},
        {R"({"states": [{"name": "A"}], "clips": {"c": {"curves": [{"property": "active", "keys": [[0]]}]}}})",
         "clips.c.curves[0].keys[0]"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(parseAnimatorController(c.json, "bad.json", error), nullptr) << c.json;
        // Searching backwards from position 0 can match at the very start alone, so this checks
        // that the message begins with the source name.
        EXPECT_EQ(error.rfind("bad.json: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.field), std::string::npos) << "got: " << error;
    }
}

TEST(AnimatorController, ClipLengthDefaultsToItsLastKeyOrEventAndKeysAreSorted) {
    std::string error;
    auto ctl = parseAnimatorController(R"({
      "states": [{"name": "A", "clip": "c"}],
      "clips": {"c": {"curves": [{"property": "localScale.x", "keys": [[0.8, 2], [0, 0]]}],
                      "events": [{"time": 1.2, "function": "F"}]}}
    })",
                                       "ok.json", error);
    ASSERT_TRUE(ctl) << error;
    const AnimClip& clip = ctl->clips[0];
    // No length is given, so the later of the last key at 0.8 and the event at 1.2 sets it.
    EXPECT_FLOAT_EQ(clip.length, 1.2f);
    // The keys are written in reverse. After sorting, 0.4 lies halfway between (0, 0) and (0.8,
    // 2), which gives 1. Times outside the keys take the nearest end value, as the next two checks
    // show.
    EXPECT_FLOAT_EQ(clip.curves[0].evaluate(0.4f), 1.f);
    EXPECT_FLOAT_EQ(clip.curves[0].evaluate(-1.f), 0.f);
    EXPECT_FLOAT_EQ(clip.curves[0].evaluate(5.f), 2.f);
    // An event without an int passes 0 to its handler.
    EXPECT_EQ(clip.events[0].intParameter, 0);
}

TEST(AnimatorController, ShippedAssetsParse) {
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::shippedData() / "animations")) {
        if (entry.path().extension() != ".json") continue;
        std::string error;
        EXPECT_TRUE(loadAnimatorController(entry.path().string(), error)) << error;
        ++seen;
    }
    // Without this check a folder holding no JSON file would let the test pass having parsed
    // nothing.
    EXPECT_GT(seen, 0);
}

TEST(AnimatorController, AnimatorLoadsByNameAndReportsABadFileOnce) {
    log::setConsoleLevel(log::Level::Error);
    test::TempDir temp;
    const std::filesystem::path& dir = temp.path();
    std::filesystem::copy_file(test::shippedData() / "animations" / "guidance_hand.json", dir / "hand.json",
                               std::filesystem::copy_options::overwrite_existing);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before an Animator reads it.
    std::ofstream(dir / "broken.json") << R"({"states": [{"name": "A", "speed": "fast"}]})";
    World world;
    // Names the folder that holds the controller files themselves. It is set for this world before
    // a component asks for a controller.
    Animator::setAssetDir(world, dir.string());
    GameObject& overlay = world.createObject("Level1");
    world.createObject("Hand", &overlay);
    Animator& good = overlay.addComponent<Animator>();
    // The name has no folder and no extension: "hand" stands for hand.json in the asset folder.
    good.controller = "hand";
    EXPECT_TRUE(good.isInState("Hidden"));
    good.setTrigger("Pick");
    world.step(0.1f);
    EXPECT_TRUE(good.isInState("Pick"));
    EXPECT_TRUE(overlay.child("Hand")->activeSelf());

    std::uint64_t next = 0;
    log::recent(0, next);
    GameObject& other = world.createObject("Other");
    Animator& bad = other.addComponent<Animator>();
    bad.controller = "broken";
    Animator& again = world.createObject("Again").addComponent<Animator>();
    // The second component names the same broken file, and both are queried and stepped, yet one
    // log line is expected in all.
    again.controller = "broken";
    // A component whose controller failed to load has an empty state name and can still be
    // stepped.
    EXPECT_EQ(bad.currentStateName(), "");
    EXPECT_EQ(again.currentStateName(), "");
    world.step(0.1f);
    std::uint64_t after = 0;
    auto lines = log::recent(next, after);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("broken.json: states[0].speed: must be a number"), std::string::npos) << lines[0];
}

// The launcher names the data folder; the working directory plays no part.
TEST(AnimatorController, AssetsComeFromTheWorldsDataFolderWhateverTheWorkingDirectory) {
    // The working directory belongs to the whole process, so it is saved here and put back on the
    // last line for later tests. The checks are EXPECT and not ASSERT, so a failed one still
    // reaches that line.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    World world;
    // This root is the data folder itself, one level above the animations folder that holds
    // guidance_hand.json.
    world.service<AssetFolder>().root = test::shippedData();
    Animator& hand = world.createObject("Hand").addComponent<Animator>();
    hand.controller = "guidance_hand";
    EXPECT_NE(hand.asset(), nullptr);
    World other;  // a world with no folder set does not share the first one's cache
    Animator& lost = other.createObject("Hand").addComponent<Animator>();
    lost.controller = "guidance_hand";
    log::setConsoleLevel(log::Level::Error);
    EXPECT_EQ(lost.asset(), nullptr);
    std::filesystem::current_path(before);
}

}  // namespace
}  // namespace ct
