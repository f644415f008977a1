// The install id: one per data folder, kept across starts, never taken from the game's seeded stream.
#include "engine/device/install_id.h"
#include "engine/device/device.h"
#include "engine/device/guid.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace ct {
namespace {
namespace fs = std::filesystem;

// isGuidV4Text accepts upper case as well, so the letters are checked separately. Digits and
// hyphens pass.
bool isLowerCaseV4(const std::string& id) {
    return isGuidV4Text(id) &&
           std::none_of(id.begin(), id.end(), [](char c) { return c >= 'A' && c <= 'F'; });
}

// Each call builds a new device on the folder and so stands for a new start of the game. Without a
// seed the config's seed stays unset.
Device deviceOn(const fs::path& dir, std::optional<std::uint64_t> seed = std::nullopt) {
    DeviceConfig c;  // field by field: g++ 12 warns on partial designated initialisers
    c.dataDir = dir;
    c.seed = seed;
    c.launchUrls = false;
    return Device(c);
}

TEST(InstallId, StableAcrossStartsOnOneFolderAndDifferentAcrossFolders) {
    test::TempDir a, b;
    // The temporary device is gone at the end of this statement, so the next one can know the id
    // only from the folder.
    const std::string first = deviceOn(a.path()).uniqueId();
    EXPECT_TRUE(isLowerCaseV4(first)) << first;
    EXPECT_EQ(deviceOn(a.path()).uniqueId(), first);
    // The same seed on another folder still gives another install.
    EXPECT_NE(deviceOn(b.path(), 7).uniqueId(), deviceOn(a.path(), 7).uniqueId());

    // The file's first line is the id itself; getline drops the line end before the comparison.
    std::ifstream in(a.path() / "device-id");
    std::string stored;
    std::getline(in, stored);
    EXPECT_EQ(stored, first);
}

TEST(InstallId, CreatingTheIdDoesNotShiftSeededDraws) {
    test::TempDir a, b;
    // Both devices have the same seed, but only one is asked for its id, on a folder that has none
    // yet.
    Device withId = deviceOn(a.path(), 99), without = deviceOn(b.path(), 99);
    // Called for its effect of creating the id. Had that taken even one draw from the seeded
    // stream, the two sequences below would be out of step.
    withId.uniqueId();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(withId.randomRangeInt(0, 1000000), without.randomRangeInt(0, 1000000));
}

TEST(InstallId, DamagedFileIsReplacedAndMissingFolderStillGivesAnId) {
    test::TempDir dir;
    // The temporary stream closes at the end of the statement, so the bad text is in the file
    // before the loader reads it.
    std::ofstream(dir.path() / "device-id") << "not-an-id\n";
    InstallIdResult repaired = loadOrCreateInstallId(dir.path());
    EXPECT_TRUE(repaired.persisted);
    EXPECT_TRUE(isLowerCaseV4(repaired.id)) << repaired.id;
    EXPECT_NE(repaired.note.find("held no valid id"), std::string::npos) << repaired.note;
    // A second load returns the same id, which shows that the replacement was written and not just
    // handed out.
    EXPECT_EQ(loadOrCreateInstallId(dir.path()).id, repaired.id);

    // A regular file cannot have a child, so file/sub cannot be created whatever rights the test
    // runs with. The empty path covers having no folder at all.
    std::ofstream(dir.path() / "file") << "x";
    for (const fs::path& unusable : {fs::path(), dir.path() / "file" / "sub"}) {
        InstallIdResult r = loadOrCreateInstallId(unusable);
        // The caller still gets a usable id; persisted tells it that the id will not last, and the
        // note carries the reason.
        EXPECT_FALSE(r.persisted) << unusable;
        EXPECT_TRUE(isGuidV4Text(r.id)) << r.id;
        EXPECT_FALSE(r.note.empty());
    }
    // The two entries are device-id and file, so nothing used while writing the id remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "no temporary files left behind";
}

TEST(InstallId, ProcessesStartingTogetherAgreeOnOneId) {
    test::TempDir dir;
    constexpr int kProcesses = 8;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < kProcesses; ++i) {
        // Each child races the others on a folder without an id, and reports what it got through
        // the pipe.
        pid_t pid = fork();
        if (pid == 0) {
            std::string line = loadOrCreateInstallId(dir.path()).id + "\n";
            ssize_t ignored = write(fds[1], line.data(), line.size());  // under PIPE_BUF: never interleaved
            (void)ignored;
            // Ends the child here, so it does not go on with the loop and the checks, run dir's
            // destructor on the shared folder, or flush output buffers copied from the parent.
            _exit(0);
        }
        pids.push_back(pid);
    }
    // The parent's own write end must be closed first: read reports the end only when no writer is
    // left, so the loop below would otherwise never finish.
    close(fds[1]);
    std::string out;
    char buf[512];
    // Gathers everything before splitting, since one read may end in the middle of a line. Stops
    // at 0 for the end or a negative value for an error.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    for (pid_t p : pids) waitpid(p, nullptr, 0);

    std::set<std::string> ids;
    std::size_t lines = 0;
    // Cuts out at each line end: substr takes the text from at up to nl, and the next line starts
    // at nl + 1. A tail without a line end is not counted.
    for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1, ++lines)
        ids.insert(out.substr(at, nl - at));
    // Eight lines show that each child reported; one distinct id shows that they agreed. The last
    // check adds a latecomer, which must read that same id.
    EXPECT_EQ(lines, static_cast<std::size_t>(kProcesses));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(loadOrCreateInstallId(dir.path()).id, *ids.begin());
}

}  // namespace
}  // namespace ct
