// Where the data folder is and what happens when it cannot be used.
#include "engine/store/data_dir.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace ct {
namespace {
namespace fs = std::filesystem;

// Sets (or with nullopt unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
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
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(defaultDataDir(), fs::path(c.expected)) << c.xdg.value_or("(unset)");
    }
}

TEST(DataDir, PrepareCreatesNestedFoldersAndLeavesNoProbe) {
    test::TempDir tmp;
    const fs::path dir = tmp.path() / "a" / "b" / "candytubes";
    DataDirResult r = prepareDataDir(dir);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_TRUE(prepareDataDir(dir).ok) << "an existing folder is fine too";
    EXPECT_EQ(settingsFile(dir), dir / "settings.sqlite3");
}

TEST(DataDir, FoldersThatCannotExistAreReportedWithTheirCause) {
    test::TempDir tmp;
    const fs::path file = tmp.path() / "plain-file";
    std::ofstream(file) << "x";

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
        std::string error =
            setgid(65534) == 0 && setuid(65534) == 0 ? prepareDataDir(dir).error : "setuid failed";
        ssize_t ignored = write(fds[1], error.data(), error.size());
        (void)ignored;
        _exit(0);
    }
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
    chmod(tmp.path().c_str(), 0755);
    const fs::path locked = tmp.path() / "locked";
    fs::create_directory(locked);
    chmod(locked.c_str(), 0555);
    std::string error = prepareAsUnprivileged(locked);
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(error, "data directory " + locked.string() + " is not writable: Permission denied");
}

}  // namespace
}  // namespace ct
