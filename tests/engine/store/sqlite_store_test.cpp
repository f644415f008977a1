// The SQLite store on disk: what survives a reopen, damaged files, failed writes.
#include "engine/store/sqlite_store.h"
#include "engine/log/log.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>

namespace ct {
namespace {
namespace fs = std::filesystem;

std::uint64_t logMark() {
    std::uint64_t next = 0;
    log::recent(UINT64_MAX, next);
    return next;
}

std::vector<std::string> logSince(std::uint64_t mark) {
    std::uint64_t next = 0;
    return log::recent(mark, next);
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::unique_ptr<SqliteStore> openOrFail(const fs::path& file) {
    auto r = SqliteStore::open(file);
    EXPECT_NE(r.store, nullptr) << r.error;
    return std::move(r.store);
}

TEST(SqliteStore, ValuesSurviveReopen) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    const std::string awkward("caf\xc3\xa9\0tail", 9);  // UTF-8 and an embedded NUL
    {
        auto s = openOrFail(file);
        s->setInt("CurrentLevel", 12);
        s->setInt("min", INT_MIN);
        s->setInt("max", INT_MAX);
        s->setString("PlayerName", "Ann#abc");
        s->setString("empty", "");
        s->setString("awkward", awkward);
        s->setInt("", 3);  // the empty key is a key like any other
        s->setString("retyped", "was text");
        s->setInt("retyped", 9);
        s->setInt("deleted", 1);
        s->deleteKey("deleted");
        EXPECT_TRUE(s->healthy()) << s->lastError();
    }
    auto s = openOrFail(file);
    EXPECT_EQ(s->getInt("CurrentLevel"), 12);
    EXPECT_EQ(s->getInt("min"), INT_MIN);
    EXPECT_EQ(s->getInt("max"), INT_MAX);
    EXPECT_EQ(s->getString("PlayerName"), "Ann#abc");
    EXPECT_EQ(s->findString("empty"), "");
    EXPECT_EQ(s->getString("awkward"), awkward);
    EXPECT_EQ(s->getInt("", -1), 3);
    EXPECT_EQ(s->findInt("retyped"), 9);
    EXPECT_FALSE(s->findString("retyped"));
    EXPECT_FALSE(s->hasKey("deleted"));
    EXPECT_EQ(s->keyCount(), 8u);
}

TEST(SqliteStore, RunsInWalMode) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    auto s = openOrFail(file);
    s->setInt("k", 1);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Builds a real store file with enough rows to span many pages.
void makeBigStore(const fs::path& file) {
    auto s = openOrFail(file);
    for (int i = 0; i < 400; ++i) s->setString("key" + std::to_string(i), std::string(100, 'a' + i % 26));
}

void makeForeignDatabase(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE settings(name TEXT, colour INTEGER); INSERT INTO settings VALUES('a', 1);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> damage;
};

class DamagedFile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFile, IsMovedAsideAndTheStoreStartsFresh) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    GetParam().damage(file);
    const std::string original = readFile(file);
    const std::uint64_t mark = logMark();

    auto s = openOrFail(file);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->keyCount(), 0u);
    EXPECT_EQ(s->getInt("CurrentLevel", 1), 1);
    s->setInt("CurrentLevel", 2);
    EXPECT_TRUE(s->healthy()) << s->lastError();

    std::vector<fs::path> moved;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with("settings.sqlite3.corrupt-") &&
            !e.path().string().ends_with("-wal"))
            moved.push_back(e.path());
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_TRUE(readFile(moved[0]) == original) << "kept byte for byte for whoever looks into it";
    EXPECT_TRUE(fs::exists(file));

    const auto lines = logSince(mark);
    const auto named = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(file.string() + " ") != std::string::npos &&
               l.find(moved[0].string()) != std::string::npos;
    });
    EXPECT_EQ(named, 1) << "one log line names the damaged file and where it went";

    s.reset();
    EXPECT_EQ(openOrFail(file)->getInt("CurrentLevel"), 2);
}

const DamageCase kDamage[] = {
    {"GarbageBytes", [](const fs::path& f) { writeFile(f, std::string(5000, '\x5a') + "not a database"); }},
    {"TruncatedDatabase",
     [](const fs::path& f) {
         makeBigStore(f);
         fs::resize_file(f, fs::file_size(f) / 2);
     }},
    {"HeaderOnly",
     [](const fs::path& f) {
         makeBigStore(f);
         fs::resize_file(f, 60);
     }},
    {"ForeignDatabase", makeForeignDatabase},
};
INSTANTIATE_TEST_SUITE_P(Files, DamagedFile, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SqliteStore, EmptyFileIsANewStoreNotDamage) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    writeFile(file, "");
    auto s = openOrFail(file);
    s->setInt("k", 1);
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find(".corrupt-"), std::string::npos) << e.path();
}

TEST(SqliteStore, UnopenablePathsAreReportedNotThrown) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "folder");
    for (const fs::path& file : {dir.path() / "missing" / "settings.sqlite3", dir.path() / "folder"}) {
        auto r = SqliteStore::open(file);
        EXPECT_EQ(r.store, nullptr) << file;
        EXPECT_NE(r.error.find(file.string()), std::string::npos) << r.error;
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder")) << "a folder in the way is not moved aside";
}

// Runs `body` in a forked child (for process-wide limits) and returns the failure it reports, if any.
std::string inChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string failure = body();
        ssize_t ignored = write(fds[1], failure.data(), failure.size());
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += " (child ended abnormally, status " + std::to_string(status) + ")";
    return out;
}

TEST(SqliteStore, FailedWritesAreReportedKeptAndSavedLater) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    const std::string big(256 * 1024, 'x');
    std::string failure = inChild([&]() -> std::string {
        auto s = SqliteStore::open(file).store;
        if (!s) return "open failed";
        s->setInt("Currency", 10);
        const std::uint64_t mark = logMark();

        // A file size limit makes the disk look full to this process only.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        s->setString("PlayerName", big);
        if (s->healthy()) return "a write past the disk limit reported healthy";
        if (s->lastError().find("PlayerName") == std::string::npos ||
            s->lastError().find(file.string()) == std::string::npos)
            return "lastError does not name the key and file: " + s->lastError();
        if (s->getString("PlayerName") != big) return "the unsaved value does not read back this run";
        s->setInt("CurrentLevel", 3);
        if (s->healthy()) return "the second write under the limit reported healthy";
        const auto lines = logSince(mark);
        if (std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("could not save") != std::string::npos;
            }) != 1)
            return "a run of failures should log exactly once";

        setrlimit(RLIMIT_FSIZE, &old);
        s->setInt("canVibrate", 0);
        if (!s->healthy() || !s->lastError().empty())
            return "still unhealthy after space came back: " + s->lastError();
        s.reset();
        auto again = SqliteStore::open(file).store;
        if (!again) return "reopen failed";
        if (again->getString("PlayerName") != big || again->getInt("CurrentLevel") != 3 ||
            again->getInt("canVibrate", 1) != 0 || again->getInt("Currency") != 10)
            return "writes that failed were not saved once the disk had room";
        return "";
    });
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace ct
