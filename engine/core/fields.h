#pragma once
// Fields shown by the driver's `inspect`, declared once: CT_FIELD declares a public data member and
// lists it for inspect, in declaration order, under the name the code uses.
//
//   class Tube : public Component {
//       CT_COMPONENT(Tube)
//       CT_INSPECTED(Tube)
//   public:
//       CT_FIELD(int, CylinderID, 0);               // comment as usual
//       CT_FIELD(std::vector<float>, Slots, 0.5f, 1.5f);
//       CT_FIELDS_END
//   };
//   void Tube::inspect(Inspector& in) const { showFields(*this, in); }  // in the .cpp
//
// One CT_FIELD per line (its line number orders it). The values are converted where inspect is
// defined, so the header may name incomplete types (Ref<Camera>). A type is shown through
// toField(value), found by argument-dependent lookup: give a game type its own overload beside it.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/inspect.h"
#include "engine/core/listeners.h"
#include "engine/core/ref.h"

namespace ct {

template <int Line>
struct FieldLine {};

inline FieldValue toField(bool v) {
    return FieldValue::of(v);
}
inline FieldValue toField(int v) {
    return FieldValue::of(v);
}
inline FieldValue toField(float v) {
    return FieldValue::of(v);
}
inline FieldValue toField(double v) {
    return FieldValue::of(v);
}
inline FieldValue toField(const std::string& v) {
    return FieldValue::of(v);
}
inline FieldValue toField(glm::vec2 v) {
    return FieldValue::of(v);
}
inline FieldValue toField(glm::vec3 v) {
    return FieldValue::of(v);
}
FieldValue toField(const Ref<GameObject>& r);
template <class T>
FieldValue toField(const Ref<T>& r) {  // a component: its object's path
    return FieldValue::object(r ? &r->gameObject() : nullptr);
}
template <class... A>
FieldValue toField(const Listeners<A...>& event) {  // an event: how many listen
    return FieldValue::of(int(event.listenerCount()));
}
template <class T>
FieldValue toField(const std::vector<T>& items) {
    std::vector<FieldValue> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back(toField(item));
    return FieldValue::list(std::move(out));
}

namespace detail {
template <class Self, class V, int Line>
void visitFieldLine(const Self& self, V& visit) {
    if constexpr (requires { self.fieldAtLine_(visit, FieldLine<Line>{}); })
        self.fieldAtLine_(visit, FieldLine<Line>{});
}
template <class Self, class V, int From, int... I>
void visitFieldLines(const Self& self, V& visit, std::integer_sequence<int, I...>) {
    (visitFieldLine<Self, V, From + I>(self, visit), ...);
}
}  // namespace detail

// Calls visit(name, value) for every CT_FIELD of `self`, in declaration order.
template <class Self, class V>
void visitFields(const Self& self, V&& visit) {
    detail::visitFieldLines<Self, V, Self::kFieldsFrom_>(
        self, visit, std::make_integer_sequence<int, Self::kFieldsTo_ - Self::kFieldsFrom_ + 1>{});
}

// Shows every CT_FIELD of `self` to the inspector.
template <class Self>
void showFields(const Self& self, Inspector& in) {
    visitFields(self, [&in](const char* name, const auto& value) { in.field(name, toField(value)); });
}

}  // namespace ct

#define CT_INSPECTED(Self)                        \
public:                                           \
    static constexpr int kFieldsFrom_ = __LINE__; \
    void inspect(::ct::Inspector& in) const override;

#define CT_FIELD(Type, Name, ...)                                  \
    Type Name __VA_OPT__({__VA_ARGS__});                           \
    template <class V>                                             \
    void fieldAtLine_(V& visit, ::ct::FieldLine<__LINE__>) const { \
        visit(#Name, Name);                                        \
    }                                                              \
    static_assert(true)

#define CT_FIELDS_END static constexpr int kFieldsTo_ = __LINE__;
