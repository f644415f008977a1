/*
 * Builds the JSON that describes scene objects, either as a nested tree of names and component
 * types or as the full fields of one object. For the latter, each component reports its fields to
 * a JsonInspector, which converts them with fieldJson() and stores them in the object it was
 * given. Floats pass through tidyFloat() on the way, so replies show short decimals.
 */
#include "engine/app/driver_json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/core/inspect.h"

namespace ct {
namespace {

using json = nlohmann::ordered_json;

json vec3(glm::vec3 v) {
    return json::array({tidyFloat(v.x), tidyFloat(v.y), tidyFloat(v.z)});
}

class JsonInspector final : public Inspector {
public:
    explicit JsonInspector(json& fields) : fields_(fields) {}
    void field(std::string_view name, FieldValue value) override {
        // Assigns by name, so a component that reports the same name twice keeps its first
        // position and its last value.
        fields_[std::string(name)] = fieldJson(value);
    }

private:
    // Borrowed: the JSON object must outlive the inspector.
    json& fields_;
};

json transformEntry(const GameObject& o) {
    const Transform& t = o.transform();
    json fields = json::object();
    fields["localPosition"] = vec3(t.localPosition);
    fields["position"] = vec3(t.position());
    fields["localScale"] = vec3(t.localScale);
    fields["rotation"] = vec3(glm::degrees(glm::eulerAngles(t.rotation())));  // world, Euler degrees
    return {{"type", "Transform"}, {"enabled", true}, {"fields", std::move(fields)}};
}

}  // namespace

double tidyFloat(double value) {
    if (!std::isfinite(value)) return value;
    if (value == 0.0) return 0.0;  // no "-0.0" in replies
    float f = float(value);
    // 0.1f arrives as 0.10000000149011612, survives the trip through float and becomes 0.1 below.
    // The double 0.1 does not survive it and is returned as it is.
    if (double(f) != value) return value;  // a true double: keep every digit
    char buf[32];
    // to_chars writes no terminator, so one byte is held back for the one strtod() needs.
    auto res = std::to_chars(buf, buf + sizeof buf - 1, f);
    *res.ptr = '\0';
    return std::strtod(buf, nullptr);
}

json fieldJson(const FieldValue& v) {
    switch (v.kind) {
        case FieldValue::Kind::Null:
            return nullptr;
        case FieldValue::Kind::Bool:
            return v.b;
        case FieldValue::Kind::Int:
            return v.i;
        case FieldValue::Kind::Float:
            if (!std::isfinite(v.f)) return nullptr;  // JSON has no NaN or infinity
            return tidyFloat(v.f);
        case FieldValue::Kind::String:
        case FieldValue::Kind::Path:
            return v.s;
        case FieldValue::Kind::List: {
            json out = json::array();
            for (const FieldValue& item : v.items) out.push_back(fieldJson(item));
            return out;
        }
    }
    return nullptr;
}

json treeNode(const GameObject& o) {
    // Put in by hand at the head of the list, matching the order inspectComponents() uses.
    json components = json::array({"Transform"});
    for (const Component* c : o.getComponents<Component>()) components.push_back(c->typeName());
    json children = json::array();
    for (const auto& child : o.children())
        if (!child->destroyed()) children.push_back(treeNode(*child));
    return {{"path", o.path()},
            {"name", o.name},
            {"active", o.activeSelf()},
            {"activeInHierarchy", o.activeInHierarchy()},
            {"components", std::move(components)},
            {"children", std::move(children)}};
}

json inspectComponents(const GameObject& o) {
    json out = json::array({transformEntry(o)});
    for (const Component* c : o.getComponents<Component>()) {
        json fields = json::object();
        JsonInspector inspector(fields);
        // Fills `fields` through the inspector's reference, so it must come before the move below.
        c->inspect(inspector);
        out.push_back({{"type", c->typeName()}, {"enabled", c->enabled()}, {"fields", std::move(fields)}});
    }
    return out;
}

}  // namespace ct
