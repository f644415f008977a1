/*
 * Turns a controller's JSON text into a checked AnimatorController and evaluates its curves.
 * Parsing runs from parameters and clips to states and then transitions, because each later part
 * resolves names into indices of the earlier ones. The helpers throw BadField with the path of the
 * faulty field; parseAnimatorController catches it and reports an error string with a null result.
 * Names and types are checked here and lists are sorted, so playback can use plain indices and
 * stop early in ordered lists.
 */
#include "engine/anim/controller.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

namespace ct {

namespace {

using nlohmann::json;

// Bad data, with the path of the faulty field ("states[2].clip").
struct BadField {
    std::string field, message;
};

// The spellings accepted in a curve's "property" field; the table is built once, on first use.
const std::map<std::string, AnimProperty>& propertyNames() {
    static const std::map<std::string, AnimProperty> names = {
        {"localPosition.x", AnimProperty::LocalPositionX},
        {"localPosition.y", AnimProperty::LocalPositionY},
        {"localPosition.z", AnimProperty::LocalPositionZ},
        {"localScale.x", AnimProperty::LocalScaleX},
        {"localScale.y", AnimProperty::LocalScaleY},
        {"localScale.z", AnimProperty::LocalScaleZ},
        {"localRotation.z", AnimProperty::LocalRotationZ},
        {"color.r", AnimProperty::ColorR},
        {"color.g", AnimProperty::ColorG},
        {"color.b", AnimProperty::ColorB},
        {"color.a", AnimProperty::ColorA},
        {"anchoredPosition.x", AnimProperty::AnchoredPositionX},
        {"anchoredPosition.y", AnimProperty::AnchoredPositionY},
        {"sizeDelta.x", AnimProperty::SizeDeltaX},
        {"sizeDelta.y", AnimProperty::SizeDeltaY},
        {"fillAmount", AnimProperty::FillAmount},
        {"active", AnimProperty::Active},
    };
    return names;
}

// The two overloads nest to build error paths: at(at("states", 2), "clip") gives "states[2].clip".
// An empty base stands for the top level and adds no leading dot.
std::string at(const std::string& base, const char* key) {
    return base.empty() ? key : base + "." + key;
}
std::string at(const std::string& base, std::size_t i) {
    return base + "[" + std::to_string(i) + "]";
}

// Only an absent key gives nullptr. A key set to JSON null is found, so the typed readers below
// reject it instead of using their fallback.
const json* member(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::string needString(const json& obj, const char* key, const std::string& path) {
    const json* v = member(obj, key);
    if (!v) throw BadField{at(path, key), "missing (a string is required)"};
    if (!v->is_string()) throw BadField{at(path, key), "must be a string"};
    return v->get<std::string>();
}

// The fallback is for an absent key only; a value of the wrong type is an error, so a mistake in
// the data is not silently replaced. optNumber and optBool follow the same rule.
std::string optString(const json& obj, const char* key, const std::string& path, std::string fallback) {
    const json* v = member(obj, key);
    if (!v) return fallback;
    if (!v->is_string()) throw BadField{at(path, key), "must be a string"};
    return v->get<std::string>();
}

float optNumber(const json& obj, const char* key, const std::string& path, float fallback) {
    const json* v = member(obj, key);
    if (!v) return fallback;
    if (!v->is_number()) throw BadField{at(path, key), "must be a number"};
    return v->get<float>();
}

bool optBool(const json& obj, const char* key, const std::string& path, bool fallback) {
    const json* v = member(obj, key);
    if (!v) return fallback;
    if (!v->is_boolean()) throw BadField{at(path, key), "must be true or false"};
    return v->get<bool>();
}

const json& needArray(const json& obj, const char* key, const std::string& path, bool required) {
    // The function returns a reference, so the empty list must outlive the call; a local one would
    // dangle.
    static const json empty = json::array();
    const json* v = member(obj, key);
    if (!v) {
        if (required) throw BadField{at(path, key), "missing (a list is required)"};
        return empty;
    }
    if (!v->is_array()) throw BadField{at(path, key), "must be a list"};
    return *v;
}

void needObject(const json& v, const std::string& path) {
    if (!v.is_object()) throw BadField{path, "must be an object"};
}

AnimParameter parseParameter(const json& j, const std::string& path) {
    needObject(j, path);
    AnimParameter p;
    p.name = needString(j, "name", path);
    std::string type = needString(j, "type", path);
    if (type == "trigger") {
        // A "default" given for a trigger is not read.
        p.type = AnimParamType::Trigger;
    } else if (type == "bool") {
        p.type = AnimParamType::Bool;
        // Bools are kept as 1 or 0 so that all parameter types share one list of floats in the
        // animator.
        p.defaultValue = optBool(j, "default", path, false) ? 1.f : 0.f;
    } else if (type == "float") {
        p.type = AnimParamType::Float;
        p.defaultValue = optNumber(j, "default", path, 0.f);
    } else {
        throw BadField{at(path, "type"), "\"" + type + "\" is not one of trigger, bool, float"};
    }
    return p;
}

AnimKey parseKey(const json& j, const std::string& path) {
    // Exactly two numbers are accepted: [0.5, 1] is a key, while [0.5, 1, 2] falls through to the
    // error.
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number())
        return {j[0].get<float>(), j[1].get<float>()};
    // Both members are known to exist here, so the fallbacks go unused; optNumber serves to check
    // the types and name the faulty member.
    if (j.is_object() && member(j, "time") && member(j, "value"))
        return {optNumber(j, "time", path, 0.f), optNumber(j, "value", path, 0.f)};
    throw BadField{path, "a key is [time, value] or {\"time\": t, \"value\": v}"};
}

AnimClip parseClip(const std::string& name, const json& j, const std::string& path) {
    needObject(j, path);
    AnimClip c;
    c.name = name;
    // Collects the latest key or event time as the default clip length: with keys up to 1.0 and an
    // event at 1.2, the clip lasts 1.2 seconds.
    float latest = 0.f;
    const json& curves = needArray(j, "curves", path, false);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        std::string cp = at(at(path, "curves"), i);
        needObject(curves[i], cp);
        AnimCurve curve;
        curve.path = optString(curves[i], "path", cp, "");
        std::string prop = needString(curves[i], "property", cp);
        auto it = propertyNames().find(prop);
        if (it == propertyNames().end())
            throw BadField{at(cp, "property"), "unknown property \"" + prop + "\""};
        curve.property = it->second;
        const json& keys = needArray(curves[i], "keys", cp, true);
        if (keys.empty()) throw BadField{at(cp, "keys"), "needs at least one key"};
        for (std::size_t k = 0; k < keys.size(); ++k) {
            AnimKey key = parseKey(keys[k], at(at(cp, "keys"), k));
            if (key.time < 0.f) throw BadField{at(at(cp, "keys"), k), "time must not be negative"};
            curve.keys.push_back(key);
        }
        // evaluate searches the keys by time, so they must be in order. The sort is stable, so two
        // keys at the same time keep their file order and form a jump: 0 then 5 at time 1 gives
        // values approaching 0 just before it and 5 from it on.
        std::stable_sort(curve.keys.begin(), curve.keys.end(),
                         [](const AnimKey& a, const AnimKey& b) { return a.time < b.time; });
        // Valid because an empty key list was rejected above, and the last key is the latest after
        // sorting.
        latest = std::max(latest, curve.keys.back().time);
        c.curves.push_back(std::move(curve));
    }
    const json& events = needArray(j, "events", path, false);
    for (std::size_t i = 0; i < events.size(); ++i) {
        std::string ep = at(at(path, "events"), i);
        needObject(events[i], ep);
        AnimEvent e;
        e.time = optNumber(events[i], "time", ep, 0.f);
        if (e.time < 0.f) throw BadField{at(ep, "time"), "must not be negative"};
        e.function = needString(events[i], "function", ep);
        const json* arg = member(events[i], "int");
        // Even 3.0 is refused, since the JSON library holds it as a floating-point number.
        if (arg && !arg->is_number_integer()) throw BadField{at(ep, "int"), "must be a whole number"};
        e.intParameter = arg ? arg->get<int>() : 0;
        latest = std::max(latest, e.time);
        c.events.push_back(std::move(e));
    }
    // The animator stops at the first event past the elapsed span, so the order matters. Events at
    // the same time fire in file order.
    std::stable_sort(c.events.begin(), c.events.end(),
                     [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
    // A given length may differ from the last key: a longer one holds the final values, a shorter
    // one cuts the clip off there.
    c.length = optNumber(j, "length", path, latest);
    if (c.length < 0.f) throw BadField{at(path, "length"), "must not be negative"};
    return c;
}

AnimCondition parseCondition(const AnimatorController& ctl, const json& j, const std::string& path) {
    needObject(j, path);
    // Gives the parameter's index after checking its type. The animator reads condition values by
    // that index without further checks, so the parameters must be complete before any condition
    // is parsed.
    auto param = [&](const char* key, AnimParamType type, const char* what) {
        std::string name = needString(j, key, path);
        int idx = ctl.findParameter(name);
        if (idx < 0) throw BadField{at(path, key), "unknown parameter \"" + name + "\""};
        if (ctl.parameters[idx].type != type)
            throw BadField{at(path, key), "\"" + name + "\" is not a " + what};
        return idx;
    };
    AnimCondition c;
    // The first key found in the order trigger, bool, float decides the kind; the others are then
    // ignored.
    if (member(j, "trigger")) {
        c.parameter = param("trigger", AnimParamType::Trigger, "trigger");
        c.mode = AnimConditionMode::If;
    } else if (member(j, "bool")) {
        c.parameter = param("bool", AnimParamType::Bool, "bool");
        // "equals" is true when left out, so naming a bool alone waits for it to be set.
        c.mode = optBool(j, "equals", path, true) ? AnimConditionMode::If : AnimConditionMode::IfNot;
    } else if (member(j, "float")) {
        c.parameter = param("float", AnimParamType::Float, "float");
        // One condition holds one threshold, and "greater" wins if both are given. A range such as
        // 0.2 to 0.8 takes two conditions, which the animator requires together.
        if (member(j, "greater")) {
            c.mode = AnimConditionMode::Greater;
            c.threshold = optNumber(j, "greater", path, 0.f);
        } else if (member(j, "less")) {
            c.mode = AnimConditionMode::Less;
            c.threshold = optNumber(j, "less", path, 0.f);
        } else {
            throw BadField{path, "a float condition needs \"greater\" or \"less\""};
        }
    } else {
        throw BadField{path, "a condition names a \"trigger\", a \"bool\" or a \"float\""};
    }
    return c;
}

// Usable only once all states are parsed, since it searches the finished list.
int stateIndex(const AnimatorController& ctl, const json& obj, const char* key, const std::string& path) {
    std::string name = needString(obj, key, path);
    int idx = ctl.findState(name);
    if (idx < 0) throw BadField{at(path, key), "unknown state \"" + name + "\""};
    return idx;
}

AnimatorController parseRoot(const json& root) {
    needObject(root, "(top level)");
    AnimatorController ctl;
    const json& params = needArray(root, "parameters", "", false);
    for (std::size_t i = 0; i < params.size(); ++i) {
        AnimParameter p = parseParameter(params[i], at("parameters", i));
        // Lookups return the first match, so a second parameter of the same name could never be
        // reached.
        if (ctl.findParameter(p.name) >= 0)
            throw BadField{at(at("parameters", i), "name"), "\"" + p.name + "\" is defined twice"};
        ctl.parameters.push_back(std::move(p));
    }
    if (const json* clips = member(root, "clips")) {
        if (!clips->is_object()) throw BadField{"clips", "must be an object of clips by name"};
        for (auto it = clips->begin(); it != clips->end(); ++it)
            ctl.clips.push_back(parseClip(it.key(), it.value(), "clips." + it.key()));
    }
    const json& states = needArray(root, "states", "", true);
    if (states.empty()) throw BadField{"states", "needs at least one state"};
    for (std::size_t i = 0; i < states.size(); ++i) {
        std::string sp = at("states", i);
        needObject(states[i], sp);
        AnimState s;
        s.name = needString(states[i], "name", sp);
        if (ctl.findState(s.name) >= 0) throw BadField{at(sp, "name"), "\"" + s.name + "\" is defined twice"};
        std::string clip = optString(states[i], "clip", sp, "");
        // An absent or empty clip name makes a state without a clip, which the animator treats as
        // having length 0.
        if (!clip.empty()) {
            auto c = std::find_if(ctl.clips.begin(), ctl.clips.end(),
                                  [&](const AnimClip& x) { return x.name == clip; });
            if (c == ctl.clips.end()) throw BadField{at(sp, "clip"), "unknown clip \"" + clip + "\""};
            // Stored as an index, so the order of the clips must not change from here on.
            s.clip = int(c - ctl.clips.begin());
        }
        s.speed = optNumber(states[i], "speed", sp, 1.f);
        s.loop = optBool(states[i], "loop", sp, false);
        ctl.states.push_back(std::move(s));
    }
    // Without a "defaultState" the first state in the file is used; the check above ensures there
    // is one.
    ctl.defaultState = member(root, "defaultState") ? stateIndex(ctl, root, "defaultState", "") : 0;
    const json& transitions = needArray(root, "transitions", "", false);
    for (std::size_t i = 0; i < transitions.size(); ++i) {
        std::string tp = at("transitions", i);
        needObject(transitions[i], tp);
        AnimTransition t;
        // "any" is reserved as a source and stored as -1, so a state with that name can be a
        // target but cannot be named as a source.
        t.from = needString(transitions[i], "from", tp) == "any"
                     ? -1
                     : stateIndex(ctl, transitions[i], "from", tp);
        t.to = stateIndex(ctl, transitions[i], "to", tp);
        const json& conds = needArray(transitions[i], "conditions", tp, false);
        for (std::size_t k = 0; k < conds.size(); ++k)
            t.conditions.push_back(parseCondition(ctl, conds[k], at(at(tp, "conditions"), k)));
        // The key's presence is what switches the exit time on, so an explicit 0 counts and is met
        // as soon as the state is entered.
        if (member(transitions[i], "exitTime")) {
            t.hasExitTime = true;
            t.exitTime = optNumber(transitions[i], "exitTime", tp, 1.f);
            if (t.exitTime < 0.f) throw BadField{at(tp, "exitTime"), "must not be negative"};
        }
        t.duration = optNumber(transitions[i], "duration", tp, 0.f);
        if (t.duration < 0.f) throw BadField{at(tp, "duration"), "must not be negative"};
        t.canTransitionToSelf = optBool(transitions[i], "canTransitionToSelf", tp, true);
        if (t.conditions.empty() && !t.hasExitTime)
            throw BadField{tp, "needs conditions or an exitTime, or it would fire every frame"};
        ctl.transitions.push_back(std::move(t));
    }
    // Any-state transitions are tried first; keep file order within each group.
    std::stable_partition(ctl.transitions.begin(), ctl.transitions.end(),
                          [](const AnimTransition& t) { return t.from < 0; });
    // Reordering transitions is possible because nothing refers to them by index, unlike
    // parameters, clips and states.
    return ctl;
}

}  // namespace

// Interpolates linearly between the two keys around t and holds the first or last value outside
// them. With keys (0, 10) and (2, 20), t = 0.5 is a quarter of the way and gives 12.5. The keys
// must be sorted by time.
float AnimCurve::evaluate(float t) const {
    if (keys.empty()) return 0.f;
    // These two checks also protect the search below: with t strictly between the ends, it finds
    // neither the first key nor the end of the list, so hi can be read and hi - 1 exists.
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    auto hi =
        std::upper_bound(keys.begin(), keys.end(), t, [](float v, const AnimKey& k) { return v < k.time; });
    auto lo = hi - 1;
    float span = hi->time - lo->time;
    if (span <= 0.f) return hi->value;
    return lo->value + (hi->value - lo->value) * ((t - lo->time) / span);
}

// A linear, case-sensitive search that gives -1 when nothing matches; callers must test for that
// before indexing.
int AnimatorController::findState(std::string_view state) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == state) return int(i);
    return -1;
}

int AnimatorController::findParameter(std::string_view param) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == param) return int(i);
    return -1;
}

// Reports bad data through error and a null result instead of an exception. On success error is
// left as it was, so callers should test the pointer and not the string.
std::shared_ptr<const AnimatorController> parseAnimatorController(std::string_view text,
                                                                  const std::string& source,
                                                                  std::string& error) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {  // bad syntax, and numbers too large to hold
        error = source + ": not valid JSON: " + e.what();
        return nullptr;
    }
    // BadField carries the path of the faulty field; the second handler catches what the JSON
    // library itself throws while values are read.
    try {
        auto ctl = std::make_shared<AnimatorController>(parseRoot(root));
        // The name is the source label, which is the file path when the controller comes from
        // loadAnimatorController.
        ctl->name = source;
        return ctl;
    } catch (const BadField& bad) {
        error = source + ": " + bad.field + ": " + bad.message;
    } catch (const json::exception& e) {
        error = source + ": " + e.what();
    }
    return nullptr;
}

std::shared_ptr<const AnimatorController> loadAnimatorController(const std::string& file,
                                                                 std::string& error) {
    std::ifstream in(file, std::ios::binary);
    // Only a file that cannot be opened stops here. An empty one goes on to the parser and is
    // reported as invalid JSON.
    if (!in) {
        error = file + ": cannot be read (missing file?)";
        return nullptr;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    return parseAnimatorController(buf.str(), file, error);
}

}  // namespace ct
