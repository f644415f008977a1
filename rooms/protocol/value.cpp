/*
 * Renders typed values as short text and implements the table operations behind change sets,
 * expected-value checks and lobby-visible properties. Value::toString() and the free toString()
 * call each other, so nested tables print at every level. The table functions work on top-level
 * keys and compare or copy nested tables whole.
 */
#include "rooms/protocol/value.h"

#include <algorithm>
#include <cstdio>

namespace ct::rooms {

namespace {
// Quoted, with control and non-ASCII bytes escaped: names of any content stay one readable line.
void appendQuoted(std::string& out, const std::string& s) {
    out += '"';
    // Unsigned, so bytes from 0x80 up compare as 128 to 255 and print as two hex digits instead of
    // being sign-extended.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    out += '"';
}
}  // namespace

// A reference is returned, so the fallback must outlive the call; hence the static empty string.
const std::string& Value::asString() const {
    static const std::string empty;
    return isString() ? std::get<std::string>(v_) : empty;
}

const Table& Value::asTable() const {
    static const Table empty;
    return isTable() ? std::get<Table>(v_) : empty;
}

std::string Value::toString() const {
    switch (type()) {
        case Type::Null: return "null";
        case Type::Bool: return asBool() ? "true" : "false";
        case Type::Int: return std::to_string(asInt());
        case Type::String: {
            std::string out;
            appendQuoted(out, asString());
            return out;
        }
        case Type::Table: return rooms::toString(asTable());
    }
    return "null";
}

std::string toString(const Table& t) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : t) {
        if (!first) out += ',';
        first = false;
        // all_of() is true for an empty range, so the empty key is excluded first and prints as
        // "".
        bool plain = !k.empty() && std::all_of(k.begin(), k.end(), [](unsigned char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        });
        if (plain) out += k;
        else appendQuoted(out, k);
        out += '=';
        out += v.toString();
    }
    out += '}';
    return out;
}

// Merging {a=null,c=3} into {a=1,b=2} gives {b=2,c=3}. A nested table replaces the old one
// entirely; nulls inside it are stored, not applied.
void mergeInto(Table& target, const Table& changes) {
    for (const auto& [k, v] : changes) {
        if (v.isNull()) target.erase(k);
        else target[k] = v;
    }
}

bool matchesExpected(const Table& current, const Table& expected) {
    for (const auto& [k, v] : expected) {
        auto it = current.find(k);
        if (v.isNull()) {
            if (it != current.end()) return false;
        } else if (it == current.end() || !(it->second == v)) {
            return false;
        }
    }
    return true;
}

Table selectKeys(const Table& t, const std::vector<std::string>& keys) {
    Table out;
    for (const auto& k : keys) {
        auto it = t.find(k);
        if (it != t.end()) out.emplace(k, it->second);
    }
    return out;
}

}  // namespace ct::rooms
