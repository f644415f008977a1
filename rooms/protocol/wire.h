#pragma once
// The wire format of the room service: every message is one MessagePack array
// [type, field, field, ...] in one ENet packet. rooms/README.md lists every message.
//
// Decoding is strict and bounded: the bytes are walked once (depth, item count, every type byte)
// before a DOM is built, each field is checked for its type and size, and a message with missing
// or extra fields is refused. A refused message never throws out of decode().
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "rooms/protocol/value.h"

namespace ct::rooms {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kProtocolVersion = 2;  // 2: room options carry the open property keys
constexpr std::uint16_t kDefaultPort = 5056;
// ENet channels: everything reliable travels in one ordered channel, so properties, events,
// scene loads and poses reach a client in the order the server sent them.
constexpr std::uint8_t kReliableChannel = 0;
constexpr std::uint8_t kUnreliableChannel = 1;
constexpr std::size_t kChannelCount = 2;

// Bounds that hold for every message, whatever the server's configured limits.
// No message is ever larger: a full room's JoinedRoom stays below it (255 players with 12 KiB of
// properties each, 4096 views). What a client may send is bounded by the server's own, much
// smaller, message limit before it is read at all.
constexpr std::size_t kMaxPacketBytes = 4 * 1024 * 1024;
constexpr int kMaxDepth = 12;                         // MessagePack nesting, envelope included
constexpr std::size_t kMaxItems = 1 << 20;            // elements in one message
constexpr int kMaxTableDepth = 8;                     // nested tables inside one value
constexpr std::size_t kMaxKeyBytes = 128;             // a property or payload key
constexpr std::size_t kMaxNameBytes = 128;            // room, lobby and scene names, user ids, nicknames
constexpr std::size_t kMaxTicketBytes = 15 * 1024;    // a redirect ticket (it may carry a new room's options)
constexpr std::size_t kMaxTextBytes = 1024;           // filters, error texts
constexpr std::size_t kMaxListItems = 4096;           // entries of any list field

// A message that could not be read: `what` says which field and why.
struct DecodeError {
    std::string what;
};

class Writer;
class Reader;

// A message whose envelope has been read: its type byte, and the array to decode its fields from.
class Frame {
public:
    Frame();
    ~Frame();
    Frame(Frame&&) noexcept;
    Frame& operator=(Frame&&) noexcept;
    std::uint8_t type = 0;
    const nlohmann::json& body() const { return *body_; }

private:
    friend std::optional<Frame> parseFrame(std::span<const std::uint8_t>, std::string&);
    std::unique_ptr<nlohmann::json> body_;
};

// Checks the bytes (bounds, MessagePack validity, an array starting with a type byte) and reads
// them. On failure returns nothing and sets `error`.
std::optional<Frame> parseFrame(std::span<const std::uint8_t> bytes, std::string& error);

// Builds one message. Fields are appended in order.
class Writer {
public:
    explicit Writer(std::uint8_t type);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void u8(std::uint8_t v);
    void i32(std::int32_t v);
    void u32(std::uint32_t v);
    void flag(bool v);
    void str(const std::string& s, std::size_t maxBytes);
    void table(const Table& t);
    void optTable(const std::optional<Table>& t);
    void strList(const std::vector<std::string>& list, std::size_t maxItems, std::size_t maxBytes);
    void floats(const std::vector<float>& values, std::size_t maxItems);
    template <class T>
    void list(const std::vector<T>& items, std::size_t) {
        beginList();
        for (const T& item : items) {
            beginList();
            const_cast<T&>(item).io(*this);  // io() only reads through a Writer
            endList();
        }
        endList();
    }
    template <class E>
    void enumeration(E v, E) {
        u8(static_cast<std::uint8_t>(v));
    }
    Bytes finish();

private:
    void beginList();
    void endList();
    void push(nlohmann::json&& v);
    std::unique_ptr<nlohmann::json> root_;
    std::vector<nlohmann::json*> stack_;
};

// Reads one message's fields in order; every accessor throws DecodeError on a mismatch.
class Reader {
public:
    explicit Reader(const Frame& frame);

    void u8(std::uint8_t& v);
    void i32(std::int32_t& v);
    void u32(std::uint32_t& v);
    void flag(bool& v);
    void str(std::string& s, std::size_t maxBytes);
    void table(Table& t);
    void optTable(std::optional<Table>& t);
    void strList(std::vector<std::string>& list, std::size_t maxItems, std::size_t maxBytes);
    void floats(std::vector<float>& values, std::size_t maxItems);
    template <class T>
    void list(std::vector<T>& items, std::size_t maxItems) {
        const std::size_t n = beginList(maxItems);
        items.clear();
        items.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            beginList(kMaxListItems);
            T item{};
            item.io(*this);
            endList();
            items.push_back(std::move(item));
        }
        endList();
    }
    template <class E>
    void enumeration(E& v, E maxValue) {
        std::uint8_t raw = 0;
        u8(raw);
        if (raw > static_cast<std::uint8_t>(maxValue)) fail("value out of range");
        v = static_cast<E>(raw);
    }
    // Throws when fields are left over.
    void finish();

private:
    const nlohmann::json& next();
    std::size_t beginList(std::size_t maxItems);
    void endList();
    [[noreturn]] void fail(const std::string& why) const;
    struct Level {
        const nlohmann::json* array;
        std::size_t index;
    };
    std::vector<Level> stack_;
};

// Value <-> the DOM, for code that holds a Frame (the fuzz target, tests).
bool readTable(const nlohmann::json& j, Table& out, std::string& error);

template <class M>
Bytes encode(const M& m) {
    Writer w(static_cast<std::uint8_t>(M::kType));
    const_cast<M&>(m).io(w);  // io() only reads through a Writer
    return w.finish();
}

// Reads `frame` as message M (its type must be M::kType). On failure sets `error`.
template <class M>
bool decode(const Frame& frame, M& out, std::string& error) {
    if (frame.type != static_cast<std::uint8_t>(M::kType)) {
        error = "message type " + std::to_string(frame.type) + " is not the expected one";
        return false;
    }
    try {
        Reader r(frame);
        out.io(r);
        r.finish();
        return true;
    } catch (const DecodeError& e) {
        error = e.what;
        return false;
    }
}

}  // namespace ct::rooms
