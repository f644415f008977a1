// The level catalogue: what the game reads at launch and checks each level file against on opening.
#include <gtest/gtest.h>

#include <fstream>

#include "game/board/leveldata/level_index.h"
#include "tests/support/temp_dir.h"

namespace ct::leveldata {
namespace {

namespace fs = std::filesystem;

// No level file is written for the two index tests, so this hash only needs the accepted form, a
// prefix and 16 hex digits.
const std::string kHash = "fnv1a64:0123456789abcdef";

// The rows below edit this index's text by its first match: 2048 stands only in offline[1], while
// kHash comes first in offline[0].
LevelIndex twoLevels() {
    LevelIndex index;
    index.offline = {{"level-001.json", 1040, kHash}, {"level-002.json", 2048, contentHash("x")}};
    index.raceA = {{"race-a-01.json", 900, kHash}};
    index.raceB = {{"race-b-01.json", 900, kHash}};
    return index;
}

TEST(LevelIndex, WhatIsWrittenReadsBackTheSame) {
    test::TempDir dir;
    ASSERT_EQ(saveLevelIndex(dir.path(), twoLevels()), "");
    IndexResult r = loadLevelIndex(dir.path());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.index, twoLevels());
    EXPECT_NE(contentHash("level"), contentHash("levem")) << "one changed byte changes the hash";
}

TEST(LevelIndex, RefusesIndexesThatDoNotDescribeTheLists) {
    const std::string good = formatLevelIndex(twoLevels());
    // Changes the first match only. `from` must occur in the good text: if find returned npos,
    // replace would throw std::out_of_range, so a change of the written format cannot turn a row
    // into a silent pass.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Row {
        std::string text, expected;
    };
    const std::vector<Row> rows = {
        {"", "not a JSON object"},
        {"[]", "not a JSON object"},
        {replaced("\"format\": 1", "\"format\": 2"), "format: expected 1"},
        {replaced("level-002.json", "level-003.json"), "offline[1].file: \"level-003.json\", expected \"level-002.json\""},
        {replaced("\"bytes\": 2048", "\"bytes\": 0"), "offline[1].bytes: 0 is outside 1 .. 262144"},
        {replaced("\"bytes\": 2048", "\"bytes\": -5"), "offline[1]: \"bytes\": unknown, repeated or of the wrong type"},
        {replaced(kHash, "sha1:0123"), "offline[0].hash: not \"fnv1a64:\" and 16 hex digits"},
        {replaced("\"race-b\": [", "\"race-c\": ["), "\"race-c\": not a field of the index"},
        {replaced(", \"hash\": \"" + kHash + "\"}", "}"), "offline[0]: needs \"file\", \"bytes\" and \"hash\""},
        {replaced("level-001.json", "level-00\\u0031.json"), "offline[0]: \"file\": unknown, repeated or of the wrong type"},
        {good + "{}", "text after the index"},
        {good.substr(0, good.size() / 2), "expected"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        test::TempDir dir;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the load.
        std::ofstream(dir.path() / kLevelIndexFileName) << row.text;
        IndexResult r = loadLevelIndex(dir.path());
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find(row.expected), std::string::npos) << r.error;
        EXPECT_EQ(r.error.rfind((dir.path() / kLevelIndexFileName).string() + ": ", 0), 0u) << r.error;
        // Rows that fail at offline[1] have a sound first entry, and even that one must not be
        // handed out.
        EXPECT_TRUE(r.index.offline.empty());
    }
}

TEST(LevelIndex, ALevelOpensOnlyWithTheListedSizeAndHash) {
    test::TempDir dir;
    // Valid JSON of 18 bytes that is no level, so a refusal by the level rules shows that the size
    // and hash checks were passed.
    const std::string text = "{\"not\": \"a level\"}";
    std::ofstream(dir.path() / "level-001.json") << text;
    const IndexEntry right{"level-001.json", text.size(), contentHash(text)};
    // The bytes pass the catalogue and go on to the level rules.
    EXPECT_EQ(loadIndexedLevel(dir.path(), right).error.find("does not match the index"), std::string::npos);
    IndexEntry longer = right;
    ++longer.bytes;
    EXPECT_NE(loadIndexedLevel(dir.path(), longer).error.find("level-001.json: is 18 bytes, the index lists 19"),
              std::string::npos);
    // The hashed text differs in one letter and has the same length, so the size check passes and
    // the hash check has to catch it.
    IndexEntry other = right;
    other.hash = contentHash("{\"not\": \"a levem\"}");
    EXPECT_NE(loadIndexedLevel(dir.path(), other).error.find("its bytes do not match the index's hash"),
              std::string::npos);
    const IndexEntry unchecked{"level-001.json", 0, ""};  // a folder without an index
    // Both refusals above contain the word "index", so its absence rules out either check.
    EXPECT_EQ(loadIndexedLevel(dir.path(), unchecked).error.find("index"), std::string::npos);
}

}  // namespace
}  // namespace ct::leveldata
