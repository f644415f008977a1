// The room filter: the game's own filters, the operators, precedence and clear errors.
#include <gtest/gtest.h>

#include "rooms/protocol/filter.h"

namespace ct::rooms {
namespace {

// A filter and whether it matches the property table built in the test below. All rows share that
// table, so changing a value there can change the expected result of many rows.
struct Case {
    const char* filter;
    bool expected;
};

class RoomsFilterMatches : public ::testing::TestWithParam<Case> {};

TEST_P(RoomsFilterMatches, OverLobbyProperties) {
    // Holds integers, strings and a bool, so that type mismatches can be tried. The apostrophe in
    // "it's" is written as two quotes inside a filter string.
    const Table props{{"C0", 0}, {"level", 5}, {"mode", "race"}, {"vip", true}, {"quote", "it's"}};
    std::string error;
    auto f = Filter::parse(GetParam().filter, error);
    // Fatal on a parse error, since f is dereferenced next.
    ASSERT_TRUE(f) << GetParam().filter << ": " << error;
    EXPECT_EQ(f->matches(props), GetParam().expected) << GetParam().filter;
}

// Precedence, traced: C0 = 1 and level > 9 are both false and mode = 'race' is true. Without
// parentheses this is (false AND false) OR true, a match; with them it is false AND (false OR
// true), no match. The row with -2147483648 needs the sign read together with the digits, because
// 2147483648 alone is refused as outside 32 bits. A blank filter is valid and matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoomsFilterMatches,
    ::testing::Values(Case{"C0 = 0", true}, Case{"C0 = 1", false}, Case{"C0 <> 1", true}, Case{"C0 != 0", false},
                      Case{"level > 4", true}, Case{"level < 5", false}, Case{"level >= 5", true},
                      Case{"level <= 4", false}, Case{"4 < level", true}, Case{"mode = 'race'", true},
                      Case{"mode <> 'race'", false}, Case{"mode > 'quiz'", true}, Case{"quote = 'it''s'", true},
                      Case{"vip = TRUE", true}, Case{"vip = false", false}, Case{"vip > FALSE", false},
                      Case{"C0 = 0 AND level > 9", false}, Case{"C0 = 1 OR level > 4", true},
                      // AND binds tighter than OR; parentheses change it
                      Case{"C0 = 1 AND level > 9 OR mode = 'race'", true},
                      Case{"C0 = 1 AND (level > 9 OR mode = 'race')", false},
                      Case{"NOT C0 = 1", true}, Case{"not (C0 = 0 and vip = true)", false},
                      // a missing property or a type mismatch never matches
                      Case{"missing = 0", false}, Case{"missing <> 0", false}, Case{"mode = 0", false},
                      Case{"C0 = '0'", false}, Case{"C0 = -0", true}, Case{"level > -2147483648", true},
                      Case{"   ", true}, Case{"", true}));

// The message need only occur somewhere in the error, so a row can give just its telling part.
struct Bad {
    const char* filter;
    const char* message;
};

class RoomsFilterRefuses : public ::testing::TestWithParam<Bad> {};

TEST_P(RoomsFilterRefuses, WithAPosition) {
    std::string error;
    EXPECT_FALSE(Filter::parse(GetParam().filter, error)) << GetParam().filter;
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << GetParam().filter << " -> " << error;
}

// Positions count characters from 1: "C0 =" has four, so its end is at 5, and the stray bracket in
// "C0 = 0)" is at 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoomsFilterRefuses,
    ::testing::Values(Bad{"C0 =", "expected a value, found the end at 5"}, Bad{"C0 0", "expected a comparison"},
                      Bad{"(C0 = 0", "expected ')'"}, Bad{"C0 = 0)", "expected AND, OR or the end at 7"},
                      Bad{"C0 = 'open", "unterminated string"}, Bad{"C0 == 0", "unknown operator '=='"},
                      Bad{"C0 = 0; DROP TABLE rooms", "unexpected character ';'"},
                      Bad{"C0 = 99999999999", "outside 32 bits"}, Bad{"C0 = 2147483648", "outside 32 bits"},
                      Bad{"C0 = 0 AND", "expected a value"}, Bad{"1abc = 1", "cannot start with a digit"},
                      Bad{"C0 = -", "expected a digit"}, Bad{"AND = 1", "expected a value at 1"}));

TEST(RoomsFilter, NestingAndLengthAreBounded) {
    std::string error;
    std::string deep(40, '(');
    deep += "C0 = 0" + std::string(40, ')');
    EXPECT_FALSE(Filter::parse(deep, error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos);
    std::string nots;
    // NOT nests without any parenthesis, so a long chain of them has to be bounded as well.
    for (int i = 0; i < 100; ++i) nots += "NOT ";
    EXPECT_FALSE(Filter::parse(nots + "C0 = 0", error));
    std::string longChain = "C0 = 0";
    while (longChain.size() < Filter::kMaxLength + 10) longChain += " OR C0 = 0";
    EXPECT_FALSE(Filter::parse(longChain, error));
    EXPECT_NE(error.find("longer than"), std::string::npos);
    // Each addition is 10 characters. The loop stops below kMaxLength - 10, so the last term still
    // fits. Only that term is true, so a match proves the whole chain was evaluated.
    std::string okChain = "C0 = 1";
    while (okChain.size() + 20 < Filter::kMaxLength) okChain += " OR C0 = 1";
    auto f = Filter::parse(okChain + " OR C0 = 0", error);
    ASSERT_TRUE(f) << error;
    EXPECT_TRUE(f->matches({{"C0", 0}}));
}

}  // namespace
}  // namespace ct::rooms
