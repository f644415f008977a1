#pragma once
// Value: a typed property or event value — null, bool, int32, string or a nested table of them.
// Room and player custom properties and event payloads are Tables. Null appears only in a change
// set, where it removes a key.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace ct::rooms {

class Value;
using Table = std::map<std::string, Value>;  // sorted keys: one encoding per table

class Value {
public:
    enum class Type { Null, Bool, Int, String, Table };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(std::int32_t i) : v_(i) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(Table t) : v_(std::move(t)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isString() const { return type() == Type::String; }
    bool isTable() const { return type() == Type::Table; }

    // Accessors return the fallback when the value is of another type.
    bool asBool(bool fallback = false) const { return isBool() ? std::get<bool>(v_) : fallback; }
    std::int32_t asInt(std::int32_t fallback = 0) const { return isInt() ? std::get<std::int32_t>(v_) : fallback; }
    const std::string& asString() const;
    const Table& asTable() const;

    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

    // Short text for logs and room descriptions: true, 7, "text", {a=1,b="x"}.
    std::string toString() const;

private:
    std::variant<std::monostate, bool, std::int32_t, std::string, Table> v_;
};

std::string toString(const Table& t);

// Applies a change set: each key takes the new value, a null removes the key.
void mergeInto(Table& target, const Table& changes);

// True when every expected key holds the expected value (a null expects the key to be absent).
bool matchesExpected(const Table& current, const Table& expected);

// The given keys of `t` that are present (lobby-visible properties of a room).
Table selectKeys(const Table& t, const std::vector<std::string>& keys);

}  // namespace ct::rooms
