// Kills a writing process at random moments and checks that every write it acknowledged was kept.
#include "engine/log/log.h"
#include "engine/store/sqlite_store.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace ct {
namespace {
namespace fs = std::filesystem;

std::string keyFor(int round, std::uint32_t i) {
    return "r" + std::to_string(round) + "k" + std::to_string(i);
}
int intFor(int round, std::uint32_t i) {
    return round * 1000003 + static_cast<int>(i);
}
std::string textFor(int round, std::uint32_t i) {
    return "v" + std::to_string(round) + "-" + std::to_string(i);
}

// The child: writes keys in order, alternating ints and strings, and acknowledges each one once saved.
[[noreturn]] void writeUntilKilled(const fs::path& file, int round, int ackFd) {
    log::setConsoleLevel(log::Level::Error);
    auto store = SqliteStore::open(file).store;
    if (!store) _exit(2);
    for (std::uint32_t i = 0;; ++i) {
        if (i % 2 == 0)
            store->setInt(keyFor(round, i), intFor(round, i));
        else
            store->setString(keyFor(round, i), textFor(round, i));
        if (!store->flush()) _exit(3);  // saved: only now may it be acknowledged
        if (write(ackFd, &i, sizeof i) != sizeof i) _exit(4);
    }
}

// Collects acknowledgements for `delay`, then SIGKILLs the child and drains what it had already sent.
std::vector<std::uint32_t> acksUntilKill(int fd, pid_t pid, std::chrono::microseconds delay, int& status) {
    std::string bytes;
    char buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + delay;
    bool open = true;
    while (open) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            open = false;
        else
            bytes.append(buf, static_cast<std::size_t>(n));
    }
    kill(pid, SIGKILL);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
    waitpid(pid, &status, 0);
    std::vector<std::uint32_t> acks(bytes.size() / sizeof(std::uint32_t));
    if (!acks.empty()) std::memcpy(acks.data(), bytes.data(), acks.size() * sizeof(std::uint32_t));
    return acks;
}

TEST(SqliteStoreCrash, EveryAcknowledgedWriteSurvivesSigkill) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    const char* fixed = std::getenv("CT_CRASH_SEED");  // to replay a failing run
    const unsigned seed =
        fixed ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
    SCOPED_TRACE("CT_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 50'000);  // the small ones kill it while it opens

    constexpr int kRounds = 30;
    std::vector<std::uint32_t> ackedPerRound(kRounds, 0);
    std::uint32_t total = 0;
    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            writeUntilKilled(file, round, fds[1]);
        }
        close(fds[1]);
        int status = 0;
        std::vector<std::uint32_t> acks =
            acksUntilKill(fds[0], pid, std::chrono::microseconds(delayUs(rng)), status);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "round " << round << ": the writer stopped by itself, status " << status;
        for (std::uint32_t i = 0; i < acks.size(); ++i)
            ASSERT_EQ(acks[i], i) << "acknowledgements out of order";
        ackedPerRound[round] = static_cast<std::uint32_t>(acks.size());
        total += ackedPerRound[round];

        // Reopen after every kill: the next writer starts from whatever this crash left behind.
        auto store = SqliteStore::open(file).store;
        ASSERT_NE(store, nullptr);
        const std::uint32_t n = ackedPerRound[round];
        for (std::uint32_t i = 0; i < n; ++i) {
            if (i % 2 == 0)
                ASSERT_EQ(store->findInt(keyFor(round, i)), intFor(round, i)) << keyFor(round, i);
            else
                ASSERT_EQ(store->findString(keyFor(round, i)), textFor(round, i)) << keyFor(round, i);
        }
        // The write in flight at the kill may or may not have landed; nothing after it can have.
        EXPECT_FALSE(store->hasKey(keyFor(round, n + 1))) << "round " << round;
    }

    auto store = SqliteStore::open(file).store;
    ASSERT_NE(store, nullptr);
    for (int round = 0; round < kRounds; ++round)
        for (std::uint32_t i = 0; i < ackedPerRound[round]; ++i) ASSERT_TRUE(store->hasKey(keyFor(round, i)));
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find(".corrupt-"), std::string::npos) << "a kill left a damaged file";
    EXPECT_GT(total, 0u) << "no round got as far as one write";
    std::printf("crash test: %d kills, %u acknowledged writes, all present\n", kRounds, total);
}

}  // namespace
}  // namespace ct
