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

// Checks what the SQLite settings store leaves on disk and in the log: values after a reopen, rows
// salvaged from damaged files, databases of other programs, failed saves, locks and snapshots.
// Files are made either through the store (openOrFail, makeBigStore) or through plain SQLite
// connections (exec, queryText), and then opened with SqliteStore::open. A test that looks at the
// log takes logMark() first and reads logSince() that mark afterwards. Work that needs
// process-wide limits runs in a forked child, which sends its failure back as text.
std::uint64_t logMark() {
    std::uint64_t next = 0;
    // The returned lines are dropped; only the position written to next is wanted.
    log::recent(UINT64_MAX, next);
    return next;
}

std::vector<std::string> logSince(std::uint64_t mark) {
    std::uint64_t next = 0;
    return log::recent(mark, next);
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes are written out when this
// returns.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// ASSERT macros need a function returning void, so a failed open is recorded with EXPECT and the
// null pointer goes on to the caller. Callers that dereference it in a loop assert it first.
std::unique_ptr<SqliteStore> openOrFail(const fs::path& file) {
    auto r = SqliteStore::open(file);
    EXPECT_NE(r.store, nullptr) << r.error;
    return std::move(r.store);
}

TEST(SqliteStore, ValuesSurviveReopen) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    // The explicit length carries the string past its NUL, where construction from a plain pointer
    // would stop.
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
        // The same key changes from text to int, and after the reopen only the int may be there.
        s->setInt("retyped", 9);
        s->setInt("deleted", 1);
        s->deleteKey("deleted");
        // The block ends without a flush(), so the reopen below also relies on the store saving
        // pending writes when it is destroyed.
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
    // CurrentLevel, min, max, PlayerName, empty, awkward, the empty key and retyped make 8;
    // deleted is gone.
    EXPECT_EQ(s->keyCount(), 8u);
}

TEST(SqliteStore, RunsInWalMode) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    auto s = openOrFail(file);
    s->setInt("k", 1);
    sqlite3* db = nullptr;
    // WAL mode is recorded in the database file, so a separate connection sees it too.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

std::string makeKey(int i) {
    return "key" + std::to_string(i);
}
std::string makeValue(int i) {
    // One letter repeated, picked by i % 26, so key27 holds a hundred times 'b'. A shortened or
    // partly zeroed value then fails a plain comparison.
    return std::string(100, static_cast<char>('a' + i % 26));
}

// Builds a real store file with enough rows to span many pages.
void makeBigStore(const fs::path& file, int rows = 400) {
    // The store is closed on return. As the last connection it leaves the rows in the main file,
    // which the damage cases rely on when they cut that file. 400 values of 100 bytes need at
    // least 40000 bytes, about ten pages of 4096.
    auto s = openOrFail(file);
    for (int i = 0; i < rows; ++i) s->setString(makeKey(i), makeValue(i));
}

struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> damage;
    // Inclusive bounds on the number of keys after the salvage. 1 to 399 means that something was
    // saved and something was lost.
    std::size_t minKept, maxKept;  // of the 400 rows makeBigStore writes
};

class DamagedFile : public ::testing::TestWithParam<DamageCase> {};

// Lists the main files only. Their -wal and -shm companions are left out, so one damaged store
// counts once.
std::vector<fs::path> movedAside(const fs::path& dir) {
    std::vector<fs::path> moved;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("settings.sqlite3.corrupt-") &&
            !e.path().string().ends_with("-wal") && !e.path().string().ends_with("-shm"))
            moved.push_back(e.path());
    return moved;
}

TEST_P(DamagedFile, IsMovedAsideAndWhatStillReadsIsKept) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    GetParam().damage(file);
    // Read before the store opens, because opening moves the damaged file away.
    const std::string original = readFile(file);
    const std::string originalWal =
        fs::exists(file.string() + "-wal") ? readFile(file.string() + "-wal") : "";
    // Taken after the damage is done, since building the file uses a store that may log lines of
    // its own.
    const std::uint64_t mark = logMark();

    auto s = openOrFail(file);
    ASSERT_NE(s, nullptr);
    EXPECT_GE(s->keyCount(), GetParam().minKept);
    EXPECT_LE(s->keyCount(), GetParam().maxKept);
    for (int i = 0; i < 400; ++i) {
        // A lost row is acceptable, but one that comes back has to be complete.
        if (s->hasKey(makeKey(i))) {
            EXPECT_EQ(s->getString(makeKey(i)), makeValue(i)) << makeKey(i);
        }
    }
    EXPECT_TRUE(s->healthy()) << s->lastError();
    // Counted before CurrentLevel is added, so that it can be compared with the number in the log
    // line and, plus one, with the count after the reopen.
    const std::size_t kept = s->keyCount();
    s->setInt("CurrentLevel", 2);

    std::vector<fs::path> moved = movedAside(dir.path());
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_TRUE(readFile(moved[0]) == original) << "kept byte for byte for whoever looks into it";
    if (!originalWal.empty()) {
        EXPECT_TRUE(readFile(moved[0].string() + "-wal") == originalWal) << "and its WAL beside it";
    }
    EXPECT_TRUE(fs::exists(file));

    const auto lines = logSince(mark);
    // The space after the path matters: the moved file's name starts with the same path, and
    // without the space it would match as the damaged file too.
    const auto named = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(file.string() + " ") != std::string::npos &&
               l.find(moved[0].string()) != std::string::npos &&
               l.find("kept the " + std::to_string(kept) + " settings") != std::string::npos;
    });
    EXPECT_EQ(named, 1) << "one log line names the damaged file, where it went and what was kept";
    for (const std::string& l : lines) EXPECT_EQ(l.find('\n'), std::string::npos) << l;

    // Closed first, so that the second opening reads from disk and not beside a live store.
    s.reset();
    auto again = openOrFail(file);
    EXPECT_EQ(again->getInt("CurrentLevel"), 2);
    EXPECT_EQ(again->keyCount(), kept + 1) << "the salvaged rows were saved into the fresh store";
}

const DamageCase kDamage[] = {
    {"GarbageBytes", [](const fs::path& f) { writeFile(f, std::string(5000, '\x5a') + "not a database"); }, 0,
     0},
    {"TruncatedDatabase",
     [](const fs::path& f) {
         makeBigStore(f);
         fs::resize_file(f, fs::file_size(f) / 2);
     },
     1, 399},
    {"HeaderOnly",
     [](const fs::path& f) {
         makeBigStore(f);
         // SQLite's file header alone takes 100 bytes, so 60 bytes leave no row to read.
         fs::resize_file(f, 60);
     },
     0, 0},
    // A killed game leaves saves in the WAL; the damaged file must be moved aside without them folded in.
    {"TruncatedWithAWalLeftByAKill",
     [](const fs::path& f) {
         makeBigStore(f);
         // What a game killed after a few saves leaves on disk: the file and a WAL holding those saves.
         // Taken as copies while a connection that never checkpoints holds them.
         const fs::path wal = f.string() + "-wal";
         sqlite3* db = nullptr;
         // A failed ASSERT here returns only from this lambda; the test itself goes on with
         // whatever file is there.
         ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr,
                                nullptr),
                   SQLITE_OK);
         for (int i = 400; i < 403; ++i) {  // new rows: an unchanged one would write no page at all
             const std::string sql =
                 "INSERT INTO settings(key, value) VALUES('" + makeKey(i) + "', '" + makeValue(i) + "')";
             ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
         }
         fs::copy_file(f, f.string() + ".killed");
         fs::copy_file(wal, wal.string() + ".killed");
         sqlite3_close(db);  // folds the WAL in; the copies keep the state of the kill
         fs::rename(f.string() + ".killed", f);
         // Closing the last connection normally removes the WAL, so the copy takes its place.
         fs::rename(wal.string() + ".killed", wal);
         // The -shm file is only an index over the WAL, which SQLite rebuilds. One left from
         // before the swap would not match the copied files.
         fs::remove(f.string() + "-shm");
         ASSERT_GT(fs::file_size(wal), 0u);
         // Only the main file is cut. The WAL stays whole, and the test compares it byte for byte
         // after the move.
         fs::resize_file(f, fs::file_size(f) / 2);
     },
     1, 399},
};
INSTANTIATE_TEST_SUITE_P(Files, DamagedFile, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// A file cut inside a page, at many places: no salvaged row comes back with a zeroed tail.
TEST(SqliteStore, ACutInsideAPageSalvagesOnlyWholeRows) {
    // Nine cuts, 64, 512, 960 and so on up to 3648 bytes into a page, each on a fresh store.
    for (int cut = 64; cut < 4096; cut += 448) {
        SCOPED_TRACE(cut);
        test::TempDir dir;
        const fs::path file = dir.path() / "settings.sqlite3";
        makeBigStore(file);
        const std::uintmax_t pages = fs::file_size(file) / 4096;
        // Keeps half of the pages whole plus a piece of the next: 12 pages and a cut of 64 give 6
        // * 4096 + 64 = 24640 bytes.
        fs::resize_file(file, (pages / 2) * 4096 + std::uintmax_t(cut));
        auto s = openOrFail(file);
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < 400; ++i) {
            if (s->hasKey(makeKey(i))) {
                ASSERT_EQ(s->getString(makeKey(i)), makeValue(i)) << makeKey(i);
            }
        }
    }
}

// Runs one query on its own connection and returns the first column of the first row.
std::string queryText(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    // Read-only, so the query cannot write to the database it inspects.
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Stays in place when the file cannot be queried or has no row, which keeps a failure apart
    // from a NULL, returned as an empty string.
    std::string out = "(error)";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out = t ? reinterpret_cast<const char*>(t) : "";
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one. The text was copied into out before this, as it belongs to the statement.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Runs one or more statements on a connection of its own, creating the file if it is absent. The
// connection is closed on return, so a store can be opened on the result.
void exec(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

TEST(SqliteStore, OneBadPageInTheMiddleLosesOnlyTheRowsOnIt) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    constexpr int kRows = 3000;
    makeBigStore(file, kRows);
    // Picks the leaf page in the middle of the table's leaves by page number: with 80 leaves the
    // offset is 40. This needs an SQLite built with dbstat; without it queryText returns "(error)"
    // and stoi throws.
    const int page =
        std::stoi(queryText(file,
                            "SELECT pageno FROM dbstat WHERE name = 'settings' AND pagetype = 'leaf' "
                            "ORDER BY pageno LIMIT 1 OFFSET (SELECT count(*) / 2 FROM dbstat "
                            "WHERE name = 'settings' AND pagetype = 'leaf')"));
    // One cell per row, so this is the exact loss expected below. It has to be read before the
    // page is overwritten.
    const int onPage = std::stoi(
        queryText(file, ("SELECT ncell FROM dbstat WHERE pageno = " + std::to_string(page)).c_str()));
    {
        // Opened for both reading and writing, so the file is not truncated. The block closes the
        // stream, which flushes it before the store opens.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        // SQLite numbers pages from 1, so page 3 starts at byte 8192.
        f.seekp(static_cast<std::streamoff>(page - 1) * 4096);
        const std::string junk(4096, '\xa5');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const std::uint64_t mark = logMark();
    auto s = openOrFail(file);
    // An exact count: the rows on the other pages must survive, on both sides of the bad one.
    EXPECT_EQ(s->keyCount(), static_cast<std::size_t>(kRows - onPage));
    for (int i = 0; i < kRows; ++i) {
        if (s->hasKey(makeKey(i))) {
            ASSERT_EQ(s->getString(makeKey(i)), makeValue(i)) << makeKey(i);
        }
    }
    EXPECT_EQ(movedAside(dir.path()).size(), 1u);
    const auto lines = logSince(mark);
    ASSERT_FALSE(lines.empty());
    // The damage message has to be the last line that opening logs.
    EXPECT_NE(lines.back().find("was damaged"), std::string::npos) << lines.back();
    EXPECT_EQ(lines.back().find('\n'), std::string::npos) << "the damage message is one line";
}

// Databases that are not ours: refused, and left exactly as they were.
struct ForeignCase {
    const char* name;
    const char* sql;
    // Text that the error has to contain.
    const char* says;
    // The mode the file must still be in after the refusal. "delete" is SQLite's default for a new
    // database.
    const char* journalMode = "delete";
};
// The cases differ in what gives the file away: an unknown table, our table name with other
// columns, our exact table with one more beside it, or an application id that is not ours (1234 is
// 0x4d2, printed with eight digits). The last one carries a format number above the one this build
// reads.
const ForeignCase kForeign[] = {
    {"ContactsTable",
     "CREATE TABLE contacts(name TEXT, phone TEXT); INSERT INTO contacts VALUES('Ann', '1');",
     "another program's SQLite database (holds table contacts)"},
    {"OurTableNameOtherColumns",
     "CREATE TABLE settings(name TEXT, colour INTEGER); INSERT INTO settings VALUES('a', 1);",
     "another program's SQLite database (holds table settings)"},
    {"OurTableAndMore",
     "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID; CREATE TABLE extra(x);",
     "another program's SQLite database (holds table extra)"},
    {"OtherApplicationId", "PRAGMA application_id = 1234; CREATE TABLE t(x);",
     "another program's SQLite database (application id 0x000004d2)"},
    {"InWalMode", "PRAGMA journal_mode = WAL; CREATE TABLE contacts(name TEXT);",
     "another program's SQLite database (holds table contacts)", "wal"},
    {"NewerFormatOfOurs",
     "PRAGMA application_id = 1129608546; PRAGMA user_version = 7; "
     "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;",
     "written by a newer version of the game (format 7, this build reads up to 1)"},
};

class ForeignFile : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignFile, IsRefusedAndLeftUntouched) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    exec(file, GetParam().sql);
    const std::string before = readFile(file);
    auto r = SqliteStore::open(file);
    EXPECT_EQ(r.store, nullptr);
    EXPECT_NE(r.error.find("settings store " + file.string() + " "), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(GetParam().says), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("left it untouched"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
    EXPECT_TRUE(readFile(file) == before) << "not one byte changed";
    // Rules out -wal, -shm and .corrupt- files as well as changes to the database itself.
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_EQ(e.path(), file) << "nothing beside it";
    // Asked last, because opening a database in WAL mode can create companion files, which the
    // directory check above would count.
    EXPECT_EQ(queryText(file, "PRAGMA journal_mode"), GetParam().journalMode);
}
INSTANTIATE_TEST_SUITE_P(Files, ForeignFile, ::testing::ValuesIn(kForeign),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SqliteStore, ANewStoreIsStampedAndAnUnstampedOneOfOursIsAdopted) {
    test::TempDir dir;
    const fs::path fresh = dir.path() / "fresh.sqlite3";
    // The temporary store is destroyed at the end of the statement, so it has saved and closed
    // before the queries run.
    openOrFail(fresh)->setInt("k", 1);
    EXPECT_EQ(queryText(fresh, "PRAGMA application_id"), std::to_string(SqliteStore::kApplicationId));
    EXPECT_EQ(queryText(fresh, "PRAGMA user_version"), std::to_string(SqliteStore::kFormat));

    // What an earlier build wrote: our table, no stamp.
    const fs::path old = dir.path() / "old.sqlite3";
    exec(old,
         "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
         "INSERT INTO settings VALUES('CurrentLevel', 9), ('PlayerName', 'Ann');");
    {
        auto s = openOrFail(old);
        EXPECT_EQ(s->getInt("CurrentLevel"), 9);
        EXPECT_EQ(s->getString("PlayerName"), "Ann");
    }
    // Nothing was set through the store above, so the stamp comes from opening it and not from a
    // save of some value.
    EXPECT_EQ(queryText(old, "PRAGMA application_id"), std::to_string(SqliteStore::kApplicationId));
}

TEST(SqliteStore, EmptyFileIsANewStoreNotDamageAndTheLogSaysSo) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    // SQLite itself takes a file of zero bytes for an empty database, so there is nothing to
    // salvage.
    writeFile(file, "");
    const std::uint64_t mark = logMark();
    auto s = openOrFail(file);
    s->setInt("k", 1);
    EXPECT_TRUE(s->flush());
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find(".corrupt-"), std::string::npos) << e.path();
    const auto lines = logSince(mark);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(file.string() + " was an empty file") != std::string::npos;
    }));
}

TEST(SqliteStore, UnopenablePathsAreReportedNotThrown) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "folder");
    // The first path lacks its parent folder and the second is itself a folder; both have to come
    // back as an error that names the path.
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
        // Ends the child without the parent's destructors and exit handlers. The objects local to
        // body() are already gone, because it has returned.
        _exit(0);
    }
    // While the parent holds a write end, the read loop cannot reach the end of the file.
    close(fds[1]);
    std::string out;
    char buf[512];
    // Read to the end before waiting: a child blocked on a full pipe would not exit, and waiting
    // first would hang both.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that crashed before writing would otherwise return an empty string, which callers
    // take for success.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += " (child ended abnormally, status " + std::to_string(status) + ")";
    return out;
}

TEST(SqliteStore, FailedWritesAreReportedKeptAndSavedLater) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    // 256 KiB, four times the limit set below, so it cannot fit.
    const std::string big(256 * 1024, 'x');
    // The store is opened inside the child because an SQLite connection must not be carried across
    // a fork. Failures are returned as text, since expectations that fail in the child would not
    // reach the parent's results.
    std::string failure = inChild([&]() -> std::string {
        auto s = SqliteStore::open(file).store;
        if (!s) return "open failed";
        s->setInt("Currency", 10);
        if (!s->flush()) return "the first write failed: " + s->lastError();
        const std::uint64_t mark = logMark();

        // A file size limit makes the disk look full to this process only.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process. The current limits are kept so that they can be put back.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered; a process may raise it again up to the hard limit
        // without privileges.
        small.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        s->setString("PlayerName", big);
        if (s->flush() || s->healthy()) return "a write past the disk limit reported saved";
        if (s->unsavedKeys() != 1) return "unsavedKeys " + std::to_string(s->unsavedKeys()) + ", not 1";
        if (s->lastError().find("PlayerName") == std::string::npos ||
            s->lastError().find(file.string()) == std::string::npos)
            return "lastError does not name the key and file: " + s->lastError();
        if (s->getString("PlayerName") != big) return "the unsaved value does not read back this run";
        // This value is small, but flush() still has to report a failure while PlayerName is
        // waiting to be saved.
        s->setInt("CurrentLevel", 3);
        if (s->flush()) return "the second write under the limit reported saved";
        const auto lines = logSince(mark);
        // The mark was taken before the first failure, so this counts the lines of both failed
        // flushes together.
        if (std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("could not save") != std::string::npos;
            }) != 1)
            return "a run of failures should log exactly once";

        setrlimit(RLIMIT_FSIZE, &old);
        // This write gives the store its occasion to retry; the two values that failed earlier are
        // expected to be saved along with it.
        s->setInt("canVibrate", 0);
        if (!s->flush() || !s->healthy() || !s->lastError().empty() || s->unsavedKeys() != 0)
            return "still unhealthy after space came back: " + s->lastError();
        // Closing the store makes sure that the values compared next come from the file and not
        // from its memory.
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

namespace ct {
namespace {

// Another program holding the file's write lock: the caller never waits for it; a save that cannot
// get through is reported, and goes through with the next write once the lock is gone.
TEST(SqliteStore, AWriteLockHeldElsewhereDelaysOrFailsSavesButNeverTheCaller) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    auto s = openOrFail(file);
    // A connection of its own, standing in for the other program.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);

    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    s->setInt("a", 1);  // returns although the file is locked
    // The lock is released before flush(), so the save of "a" can still get through.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(s->flush()) << s->lastError();

    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // This time the lock is held right through flush(), so the save has to fail while the value
    // stays readable in memory.
    s->setInt("b", 2);
    EXPECT_FALSE(s->flush()) << "a save that waited out the busy timeout is a failure";
    EXPECT_EQ(s->unsavedKeys(), 1u);
    EXPECT_NE(s->lastError().find("locked"), std::string::npos) << s->lastError();
    EXPECT_EQ(s->getInt("b"), 2) << "still reads back this run";
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // Writing "c" also carries the failed "b" along, and unsaved values are gone only once flush()
    // returns true.
    s->setInt("c", 3);
    EXPECT_TRUE(s->flush()) << s->lastError();
    s.reset();
    auto again = openOrFail(file);
    EXPECT_EQ(again->getInt("a"), 1);
    EXPECT_EQ(again->getInt("b"), 2);
    EXPECT_EQ(again->getInt("c"), 3);
}

TEST(SqliteStore, ASnapshotReadsOursWithoutWritingAndRefusesOthers) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    std::string why;
    // An absent file gives an empty map, not an empty optional; the empty optional is kept for
    // failures, with the reason in why.
    ASSERT_TRUE(SqliteStore::readSnapshot(file, why)) << "an absent file reads as empty: " << why;
    auto owner = openOrFail(file);
    owner->setInt("CurrentLevel", 4);
    // The snapshot reads the file, not the owner's memory, so the value has to be saved first.
    ASSERT_TRUE(owner->flush());
    std::optional<ValueMap> snap = SqliteStore::readSnapshot(file, why);  // while the owner has it open
    ASSERT_TRUE(snap) << why;
    EXPECT_EQ(snap->findInt("CurrentLevel"), 4);
    owner.reset();

    const fs::path foreign = dir.path() / "foreign.sqlite3";
    // A valid SQLite database without our table: readable, yet it has to be refused with a reason.
    exec(foreign, "CREATE TABLE contacts(name)");
    EXPECT_FALSE(SqliteStore::readSnapshot(foreign, why));
    EXPECT_NE(why.find("not a settings store of this game"), std::string::npos) << why;
}

}  // namespace
}  // namespace ct
