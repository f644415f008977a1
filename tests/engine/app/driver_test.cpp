// The driver in-process against a World: request checking, reply shapes, taps and time.
#include "engine/app/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/app/demo_scene.h"
#include "engine/device/device_service.h"
#include "engine/store/prefs_service.h"
#include "engine/app/tap_colour.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/tween/tweens.h"
#include "tests/support/temp_dir.h"

namespace ct {
namespace {

using json = nlohmann::json;

// Shows one field of every kind the inspector knows.
class Linker : public Component {
    CT_COMPONENT(Linker)
public:
    // A weak reference: once the object it names is destroyed, get() returns null, and the inspect
    // test depends on that.
    Ref<GameObject> target;
    void inspect(Inspector& in) const override {
        in.field("target", FieldValue::object(target.get()));
        in.field("missing", FieldValue::object(nullptr));
        // 0.1f is not exactly 0.1; widened to double it is about 0.10000000149. The inspect test
        // compares with the double 0.1, so the reply has to carry the short decimal form of the
        // float, not its widened value.
        in.field("ratio", FieldValue::of(0.1f));
        in.field("flag", FieldValue::of(true));
        // A list may mix kinds, here a string and an integer, and comes out as a JSON array.
        in.field("names", FieldValue::list({FieldValue::of("a"), FieldValue::of(2)}));
    }
};

// Asks for another scene a few frames after it starts.
class LoadLater : public Component {
    CT_COMPONENT(LoadLater)
public:
    int frames = 5;
    void update() override {
        // The countdown runs 4, 3, 2, 1, 0, so the fifth update makes the request. After that the
        // counter is negative and the test for zero fails, so the request is made once.
        if (--frames == 0) world().loadScene("Other");
    }
};

// Gives each test its own World with the demo scene loaded at frame 0, and a Driver bound to it.
// Tests can therefore state absolute frame numbers, but they must count every step taken earlier
// in the same test.
class DriverTest : public ::testing::Test {
protected:
    DriverTest() {
        // This quiets the console alone: the log test below still expects an info line to be
        // recorded and returned by the log command.
        log::setConsoleLevel(log::Level::Error);
        registerDemoScene(world);
        // A second scene with a single object, used to check scene changes, waiting on a path, and
        // the list of scenes.
        world.registerScene("Other", [](World& w) { w.createObject("Lonely"); });
        // Loads at once, without running a frame, so the frame count is still 0 when a test body
        // begins.
        world.loadSceneNow(kDemoScene);
    }

    // Sends one request and parses the reply. The newline check guards the one-reply-per-line form
    // that a line-based reader needs. A reply that is not JSON makes json::parse throw, which
    // fails the test.
    json ask(const std::string& request) {
        std::string reply = driver.handle(request);
        EXPECT_EQ(reply.find('\n'), std::string::npos) << "a reply is one line";
        return json::parse(reply);
    }
    // Like ask, but the request is expected to succeed. A reply without an "ok" field counts as a
    // failure through the default of false. The check is an EXPECT because gtest's ASSERT macros
    // need a function returning void; after a failure the reply is still returned.
    json ok(const std::string& request) {
        json r = ask(request);
        EXPECT_EQ(r.value("ok", false), true) << request << " -> " << r.dump();
        return r;
    }
    // The path must name an existing object that carries a TapColour, since both pointers are
    // dereferenced unchecked. Its taps counter is how the tests see that a press reached an object
    // in the world.
    TapColour& colour(const std::string& path) { return *world.findByPath(path)->getComponent<TapColour>(); }

    // Declared before the driver, because the driver is built from a reference to it. Members are
    // destroyed in reverse order, so the world also outlives the driver.
    World world;
    Driver driver{world};  // 60 frames a second
};

TEST_F(DriverTest, BadRequestsGetAnErrorNamingTheProblemAndTheGameGoesOn) {
    // Switching off the parent makes the tap on Tube/Candy below fail as not active, although the
    // candy itself is not touched.
    world.findByPath("Tube")->setActive(false);
    struct Case {
        const char* request;
        const char* error;  // a part of the expected message
    };
    // Messages are matched by substring, so the wording around them may change. The last resize
    // row pairs a valid 960 by 540 size with a bad safe area: the width check after the loop then
    // shows that the whole request is checked before any of it is applied.
    const Case cases[] = {
        {"garbage", "not JSON"},
        {R"([1, 2])", "must be a JSON object"},
        {R"({"cmd":"scene"})", "missing id"},
        {R"({"id":{"x":1},"cmd":"scene"})", "'id' must be a number or a string"},
        {R"({"id":1})", "missing field 'cmd'"},
        {R"({"id":1,"cmd":7})", "field 'cmd' must be a string"},
        {R"({"id":1,"cmd":"fly"})", "unknown command 'fly'"},
        {R"({"id":1,"cmd":"inspect","path":"Nowhere/Else"})", "unknown path 'Nowhere/Else'"},
        {R"({"id":1,"cmd":"tree","path":"Shapes/Nothing"})", "unknown path 'Shapes/Nothing'"},
        {R"({"id":1,"cmd":"inspect"})", "missing field 'path'"},
        {R"({"id":1,"cmd":"inspect","path":3})", "field 'path' must be a string"},
        {R"({"id":1,"cmd":"step","frames":-1})", "'frames' must be a non-negative integer"},
        {R"({"id":1,"cmd":"step","frames":1.5})", "'frames' must be a non-negative integer"},
        {R"({"id":1,"cmd":"step","frames":"10"})", "'frames' must be a non-negative integer"},
        {R"({"id":1,"cmd":"step","seconds":-2})", "'seconds' must be at least"},
        {R"({"id":1,"cmd":"step","frames":1,"seconds":1})", "not both"},
        {R"({"id":1,"cmd":"pointer","action":"jump","x":1,"y":2})", "'action' must be"},
        {R"({"id":1,"cmd":"pointer","action":"down","y":2})", "missing field 'x'"},
        {R"({"id":1,"cmd":"pointer","action":"down","x":"1","y":2})", "field 'x' must be a number"},
        {R"({"id":1,"cmd":"tap","path":"Shapes/Gem","hold":-1})", "'hold' must be at least"},
        {R"({"id":1,"cmd":"tap","path":"Tube/Candy"})", "'Tube/Candy' is not active"},
        {R"({"id":1,"cmd":"prefs"})", "missing field 'key'"},
        {R"({"id":1,"cmd":"prefs","key":"A","type":"float"})", "'type' must be \"int\" or \"string\""},
        {R"({"id":1,"cmd":"log","since":-3})", "'since' must be a non-negative integer"},
        {R"({"id":1,"cmd":"key","key":"escape"})", "unknown key 'escape'"},
        {R"({"id":1,"cmd":"load","scene":"Moon"})", "unknown scene 'Moon'"},
        {R"({"id":1,"cmd":"screenshot","file":"x.png"})", "screenshot needs a window"},
        {R"({"id":1,"cmd":"wait"})", "give one of 'scene', 'path' or 'idle'"},
        {R"({"id":1,"cmd":"resize"})", "nothing to resize"},
        {R"({"id":1,"cmd":"resize","width":960})", "give both 'width' and 'height'"},
        {R"({"id":1,"cmd":"resize","width":100,"height":960})", "must be from 160 to 8192"},
        {R"({"id":1,"cmd":"resize","width":960,"height":9000})", "must be at most 8192"},
        {R"({"id":1,"cmd":"resize","safeArea":[1,2,3]})", "must be [top, right, bottom, left]"},
        {R"({"id":1,"cmd":"resize","safeArea":[1,2,3,-4]})", "four integers from 0 to 4096"},
        {R"({"id":1,"cmd":"resize","width":960,"height":540,"safeArea":[0,0,0,1.5]})", "four integers"},
    };
    // All rows go to the same driver and world, so anything a refused request left behind would
    // show in the checks after the loop.
    for (const Case& c : cases) {
        json r = ask(c.request);
        EXPECT_EQ(r["ok"], false) << c.request;
        EXPECT_NE(r.value("error", "").find(c.error), std::string::npos) << c.request << " -> " << r.dump();
        // The key has to be present even where no id could be read, as with "garbage"; its value
        // is not checked here.
        EXPECT_TRUE(r.contains("id")) << c.request;
    }
    EXPECT_EQ(world.clock().frameCount(), 0) << "no bad request moves time";
    EXPECT_EQ(world.screenWidth, 540) << "a refused resize changes nothing, even in part";
    EXPECT_EQ(world.safeArea.right, 0);
    // After every refusal the driver still serves a valid request. A string id comes back
    // unchanged, and a step without a count runs one frame, taking the clock from 0 to 1.
    json r = ok(R"({"id":"s1","cmd":"step"})");
    EXPECT_EQ(r["id"], "s1");
    EXPECT_EQ(r["frame"], 1);
    EXPECT_FALSE(driver.quitRequested());
}

// Requests a hostile program would send: each is refused with its reason, and nothing moves.
TEST_F(DriverTest, HostileRequestsAreRefusedWithTheirReason) {
    // The request is a std::string rather than a char pointer because some rows hold a NUL byte,
    // at which a C string would end.
    struct Case {
        std::string request;
        const char* error;  // a part of the expected message
    };
    // Built by count: constructing or appending from the plain literal "\0" would give an empty
    // string, and the NUL rows would then test nothing.
    const std::string nul(1, '\0');
    // The values sit around type and size limits. 18446744073709551615 is 2^64 - 1, which would
    // turn into -1 if read as signed, yet the "at most" message is expected. 1e3 is whole but JSON
    // parses it as floating point, so it is no integer. 1e38 still fits a float while 1e300 does
    // not. The padding alone is 1 << 20 = 1048576 characters, so the complete request passes the
    // length limit; the row of 1,000,000 brackets stays below it and has to be stopped by the
    // depth check.
    const std::vector<Case> cases = {
        // numbers past what their target can hold
        {R"({"id":1,"cmd":"step","seconds":1e20})", "too long: at most 10000000 frames"},
        {R"({"id":1,"cmd":"step","frames":10000001})", "'frames' must be at most 10000000"},
        {R"({"id":1,"cmd":"step","frames":18446744073709551615})", "'frames' must be at most 10000000"},
        {R"({"id":1,"cmd":"step","frames":-9223372036854775808})", "'frames' must be a non-negative integer"},
        {R"({"id":1,"cmd":"step","frames":1e3})", "'frames' must be a non-negative integer"},
        {R"({"id":1,"cmd":"wait","scene":"Demo","seconds":1e9})", "too long"},
        {R"({"id":1,"cmd":"tap","path":"Shapes/Gem","hold":1e17})", "too long"},
        {R"({"id":1,"cmd":"set","timeScale":1e300})", "'timeScale' must be from 0 to 100"},
        {R"({"id":1,"cmd":"set","timeScale":1e38})", "'timeScale' must be from 0 to 100"},
        {R"({"id":1,"cmd":"set","timeScale":-0.5})", "'timeScale' must be from 0 to 100"},
        {R"({"id":1,"cmd":"pointer","action":"down","x":1e300,"y":2})", "'x' must be from -100000 to 100000"},
        {R"({"id":1,"cmd":"pointer","action":"move","x":1,"y":-1e6})", "'y' must be from -100000 to 100000"},
        {R"({"id":1,"cmd":"log","since":18446744073709551615})", "'since' must be at most"},
        // size and nesting
        {R"({"id":1,"cmd":"scene","pad":")" + std::string(1 << 20, 'x') + "\"}", "longer than the limit of 1048576"},
        {std::string(1'000'000, '['), "nested deeper than 32 levels"},
        // paths and bytes
        {R"({"id":1,"cmd":"inspect","path":"Tube/Candy[0x1]"})", "bad index '[0x1]' in path 'Tube/Candy[0x1]'"},
        {R"({"id":1,"cmd":"inspect","path":"Tube/Candy[ 0]"})", "bad index '[ 0]'"},
        {R"({"id":1,"cmd":"inspect","path":"Tube/Candy[1junk]"})", "bad index '[1junk]'"},
        {R"({"id":1,"cmd":"inspect","path":"Tube/Candy[01]"})", "bad index '[01]'"},
        {R"({"id":1,"cmd":"inspect","path":"Tube/Candy[-1]"})", "bad index '[-1]'"},
        {R"({"id":1,"cmd":"inspect","path":"Tube/Candy[]"})", "bad index '[]'"},
        {R"({"id":1,"cmd":"tap","path":"Tube[1e0]/Candy"})", "bad index '[1e0]'"},
        {R"({"id":1,"cmd":"tree","path":"Tube/Candy[99999999999]"})", "bad index"},
        {R"({"id":1,"cmd":"wait","path":"Tube/Candy[+1]"})", "bad index '[+1]'"},
        {R"({"id":1,"cmd":"scene"})" + nul + R"({"id":2,"cmd":"quit"})", "NUL byte"},
        {R"({"id":1,"cmd":"sc)" + nul + R"(ene"})", "NUL byte"},
        {R"({"id":1,"cmd":"scene","x":)" + std::string(40, '[') + std::string(40, ']') + "}", "nested deeper"},
    };
    for (const Case& c : cases) {
        json r = ask(c.request);
        // Two of the requests are about a megabyte long, so failure messages show the first 100
        // characters.
        const std::string shown = c.request.substr(0, 100);
        EXPECT_EQ(r["ok"], false) << shown;
        EXPECT_NE(r.value("error", "").find(c.error), std::string::npos) << shown << " -> " << r.dump();
    }
    EXPECT_EQ(ok(R"({"id":1,"cmd":"scene","x":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})")["scene"], "Demo")
        << "brackets inside a string are text";
    // Plain decimal indexes are accepted. The reply gives the object's own path form, in which the
    // first of several equal names has no index, so [0] is dropped while [1] stays.
    EXPECT_EQ(ok(R"({"id":1,"cmd":"inspect","path":"Tube/Candy[1]"})")["path"], "Tube/Candy[1]");
    EXPECT_EQ(ok(R"({"id":1,"cmd":"inspect","path":"Tube/Candy[0]"})")["path"], "Tube/Candy");
    EXPECT_FALSE(driver.quitRequested()) << "the quit after a NUL was not taken";
    EXPECT_EQ(world.clock().frameCount(), 0);
    EXPECT_EQ(world.clock().timeScale(), 1.f);
    EXPECT_FALSE(input(world).pointerHeld());
    // nlohmann's JSON writes infinity and NaN as null, so a time that had become either would fail
    // this check.
    EXPECT_TRUE(ok(R"({"id":2,"cmd":"step"})")["time"].is_number()) << "time is still a number";
}

TEST_F(DriverTest, TapsWithTheLongestHoldStillFollowEachOtherAndTheQueueIsBounded) {
    // The hold is built from the float frame length, not from 1.0 / 60. As a float, 1/60 is
    // slightly larger than the exact fraction, and using the same value gives a hold of 10,000,000
    // frames, which is exactly the cap and still allowed.
    const json tap = {{"id", 1}, {"cmd", "tap"}, {"path", "Shapes/Gem"}, {"hold", 1e7 * double(1.f / 60.f)}};
    json first = ok(tap.dump());  // the frame cap's worth of seconds
    json second = ok(tap.dump());
    // With the clock at 0 the press falls on frame 1 and the release on frame 10,000,001. The
    // second tap then presses on 10,000,002 and releases on 20,000,002.
    EXPECT_EQ(first["releaseFrame"], 1 + 10'000'000);
    EXPECT_EQ(second["pressFrame"], first["releaseFrame"].get<long>() + 1) << "never overlapping";
    EXPECT_EQ(second["releaseFrame"], second["pressFrame"].get<long>() + 10'000'000);
    // Two taps are already waiting, so counting from 2 adds 998 and fills the queue to 1000. No
    // step runs in between, so none of them drains, and the next request is the 1001st.
    for (int i = 2; i < 1000; ++i) ok(R"({"id":3,"cmd":"tap","path":"Shapes/Gem"})");
    json r = ask(R"({"id":4,"cmd":"tap","path":"Shapes/Gem"})");
    EXPECT_NE(r.value("error", "").find("too many taps waiting (at most 1000)"), std::string::npos) << r.dump();
}

// A front end's PNG writer that writes what the test says, or fails.
struct FakeShots {
    // Png writes a file with a proper start and end, Truncated leaves the end off, and Fail writes
    // nothing and reports an error.
    enum class Mode { Png, Truncated, Fail } mode = Mode::Png;
    std::vector<std::string> files;  // every file it was asked to write
    // Follows the screenshot hook's contract: true on success, or false with the reason in error.
    // Truncated also returns true, so the driver cannot rely on the result alone and has to notice
    // the incomplete file itself.
    bool write(const std::string& file, std::string& error) {
        // Recorded before the mode is looked at, so a failing call is counted too. The test uses
        // this count to tell whether the hook was reached.
        files.push_back(file);
        if (mode == Mode::Fail) {
            error = "no frame";
            return false;
        }
        // Starts with the PNG signature, followed by filler. No real image data is needed, since
        // the test looks at how the file begins and ends.
        std::string png = "\x89PNG\r\n\x1a\n" + std::string(100, 'p');
        // The length is passed explicitly because the text starts with NUL bytes; without it the
        // string would be empty. It is 4 zero bytes, the 4 letters and 4 more bytes, 12 in all.
        if (mode == Mode::Png) png += std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the caller can look at it.
        std::ofstream(file, std::ios::binary) << png;
        return true;
    }
};

// Does not use the fixture, because the hooks are handed over when the Driver is constructed and
// the fixture builds its driver without any.
TEST(DriverScreenshotTest, APictureReplacesTheTargetWholeOrNotAtAll) {
    log::setConsoleLevel(log::Level::Error);
    test::TempDir dir;
    World world;
    registerDemoScene(world);
    world.loadSceneNow(kDemoScene);
    FakeShots shots;
    DriverHooks hooks;
    // Captures shots by reference, so shots is declared before the driver and outlives it. The
    // test can then change its mode between requests.
    hooks.screenshot = [&shots](const std::string& file, std::string& error) { return shots.write(file, error); };
    Driver driver(world, hooks);
    const std::string target = (dir.path() / "shot.png").string();
    // The request is built as a JSON object and dumped, so characters in the temporary path are
    // escaped as needed.
    auto shoot = [&](const std::string& file) {
        return json::parse(driver.handle(json({{"id", 1}, {"cmd", "screenshot"}, {"file", file}}).dump()));
    };
    auto contents = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Compares the complete directory listing, so it fails on a leftover temporary file as well as
    // on a missing target.
    auto onlyTarget = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
        return names == std::vector<std::string>{"shot.png"};
    };

    std::ofstream(target) << "the old picture";
    struct Case {
        FakeShots::Mode mode;
        const char* error;  // empty: ok
    };
    // In both cases the hook is reached and the picture is unusable, once by a file without its
    // end and once by a reported error. The old picture has to survive either way.
    for (Case c : {Case{FakeShots::Mode::Truncated, "incomplete"}, Case{FakeShots::Mode::Fail, "no frame"}}) {
        shots.mode = c.mode;
        json r = shoot(target);
        EXPECT_EQ(r["ok"], false) << r.dump();
        EXPECT_NE(r.value("error", "").find(c.error), std::string::npos) << r.dump();
        EXPECT_EQ(contents(target), "the old picture") << "a failed write leaves the target as it was";
        EXPECT_TRUE(onlyTarget()) << "no temporary file is left behind";
    }
    // An ASSERT, because the next lines index into the list. One entry comes from each failed
    // attempt.
    ASSERT_EQ(shots.files.size(), 2u);
    EXPECT_NE(shots.files[0], target) << "the front end writes beside the target, not over it";
    // A file in the target's own directory can be renamed over the target in one step, which is
    // not possible across file systems.
    EXPECT_EQ(std::filesystem::path(shots.files[0]).parent_path(), dir.path());

    shots.mode = FakeShots::Mode::Png;
    EXPECT_EQ(shoot(target)["ok"], true);
    // Byte 0 is the non-text byte of the signature, so the letters sit at positions 1 to 3.
    EXPECT_EQ(contents(target).substr(1, 3), "PNG");
    EXPECT_TRUE(onlyTarget());

    // Three targets that cannot be replaced by a new file: a device, an existing directory, and a
    // path whose directory does not exist.
    for (const std::string& bad : {std::string("/dev/full"), dir.path().string(), (dir.path() / "no/such.png").string()}) {
        json r = shoot(bad);
        EXPECT_EQ(r["ok"], false) << bad;
        EXPECT_NE(r.value("error", "").find("screenshot failed"), std::string::npos) << r.dump();
    }
    // Two failed writes and one good one make 3. The bad targets add nothing, so they are refused
    // before the hook is called.
    EXPECT_EQ(shots.files.size(), 3u) << "nothing is written for a target that cannot be replaced";
}

TEST_F(DriverTest, StepCountsFramesOrSecondsAndRepliesWithTheClock) {
    json r = ok(R"({"id":1,"cmd":"step","frames":3})");
    EXPECT_EQ(r["id"], 1);
    EXPECT_EQ(r["frame"], 3);
    // Three frames at 60 a second are 3 / 60 = 0.05 seconds.
    EXPECT_NEAR(r["time"].get<double>(), 0.05, 1e-5);
    EXPECT_EQ(r["scene"], kDemoScene);
    r = ok(R"({"id":2,"cmd":"step","seconds":0.5})");
    // Half a second is 30 frames, added to the 3 already run.
    EXPECT_EQ(r["frame"], 33);
    EXPECT_EQ(ok(R"({"id":3,"cmd":"step"})")["frame"], 34) << "one frame by default";
    // Zero frames is a valid request that leaves the clock where it was, a way to read it without
    // moving the game.
    EXPECT_EQ(ok(R"({"id":4,"cmd":"step","frames":0})")["frame"], 34);

    ok(R"({"id":5,"cmd":"set","timeScale":0})");
    r = ok(R"({"id":6,"cmd":"step","frames":6})");
    // Frames are still counted at time scale 0: 34 + 6 = 40. Game time stays at 34 / 60, about
    // 0.567, while unscaled time goes on to about 40 / 60, or 0.667.
    EXPECT_EQ(r["frame"], 40);
    EXPECT_NEAR(r["time"].get<double>(), 34 / 60.0, 1e-4) << "game time stands still at time scale 0";
    EXPECT_GT(r["unscaledTime"].get<double>(), r["time"].get<double>());
}

TEST_F(DriverTest, TreeListsObjectsWithPathsFlagsComponentsAndChildren) {
    world.findByPath("Tube/Candy[2]")->setActive(false);
    json objects = ok(R"({"id":1,"cmd":"tree"})")["objects"];
    ASSERT_TRUE(objects.is_array());
    EXPECT_EQ(objects[0]["path"], "Main Camera");
    EXPECT_EQ(objects[0]["components"], json::array({"Transform", "Camera"}));

    json tube = ok(R"({"id":2,"cmd":"tree","path":"Tube"})")["objects"];
    // Asking for a path returns an array holding that one object, the same shape as the full tree,
    // so a caller can read both alike.
    ASSERT_EQ(tube.size(), 1u);
    EXPECT_EQ(tube[0]["name"], "Tube");
    json kids = tube[0]["children"];
    ASSERT_EQ(kids.size(), 5u);
    // An index is added for the second and later siblings of the same name and is part of the path
    // alone; the name of Tube/Candy[2] is still Candy.
    EXPECT_EQ(kids[0]["path"], "Tube/Candy");
    EXPECT_EQ(kids[2]["path"], "Tube/Candy[2]");
    EXPECT_EQ(kids[2]["name"], "Candy");
    EXPECT_EQ(kids[2]["active"], false);
    EXPECT_EQ(kids[2]["activeInHierarchy"], false);
    EXPECT_EQ(kids[4]["path"], "Tube/Front");
    for (const char* key : {"path", "name", "active", "activeInHierarchy", "components", "children"})
        EXPECT_TRUE(kids[0].contains(key)) << key;

    // Survivors sit under DontDestroyOnLoad, in the full tree and as a subtree of their own.
    world.dontDestroyOnLoad(*world.findByPath("Title"));
    json all = ok(R"({"id":3,"cmd":"tree"})")["objects"];
    EXPECT_EQ(all.back()["path"], "DontDestroyOnLoad/Title");
    // DontDestroyOnLoad is accepted as a path, but the reply lists the survivors themselves, with
    // Title at the top and no wrapping entry.
    json kept = ok(R"({"id":4,"cmd":"tree","path":"DontDestroyOnLoad"})")["objects"];
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["name"], "Title");
}

TEST_F(DriverTest, InspectShowsTheTransformFirstThenEveryComponentsFields) {
    GameObject& holder = world.createObject("Holder", world.findByPath("Shapes"));
    // Points at the second candy, so the reply has to show a path with an index.
    holder.addComponent<Linker>().target = world.findByPath("Tube/Candy[1]");
    holder.transform().localPosition = {0.5f, 0.f, 0.f};

    json r = ok(R"({"id":1,"cmd":"inspect","path":"Shapes/Holder"})");
    EXPECT_EQ(r["path"], "Shapes/Holder");
    json comps = r["components"];
    ASSERT_EQ(comps.size(), 2u);
    EXPECT_EQ(comps[0]["type"], "Transform");
    json t = comps[0]["fields"];
    EXPECT_EQ(t["localPosition"], json::array({0.5, 0.0, 0.0}));
    // The world position is the parent's offset of 2.2 in y plus the holder's own 0.5 in x.
    EXPECT_EQ(t["position"], json::array({0.5, 2.2, 0.0})) << "floats read as written, not 2.20000005";
    EXPECT_EQ(t["localScale"], json::array({1.0, 1.0, 1.0}));
    EXPECT_EQ(t["rotation"], json::array({0.0, 0.0, 0.0}));

    EXPECT_EQ(comps[1]["type"], "Linker");
    EXPECT_EQ(comps[1]["enabled"], true);
    json f = comps[1]["fields"];
    EXPECT_EQ(f["target"], "Tube/Candy[1]");
    EXPECT_TRUE(f["missing"].is_null());
    EXPECT_EQ(f["ratio"], 0.1);
    EXPECT_EQ(f["flag"], true);
    EXPECT_EQ(f["names"], json::array({"a", 2}));

    holder.getComponent<Linker>()->setEnabled(false);
    world.destroy(*world.findByPath("Tube/Candy[1]"));
    // Destruction takes effect at the end of a frame, so the reference would still read as alive
    // without this step. The disabled Linker remains in the reply, with enabled set to false.
    world.step(1.f / 60.f);
    f = ok(R"({"id":2,"cmd":"inspect","path":"Shapes/Holder"})")["components"][1];
    EXPECT_EQ(f["enabled"], false);
    EXPECT_TRUE(f["fields"]["target"].is_null()) << "a reference to a destroyed object reads as null";
}

TEST_F(DriverTest, TapPressesOnTheNextFrameAndReleasesAfterTheHold) {
    json r = ok(R"({"id":1,"cmd":"tap","path":"Shapes/Square"})");
    // The clock is at 0, so the press falls on frame 1. Without a hold the release follows one
    // frame later.
    EXPECT_EQ(r["pressFrame"], 1);
    EXPECT_EQ(r["releaseFrame"], 2);
    EXPECT_EQ(r["via"], "Main Camera");
    EXPECT_NEAR(r["x"].get<double>(), 270.0, 0.01);  // the square sits at x = 0, the screen's middle
    EXPECT_EQ(colour("Shapes/Square").taps, 0) << "nothing happens before a step";

    ok(R"({"id":2,"cmd":"step"})");
    EXPECT_TRUE(input(world).pointerDown());
    EXPECT_EQ(colour("Shapes/Square").taps, 1);
    EXPECT_EQ(colour("Shapes/Circle").taps, 0);
    ok(R"({"id":3,"cmd":"step"})");
    EXPECT_TRUE(input(world).pointerUp());

    // A held tap keeps the pointer down for its hold; a second tap waits for the first to end.
    r = ok(R"({"id":4,"cmd":"tap","path":"Shapes/Circle","hold":0.5})");
    // Two frames have run, so the press is on frame 3. A hold of 0.5 seconds is 30 frames, which
    // puts the release on 33 and the next tap's press on 34.
    EXPECT_EQ(r["pressFrame"], 3);
    EXPECT_EQ(r["releaseFrame"], 33);
    r = ok(R"({"id":5,"cmd":"tap","path":"Shapes/Gem"})");
    EXPECT_EQ(r["pressFrame"], 34);
    // Goes from frame 2 to 32, the last one before the release. The next step reaches 33 and
    // releases, and two more reach 35, by which time the Gem has been pressed on 34 and released.
    ok(R"({"id":6,"cmd":"step","frames":30})");
    EXPECT_TRUE(input(world).pointerHeld());
    ok(R"({"id":7,"cmd":"step"})");
    EXPECT_TRUE(input(world).pointerUp());
    ok(R"({"id":8,"cmd":"step","frames":2})");
    EXPECT_EQ(colour("Shapes/Circle").taps, 1);
    EXPECT_EQ(colour("Shapes/Gem").taps, 1);
}

TEST_F(DriverTest, TapAimsThroughTheHighestDepthCameraThatShowsTheObject) {
    // A second camera, drawn later, over the left half of the screen, looking at x = 100.
    GameObject& side = world.createObject("Side Camera");
    side.transform().localPosition = {100.f, 0.f, -10.f};
    auto& cam = side.addComponent<Camera>();
    cam.depth = 1.f;
    // The left half of a 540 pixel wide screen is 270 pixels, so this camera's middle is at x =
    // 135, where Far is expected.
    cam.rect = {0.f, 0.f, 0.5f, 1.f};
    GameObject& far = world.createObject("Far");
    far.transform().localPosition = {100.f, 0.f, 0.f};
    far.addComponent<BoxCollider>().center = {0.f, 1.f, 0.f};  // aims at the collider's centre
    // Near has no collider, so the tap aims at its position. At world x = 0 it is 100 units from
    // what the side camera looks at, which leaves it to the main camera.
    GameObject& near = world.createObject("Near");
    near.transform().localPosition = {0.f, -1.f, 0.f};

    json r = ok(R"({"id":1,"cmd":"tap","path":"Far"})");
    EXPECT_EQ(r["via"], "Side Camera");
    EXPECT_NEAR(r["x"].get<double>(), 135.0, 0.01);
    EXPECT_NEAR(r["y"].get<double>(), 480.0 + 96.0, 0.01);  // one unit up: 960 px / 10 units
    r = ok(R"({"id":2,"cmd":"tap","path":"Near"})");
    EXPECT_EQ(r["via"], "Main Camera") << "the side camera's view does not hold it";
    EXPECT_NEAR(r["y"].get<double>(), 480.0 - 96.0, 0.01);

    // Every layer except 3. Together with moving Far to layer 3 this removes the one camera that
    // showed it, since the main camera looks at x = 0 and does not reach x = 100.
    cam.cullingMask = ~layerBit(3);
    far.layer = 3;
    r = ask(R"({"id":3,"cmd":"tap","path":"Far"})");
    EXPECT_EQ(r["ok"], false) << "no camera that draws layer 3 sees it";
    EXPECT_NE(r["error"].get<std::string>().find("no camera shows 'Far'"), std::string::npos);
}

TEST_F(DriverTest, PointerEventsReachInputAtTheNextStep) {
    // The Square lies at world x = 0 and y = 2.2. With 96 pixels to a unit and the middle at (270,
    // 480), that gives x = 270 and y = 480 + 2.2 * 96 = 691.2.
    ok(R"({"id":1,"cmd":"pointer","action":"down","x":270,"y":691.2})");
    EXPECT_FALSE(input(world).pointerHeld());
    ok(R"({"id":2,"cmd":"step"})");
    EXPECT_TRUE(input(world).pointerDown());
    EXPECT_EQ(colour("Shapes/Square").taps, 1);
    // Both events wait for the same step. Input then shows the release together with the last
    // position sent.
    ok(R"({"id":3,"cmd":"pointer","action":"move","x":10,"y":20})");
    ok(R"({"id":4,"cmd":"pointer","action":"up","x":10,"y":20})");
    ok(R"({"id":5,"cmd":"step"})");
    EXPECT_TRUE(input(world).pointerUp());
    EXPECT_EQ(input(world).pointerPosition(), glm::vec2(10.f, 20.f));
}

TEST_F(DriverTest, PrefsReadsTypedValuesAndNullWhenAbsent) {
    prefs(world).setInt("CurrentLevel", 4);
    prefs(world).setString("NickName", "Ann");
    struct Case {
        const char* request;
        json value;
    };
    // Without a type the value comes back as it was stored. Asking for the other type gives null,
    // the same as an absent key, and is not an error.
    const Case cases[] = {
        {R"({"id":1,"cmd":"prefs","key":"CurrentLevel"})", 4},
        {R"({"id":1,"cmd":"prefs","key":"CurrentLevel","type":"int"})", 4},
        {R"({"id":1,"cmd":"prefs","key":"CurrentLevel","type":"string"})", nullptr},
        {R"({"id":1,"cmd":"prefs","key":"NickName"})", "Ann"},
        {R"({"id":1,"cmd":"prefs","key":"NickName","type":"int"})", nullptr},
        {R"({"id":1,"cmd":"prefs","key":"Gems"})", nullptr},
    };
    for (const Case& c : cases) {
        json r = ok(c.request);
        // Has to come before the comparison: operator[] on a non-const json adds a missing key
        // with a null value, so the rows expecting null would pass even if the reply had no
        // "value" at all.
        ASSERT_TRUE(r.contains("value")) << c.request;
        EXPECT_EQ(r["value"], c.value) << c.request;
    }
}

TEST_F(DriverTest, LogReturnsLinesSinceASequenceNumber) {
    std::uint64_t start = 0;
    // Used for the number it leaves in start, the sequence number of the next line. Lines logged
    // earlier, by this or other tests, are then outside the range asked for.
    log::recent(0, start);
    log::info("driver test marker");
    json r = ok(R"({"id":1,"cmd":"log","since":)" + std::to_string(start) + "}");
    ASSERT_EQ(r["lines"].size(), 1u);
    EXPECT_EQ(r["lines"][0], "info: driver test marker");
    // "next" is what to pass as "since" the next time. Asking again from there returns no lines,
    // so a caller that follows it does not read a line twice.
    EXPECT_EQ(r["next"], start + 1);
    r = ok(R"({"id":2,"cmd":"log","since":)" + std::to_string(start + 1) + "}");
    EXPECT_TRUE(r["lines"].empty());
}

TEST_F(DriverTest, WaitStepsUntilTheSceneOrObjectOrGivesUp) {
    world.findByPath("Title")->addComponent<LoadLater>();
    json r = ok(R"({"id":1,"cmd":"wait","scene":"Other"})");
    EXPECT_EQ(r["scene"], "Other");
    EXPECT_EQ(r["stepped"], 5);  // the fifth update asks, and the scene changes at the end of that frame
    // Lonely came with the new scene and is already there, so the condition is met before any
    // frame runs.
    EXPECT_EQ(ok(R"({"id":2,"cmd":"wait","path":"Lonely"})")["stepped"], 0);
    // The current scene is Other, and nothing asks for Demo, so the wait uses up its limit: 0.1
    // seconds is 6 frames.
    r = ask(R"({"id":3,"cmd":"wait","scene":"Demo","seconds":0.1})");
    EXPECT_EQ(r["ok"], false);
    EXPECT_NE(r["error"].get<std::string>().find("timed out after 6 frames"), std::string::npos) << r.dump();
    EXPECT_EQ(ok(R"({"id":4,"cmd":"load","scene":"Demo"})")["scene"], "Demo");
}

TEST_F(DriverTest, WaitGivesUpAfterItsFrameOrSecondLimitAndRefusesLimitsOverTheCap) {
    // Unlike load, wait does not refuse a scene name that was never registered; it steps until the
    // limit runs out.
    json r = ask(R"({"id":1,"cmd":"wait","scene":"Nowhere","frames":3})");
    EXPECT_NE(r.value("error", "").find("timed out after 3 frames"), std::string::npos) << r.dump();
    r = ask(R"({"id":2,"cmd":"wait","scene":"Nowhere","seconds":1e9})");
    EXPECT_NE(r.value("error", "").find("too long: at most 10000000 frames"), std::string::npos) << r.dump();
    r = ask(R"({"id":3,"cmd":"wait","scene":"Nowhere","frames":2,"seconds":1})");
    EXPECT_NE(r.value("error", "").find("not both"), std::string::npos) << r.dump();
    // The 3 frames belong to the first wait. The two refused requests did not move the clock.
    EXPECT_EQ(world.clock().frameCount(), 3);
}

TEST_F(DriverTest, WaitIdleStepsUntilNothingAnimatesInASubtreeOrAnywhere) {
    TweenManager& tw = tweens(world);
    tw.moveLocal(*world.findByPath("Shapes/Gem"), {3.f, 0.f, 0.f}, 0.5f);
    tw.delayedCall(1.f, [] {});  // moves nothing, but is pending
    // The move lasts 0.5 seconds, or 30 frames. The delayed call belongs to no object under
    // Shapes, so it does not hold this wait back.
    json r = ok(R"({"id":1,"cmd":"wait","idle":"Shapes"})");
    EXPECT_EQ(r["stepped"], 30) << "until the gem's move ends";
    EXPECT_EQ(ok(R"({"id":2,"cmd":"wait","idle":"Tube"})")["stepped"], 0) << "nothing moves there";
    r = ok(R"({"id":3,"cmd":"wait","idle":true})");
    // The delayed call of one second was due 60 frames after the start. Thirty had passed already,
    // so this wait runs the other 30.
    EXPECT_EQ(r["frame"], 60) << "with true, every tween and delayed call ends";

    // A tap that is still pending counts: idle waits until it has been pressed and released.
    ok(R"({"id":4,"cmd":"tap","path":"Shapes/Square","hold":0.1})");
    r = ok(R"({"id":5,"cmd":"wait","idle":true})");
    // One frame to the press plus 0.1 seconds of hold, 6 frames, makes 7.
    EXPECT_EQ(r["stepped"], 7);
    EXPECT_EQ(colour("Shapes/Square").taps, 1);

    struct Case {
        const char* request;
        const char* error;
    };
    for (const Case& c : {Case{R"({"id":6,"cmd":"wait","idle":false})", "'idle' must be true or the path"},
                          Case{R"({"id":6,"cmd":"wait","idle":3})", "'idle' must be true or the path"},
                          Case{R"({"id":6,"cmd":"wait","idle":"Nowhere"})", "unknown path 'Nowhere'"},
                          Case{R"({"id":6,"cmd":"wait","idle":true,"scene":"Demo"})", "give one of"}}) {
        json bad = ask(c.request);
        EXPECT_NE(bad.value("error", "").find(c.error), std::string::npos) << c.request << " -> " << bad.dump();
    }
    // A move of 10 seconds cannot end within the 0.1 second limit below, so the wait has to time
    // out.
    tw.moveLocal(*world.findByPath("Shapes/Gem"), {0.f, 0.f, 0.f}, 10.f);
    r = ask(R"({"id":7,"cmd":"wait","idle":"Shapes","seconds":0.1})");
    EXPECT_NE(r.value("error", "").find("timed out after 6 frames waiting for 'Shapes' to be still"),
              std::string::npos)
        << r.dump();
}

TEST_F(DriverTest, PointGivesATapsScreenPointWithoutPressingAndScenesListsEveryScene) {
    json p = ok(R"({"id":1,"cmd":"point","path":"Shapes/Gem"})");
    // No step runs between the two requests, so both work from the same layout and must give the
    // same coordinates.
    json t = ok(R"({"id":2,"cmd":"tap","path":"Shapes/Gem"})");
    EXPECT_EQ(p["x"], t["x"]);
    EXPECT_EQ(p["y"], t["y"]);
    EXPECT_EQ(p["via"], "Main Camera");
    EXPECT_EQ(p["path"], "Shapes/Gem");
    ok(R"({"id":3,"cmd":"step","frames":2})");
    EXPECT_EQ(colour("Shapes/Gem").taps, 1) << "the tap pressed once; point did not";
    // Switching off the parent is enough to make the gem count as not active, and point refuses it
    // as tap does.
    world.findByPath("Shapes")->setActive(false);
    EXPECT_NE(ask(R"({"id":4,"cmd":"point","path":"Shapes/Gem"})").value("error", "").find("is not active"),
              std::string::npos);

    json s = ok(R"({"id":5,"cmd":"scenes"})");
    EXPECT_EQ(s["scenes"], json::array({"Demo", "Other"}));
    EXPECT_EQ(s["scene"], "Demo");
}

// Headless, resize sets the screen and the safe area the cameras and canvases lay out in, as a
// window resized live does; the safe area alone may change, and the reply says what holds now.
TEST_F(DriverTest, ResizeSetsTheScreenAndSafeAreaThatTapsAimAt) {
    const json before = ok(R"({"id":1,"cmd":"point","path":"Shapes/Gem"})");
    // The order is top, right, bottom, left, so the last value, 40, is the left inset.
    json r = ok(R"({"id":2,"cmd":"resize","width":1080,"height":960,"safeArea":[10,20,30,40]})");
    EXPECT_EQ(r["width"], 1080);
    EXPECT_EQ(r["height"], 960);
    EXPECT_EQ(r["safeArea"], json::array({10, 20, 30, 40}));
    EXPECT_EQ(world.screenWidth, 1080);
    EXPECT_EQ(world.safeArea.left, 40);
    ok(R"({"id":3,"cmd":"step"})");
    const json after = ok(R"({"id":4,"cmd":"point","path":"Shapes/Gem"})");
    // The height is still 960, so a unit keeps its 96 pixels, but the middle of the screen moves
    // from x = 270 to 540.
    EXPECT_NE(after["x"], before["x"]) << "the camera lays the gem out on the wider screen";
    r = ok(R"({"id":5,"cmd":"resize","safeArea":[0,0,0,0]})");
    EXPECT_EQ(r["width"], 1080) << "the size stays";
    EXPECT_EQ(world.safeArea.top, 0);
}

// The app's hook says when the run must end (a signal, the end of input): a step or wait stops there.
TEST(DriverInterruptTest, StepAndWaitStopAtTheFrameTheRunMustEnd) {
    log::setConsoleLevel(log::Level::Error);
    World world;
    registerDemoScene(world);
    world.loadSceneNow(kDemoScene);
    DriverHooks hooks;
    // An empty string means carry on; anything else is the reason to stop. From frame 5 on this
    // hook reports a reason whenever it is asked.
    hooks.interrupted = [&world]() -> std::string {
        return world.clock().frameCount() >= 5 ? "stopped by signal 15" : "";
    };
    Driver driver(world, hooks);
    // Both requests ask for the cap of 10,000,000 frames, so they return quickly only if the hook
    // is consulted while stepping. The first runs from frame 0 to 5. The second finds the reason
    // already given and runs no frames, so the clock reads 5 both times.
    for (const char* request : {R"({"id":1,"cmd":"step","frames":10000000})",
                                R"({"id":2,"cmd":"wait","scene":"Nowhere","frames":10000000})"}) {
        json r = json::parse(driver.handle(request));
        EXPECT_EQ(r["ok"], false) << request;
        EXPECT_NE(r.value("error", "").find("stopped by signal 15"), std::string::npos) << r.dump();
        EXPECT_EQ(world.clock().frameCount(), 5) << request;
    }
    EXPECT_NE(json::parse(driver.handle(R"({"id":1,"cmd":"step"})"))["error"].get<std::string>().find(
                  "interrupted after 0 frames"),
              std::string::npos);
}

TEST_F(DriverTest, TapPressesWidgetsAtTheirCentreAndTypeFillsAnInputField) {
    json r = ok(R"({"id":1,"cmd":"tap","path":"Canvas/Button"})");
    EXPECT_EQ(r["via"], "ui");
    EXPECT_NEAR(r["x"].get<double>(), 270.0 - 125.0, 0.01);  // -250 reference units at half scale
    EXPECT_NEAR(r["y"].get<double>(), 550.0, 0.01);
    ok(R"({"id":2,"cmd":"tap","path":"Canvas/Toggle/Text"})");  // a label passes the press to its toggle
    // Each tap takes a press frame and a release frame, and the taps do not overlap, so two of
    // them need 4 frames.
    ok(R"({"id":3,"cmd":"step","frames":4})");

    json panel = ok(R"({"id":4,"cmd":"inspect","path":"Canvas"})")["components"];
    json fields;
    // Found by type, so the test does not depend on where the panel stands among the Canvas
    // components.
    for (const json& c : panel)
        if (c["type"] == "DemoPanel") fields = c["fields"];
    // clicks reflects the tap on the button, and sparkle the one on the toggle's label.
    EXPECT_EQ(fields["clicks"], 1);
    EXPECT_EQ(fields["sparkle"], false);
    for (const char* shape : {"Shapes/Circle", "Shapes/Square", "Shapes/Gem"})
        EXPECT_EQ(colour(shape).taps, 0) << "presses on the UI do not reach the world";

    r = ok(R"({"id":5,"cmd":"type","path":"Canvas/InputField","text":"Ann"})");
    EXPECT_EQ(r["text"], "Ann");
    json bad = ask(R"({"id":6,"cmd":"type","path":"Canvas/Button","text":"x"})");
    EXPECT_NE(bad.value("error", "").find("has no InputField"), std::string::npos) << bad.dump();
    bad = ask(R"({"id":7,"cmd":"type","path":"Canvas/InputField","text":3})");
    EXPECT_NE(bad.value("error", "").find("'text' must be a string"), std::string::npos) << bad.dump();
    ok(R"({"id":8,"cmd":"step"})");
    json label = ok(R"({"id":9,"cmd":"inspect","path":"Canvas/Label"})")["components"];
    // The text joins the one button press with the typed name, so it shows that the typed text
    // reached the panel and not just the field. The two refused type requests left no trace in it.
    EXPECT_EQ(label.back()["fields"]["text"], "Pressed 1 time, hello Ann") << label.dump();
}

TEST_F(DriverTest, QuitRepliesAndAsksTheCallerToExit) {
    json r = ok(R"({"id":9,"cmd":"quit"})");
    EXPECT_EQ(r["id"], 9);
    // Quitting just raises a flag. The reply is returned first, and ending the run is left to the
    // caller that checks the flag.
    EXPECT_TRUE(driver.quitRequested());
}

}  // namespace
}  // namespace ct
