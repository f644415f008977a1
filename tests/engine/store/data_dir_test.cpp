// Where the data folder is and what happens when it cannot be used.
#include "engine/store/data_dir.h"
#include "engine/store/open_store.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

namespace ct {
namespace {
namespace fs = std::filesystem;

// Sets (or with nullopt unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied before the variable changes, because setenv may invalidate the
        // pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // A variable that was unset is unset again rather than left empty, as the two can mean
    // different things to the code under test.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the callers here pass
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataDir, DefaultFollowsXdgDataHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    const Case cases[] = {
        {"/xdg/data", "/xdg/data/candytubes"},
        {std::nullopt, "/home/ann/.local/share/candytubes"},
        {"", "/home/ann/.local/share/candytubes"},
        {"relative/data", "/home/ann/.local/share/candytubes"},  // relative values are ignored
    };
    ScopedEnv home("HOME", "/home/ann");
    for (const Case& c : cases) {
        // Restored at the end of each pass, so one case does not leak into the next, while HOME
        // stays fixed for the whole loop.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(defaultDataDir(), fs::path(c.expected)) << c.xdg.value_or("(unset)");
    }
}

// The order of the entries is whatever the file system gives, so comparing the result with a list
// is only sound for a single entry.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
}

TEST(DataDir, PrepareCreatesNestedFoldersAndLeavesOnlyItsLock) {
    test::TempDir tmp;
    const fs::path dir = tmp.path() / "a" / "b" / "candytubes";
    DataDirResult r = prepareDataDir(dir);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(r.lock.held());
    EXPECT_EQ(names(dir), std::vector<std::string>{"candytubes.lock"}) << "no write-test file left behind";
    r = DataDirResult();  // released
    EXPECT_TRUE(prepareDataDir(dir).ok) << "an existing folder is fine too";
    EXPECT_EQ(settingsFile(dir), dir / "settings.sqlite3");
}

// flock belongs to an open file, so a second prepare in this process stands in for a second game.
TEST(DataDir, ASecondUserOfTheFolderIsToldWhoHoldsItUntilItIsReleased) {
    test::TempDir tmp;
    DataDirResult first = prepareDataDir(tmp.path());
    ASSERT_TRUE(first.ok && first.lock.held()) << first.error;
    DataDirResult second = prepareDataDir(tmp.path());
    EXPECT_TRUE(second.ok) << "a held folder is still usable, read-only";
    EXPECT_FALSE(second.lock.held());
    // Both results come from this process, so the holder's id is our own.
    EXPECT_EQ(second.heldBy, static_cast<long>(getpid()));

    first = DataDirResult();
    DataDirResult third = prepareDataDir(tmp.path());
    EXPECT_TRUE(third.lock.held()) << "released with its owner";
}

TEST(DataDir, AnEmptyNameIsRefusedNotTakenAsTheCurrentFolder) {
    DataDirResult r = prepareDataDir("");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("data directory is empty"), std::string::npos) << r.error;
}

TEST(DataDir, FoldersThatCannotExistAreReportedWithTheirCause) {
    test::TempDir tmp;
    const fs::path file = tmp.path() / "plain-file";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // folder is prepared.
    std::ofstream(file) << "x";

    // A path below a plain file fails when the folder is created, with the system's "Not a
    // directory". The plain file itself, further down, exists already and gets a message of its
    // own.
    DataDirResult under = prepareDataDir(file / "candytubes");
    EXPECT_FALSE(under.ok);
    EXPECT_EQ(under.error,
              "data directory " + (file / "candytubes").string() + " cannot be created: Not a directory");

    DataDirResult isFile = prepareDataDir(file);
    EXPECT_FALSE(isFile.ok);
    EXPECT_EQ(isFile.error, "data directory " + file.string() + " is not a directory");
}

// Root may write anywhere, so as root the check runs in a child that has dropped to "nobody".
std::string prepareAsUnprivileged(const fs::path& dir) {
    if (geteuid() != 0) return prepareDataDir(dir).error;
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        std::string error =
            setgid(65534) == 0 && setuid(65534) == 0 ? prepareDataDir(dir).error : "setuid failed";
        ssize_t ignored = write(fds[1], error.data(), error.size());
        (void)ignored;
        // _exit skips the destructors and exit handlers inherited from the parent, which would
        // otherwise run a second time in the child.
        _exit(0);
    }
    // The parent has to close its copy of the write end, or the read loop below would wait for an
    // end of file that cannot come.
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return out;
}

TEST(DataDir, ReadOnlyFolderIsReportedNotWritable) {
    test::TempDir tmp;
    // Lets the unprivileged child pass through the parent folder, so that the refusal comes from
    // the locked folder itself.
    chmod(tmp.path().c_str(), 0755);
    const fs::path locked = tmp.path() / "locked";
    fs::create_directory(locked);
    // Read and search stay allowed and only writing is taken away, so the folder is found and
    // recognised as one before the failure.
    chmod(locked.c_str(), 0555);
    std::string error = prepareAsUnprivileged(locked);
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(error, "data directory " + locked.string() + " is not writable: Permission denied");
}

}  // namespace
}  // namespace ct

namespace ct {
namespace {

TEST(OpenSettingsStore, TheSecondGameOnAFolderPlaysOnTheSavedValuesWithoutSaving) {
    test::TempDir tmp;
    DataDirResult firstDir = prepareDataDir(tmp.path());
    OpenedStore first = openSettingsStore(firstDir);
    ASSERT_NE(first.store, nullptr) << first.error;
    EXPECT_EQ(first.notice, "");
    first.store->setInt("BestMoves1", 3);
    // The second store reads what is on disk, so the value has to be saved before it opens.
    ASSERT_TRUE(first.store->flush());

    // firstDir still holds the lock here, so secondDir comes without it and its store is opened as
    // one that cannot save.
    DataDirResult secondDir = prepareDataDir(tmp.path());
    OpenedStore second = openSettingsStore(secondDir);
    ASSERT_NE(second.store, nullptr) << second.error;
    EXPECT_NE(second.notice.find("in use by another game (process " + std::to_string(getpid()) + ")"),
              std::string::npos)
        << second.notice;
    EXPECT_NE(second.notice.find("starts without saving"), std::string::npos) << second.notice;
    EXPECT_EQ(second.store->getInt("BestMoves1"), 3) << "it plays on the saved progress";
    second.store->setInt("BestMoves1", 5);
    EXPECT_FALSE(second.store->flush()) << "and says that its changes are not saved";
    EXPECT_NE(second.store->lastError().find("not saved"), std::string::npos);

    // The stores go before the folder results that hold the lock. The lock has to be free before
    // the folder is prepared again, or that store would also run without saving. Reading 3 then
    // shows that the 5 written above did not reach the file.
    second = OpenedStore();
    first = OpenedStore();
    secondDir = DataDirResult();
    firstDir = DataDirResult();
    DataDirResult again = prepareDataDir(tmp.path());
    EXPECT_EQ(openSettingsStore(again).store->getInt("BestMoves1"), 3) << "the first game's best stands";
}

}  // namespace
}  // namespace ct
