#pragma once
// Filter: a room-list / random-join condition over a room's lobby-visible properties, e.g.
//   C0 = 0        mode <> 'race' AND (level > 3 OR vip = TRUE)
// Comparisons = <> != < > <= >= between property names, int32 literals, 'strings' ('' is a quote)
// and TRUE/FALSE; AND, OR, NOT and parentheses; keywords in any case. A comparison with a missing
// property, or between values of different types, is false; bools compare only with = and <>.
//
// Our own parser: the text is never handed to anything else. Bounded (1024 bytes, 32 levels of
// nesting), and a bad filter is refused with an error that names the position.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rooms/protocol/value.h"

namespace ct::rooms {

class Filter {
public:
    static constexpr std::size_t kMaxLength = 1024;
    static constexpr int kMaxNesting = 32;

    // The empty filter matches every room.
    Filter() = default;
    // Parses `text` (blank text gives the empty filter). On a bad filter returns nothing and sets
    // `error`, e.g. "filter: expected a value at 5".
    static std::optional<Filter> parse(std::string_view text, std::string& error);

    bool matches(const Table& properties) const;
    bool empty() const { return nodes_.empty(); }

private:
    enum class Op : std::uint8_t { Or, And, Not, Eq, Ne, Lt, Gt, Le, Ge };
    struct Operand {
        bool isProperty = false;
        std::string name;  // property name when isProperty
        Value literal;
    };
    struct Node {
        Op op = Op::Or;
        int a = -1, b = -1;  // child nodes (Not uses a); comparisons use operands
        Operand left, right;
    };
    bool eval(int node, const Table& props) const;
    friend class FilterParser;
    std::vector<Node> nodes_;
    int root_ = -1;
};

}  // namespace ct::rooms
