// The recordings store on disk: what the loader accepts, what it refuses and how it says so.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>
#include <vector>

#include "game/bot/recordings_file.h"
#include "tests/support/temp_dir.h"

namespace ct {
namespace {

using Kind = BotAction::TapAction;

// Holds what the round trip must keep: all three tap kinds, an entry with two takes and one with
// none. The fractional pauses have no exact short decimal form, so careless rounding in the text
// would show. Only the PLACED tap has a ball id other than 0, since the parser refuses one on the
// other kinds.
RecordingData sample() {
    RecordingData d;
    d.Actions.push_back({"Level101",
                         {Recording{{{3, 1.2833334f, Kind::PICKED, 0}, {5, 1.f / 60.f, Kind::PLACED, 17}}},
                          Recording{{{2, 0.f, Kind::PUTBACK, 0}}}}});
    d.Actions.push_back({"Level7", {}});
    return d;
}

// Puts raw text on disk without the formatter, so a test can plant broken files. The temporary
// stream closes at the end of the statement, so a loader called next sees the whole text.
void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

TEST(RecordingsFile, WrittenStoreReadsBackExactly) {
    const RecordingData d = sample();
    const std::string text = formatRecordingsText(d);
    RecordingsLoad back = parseRecordingsText(text, "a.json");
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.data, d);  // floats included, to the bit
    EXPECT_EQ(formatRecordingsText(back.data), text);
    // The pause is written with just enough digits to give the same float back: 1/60 as a float is
    // about 0.01666666754, and 0.016666668 rounds to that same value.
    EXPECT_NE(text.find("\"TappedAfterSeconds\": 0.016666668"), std::string::npos) << text;
    EXPECT_TRUE(parseRecordingsText(formatRecordingsText({}), "empty.json").ok());
}

TEST(RecordingsFile, MalformedFilesAreRefusedNamingFileAndField) {
    // A tap with nothing wrong in it. The last check of the test parses it alone in the same
    // wrapper, which shows that the refusals come from the altered fields and not from the
    // wrapper.
    const std::string tap =
        R"({"CylinderIdTapped": 1, "TappedAfterSeconds": 0.5, "tapAction": 0, "newBallID": 0})";
    auto store = [](const std::string& entry) { return R"({"Actions": [)" + entry + "]}"; };
    auto withTap = [&](const std::string& t) {
        return store(R"({"name": "Level3", "Recordings": [{"Actions": [)" + t + "]}]}");
    };
    struct Case {
        std::string text;
        std::string message;
    };
    // Messages are matched as substrings, so some give only the tail of the path: in
    // "Actions[0].tapAction" the index is the tap's in its take, not the entry's. 4294967296 is
    // 2^32, which would wrap to 0 in 32 bits, and 1e300 fits a double but not a float. The forty
    // nested arrays are valid JSON and fail on depth alone.
    const Case cases[] = {
        {"{\"Actions\": [", "bad.json: document: not valid JSON"},
        {"[]", "bad.json: document: expected an object, found array"},
        {"{}", "bad.json: Actions: missing"},
        {R"({"Actions": {}})", "bad.json: Actions: expected an array, found object"},
        {R"({"Actions": [], "format": 1})", "bad.json: format: unknown field"},
        {store(R"({"Recordings": []})"), "bad.json: Actions[0].name: missing"},
        {store(R"({"name": 3, "Recordings": []})"),
         "bad.json: Actions[0].name: expected a string, found number"},
        {store(R"({"name": "level3", "Recordings": []})"),
         "Actions[0].name: 'level3' is not \"Level\" followed by a level number"},
        {store(R"({"name": "Level03", "Recordings": []})"), "Actions[0].name: 'Level03' is not"},
        {store(R"({"name": "Level", "Recordings": []})"), "Actions[0].name: 'Level' is not"},
        {store(R"({"name": "Level3"})"), "bad.json: Actions[0].Recordings: missing"},
        {store(R"({"name": "Level3", "Recordings": [{"Taps": []}]})"),
         "Actions[0].Recordings[0].Taps: unknown field"},
        {store(R"({"name": "Level3", "Recordings": [{}]})"), "Actions[0].Recordings[0].Actions: missing"},
        {withTap(tap + R"(, {"CylinderIdTapped": 1, "tapAction": 0, "newBallID": 0})"),
         "bad.json: Actions[0].Recordings[0].Actions[1].TappedAfterSeconds: missing"},
        {withTap(R"({"CylinderIdTapped": 1.5, "TappedAfterSeconds": 0.5, "tapAction": 0, "newBallID": 0})"),
         "Actions[0].Recordings[0].Actions[0].CylinderIdTapped: expected a whole number, found number"},
        {withTap(
             R"({"CylinderIdTapped": 4294967296, "TappedAfterSeconds": 0.5, "tapAction": 0, "newBallID": 0})"),
         "Actions[0].CylinderIdTapped: out of range for a 32-bit number"},
        {withTap(R"({"CylinderIdTapped": 1, "TappedAfterSeconds": -0.1, "tapAction": 0, "newBallID": 0})"),
         "Actions[0].TappedAfterSeconds: -0.1 is not a pause in seconds (0 or more)"},
        {withTap(R"({"CylinderIdTapped": 1, "TappedAfterSeconds": 1e300, "tapAction": 0, "newBallID": 0})"),
         "Actions[0].TappedAfterSeconds: 1e+300 is not a pause"},
        {withTap(R"({"CylinderIdTapped": 1, "TappedAfterSeconds": "1", "tapAction": 0, "newBallID": 0})"),
         "Actions[0].TappedAfterSeconds: expected a number, found string"},
        {withTap(R"({"CylinderIdTapped": 1, "TappedAfterSeconds": 1, "tapAction": 3, "newBallID": 0})"),
         "Actions[0].tapAction: 3 is not a tap (0 PICKED, 1 PLACED, 2 PUTBACK)"},
        {withTap(
             R"({"CylinderIdTapped": 1, "TappedAfterSeconds": 1, "tapAction": "PICKED", "newBallID": 0})"),
         "Actions[0].tapAction: expected a whole number, found string"},
        {withTap(R"({"CylinderIdTapped": 1, "TappedAfterSeconds": 1, "tapAction": 2, "newBallID": 4})"),
         "Actions[0].newBallID: must be 0 unless the tap is PLACED (1)"},
        {withTap(R"({"CylinderIdTapped": 1, "TappedAfterSeconds": 1, "tapAction": 1})"),
         "Actions[0].newBallID: missing"},
        {withTap(
             R"({"CylinderIdTapped": 1, "TappedAfterSeconds": 1, "tapAction": 1, "newBallID": 2, "ball": 2})"),
         "Actions[0].Recordings[0].Actions[0].ball: unknown field"},
        {withTap(tap + ", " +
                 R"({"CylinderIdTapped": 1, "TappedAfterSeconds": 1, "tapAction": 1, "tapAction": 0})"),
         "bad.json: Actions[0].Recordings[0].Actions[1].tapAction: appears twice in one object"},
        {std::string(40, '[') + std::string(40, ']'),
         "bad.json: [0][0][0][0][0][0][0][0]: nests deeper than"},
    };
    for (const Case& c : cases) {
        RecordingsLoad r = parseRecordingsText(c.text, "bad.json");
        EXPECT_FALSE(r.ok()) << c.text;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << "text: " << c.text << "\nerror: " << r.error;
        // A refusal hands back no partial data, even when a valid tap came before the bad one, as
        // in the case whose second tap lacks its pause.
        EXPECT_TRUE(r.data.Actions.empty());
    }
    EXPECT_TRUE(parseRecordingsText(withTap(tap), "good.json").ok());
}

TEST(RecordingsFile, FolderLoadsAsOneStoreAndRefusesALevelRecordedTwice) {
    test::TempDir dir;
    EXPECT_TRUE(loadRecordingsDir(dir.path() / "absent").ok());
    RecordingData a, b;
    a.Actions.push_back({"Level2", {Recording{{{1, 0.5f, Kind::PICKED, 0}}}}});
    b.Actions.push_back({"Level1", {}});
    ASSERT_EQ(saveRecordingsFile(a, dir.path() / "Level2.json"), "");
    ASSERT_EQ(saveRecordingsFile(b, dir.path() / "Level1.json"), "");
    write(dir.path() / "notes.txt", "not a store");
    RecordingsLoad all = loadRecordingsDir(dir.path());
    ASSERT_TRUE(all.ok()) << all.error;
    ASSERT_EQ(all.data.Actions.size(), 2u);
    EXPECT_EQ(all.data.Actions[0].name, "Level1");  // file-name order
    EXPECT_EQ(all.data.find(2)->Recordings.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Level2.json.tmp"));

    // '-' sorts before '.', so Level2-again.json is read ahead of Level2.json and takes the level;
    // the duplicate is then reported against Level2.json, although that file was written first.
    ASSERT_EQ(saveRecordingsFile(a, dir.path() / "Level2-again.json"), "");
    RecordingsLoad twice = loadRecordingsDir(dir.path());
    EXPECT_FALSE(twice.ok());
    EXPECT_NE(twice.error.find("Level2.json: Actions[0].name: 'Level2' is already recorded in"),
              std::string::npos)
        << twice.error;

    // This file lacks Actions and would be refused too, but it sorts after Level2.json. The error
    // is still the duplicate's, which names Level2-again.json as the earlier holder of the level.
    write(dir.path() / "Level3.json", "{}");
    RecordingsLoad bad = loadRecordingsDir(dir.path());
    EXPECT_NE(bad.error.find("Level2-again.json"), std::string::npos)
        << bad.error;  // the first bad file, in order
}

TEST(RecordingsFile, AGameThatCanDoWithoutSomeLevelsSkipsTheFilesThatDoNotLoad) {
    test::TempDir dir;
    RecordingData good;
    good.Actions.push_back({"Level2", {Recording{{{1, 0.5f, Kind::PICKED, 0}}}}});
    ASSERT_EQ(saveRecordingsFile(good, dir.path() / "Level2.json"), "");
    write(dir.path() / "Level3.json", "{\"Actions\": [");  // cut off by a crash
    ASSERT_FALSE(loadRecordingsDir(dir.path()).ok()) << "the bot's own tools still refuse it";
    std::vector<std::string> skipped;
    // Passing a list switches the loader from refusing the folder to leaving out the files that
    // fail; each one's error goes into the list, so the caller can still report it.
    RecordingsLoad some = loadRecordingsDir(dir.path(), &skipped);
    ASSERT_TRUE(some.ok()) << some.error;
    EXPECT_EQ(some.data, good);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_NE(skipped[0].find("Level3.json"), std::string::npos) << skipped[0];
}

TEST(RecordingsFile, RecordSessionsOnOneFolderKeepEveryTakeAndAWholeFile) {
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "Level5.json";
    constexpr int kSessions = 4, kTakes = 12;
    std::vector<std::thread> sessions;
    // One slot per session, sized before the threads start: each thread touches only its own
    // string, so the vector needs no lock.
    std::vector<std::string> errors(kSessions);
    for (int who = 0; who < kSessions; ++who)
        sessions.emplace_back([&, who] {
            // A session stops at its first error, which then stays in its slot for the check after
            // the join.
            for (int take = 0; take < kTakes && errors[std::size_t(who)].empty(); ++take)
                errors[std::size_t(who)] = appendRecordingToFile(
                    file, "Level5", Recording{{{who + 1, float(take), Kind::PICKED, 0}}});
        });
    // The threads must be joined before an assertion can leave the test, since destroying a
    // std::thread that is still joinable ends the program. Joining also makes their writes to
    // errors visible here.
    for (auto& t : sessions) t.join();
    for (const std::string& e : errors) EXPECT_EQ(e, "");
    RecordingsLoad back = loadRecordingsFile(file);
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_NE(back.data.find(5), nullptr);
    // An append adds to what the file already holds, so two sessions starting from the same
    // contents would overwrite each other's take. All 4 * 12 = 48 must be there.
    EXPECT_EQ(back.data.find(5)->Recordings.size(), std::size_t(kSessions * kTakes)) << "no take lost";
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(e.path() == file || e.path().extension() == ".lock") << "left behind: " << e.path();
}

TEST(RecordingsFile, AnUnreadableFileIsSetAsideAndTheTakeStillSaved) {
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "Level5.json";
    write(file, "{\"Actions\": [");
    std::size_t takes = 0;
    const std::string result = appendRecordingToFile(file, "Level5", Recording{{{1, 0.5f, Kind::PICKED, 0}}}, &takes);
    // rfind from position 0 can match only at the very beginning, so this is a starts-with test. A
    // warning differs from a failure: the take was saved, but there is something to tell.
    EXPECT_EQ(result.rfind("warning: ", 0), 0u) << result;
    EXPECT_EQ(takes, 1u);
    EXPECT_TRUE(loadRecordingsFile(file).ok());
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".unreadable"));
}

TEST(RecordingsFile, OnlyRegularFilesOfASaneSizeAreRead) {
    test::TempDir dir;
    const auto fifo = dir.path() / "Level1.json";
    // Opening a pipe for reading waits for a writer, and none ever comes here, so the loader has
    // to check the file's type before it opens it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    RecordingsLoad pipe = loadRecordingsFile(fifo);  // would block forever if it were opened
    EXPECT_NE(pipe.error.find("Level1.json: document: is not a regular file"), std::string::npos)
        << pipe.error;
    EXPECT_TRUE(loadRecordingsDir(dir.path()).ok()) << "the folder skips what is not a file";

    const auto big = dir.path() / "Level2.json";
    // 9 << 20 is 9437184 bytes, one mebibyte over the limit of 8 << 20 = 8388608.
    write(big, std::string(9u << 20, ' '));
    RecordingsLoad huge = loadRecordingsFile(big);
    EXPECT_NE(huge.error.find("Level2.json: document: is 9437184 bytes, larger than the 8388608"),
              std::string::npos)
        << huge.error;
    EXPECT_NE(parseRecordingsText(std::string(9u << 20, ' '), "t").error.find("t: document: is larger than"),
              std::string::npos);
}

TEST(RecordingsFile, NamesAreLevelAndTheNumber) {
    EXPECT_EQ(recordingName(7), "Level7");
    EXPECT_EQ(recordingsFileName(101), "Level101.json");
    EXPECT_EQ(levelOfRecordingName("Level101"), 101);
    EXPECT_EQ(levelOfRecordingName("Level-3"), -3);
    // Each level has just one accepted spelling. If Level01 also meant level 1, two entries could
    // hold the same level under different names. The long number does not fit in 32 bits.
    for (const char* bad :
         {"Level", "Level01", "Level-0", "Level1x", "level1", "Level99999999999", " Level1"})
        EXPECT_FALSE(levelOfRecordingName(bad)) << bad;
}

}  // namespace
}  // namespace ct
