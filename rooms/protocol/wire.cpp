/*
 * Converts messages between MessagePack bytes, a JSON DOM and typed fields. Incoming bytes go
 * through parseFrame(), which checks them before it builds the DOM; a Reader then walks the
 * frame's array field by field, keeping a stack of positions for nested lists. Outgoing fields go
 * into a Writer, whose stack points at the arrays still open, until finish() serialises the root.
 * Both directions depend on the same field order, with the type byte at index 0. The Reader
 * reports a mismatch by throwing DecodeError, while parseFrame() and readTable() return a failure
 * and fill an error string.
 */
#include "rooms/protocol/wire.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace ct::rooms {

using json = nlohmann::json;

namespace {

// The caller must already have checked that n bytes exist at pos. The bytes 0x01 0x02 give 0x0102,
// which is 258.
std::uint64_t bigEndian(std::span<const std::uint8_t> b, std::size_t pos, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | b[pos + i];
    return v;
}

// One pass over the bytes before any DOM is built: only the types we use, bounded depth and
// item count, lengths that fit in the packet, nothing after the message.
bool checkMessagePack(std::span<const std::uint8_t> b, std::string& error) {
    std::size_t pos = 0;
    std::size_t items = 0;
    // An explicit stack in place of recursion. For 92 01 91 02 the outer array pushes 2, 01 lowers
    // it to 1, 91 lowers it to 0 and pushes 1, and 02 lowers that to 0; both levels then pop and
    // the loop ends.
    std::vector<std::uint64_t> open;  // elements still to read in each open container
    do {
        if (pos >= b.size()) return error = "truncated message", false;
        const std::uint8_t t = b[pos++];
        if (++items > kMaxItems) return error = "too many elements", false;
        // The element is charged to its parent before its own children are pushed; afterwards
        // back() would be the wrong container.
        if (!open.empty()) --open.back();
        std::uint64_t children = 0;
        std::size_t lenBytes = 0;  // a length field that follows: string bytes
        std::size_t fixed = 0;     // payload bytes that follow
        if (t <= 0x7f || t >= 0xe0) {
        } else if (t <= 0x8f) {
            // A map entry is two elements, a key and a value, so 0x82 announces four children.
            children = std::uint64_t(t & 0x0f) * 2;
        } else if (t <= 0x9f) {
            children = t & 0x0f;
        } else if (t <= 0xbf) {
            // The low five bits are the string length: 0xa3 is followed by 3 bytes.
            fixed = t & 0x1f;
        } else {
            switch (t) {
                case 0xc0: case 0xc2: case 0xc3: break;
                case 0xca: fixed = 4; break;
                case 0xcb: fixed = 8; break;
                case 0xcc: case 0xd0: fixed = 1; break;
                case 0xcd: case 0xd1: fixed = 2; break;
                case 0xce: case 0xd2: fixed = 4; break;
                case 0xcf: case 0xd3: fixed = 8; break;
                case 0xd9: lenBytes = 1; break;
                case 0xda: lenBytes = 2; break;
                case 0xdb: lenBytes = 4; break;
                case 0xdc: case 0xde:
                case 0xdd: case 0xdf: {
                    const std::size_t n = (t == 0xdc || t == 0xde) ? 2 : 4;
                    if (b.size() - pos < n) return error = "truncated message", false;
                    // The count is held in 64 bits, so doubling a 32-bit map size cannot overflow.
                    children = bigEndian(b, pos, n) * ((t == 0xde || t == 0xdf) ? 2 : 1);
                    pos += n;
                    break;
                }
                // Binary and extension types (0xc4 to 0xc9, 0xd4 to 0xd8) and the unused 0xc1 end
                // here.
                default: return error = "unsupported MessagePack type byte " + std::to_string(t), false;
            }
        }
        if (lenBytes) {
            if (b.size() - pos < lenBytes) return error = "truncated message", false;
            fixed = std::size_t(bigEndian(b, pos, lenBytes));
            pos += lenBytes;
        }
        // Compared by subtraction because pos never exceeds b.size(), so the difference cannot
        // wrap, whereas pos plus a large declared length could where size_t has 32 bits.
        if (b.size() - pos < fixed) return error = "truncated message", false;
        pos += fixed;
        if (children > 0) {
            // Each element takes at least one byte: a count beyond the bytes left is a lie.
            if (children > b.size() - pos || children > kMaxItems) return error = "container larger than the message", false;
            // With kMaxDepth at 12, twelve non-empty containers may be open at once, the message
            // array among them. Empty containers are never pushed and do not count.
            if (open.size() >= std::size_t(kMaxDepth)) return error = "nested too deeply", false;
            open.push_back(children);
        }
        while (!open.empty() && open.back() == 0) open.pop_back();
    } while (!open.empty());
    if (pos != b.size()) return error = "bytes after the message", false;
    return true;
}

bool readValue(const json& j, Value& out, int depth, std::string& error);

// The outermost table has depth 1 and each nested one adds 1, so with kMaxTableDepth at 8 the
// ninth level is refused. When an entry fails, out keeps the entries read before it, so callers
// must not use it after false.
bool readTableAt(const json& j, Table& out, int depth, std::string& error) {
    if (!j.is_object()) return error = "expected a table", false;
    if (depth > kMaxTableDepth) return error = "tables nested too deeply", false;
    out.clear();
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key().size() > kMaxKeyBytes) return error = "key longer than " + std::to_string(kMaxKeyBytes) + " bytes", false;
        Value v;
        if (!readValue(it.value(), v, depth + 1, error)) return false;
        out.emplace(it.key(), std::move(v));
    }
    return true;
}

bool readValue(const json& j, Value& out, int depth, std::string& error) {
    switch (j.type()) {
        case json::value_t::null: out = Value(); return true;
        case json::value_t::boolean: out = Value(j.get<bool>()); return true;
        // Signed and unsigned encodings become different DOM types, so both cases are needed: 7
        // sent as a one-byte positive integer arrives as number_unsigned, 7 sent as int8 arrives
        // here.
        case json::value_t::number_integer: {
            const auto v = j.get<std::int64_t>();
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                return error = "integer outside 32 bits", false;
            out = Value(std::int32_t(v));
            return true;
        }
        case json::value_t::number_unsigned: {
            const auto v = j.get<std::uint64_t>();
            if (v > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return error = "integer outside 32 bits", false;
            out = Value(std::int32_t(v));
            return true;
        }
        case json::value_t::string: out = Value(j.get<std::string>()); return true;
        case json::value_t::object: {
            Table t;
            if (!readTableAt(j, t, depth, error)) return false;
            out = Value(std::move(t));
            return true;
        }
        // Floats and arrays are valid MessagePack and pass checkMessagePack(), but they have no
        // Value type and are refused here.
        default: return error = "values are bool, int32, string or table", false;
    }
}

json tableToJson(const Table& t);

json valueToJson(const Value& v) {
    switch (v.type()) {
        case Value::Type::Null: return nullptr;
        case Value::Type::Bool: return v.asBool();
        case Value::Type::Int: return v.asInt();
        case Value::Type::String: return v.asString();
        case Value::Type::Table: return tableToJson(v.asTable());
    }
    return nullptr;
}

json tableToJson(const Table& t) {
    // Starts as an object so that an empty table is written as an empty map; a default json would
    // be null, which readTableAt() refuses.
    json j = json::object();
    for (const auto& [k, v] : t) j[k] = valueToJson(v);
    return j;
}

}  // namespace

bool readTable(const json& j, Table& out, std::string& error) { return readTableAt(j, out, 1, error); }

// ---------------------------------------------------------------- Frame

Frame::Frame() = default;
// Defined here, where json is a complete type: the header only forward-declares it, and unique_ptr
// needs the full type to delete it.
Frame::~Frame() = default;
Frame::Frame(Frame&&) noexcept = default;
Frame& Frame::operator=(Frame&&) noexcept = default;

std::optional<Frame> parseFrame(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.empty()) return error = "empty message", std::nullopt;
    if (bytes.size() > kMaxPacketBytes) return error = "message too large", std::nullopt;
    const std::uint8_t first = bytes[0];
    // Accepts arrays of 1 to 15 elements (0x91 to 0x9f) and the two longer array forms, which
    // turns away other input before the full walk.
    if (!((first >= 0x91 && first <= 0x9f) || first == 0xdc || first == 0xdd))
        return error = "a message is a non-empty array", std::nullopt;
    if (!checkMessagePack(bytes, error)) return std::nullopt;
    // The last argument turns exceptions off, so a parse failure comes back as a discarded value,
    // which the next line tests.
    json j = json::from_msgpack(bytes.begin(), bytes.end(), true, false);
    // The emptiness test still matters: dc 00 00 is a long-form array of zero elements that passes
    // both the first-byte test and the walk, and j[0] needs an element.
    if (j.is_discarded() || !j.is_array() || j.empty()) return error = "malformed message", std::nullopt;
    if (!j[0].is_number_unsigned() || j[0].get<std::uint64_t>() > 255)
        return error = "a message starts with its type byte", std::nullopt;
    Frame f;
    f.type = std::uint8_t(j[0].get<std::uint64_t>());
    // The type byte stays in the array at index 0, which is why a Reader starts at index 1.
    f.body_ = std::make_unique<json>(std::move(j));
    return f;
}

// ---------------------------------------------------------------- Writer

Writer::Writer(std::uint8_t type) : root_(std::make_unique<json>(json::array())) {
    root_->push_back(type);
    stack_.push_back(root_.get());
}
Writer::~Writer() = default;

void Writer::push(json&& v) { stack_.back()->push_back(std::move(v)); }
void Writer::u8(std::uint8_t v) { push(json(v)); }
void Writer::i32(std::int32_t v) { push(json(v)); }
void Writer::u32(std::uint32_t v) { push(json(v)); }
void Writer::flag(bool v) { push(json(v)); }
// The Writer ignores the size limits it is given; only the Reader enforces them. Matching
// parameters let the same io() body compile against both.
void Writer::str(const std::string& s, std::size_t) { push(json(s)); }
void Writer::table(const Table& t) { push(tableToJson(t)); }
// Null stands for an absent table, which keeps it distinct from an empty one; Reader::optTable()
// turns null back into nullopt.
void Writer::optTable(const std::optional<Table>& t) { push(t ? tableToJson(*t) : json(nullptr)); }
void Writer::strList(const std::vector<std::string>& list, std::size_t, std::size_t) {
    json a = json::array();
    for (const auto& s : list) a.push_back(s);
    push(std::move(a));
}
void Writer::floats(const std::vector<float>& values, std::size_t) {
    json a = json::array();
    for (float f : values) a.push_back(f);
    push(std::move(a));
}
void Writer::beginList() {
    stack_.back()->push_back(json::array());
    // The pointer refers to an element of the parent array, and appending to that parent could
    // move it. This holds because every push goes to the innermost list until endList() pops it.
    stack_.push_back(&stack_.back()->back());
}
void Writer::endList() { stack_.pop_back(); }

Bytes Writer::finish() { return json::to_msgpack(*root_); }

// ---------------------------------------------------------------- Reader

Reader::Reader(const Frame& frame) { stack_.push_back({&frame.body(), 1}); }

// Builds a path with one index per open level. next() has already stepped past the field, hence
// the minus 1. A bad first field in the second item of the list at field 3 gives "field 3 1 0:
// ...".
void Reader::fail(const std::string& why) const {
    std::string where = "field";
    for (const Level& l : stack_) where += " " + std::to_string(l.index - 1);
    throw DecodeError{where + ": " + why};
}

const json& Reader::next() {
    Level& l = stack_.back();
    if (l.index >= l.array->size()) {
        // Steps forward as a successful read would, so that fail() names the position of the
        // missing field.
        ++l.index;
        fail("missing");
    }
    return (*l.array)[l.index++];
}

void Reader::u8(std::uint8_t& v) {
    const json& j = next();
    if (!j.is_number_unsigned() || j.get<std::uint64_t>() > 255) fail("expected an 8-bit unsigned number");
    v = std::uint8_t(j.get<std::uint64_t>());
}

void Reader::i32(std::int32_t& v) {
    const json& j = next();
    // Unsigned must be tried first, because is_number_integer() is true for unsigned numbers too.
    // Read as int64_t, 2^64-1 would become -1 and pass the range check.
    if (j.is_number_unsigned()) {
        if (j.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int32_t>::max())) fail("integer outside 32 bits");
        v = std::int32_t(j.get<std::uint64_t>());
    } else if (j.is_number_integer()) {
        const auto x = j.get<std::int64_t>();
        if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max())
            fail("integer outside 32 bits");
        v = std::int32_t(x);
    } else {
        fail("expected an integer");
    }
}

void Reader::u32(std::uint32_t& v) {
    const json& j = next();
    if (!j.is_number_unsigned() || j.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        fail("expected a 32-bit unsigned number");
    v = std::uint32_t(j.get<std::uint64_t>());
}

void Reader::flag(bool& v) {
    const json& j = next();
    if (!j.is_boolean()) fail("expected a bool");
    v = j.get<bool>();
}

void Reader::str(std::string& s, std::size_t maxBytes) {
    const json& j = next();
    if (!j.is_string()) fail("expected a string");
    // Taken by reference so that the length is checked before the string is copied.
    const auto& ref = j.get_ref<const std::string&>();
    if (ref.size() > maxBytes) fail("string longer than " + std::to_string(maxBytes) + " bytes");
    s = ref;
}

void Reader::table(Table& t) {
    const json& j = next();
    std::string error;
    if (!readTableAt(j, t, 1, error)) fail(error);
}

void Reader::optTable(std::optional<Table>& t) {
    const json& j = next();
    if (j.is_null()) {
        t.reset();
        return;
    }
    // Read into a local table, so t keeps its previous content when fail() throws.
    Table out;
    std::string error;
    if (!readTableAt(j, out, 1, error)) fail(error);
    t = std::move(out);
}

void Reader::strList(std::vector<std::string>& list, std::size_t maxItems, std::size_t maxBytes) {
    const json& j = next();
    if (!j.is_array()) fail("expected a list");
    if (j.size() > maxItems) fail("list longer than " + std::to_string(maxItems));
    list.clear();
    for (const json& e : j) {
        if (!e.is_string()) fail("expected a list of strings");
        if (e.get_ref<const std::string&>().size() > maxBytes) fail("string longer than " + std::to_string(maxBytes) + " bytes");
        list.push_back(e.get<std::string>());
    }
}

void Reader::floats(std::vector<float>& values, std::size_t maxItems) {
    const json& j = next();
    if (!j.is_array()) fail("expected a list");
    if (j.size() > maxItems) fail("list longer than " + std::to_string(maxItems));
    values.clear();
    for (const json& e : j) {
        if (!e.is_number()) fail("expected numbers");
        const double d = e.get<double>();
        // Checked before the cast, since converting a double beyond float's range is undefined.
        // 1e39 is refused; integers are accepted and converted.
        if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max())) fail("number is not a finite float");
        values.push_back(float(d));
    }
}

std::size_t Reader::beginList(std::size_t maxItems) {
    const json& j = next();
    if (!j.is_array()) fail("expected a list");
    if (j.size() > maxItems) fail("list longer than " + std::to_string(maxItems));
    // Nested arrays carry no type byte, so reading starts at 0. The level points into the frame's
    // DOM, so the frame must outlive the Reader.
    stack_.push_back({&j, 0});
    return j.size();
}

void Reader::endList() {
    // Checked before the pop, so leftover fields in a list item are refused just like those at the
    // end of the message.
    finish();
    stack_.pop_back();
}

void Reader::finish() {
    const Level& l = stack_.back();
    if (l.index < l.array->size()) fail("unexpected extra fields");
}

}  // namespace ct::rooms
