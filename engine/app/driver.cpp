/*
 * Turns a line of JSON into an action on the world and a line of JSON back. Driver::handle turns
 * away over-long, NUL-bearing or deeply nested text before parsing, then looks the command up in a
 * table of member functions. A handler reads its fields with helpers that throw BadRequest, which
 * handle converts into an ok:false reply. step and wait advance the game through stepFrame, while
 * tap queues a press and a release that stepFrame later feeds to Input. The queue, the clock's
 * frame count and the hooks are shared between commands. Settings are flushed before the reply is
 * returned.
 */
#include "engine/app/driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/app_control.h"
#include "engine/app/driver_json.h"
#include "engine/app/screenshot_file.h"
#include "engine/device/device_service.h"
#include "engine/store/prefs_service.h"
#include "engine/app/tap_point.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/tween/tweens.h"
#include "engine/ui/input_field.h"

namespace ct {
namespace {

using json = nlohmann::ordered_json;

// Thrown by the request readers below; becomes an ok:false reply, never leaves the driver.
struct BadRequest {
    std::string error;
};

// A number for a message: 166667, 0.5, 1e+20.
std::string shortNumber(double d) {
    char buf[32];
    // Six significant digits: the default cap of 10,000,000 frames at 1/60 s is about 166666.7 s
    // and prints as 166667.
    std::snprintf(buf, sizeof buf, "%.6g", d);
    return buf;
}

// The pointer refers into `req` and is good only while `req` lives. A field holding JSON null
// counts as present, so the typed readers refuse it instead of treating it as left out.
const json* find(const json& req, const char* name) {
    auto it = req.find(name);
    return it == req.end() ? nullptr : &*it;
}

std::string text(const json& req, const char* name) {
    const json* v = find(req, name);
    if (!v) throw BadRequest{std::string("missing field '") + name + "'"};
    if (!v->is_string()) throw BadRequest{std::string("field '") + name + "' must be a string"};
    return v->get<std::string>();
}

// Absent gives nullopt, but a field of the wrong type still throws from text(): optional means it
// may be left out, not that it may be malformed.
std::optional<std::string> optionalText(const json& req, const char* name) {
    if (!find(req, name)) return std::nullopt;
    return text(req, name);
}

// A number within [minimum, maximum]; anything else (a string, 1e300 for a float field) is refused.
std::optional<double> optionalNumber(const json& req, const char* name, double minimum, double maximum) {
    const json* v = find(req, name);
    if (!v) return std::nullopt;
    if (!v->is_number()) throw BadRequest{std::string("field '") + name + "' must be a number"};
    double d = v->get<double>();
    if (!std::isfinite(d) || d < minimum || d > maximum) {
        // Fields without a real upper bound pass the largest double as maximum; naming only the
        // minimum avoids printing "to 1.79769e+308".
        if (maximum == std::numeric_limits<double>::max())
            throw BadRequest{std::string("field '") + name + "' must be at least " + shortNumber(minimum)};
        throw BadRequest{std::string("field '") + name + "' must be from " + shortNumber(minimum) + " to " +
                         shortNumber(maximum)};
    }
    return d;
}

double number(const json& req, const char* name, double minimum, double maximum) {
    if (!find(req, name)) throw BadRequest{std::string("missing field '") + name + "'"};
    // The presence check above means the optional holds a value here; a bad value has thrown
    // already.
    return *optionalNumber(req, name, minimum, maximum);
}

// A whole number from 0 to `maximum` (JSON integers past 2^63 included: they are refused, not wrapped).
std::optional<long> optionalCount(const json& req, const char* name, long maximum) {
    const json* v = find(req, name);
    if (!v) return std::nullopt;
    // The parser stores a non-negative integer as unsigned and a negative one as signed, so the
    // sign test is needed just for the signed kind. 3.0 and 1e3 are floating-point values to it
    // and are refused too.
    if (!v->is_number_integer() || (!v->is_number_unsigned() && v->get<long long>() < 0))
        throw BadRequest{std::string("field '") + name + "' must be a non-negative integer"};
    // Compared in the type the value is stored in: 2^63 read as a signed number would turn
    // negative and slip under the maximum.
    const bool over = v->is_number_unsigned() ? v->get<unsigned long long>() > static_cast<unsigned long long>(maximum)
                                              : v->get<long long>() > maximum;
    if (over) throw BadRequest{std::string("field '") + name + "' must be at most " + std::to_string(maximum)};
    return long(v->get<long long>());
}

constexpr double kNoMaximum = std::numeric_limits<double>::max();  // time fields: framesFor() caps them
constexpr double kMaxPointer = 100'000;  // screen pixels either side of the origin
constexpr double kMaxTimeScale = 100;    // faster turns every scaled delay into "at once"
constexpr std::size_t kMaxPendingTaps = 1000;
constexpr long kMinScreen = 160, kMaxScreen = 8192;  // as --width and --height
constexpr long kMaxInset = 4096;                     // as --safe-area

// True when arrays and objects nest deeper than `limit` (brackets inside strings do not count).
// Checked before parsing, so ten million '[' cost a scan, not a tree of ten million arrays.
bool nestedDeeperThan(std::string_view text, int limit) {
    // A single pass with three variables of state. In "a\"[" the backslash sets `escaped`, so the
    // quote after it does not end the string and the bracket stays uncounted.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The count includes the outermost bracket: with a limit of 32, the request object is
            // level 1 and the 33rd open bracket is refused.
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Refuses an index that is not a plain decimal: "Tube1[0x1]", "Tube1[ 0]", "Ball[1junk]", "Ball[01]".
// The lookup itself would read a prefix of them as a number and find an object the caller never named.
void checkPath(const std::string& path) {
    std::size_t start = 0;
    // `<=` lets the loop see the empty last part of a path that ends in '/'. It also ends the
    // loop, because the last part stops at path.size() and the next start lies one past it.
    while (start <= path.size()) {
        std::size_t end = std::min(path.find('/', start), path.size());
        std::string_view part(path.data() + start, end - start);
        std::size_t open = part.rfind('[');
        // Parts without a closing bracket at the end carry no index and pass. The empty() test has
        // to come first, as back() on an empty view is undefined.
        if (!part.empty() && part.back() == ']' && open != std::string_view::npos) {
            std::string_view index = part.substr(open + 1, part.size() - open - 2);
            // At most nine digits keeps the index below 1,000,000,000, which fits a 32-bit int. A
            // lone "0" is allowed, while "01" is refused so that an index has a single spelling.
            const bool digits = !index.empty() && index.size() <= 9 &&
                                index.find_first_not_of("0123456789") == std::string_view::npos &&
                                (index.size() == 1 || index[0] != '0');
            if (!digits)
                throw BadRequest{"bad index '" + std::string(part.substr(open)) + "' in path '" + path +
                                 "': write [k] with k a whole number from 0, in decimal digits only"};
        }
        start = end + 1;
    }
}

constexpr int kMaxNesting = 32;  // requests are flat; room for a program's own nested ids

}  // namespace

struct Driver::Impl {
    using Handler = json (Impl::*)(const json&);

    World& world;
    DriverHooks hooks;
    bool quit = false;

    // Pointer events of taps, applied at the start of the frame they name.
    struct Scheduled {
        long frame;
        bool down;
        glm::vec2 position;
    };
    // Holds two entries for a tap, its press and its release. Handlers append and stepFrame
    // removes, so an empty list means no tap is still under way.
    std::vector<Scheduled> scheduled;
    long nextFreeFrame = 0;  // a new tap presses no earlier than this frame, so taps never overlap

    Impl(World& w, DriverHooks h) : world(w), hooks(std::move(h)) {
        // Written as a negation so that NaN is replaced along with zero and negative values;
        // framesFor() divides by this number.
        if (!(hooks.frameSeconds > 0.f)) hooks.frameSeconds = 1.f / 60.f;
        // Keeps the cap between 1 and kDriverMaxFrames whatever the caller passed, so a frame
        // count within it always fits a long.
        hooks.maxFrames = std::clamp(hooks.maxFrames, 1L, kDriverMaxFrames);
    }

    long frame() const { return world.clock().frameCount(); }
    // Asks whether the game itself wants to end, which is separate from `quit`, set by the
    // driver's own command. Without an AppControl service the answer is no.
    bool gameQuit() const {
        const AppControl* control = world.findService<AppControl>();
        return control && control->quitRequested();
    }

    void stepFrame() {
        // frameCount() is the number of the last frame run, so the events due now are those of the
        // one about to start.
        long next = frame() + 1;
        Input& in = input(world);
        for (auto it = scheduled.begin(); it != scheduled.end();) {
            // Later events stay queued. Anything due now or overdue is delivered, so an event is
            // not lost if the clock moved on by other means.
            if (it->frame > next) {
                ++it;
                continue;
            }
            in.mouseButton(it->down, it->position.x, it->position.y);
            // erase() returns the element after the removed one, so the loop must not advance the
            // iterator again; the remaining events keep their order.
            it = scheduled.erase(it);
        }
        // Runs after the pointer events so that this frame already sees them. The hook must not
        // call Driver::stepFrame, which would come straight back here without end.
        if (hooks.stepFrame)
            hooks.stepFrame();
        else
            world.step(hooks.frameSeconds);
    }

    // Seconds as whole frames, refused past maxFrames (checked before rounding: 1e20 s is no frame count).
    long framesFor(double seconds) const {
        // At 1/60 s a frame, 0.5 s gives 30 frames, and 0.005 s is 0.3 of a frame and rounds to 0.
        double frames = std::round(seconds / double(hooks.frameSeconds));
        // The negated comparison also refuses NaN and infinity, so the cast to long below gets a
        // value in range.
        if (!(frames <= double(hooks.maxFrames)))
            throw BadRequest{"too long: at most " + std::to_string(hooks.maxFrames) + " frames (" +
                             shortNumber(double(hooks.maxFrames) * hooks.frameSeconds) + " s) in one request"};
        return long(frames);
    }

    // Resolves the 'path' field for commands that act on an object. An object already marked
    // destroyed is reported as unknown, so handlers never work on one. The reference is meant for
    // the current request, not for keeping across frames.
    GameObject& object(const json& req) {
        std::string path = text(req, "path");
        checkPath(path);
        GameObject* o = world.findByPath(path);
        if (!o || o->destroyed()) throw BadRequest{"unknown path '" + path + "'"};
        return *o;
    }

    json clockReply() const {
        return {{"frame", frame()},
                {"time", tidyFloat(world.clock().time())},
                {"unscaledTime", tidyFloat(world.clock().unscaledTime())},
                {"scene", world.activeSceneName()}};
    }

    // ------------------------------------------------------------ commands

    // Throws when the run must end now (a signal, the end of input): the request stops mid-way.
    void checkInterrupted(long stepped) const {
        // Without the hook nothing can interrupt a request. `stepped` counts the frames already
        // completed, which have taken effect and are not undone.
        if (!hooks.interrupted) return;
        std::string why = hooks.interrupted();
        if (!why.empty())
            throw BadRequest{"interrupted after " + std::to_string(stepped) + " frames: " + why};
    }

    // A frame count from `frames` or `seconds` (either, not both), within maxFrames.
    std::optional<long> frameCount(const json& req) const {
        std::optional<long> frames = optionalCount(req, "frames", hooks.maxFrames);
        std::optional<double> seconds = optionalNumber(req, "seconds", 0.0, kNoMaximum);
        // Both fields are read before this test, so a malformed one is reported ahead of the
        // conflict.
        if (frames && seconds) throw BadRequest{"give either 'frames' or 'seconds', not both"};
        if (seconds) return framesFor(*seconds);
        return frames;
    }

    json step(const json& req) {
        // With neither field given, one frame runs. An explicit 0, or seconds that round to 0,
        // runs none and just returns the clock.
        long n = frameCount(req).value_or(1);
        // A game that asks to quit ends the loop early, yet the reply is still ok: the caller sees
        // from its frame number how far the run got.
        for (long i = 0; i < n && !gameQuit(); ++i) {
            checkInterrupted(i);
            stepFrame();
        }
        return clockReply();
    }

    // Ready when nothing animates: with a path, no tween moves an object of that subtree; with
    // `true`, no tween or delayed call of the tween service is pending anywhere.
    struct IdleWait {
        std::optional<std::string> subtree;
        std::string describe() const { return subtree ? "'" + *subtree + "' to be still" : "every tween to end"; }
    };
    // Leaves out the wait when the field is absent; `false`, numbers and other types are refused
    // instead of being read as "do not wait".
    std::optional<IdleWait> idleRequest(const json& req) const {
        const json* v = find(req, "idle");
        if (!v) return std::nullopt;
        if (v->is_boolean() && v->get<bool>()) return IdleWait{};
        if (v->is_string()) {
            std::string path = v->get<std::string>();
            checkPath(path);
            GameObject* o = world.findByPath(path);
            if (!o || o->destroyed()) throw BadRequest{"unknown path '" + path + "'"};
            // Keeps the object's path, not a pointer, because the object may be destroyed while
            // frames are stepped; idle() looks it up again on each test.
            return IdleWait{o->path()};
        }
        throw BadRequest{"field 'idle' must be true or the path of an object"};
    }
    // Without a tween service nothing can animate, so the answer is yes. A subtree that has
    // disappeared since the request counts as still, which lets the wait end instead of timing
    // out.
    bool idle(const IdleWait& w) const {
        const TweenManager* tw = world.findService<TweenManager>();
        if (!tw) return true;
        if (!w.subtree) return tw->activeCount() == 0;
        GameObject* root = world.findByPath(*w.subtree);
        return !root || root->destroyed() || !anyTweening(*tw, *root);
    }
    // Walks the subtree depth first and stops at the first object being moved. Destroyed children
    // are skipped together with all below them.
    static bool anyTweening(const TweenManager& tw, const GameObject& o) {
        if (tw.isTweening(o)) return true;
        for (const auto& child : o.children())
            if (!child->destroyed() && anyTweening(tw, *child)) return true;
        return false;
    }

    json wait(const json& req) {
        std::optional<std::string> scene = optionalText(req, "scene");
        std::optional<std::string> path = optionalText(req, "path");
        std::optional<IdleWait> still = idleRequest(req);
        // Adds up the presence of the three conditions; none and more than one are both refused,
        // since ready() tests just one.
        if (int(bool(scene)) + int(bool(path)) + int(bool(still)) != 1)
            throw BadRequest{"give one of 'scene', 'path' or 'idle' to wait for"};
        if (path) checkPath(*path);
        // Without 'frames' or 'seconds' the wait gives up after 30 s of game time, which is 1800
        // frames at 1/60 s.
        long limit = frameCount(req).value_or(framesFor(30.0));
        // Evaluated afresh before each frame, with the path looked up again, so objects that are
        // created, activated or replaced during the wait are noticed.
        auto ready = [&] {
            if (scene) return world.activeSceneName() == *scene;
            if (still) return scheduled.empty() && idle(*still);  // a pending tap is about to animate
            GameObject* o = world.findByPath(*path);
            return o && !o->destroyed() && o->activeInHierarchy();
        };
        long stepped = 0;
        // The condition is tested before the first step: one that already holds replies with
        // stepped 0, and a limit of 0 makes the request a plain test.
        while (!ready()) {
            // A game that asks to quit fails the wait with this same error, because the condition
            // can no longer be expected to come true.
            if (stepped >= limit || gameQuit())
                throw BadRequest{"timed out after " + std::to_string(stepped) + " frames waiting for " +
                                 (scene  ? "scene '" + *scene + "' (now '" + world.activeSceneName() + "')"
                                  : still ? still->describe()
                                          : "'" + *path + "' to be active")};
            checkInterrupted(stepped);
            stepFrame();
            ++stepped;
        }
        json reply = clockReply();
        reply["stepped"] = stepped;
        return reply;
    }

    json scene(const json&) { return {{"scene", world.activeSceneName()}}; }

    json scenes(const json&) { return {{"scenes", world.sceneNames()}, {"scene", world.activeSceneName()}}; }

    // Where a tap on the object would press, without pressing.
    json point(const json& req) {
        // Uses the same tapPoint() as tap(), so the two agree on the position and fail with the
        // same reason as long as the scene has not changed in between.
        GameObject& o = object(req);
        std::string error;
        std::optional<TapPoint> p = tapPoint(world, o, error);
        if (!p) throw BadRequest{error};
        return {{"path", o.path()}, {"x", tidyFloat(p->screen.x)}, {"y", tidyFloat(p->screen.y)}, {"via", p->via}};
    }

    json load(const json& req) {
        std::string name = text(req, "scene");
        // Checked up front so that a wrong name is answered with an error and the current scene
        // stays loaded.
        if (!world.hasScene(name)) throw BadRequest{"unknown scene '" + name + "'"};
        world.loadSceneNow(name);
        return {{"scene", world.activeSceneName()}};
    }

    json tree(const json& req) {
        json objects = json::array();
        std::optional<std::string> path = optionalText(req, "path");
        // A reserved word here, not an object path: it lists the roots of the persistent scene.
        // Without a path the list comes from world.roots().
        if (path && *path == "DontDestroyOnLoad") {
            for (const auto& r : world.persistentScene().roots())
                if (!r->destroyed()) objects.push_back(treeNode(*r));
        } else if (path) {
            // object() reads 'path' again, which brings its index check and its error for unknown
            // objects.
            objects.push_back(treeNode(object(req)));
        } else {
            for (GameObject* r : world.roots())
                if (!r->destroyed()) objects.push_back(treeNode(*r));
        }
        return {{"objects", std::move(objects)}};
    }

    json inspect(const json& req) {
        GameObject& o = object(req);
        return {{"path", o.path()},
                {"name", o.name},
                {"tag", o.tag},
                {"layer", o.layer},
                {"active", o.activeSelf()},
                {"activeInHierarchy", o.activeInHierarchy()},
                {"components", inspectComponents(o)}};
    }

    json pointer(const json& req) {
        // The action, x and y are read before Input is touched, and an unknown action throws from
        // the last branch, so a refused request leaves the pointer as it was.
        std::string action = text(req, "action");
        auto x = float(number(req, "x", -kMaxPointer, kMaxPointer));
        auto y = float(number(req, "y", -kMaxPointer, kMaxPointer));
        Input& in = input(world);
        if (action == "down")
            in.mouseButton(true, x, y);
        else if (action == "up")
            in.mouseButton(false, x, y);
        else if (action == "move")
            in.mouseMove(x, y);
        else
            throw BadRequest{"field 'action' must be \"down\", \"move\" or \"up\""};
        return {{"x", tidyFloat(x)},
                {"y", tidyFloat(y)}};  // applied from the next step on, one press or release a frame
    }

    json tap(const json& req) {
        GameObject& o = object(req);
        double hold = optionalNumber(req, "hold", 0.0, kNoMaximum).value_or(0.0);
        std::string error;
        std::optional<TapPoint> point = tapPoint(world, o, error);
        if (!point) throw BadRequest{error};
        // The queue holds two events a tap, hence the doubling: 1000 waiting taps are 2000
        // entries. A tap leaves the queue as frames are stepped.
        if (scheduled.size() >= 2 * kMaxPendingTaps)
            throw BadRequest{"too many taps waiting (at most " + std::to_string(kMaxPendingTaps) +
                             "): step to let them happen"};
        // At frame 10 with no tap queued, a tap without hold presses at 11 and releases at 12, and
        // the next free frame is 13. A second tap sent at once then gets 13 and 14.
        long press = std::max(frame() + 1, nextFreeFrame);
        // Even a hold of 0 lasts one frame, so press and release never land in the same one.
        // framesFor() may throw here, before anything is queued.
        long release = press + std::max(1L, framesFor(hold));
        // The position is fixed now. If the object moves before the press frame, the tap still
        // lands where the object was when the request came.
        scheduled.push_back({press, true, point->screen});
        scheduled.push_back({release, false, point->screen});
        nextFreeFrame = release + 1;
        return {{"x", tidyFloat(point->screen.x)},
                {"y", tidyFloat(point->screen.y)},
                {"via", point->via},
                {"pressFrame", press},
                {"releaseFrame", release}};
    }

    json type(const json& req) {
        GameObject& o = object(req);
        std::string value = text(req, "text");
        auto* field = o.getComponent<InputField>();
        if (!field) throw BadRequest{"'" + o.path() + "' has no InputField"};
        if (!field->isInteractable()) throw BadRequest{"input field '" + o.path() + "' is not interactable"};
        // As if the player typed it and pressed Enter: onValueChanged, then onEndEdit.
        field->setText(value);
        // The event and the reply carry the text as the field holds it after setText, not the
        // string from the request.
        field->onEndEdit.invoke(field->text);
        return {{"text", field->text}};
    }

    json key(const json& req) {
        // The protocol's names for keys. A new one also has to be added to the error message
        // below, which lists them by hand.
        static const std::map<std::string, Key> names = {{"back", Key::Back},   {"backspace", Key::Backspace},
                                                         {"enter", Key::Enter}, {"left", Key::Left},
                                                         {"right", Key::Right}, {"home", Key::Home},
                                                         {"end", Key::End},     {"delete", Key::Delete}};
        std::string name = text(req, "key");
        auto it = names.find(name);
        if (it == names.end())
            throw BadRequest{"unknown key '" + name +
                             "' (back, backspace, enter, left, right, home, end, delete)"};
        input(world).key(it->second);
        // The frame reported is the next one to be stepped, as no frame runs within this request.
        return {{"key", name}, {"frame", frame() + 1}};
    }

    json set(const json& req) {
        std::optional<double> scale = optionalNumber(req, "timeScale", 0.0, kMaxTimeScale);
        if (!scale) throw BadRequest{"nothing to set (known: 'timeScale')"};
        world.clock().setTimeScale(float(*scale));
        // Replies with the scale read back from the clock, so the caller sees the value in force.
        return {{"timeScale", tidyFloat(world.clock().timeScale())}};
    }

    // A new screen size (a live resize) and/or safe area; the layout follows at the next step.
    json resize(const json& req) {
        const std::optional<long> w = optionalCount(req, "width", kMaxScreen);
        const std::optional<long> h = optionalCount(req, "height", kMaxScreen);
        const json* safe = find(req, "safeArea");
        // After this test width and height are both present or both absent, so the code below
        // checks `w` alone before reading either.
        if (bool(w) != bool(h)) throw BadRequest{"give both 'width' and 'height'"};
        if (!w && !safe) throw BadRequest{"nothing to resize (fields: 'width' and 'height', 'safeArea')"};
        if (w && (*w < kMinScreen || *h < kMinScreen))
            throw BadRequest{"'width' and 'height' must be from " + std::to_string(kMinScreen) + " to " +
                             std::to_string(kMaxScreen)};
        // Starts from the present insets, so a request with just a size keeps them. They are
        // changed in a copy, and the world gets it at the end, once the checks and the resize have
        // passed.
        World::Insets insets = world.safeArea;
        if (safe) {
            if (!safe->is_array() || safe->size() != 4)
                throw BadRequest{"field 'safeArea' must be [top, right, bottom, left]"};
            int edge[4];
            for (int i = 0; i < 4; ++i) {
                const json& v = (*safe)[std::size_t(i)];
                // An unsigned value of 2^63 or more turns negative in the conversion to long long,
                // so the test against 0 refuses it too.
                if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > kMaxInset)
                    throw BadRequest{"field 'safeArea' must hold four integers from 0 to " + std::to_string(kMaxInset)};
                edge[i] = int(v.get<long long>());
            }
            insets = {.top = edge[0], .right = edge[1], .bottom = edge[2], .left = edge[3]};
        }
        if (w) {
            std::string error;
            if (hooks.resize) {
                // A failed resize throws before the safe area is stored, so the insets stay as
                // they were.
                if (!hooks.resize(int(*w), int(*h), error)) throw BadRequest{"resize failed: " + error};
            } else {
                world.screenWidth = int(*w);
                world.screenHeight = int(*h);
            }
        }
        world.safeArea = insets;
        // With a hook in place the size comes from what the hook gave the world, which need not
        // equal the numbers asked for.
        return {{"width", world.screenWidth},
                {"height", world.screenHeight},
                {"safeArea", {insets.top, insets.right, insets.bottom, insets.left}}};
    }

    json prefsValue(const json& req) {
        std::string key = text(req, "key");
        std::optional<std::string> type = optionalText(req, "type");
        if (type && *type != "int" && *type != "string")
            throw BadRequest{"field 'type' must be \"int\" or \"string\""};
        SettingsStore& store = prefs(world);
        // Stays null when the key is not found as a permitted type, so a missing setting is an ok
        // reply with a null value, not an error.
        json value = nullptr;
        if (!type || *type == "int")
            if (auto i = store.findInt(key)) value = *i;
        // Without 'type' the integer is tried first and the string only if there was none; with
        // 'type' just that one lookup is made.
        if (value.is_null() && (!type || *type == "string"))
            if (auto s = store.findString(key)) value = *s;
        return {{"key", key}, {"value", std::move(value)}};
    }

    json logLines(const json& req) {
        std::uint64_t since =
            std::uint64_t(optionalCount(req, "since", std::numeric_limits<long>::max()).value_or(0));
        std::uint64_t next = 0;
        std::vector<std::string> lines = log::recent(since, next);
        return {{"lines", std::move(lines)}, {"next", next}};
    }

    json screenshot(const json& req) {
        std::string file = text(req, "file");
        if (!hooks.screenshot) throw BadRequest{"screenshot needs a window"};
        std::string error;
        if (!writePngReplacing(file, hooks.screenshot, error)) throw BadRequest{"screenshot failed: " + error};
        return {{"file", file}};
    }

    json quitNow(const json&) {
        // Sets the flag and nothing more. The reply still has to reach the caller, which then asks
        // quitRequested().
        quit = true;
        return json::object();
    }

    // Builds the reply for lines turned away before parsing, when no id can be known; id is
    // therefore null. It is static so that refuseLongLine can use it without a Driver.
    static std::string refusal(const std::string& error) {
        json reply = {{"id", nullptr}, {"ok", false}, {"error", error}};
        return reply.dump(-1, ' ', false, json::error_handler_t::replace);
    }

    std::string handle(std::string_view line) {
        // The length comes first because the scans below cost time in proportion to it. These
        // three refusals return at once and skip the settings flush at the end.
        if (line.size() > kDriverMaxLineBytes) return Driver::refuseLongLine(line.size());
        if (line.find('\0') != std::string_view::npos)
            return refusal("request contains a NUL byte (JSON text has none; write \\u0000 in a string)");
        if (nestedDeeperThan(line, kMaxNesting))
            return refusal("request nested deeper than " + std::to_string(kMaxNesting) + " levels");
        json reply = {{"id", nullptr}};
        // With exceptions switched off, malformed text yields a discarded value, which is tested
        // inside the try block and so becomes an ordinary error reply.
        json req = json::parse(line.begin(), line.end(), nullptr, false);
        try {
            // Quotes at most 80 bytes of the line. The cut may split a multi-byte character, which
            // the error handler of dump() replaces instead of throwing.
            if (req.is_discarded()) throw BadRequest{"not JSON: " + std::string(line.substr(0, 80))};
            if (!req.is_object()) throw BadRequest{"a request must be a JSON object"};
            const json* id = find(req, "id");
            if (!id) throw BadRequest{"missing id"};
            if (!id->is_number() && !id->is_string())
                throw BadRequest{"field 'id' must be a number or a string"};
            // Copied as soon as it is known to be usable, so that errors from here on can be
            // matched to their request; earlier ones go out with a null id.
            reply["id"] = *id;
            reply["ok"] = false;  // keeps "ok" second in the reply, whatever follows
            std::string cmd = text(req, "cmd");
            // Built once and shared by all drivers: it holds pointers to members, and the Impl to
            // act on is supplied at the call.
            static const std::map<std::string, Handler> handlers = {
                {"step", &Impl::step},       {"wait", &Impl::wait},
                {"scene", &Impl::scene},     {"load", &Impl::load},
                {"scenes", &Impl::scenes},   {"point", &Impl::point},
                {"tree", &Impl::tree},       {"inspect", &Impl::inspect},
                {"pointer", &Impl::pointer}, {"tap", &Impl::tap},
                {"type", &Impl::type},       {"key", &Impl::key},
                {"set", &Impl::set},         {"prefs", &Impl::prefsValue},
                {"log", &Impl::logLines},    {"screenshot", &Impl::screenshot},
                {"resize", &Impl::resize},   {"quit", &Impl::quitNow}};
            auto h = handlers.find(cmd);
            if (h == handlers.end()) throw BadRequest{"unknown command '" + cmd + "'"};
            // The handler fills a separate object, so one that throws adds none of its fields to
            // the error reply. What it had already done to the world remains.
            json body = (this->*(h->second))(req);
            reply["ok"] = true;
            // Merges the fields after id and ok, in the handler's order, since ordered_json keeps
            // insertion order. A handler must not return a field named "id" or "ok", which would
            // overwrite these.
            for (auto& [k, v] : body.items()) reply[k] = std::move(v);
        } catch (const BadRequest& bad) {
            reply["ok"] = false;
            reply["error"] = bad.error;
        } catch (const json::exception& e) {  // a field reader above missed a case: still a reply
            reply["ok"] = false;
            reply["error"] = std::string("bad request: ") + e.what();
        }
        // What this request changed is on the disk before the reply says anything about it.
        if (SettingsStore& store = prefs(world); !store.flush()) reply["storeError"] = store.lastError();
        // An indent of -1 writes no line breaks, and those inside strings are escaped, so the
        // reply stays on one line. Invalid UTF-8 is replaced, because the default handler would
        // throw from here, outside the try block.
        return reply.dump(-1, ' ', false, json::error_handler_t::replace);
    }
};

Driver::Driver(World& world, DriverHooks hooks) : impl_(std::make_unique<Impl>(world, std::move(hooks))) {}
// Defined here because the unique_ptr needs the complete Impl to delete it, and the header just
// declares that type.
Driver::~Driver() = default;
std::string Driver::handle(std::string_view line) {
    return impl_->handle(line);
}
std::string Driver::refuseLongLine(std::size_t bytes) {
    return Impl::refusal("request line of " + std::to_string(bytes) + " bytes is longer than the limit of " +
                         std::to_string(kDriverMaxLineBytes) + " bytes");
}
bool Driver::quitRequested() const {
    return impl_->quit;
}
// For frames the caller runs between requests: going through here delivers queued taps on time,
// whereas stepping the world directly would leave them waiting.
void Driver::stepFrame() {
    impl_->stepFrame();
}

}  // namespace ct
