// The reader of data/game.json that every scene builder uses: values read when present, defaults kept
// when the file, section or key is absent, and errors naming file, section and key otherwise.
#include <fstream>

#include <gtest/gtest.h>

#include "game/content/game_json.h"
#include "tests/support/temp_dir.h"

namespace ct {
namespace {

TEST(GameJson, ReadsPresentValuesAndKeepsDefaultsForAbsentOnes) {
    test::TempDir dir;
    const auto file = dir.path() / "game.json";
    // Section A has one value of each supported type, B exists but is empty, and C is not there at
    // all, which covers both an absent key and an absent section.
    std::ofstream(file) << R"({"A":{"s":"x","i":-3,"f":2.5,"b":true,"l":[0,7]},"B":{}})";
    GameJson json;
    std::string error;
    ASSERT_TRUE(json.load(file, error)) << error;
    std::string s = "d";
    int i = 1, missing = 9;
    float f = 0.f;
    bool b = false;
    std::vector<int> l;
    // The chain stops at the first false, so `error` belongs to the read that failed. Reading an
    // absent value returns true and leaves the variable alone, which is why `missing` keeps its 9.
    EXPECT_TRUE(json.read("A", "s", s, error) && json.read("A", "i", i, error) && json.read("A", "f", f, error) &&
                json.read("A", "b", b, error) && json.read("A", "l", l, error) &&
                json.read("B", "i", missing, error) && json.read("C", "i", missing, error))
        << error;
    EXPECT_EQ(s, "x");
    EXPECT_EQ(i, -3);
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_TRUE(b);
    EXPECT_EQ(l, (std::vector<int>{0, 7}));
    EXPECT_EQ(missing, 9);

    GameJson none;
    // A file that does not exist loads as if it were empty: no error, and later reads keep their
    // defaults.
    ASSERT_TRUE(none.load(dir.path() / "absent.json", error));
    EXPECT_TRUE(none.read("A", "i", missing, error));
    EXPECT_EQ(missing, 9);
}

TEST(GameJson, WrongTypesAreErrorsNamingFileSectionAndKey) {
    test::TempDir dir;
    const auto file = dir.path() / "game.json";
    struct Case {
        const char* json;
        const char* mentions;
    };
    // Each case breaks one thing, and the absent keys read without error. 4294967296 is 2^32, too
    // big for 32 bits; 1e300 is a valid double but far above the largest float, about 3.4e38; in
    // [1,-1] only the negative second entry is refused, although a plain whole number may be
    // negative.
    for (Case c : {Case{R"({"A":5})", "A must be an object"},
                   Case{R"({"A":{"i":"7"}})", "A.i must be a whole number"},
                   Case{R"({"A":{"i":4294967296}})", "A.i must be a 32-bit whole number"},
                   Case{R"({"A":{"i":1.5}})", "A.i must be a whole number"},
                   Case{R"({"A":{"f":"1"}})", "A.f must be a number"},
                   Case{R"({"A":{"f":1e300}})", "A.f must be a number of sensible size"},
                   Case{R"({"A":{"s":1}})", "A.s must be a string"},
                   Case{R"({"A":{"b":1}})", "A.b must be true or false"},
                   Case{R"({"A":{"l":[1,-1]}})", "A.l must be a list"}}) {
        SCOPED_TRACE(c.json);
        // Opening truncates the previous case, and the temporary stream closes at the end of the
        // statement, so load() sees the full text.
        std::ofstream(file) << c.json;
        GameJson json;
        std::string error;
        // Loading succeeds even for {"A":5}: types are checked when a value is read, not when the
        // file is parsed.
        ASSERT_TRUE(json.load(file, error)) << error;
        std::string s;
        int i = 0;
        float f = 0.f;
        bool b = false;
        std::vector<int> l;
        EXPECT_FALSE(json.read("A", "i", i, error) && json.read("A", "f", f, error) &&
                     json.read("A", "s", s, error) && json.read("A", "b", b, error) && json.read("A", "l", l, error));
        EXPECT_NE(error.find(file.string() + ": " + c.mentions), std::string::npos) << error;
    }
    // Valid JSON with a list at the top is refused by load() itself, before any read.
    std::ofstream(file) << "[1]";
    GameJson json;
    std::string error;
    EXPECT_FALSE(json.load(file, error));
    EXPECT_NE(error.find("not a JSON object"), std::string::npos) << error;
}

}  // namespace
}  // namespace ct
