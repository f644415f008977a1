#pragma once
// What a component shows of itself to the automation driver's `inspect` command: every field
// under the name the code uses, references to other objects as paths, lists in order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace ct {

class GameObject;

struct FieldValue {
    enum class Kind { Null, Bool, Int, Float, String, Path, List } kind = Kind::Null;
    bool b = false;
    std::int64_t i = 0;
    double f = 0;
    std::string s;  // String, or the object path for Path
    std::vector<FieldValue> items;

    static FieldValue null() { return {}; }
    static FieldValue of(bool v) { FieldValue x; x.kind = Kind::Bool; x.b = v; return x; }
    static FieldValue of(int v) { FieldValue x; x.kind = Kind::Int; x.i = v; return x; }
    static FieldValue of(std::int64_t v) { FieldValue x; x.kind = Kind::Int; x.i = v; return x; }
    static FieldValue of(float v) { FieldValue x; x.kind = Kind::Float; x.f = v; return x; }
    static FieldValue of(double v) { FieldValue x; x.kind = Kind::Float; x.f = v; return x; }
    static FieldValue of(std::string v) { FieldValue x; x.kind = Kind::String; x.s = std::move(v); return x; }
    static FieldValue of(const char* v) { return of(std::string(v)); }
    static FieldValue of(glm::vec2 v) { return list({of(v.x), of(v.y)}); }
    static FieldValue of(glm::vec3 v) { return list({of(v.x), of(v.y), of(v.z)}); }
    static FieldValue object(const GameObject* o);  // path, or null when gone
    static FieldValue list(std::vector<FieldValue> values) {
        FieldValue x; x.kind = Kind::List; x.items = std::move(values); return x;
    }
};

class Inspector {
public:
    virtual ~Inspector() = default;
    virtual void field(std::string_view name, FieldValue value) = 0;
};

}  // namespace ct
