// The analytics SDK stand-in: the JSON lines it appends, events sent before initialisation, a
// file that cannot be written, and the level funnel read back from such a file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/log/log.h"
#include "platform/analytics/analytics_report.h"
#include "platform/analytics/analytics_sdk.h"
#include "tests/support/temp_dir.h"

namespace ct {
namespace {

// Drives the analytics SDK through its public calls and checks what comes out, either as JSON
// lines in a temporary file or through the SDK's own lines(). The SDK is fetched from a World, and
// each test makes its own, so settings and events belong to that test's World. Output and session
// id are set before initialize(), which is also the call that releases events added earlier. The
// report tests need no SDK: they feed handwritten lines of the same shape to readFunnel and check
// the counts, then the text formatFunnel makes of them.
std::vector<std::string> fileLines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    // A newline at the very end of the file adds no extra entry, so the size of the result is the
    // number of lines written.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The keys of a line in the order written.
std::vector<std::string> keysOf(const std::string& line) {
    std::vector<std::string> keys;
    // Plain nlohmann::json sorts its keys by name, which would hide the written order;
    // ordered_json keeps them as they stand in the text.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(line);
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(Analytics, EventsAreJsonLinesWithTimestampSessionAndTheSdkFieldOrder) {
    test::TempDir dir;
    World w;
    auto& sdk = analytics::analyticsSdk(w);
    sdk.setOutput(dir.path() / "analytics.jsonl");
    sdk.setSessionId("session-1");
    sdk.initialize();
    EXPECT_TRUE(sdk.addProgressionEvent(analytics::ProgressionStatus::Fail, "Level - 4"));
    EXPECT_TRUE(sdk.addProgressionEvent(analytics::ProgressionStatus::Start, "World 1", "Level - 4", "Try 2"));
    EXPECT_TRUE(sdk.addDesignEvent("store:open"));
    EXPECT_TRUE(sdk.addDesignEvent("store:scroll", 2.5));
    sdk.addBusinessEvent("Coins", 150, "skin", "", "", "", "");

    auto lines = fileLines(dir.path() / "analytics.jsonl");
    // An ASSERT, because the checks below index lines[0] to lines[4] and would read past the end
    // if a line were missing.
    ASSERT_EQ(lines.size(), 5u);
    auto first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first["session"], "session-1");
    // The status is written as a number: Fail is 3 here, Start is 1 further down, and Complete is
    // 2 in the waiting test. The funnel input below uses the same codes.
    EXPECT_EQ(first["status"], 3);
    EXPECT_EQ(first["progression01"], "Level - 4");
    // The time differs on every run, so only its length is compared: 24 characters, with
    // milliseconds and the closing Z.
    EXPECT_EQ(first["ts"].get<std::string>().size(), std::string("2026-12-24T02:10:00.123Z").size());
    // With one progression name given, progression02 and progression03 are left out altogether;
    // the next line has all three.
    EXPECT_EQ(keysOf(lines[0]), (std::vector<std::string>{"ts", "session", "category", "status", "progression01"}));
    EXPECT_EQ(keysOf(lines[1]),
              (std::vector<std::string>{"ts", "session", "category", "status", "progression01", "progression02",
                                        "progression03"}));
    EXPECT_EQ(nlohmann::json::parse(lines[1])["status"], 1);
    // An event added without a number has no value key; lines[3] is the one that carries it.
    EXPECT_EQ(keysOf(lines[2]), (std::vector<std::string>{"ts", "session", "category", "eventId"}));
    EXPECT_EQ(nlohmann::json::parse(lines[3])["value"], 2.5);
    EXPECT_EQ(keysOf(lines[4]), (std::vector<std::string>{"ts", "session", "category", "currency", "amount", "itemType",
                                                           "itemId", "cartType", "receipt", "signature"}));
    auto business = nlohmann::json::parse(lines[4]);
    EXPECT_EQ(business["currency"], "Coins");
    EXPECT_EQ(business["amount"], 150);
    EXPECT_EQ(business["itemType"], "skin");
    EXPECT_EQ(business["receipt"], "");
}

TEST(Analytics, UndefinedStatusAndEmptyNamesAreRefused) {
    World w;
    auto& sdk = analytics::analyticsSdk(w);
    // Initialised first, so that no line means the event was refused and not that it is still
    // waiting.
    sdk.initialize();
    EXPECT_FALSE(sdk.addProgressionEvent(analytics::ProgressionStatus::Undefined, "Level - 1"));
    EXPECT_FALSE(sdk.addProgressionEvent(analytics::ProgressionStatus::Start, ""));
    EXPECT_FALSE(sdk.addDesignEvent(""));
    EXPECT_TRUE(sdk.lines().empty());
}

TEST(Analytics, EventsBeforeInitialisationWaitAndKeepTheirOrder) {
    test::TempDir dir;
    World w;
    auto& sdk = analytics::analyticsSdk(w);
    sdk.setOutput(dir.path() / "a.jsonl");
    sdk.addProgressionEvent(analytics::ProgressionStatus::Start, "Level - 1");
    sdk.addProgressionEvent(analytics::ProgressionStatus::Complete, "Level - 1");
    // fileLines also returns nothing for a file that does not exist, so this holds whether or not
    // the SDK has created it yet.
    EXPECT_TRUE(fileLines(dir.path() / "a.jsonl").empty());
    sdk.initialize();
    auto lines = fileLines(dir.path() / "a.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["status"], 1);
    EXPECT_EQ(nlohmann::json::parse(lines[1])["status"], 2);
    // This test never sets a session id, so initialised events must get one from the SDK itself.
    EXPECT_FALSE(nlohmann::json::parse(lines[0])["session"].get<std::string>().empty());
}

TEST(Analytics, AFileThatCannotBeWrittenIsLoggedOnceAndTheGameGoesOn) {
    test::TempDir dir;
    World w;
    auto& sdk = analytics::analyticsSdk(w);
    sdk.setOutput(dir.path());  // a folder: no file can be opened there
    log::setConsoleLevel(log::Level::Error);
    std::uint64_t from = 0;
    // The returned lines are thrown away; the call is made for the position it stores in from, so
    // that lines logged by earlier tests are not counted below.
    log::recent(0, from);
    sdk.initialize();
    // Three events, so that a warning for each failed write would show as more than the one
    // expected.
    for (int i = 1; i <= 3; ++i) sdk.addProgressionEvent(analytics::ProgressionStatus::Start, "Level - " + std::to_string(i));
    EXPECT_TRUE(sdk.writeFailed());
    // The events are still kept in memory when none of them can reach the file.
    EXPECT_EQ(sdk.lines().size(), 3u);
    std::uint64_t next = 0;
    int warnings = 0;
    for (const auto& l : log::recent(from, next))
        if (l.find("analytics: cannot write") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
}

TEST(AnalyticsReport, FunnelCountsPerLevelAndTheDropBeforeTheNext) {
    // Two sessions: A starts 1, completes it, starts 2, fails 2, starts 2 again, completes, starts 3.
    // B starts 1 and fails it, then quits. A stray line and a foreign event are no part of it.
    std::istringstream in(R"({"session":"A","category":"progression","status":1,"progression01":"Level - 1"}
{"session":"A","category":"progression","status":2,"progression01":"Level - 1"}
{"session":"B","category":"progression","status":1,"progression01":"Level - 1"}
{"session":"A","category":"progression","status":1,"progression01":"Level - 2"}
{"session":"B","category":"progression","status":3,"progression01":"Level - 1"}
{"session":"A","category":"progression","status":3,"progression01":"Level - 2"}
not json
{"session":"A","category":"design","eventId":"x"}
{"session":"A","category":"progression","status":1,"progression01":"Level - 2"}
{"session":"A","category":"progression","status":2,"progression01":"Level - 2"}
{"session":"A","category":"progression","status":1,"progression01":"Level - 3"}
{"session":"A","category":"progression","status":1,"progression01":"Level - x"}
)");
    analytics::FunnelReport r = analytics::readFunnel(in);
    EXPECT_EQ(r.sessions, 2);
    // Nine progression lines name a numbered level. The design event is not among them.
    EXPECT_EQ(r.events, 9);
    // The two skipped lines are the one that is not JSON and the one for "Level - x", whose level
    // is no number. A well-formed design event does not count as skipped.
    EXPECT_EQ(r.skipped, 2);
    ASSERT_EQ(r.levels.size(), 3u);
    struct Row {
        int level, starts, completions, failures, sessions, dropped;
    };
    // Level 1 was played by 2 sessions and level 2 by 1, so 1 dropped before level 2. Level 2 has
    // 2 starts but 1 session, as A tried it twice, and A went on, so 0 dropped. Level 3 is the
    // last one seen: with no next level to compare, its drop is -1.
    for (Row row : {Row{1, 2, 1, 1, 2, 1}, Row{2, 2, 1, 1, 1, 0}, Row{3, 1, 0, 0, 1, -1}}) {
        SCOPED_TRACE(row.level);
        const auto& f = r.levels.at(row.level);
        EXPECT_EQ(f.starts, row.starts);
        EXPECT_EQ(f.completions, row.completions);
        EXPECT_EQ(f.failures, row.failures);
        EXPECT_EQ(f.sessions, row.sessions);
        EXPECT_EQ(f.droppedBefore, row.dropped);
    }
    std::string table = analytics::formatFunnel(r);
    EXPECT_NE(table.find("1 (50%)"), std::string::npos) << table;
    EXPECT_NE(table.find("2 unreadable lines skipped"), std::string::npos) << table;
}

TEST(AnalyticsReport, TheAssistsOfEachLevelAndEveryDesignEventAreListed) {
    std::istringstream in(R"({"session":"A","category":"progression","status":1,"progression01":"Level - 12"}
{"session":"A","category":"design","eventId":"Assist:Undo:12"}
{"session":"A","category":"design","eventId":"Assist:Undo:12"}
{"session":"B","category":"design","eventId":"Assist:Hint:exact:12"}
{"session":"B","category":"design","eventId":"Assist:Timer:TimeUp:3"}
{"session":"B","category":"design","eventId":"Skin:Chosen:4"}
{"session":"B","category":"design","eventId":"Assist:Undo:x"}
{"session":"B","category":"design"}
)");
    analytics::FunnelReport r = analytics::readFunnel(in);
    // Assists are counted per use, not per session: two Undo events from A and one Hint from B
    // make 3.
    EXPECT_EQ(r.levels.at(12).assists, 3);
    EXPECT_EQ(r.levels.at(3).assists, 1) << "a level with assists but no progression event still shows";
    // The skipped line is the design event without an eventId; "Assist:Undo:x" is still counted,
    // only without a level.
    EXPECT_EQ(r.skipped, 1);
    struct Row {
        const char* id;
        int events, sessions;
    };
    // An Assist id loses its closing level number, so both "Assist:Undo:12" lines add up under
    // "Assist:Undo": 2 events, 1 session. "Skin:Chosen:4" is no assist and keeps its number, and
    // "Assist:Undo:x" ends in no number, so it stays whole.
    for (Row row : {Row{"Assist:Undo", 2, 1}, Row{"Assist:Hint:exact", 1, 1}, Row{"Assist:Timer:TimeUp", 1, 1},
                    Row{"Skin:Chosen:4", 1, 1}, Row{"Assist:Undo:x", 1, 1}}) {
        SCOPED_TRACE(row.id);
        // Checked before at(), which would throw on a missing id; this way the failure is reported
        // with the id from the trace.
        ASSERT_TRUE(r.designEvents.count(row.id));
        EXPECT_EQ(r.designEvents.at(row.id).events, row.events);
        EXPECT_EQ(r.designEvents.at(row.id).sessions, row.sessions);
    }
    const std::string table = analytics::formatFunnel(r);
    EXPECT_NE(table.find("assists"), std::string::npos) << table;
    EXPECT_NE(table.find("Design events:"), std::string::npos) << table;
    EXPECT_NE(table.find("Assist:Hint:exact"), std::string::npos) << table;
}

TEST(AnalyticsReport, AnEmptyFileSaysSo) {
    std::istringstream in("");
    // The message comes from formatFunnel, so readFunnel has to hand back a usable report even
    // when it found no level.
    EXPECT_NE(analytics::formatFunnel(analytics::readFunnel(in)).find("No level events yet."), std::string::npos);
}

}  // namespace
}  // namespace ct
