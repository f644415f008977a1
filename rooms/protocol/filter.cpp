/*
 * Turns a filter text into an index-linked tree of nodes and evaluates that tree against a
 * property table. Filter::parse() screens the text for length and blankness, then hands it to
 * FilterParser, which looks one token ahead and descends from OR through AND and the unary forms
 * to a single comparison. Nodes go into the Filter being built, operands before the node that
 * joins them, so the root is appended last. A failure travels up as false or -1 while error_ keeps
 * the message. matches() later walks the tree from root_ without changing it.
 */
#include "rooms/protocol/filter.h"

#include <cctype>
#include <limits>

namespace ct::rooms {

namespace {

enum class Tok { End, Ident, Int, Str, True, False, And, Or, Not, LParen, RParen, Cmp };

struct Token {
    Tok kind = Tok::End;
    std::size_t pos = 0;
    std::string text;  // identifier name, string contents, or the comparison operator
    std::int32_t number = 0;
};

// Only `a` is folded, so `b` must be given in upper case. Both must end together: "ANDY" stops
// against "AND" with one character left over and does not match.
bool iequals(std::string_view a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return i == a.size() && !b[i];
}

}  // namespace

class FilterParser {
public:
    // Keeps a view of the text and a reference to the filter, so both must outlive the parser.
    FilterParser(std::string_view text, Filter& out) : s_(text), out_(out) {}

    bool run(std::string& error) {
        // Loads the first token. From here each parse function expects tok_ to be its first unread
        // token and, on success, leaves tok_ on the first one it did not consume.
        if (!advance()) return error = error_, false;
        int root = parseOr(0);
        if (root < 0) return error = error_, false;
        // Without this check "A = 1 B = 2" would be accepted and everything from B on silently
        // dropped.
        if (tok_.kind != Tok::End) return error = at("expected AND, OR or the end", tok_.pos), false;
        out_.root_ = root;
        return true;
    }

private:
    std::string at(const std::string& what, std::size_t pos) const {
        return "filter: " + what + " at " + std::to_string(pos + 1);
    }
    bool failAt(const std::string& what, std::size_t pos) {
        // The first message wins, so a failure reported later cannot hide the original cause.
        if (error_.empty()) error_ = at(what, pos);
        return false;
    }

    bool advance() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
        tok_ = Token{};
        tok_.pos = i_;
        if (i_ >= s_.size()) return true;
        const char c = s_[i_];
        if (c == '(') { tok_.kind = Tok::LParen; ++i_; return true; }
        if (c == ')') { tok_.kind = Tok::RParen; ++i_; return true; }
        if (c == '=' || c == '<' || c == '>' || c == '!') {
            std::string op(1, c);
            ++i_;
            // '=' may follow any of the four characters, '>' only '<'. "=>" therefore becomes two
            // comparison tokens, and the second is refused where a value is expected.
            if (i_ < s_.size() && (s_[i_] == '=' || (c == '<' && s_[i_] == '>'))) op += s_[i_++];
            if (op == "!" || op == "==") return failAt("unknown operator '" + op + "'", tok_.pos);
            tok_.kind = Tok::Cmp;
            tok_.text = op;
            return true;
        }
        if (c == '\'') {
            ++i_;
            std::string v;
            for (;;) {
                if (i_ >= s_.size()) return failAt("unterminated string", tok_.pos);
                if (s_[i_] == '\'') {
                    // A doubled quote stands for one quote inside the string: 'it''s' yields it's.
                    if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
                        v += '\'';
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                v += s_[i_++];
            }
            tok_.kind = Tok::Str;
            tok_.text = std::move(v);
            return true;
        }
        // A minus sign is always part of a number, and a digit must follow it directly.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
            std::size_t j = i_ + (c == '-' ? 1 : 0);
            if (j >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[j]))) return failAt("expected a digit", j);
            std::int64_t v = 0;
            for (; j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j])); ++j) {
                v = v * 10 + (s_[j] - '0');
                // Checking after each digit keeps v far from 64-bit overflow. The limit is one
                // above the 32-bit maximum so that -2147483648 can pass; a positive 2147483648 is
                // caught once the sign is applied.
                if (v > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
                    return failAt("number outside 32 bits", tok_.pos);
            }
            if (c == '-') v = -v;
            if (v > std::numeric_limits<std::int32_t>::max()) return failAt("number outside 32 bits", tok_.pos);
            if (j < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[j])) || s_[j] == '_'))
                return failAt("a name cannot start with a digit", tok_.pos);
            tok_.kind = Tok::Int;
            tok_.number = std::int32_t(v);
            i_ = j;
            return true;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i_;
            while (j < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[j])) || s_[j] == '_')) ++j;
            std::string_view word = s_.substr(i_, j - i_);
            i_ = j;
            // Keywords match in any case, so a property called "and" cannot be named in a filter.
            // Other names keep their spelling for the lookup in eval().
            if (iequals(word, "AND")) tok_.kind = Tok::And;
            else if (iequals(word, "OR")) tok_.kind = Tok::Or;
            else if (iequals(word, "NOT")) tok_.kind = Tok::Not;
            else if (iequals(word, "TRUE")) tok_.kind = Tok::True;
            else if (iequals(word, "FALSE")) tok_.kind = Tok::False;
            else {
                tok_.kind = Tok::Ident;
                tok_.text = std::string(word);
            }
            return true;
        }
        return failAt(std::string("unexpected character '") + (std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "?") + "'", tok_.pos);
    }

    // Hands out an index because a pointer into nodes_ could dangle after the next push_back.
    int add(Filter::Node n) {
        out_.nodes_.push_back(std::move(n));
        return int(out_.nodes_.size()) - 1;
    }

    // left (joiner right)*, left-associative; OR over AND over the unary forms.
    int parseChain(int depth, Tok joiner, Filter::Op op, int (FilterParser::*operand)(int)) {
        int left = (this->*operand)(depth);
        // "A=1 OR B=2 OR C=3" stores A, B, Or(0,1), C, Or(2,3). The depth is passed on unchanged,
        // so a long chain does not count as nesting; its length is bounded by kMaxLength.
        while (left >= 0 && tok_.kind == joiner) {
            if (!advance()) return -1;
            int right = (this->*operand)(depth);
            if (right < 0) return -1;
            Filter::Node n;
            n.op = op;
            n.a = left;
            n.b = right;
            left = add(std::move(n));
        }
        return left;
    }
    int parseOr(int depth) { return parseChain(depth, Tok::Or, Filter::Op::Or, &FilterParser::parseAnd); }
    int parseAnd(int depth) { return parseChain(depth, Tok::And, Filter::Op::And, &FilterParser::parseUnary); }

    int parseUnary(int depth) {
        // Each NOT or '(' adds one to depth, which bounds the recursion. The ", -1" matters:
        // failAt() returns false, which would convert to 0, a valid node index.
        if (depth >= Filter::kMaxNesting) return failAt("nested too deeply", tok_.pos), -1;
        if (tok_.kind == Tok::Not) {
            if (!advance()) return -1;
            // Takes a unary operand, not a chain: NOT A=1 AND B=2 means (NOT A=1) AND B=2.
            int inner = parseUnary(depth + 1);
            if (inner < 0) return -1;
            Filter::Node n;
            n.op = Filter::Op::Not;
            n.a = inner;
            return add(std::move(n));
        }
        if (tok_.kind == Tok::LParen) {
            // Saved now because advance() overwrites tok_, and the message for a missing ')' names
            // this position.
            const std::size_t open = tok_.pos;
            if (!advance()) return -1;
            int inner = parseOr(depth + 1);
            if (inner < 0) return -1;
            if (tok_.kind != Tok::RParen) return failAt("expected ')' for the '(' at " + std::to_string(open + 1), tok_.pos), -1;
            if (!advance()) return -1;
            return inner;
        }
        return parseComparison();
    }

    // Serves both sides of a comparison, so "5 < C0" is as valid as "C0 > 5". The token is copied
    // into `o` before advance() replaces it.
    bool operand(Filter::Operand& o) {
        switch (tok_.kind) {
            case Tok::Ident: o.isProperty = true; o.name = tok_.text; break;
            case Tok::Int: o.literal = Value(tok_.number); break;
            case Tok::Str: o.literal = Value(tok_.text); break;
            case Tok::True: o.literal = Value(true); break;
            case Tok::False: o.literal = Value(false); break;
            default: return failAt(tok_.kind == Tok::End ? "expected a value, found the end" : "expected a value", tok_.pos);
        }
        return advance();
    }

    int parseComparison() {
        Filter::Node n;
        if (!operand(n.left)) return -1;
        if (tok_.kind != Tok::Cmp) return failAt("expected a comparison (=, <>, <, >, <=, >=)", tok_.pos), -1;
        // A reference into tok_, so n.op must be settled before the next advance().
        const std::string& op = tok_.text;
        if (op == "=") n.op = Filter::Op::Eq;
        else if (op == "<>" || op == "!=") n.op = Filter::Op::Ne;
        else if (op == "<") n.op = Filter::Op::Lt;
        else if (op == ">") n.op = Filter::Op::Gt;
        else if (op == "<=") n.op = Filter::Op::Le;
        else n.op = Filter::Op::Ge;
        if (!advance()) return -1;
        if (!operand(n.right)) return -1;
        return add(std::move(n));
    }

    std::string_view s_;
    std::size_t i_ = 0;
    Token tok_;
    Filter& out_;
    std::string error_;
};

std::optional<Filter> Filter::parse(std::string_view text, std::string& error) {
    if (text.size() > kMaxLength) {
        error = "filter: longer than " + std::to_string(kMaxLength) + " characters";
        return std::nullopt;
    }
    Filter f;
    bool blank = true;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) blank = false;
    if (blank) return f;
    FilterParser p(text, f);
    if (!p.run(error)) return std::nullopt;
    return f;
}

// A negative root_ means there is no condition, and every table matches.
bool Filter::matches(const Table& props) const { return root_ < 0 || eval(root_, props); }

bool Filter::eval(int index, const Table& props) const {
    const Node& n = nodes_[std::size_t(index)];
    switch (n.op) {
        case Op::Or: return eval(n.a, props) || eval(n.b, props);
        case Op::And: return eval(n.a, props) && eval(n.b, props);
        // Also flips a false caused by a missing property: NOT C0 = 1 matches a table without C0,
        // while C0 <> 1 does not.
        case Op::Not: return !eval(n.a, props);
        default: break;
    }
    // The pointers lead into the node or into props, so nothing is copied; null means the property
    // is absent.
    auto resolve = [&props](const Operand& o) -> const Value* {
        if (!o.isProperty) return &o.literal;
        auto it = props.find(o.name);
        return it == props.end() ? nullptr : &it->second;
    };
    const Value* l = resolve(n.left);
    const Value* r = resolve(n.right);
    // Values of different types are never converted: C0 = '1' and C0 <> '1' are both false when C0
    // is the integer 1.
    if (!l || !r || l->type() != r->type()) return false;
    int cmp = 0;
    if (l->isInt()) cmp = l->asInt() < r->asInt() ? -1 : (l->asInt() > r->asInt() ? 1 : 0);
    else if (l->isString()) cmp = l->asString().compare(r->asString());
    else if (l->isBool()) {
        // Booleans have no order, so <, >, <= and >= are false even for equal values.
        if (n.op != Op::Eq && n.op != Op::Ne) return false;
        cmp = l->asBool() == r->asBool() ? 0 : 1;
    } else {
        return false;  // tables and nulls do not compare
    }
    switch (n.op) {
        case Op::Eq: return cmp == 0;
        case Op::Ne: return cmp != 0;
        case Op::Lt: return cmp < 0;
        case Op::Gt: return cmp > 0;
        case Op::Le: return cmp <= 0;
        case Op::Ge: return cmp >= 0;
        default: return false;
    }
}

}  // namespace ct::rooms
