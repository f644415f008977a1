#include "game_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace ct::test {
namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Appends what is readable on `fd` within `ms`; false at EOF.
bool readSome(int fd, std::string& buf, int ms) {
    // True means only that the stream has not ended: a timeout or an interrupted call also returns
    // true with nothing appended, so callers must check the buffer and their own deadline.
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, ms);
    if (r <= 0) return true;
    char chunk[4096];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    buf.append(chunk, std::size_t(n));
    return true;
}

}  // namespace

GameProcess::GameProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::vector<std::string>& unsetEnv) {
    int in[2], out[2], err[2];
    if (::pipe(in) || ::pipe(out) || ::pipe(err)) return;
    signal(SIGPIPE, SIG_IGN);  // a child that died must fail the test, not kill it
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test killed mid-run leaves no game or node behind
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        for (const std::string& name : unsetEnv) ::unsetenv(name.c_str());
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    ::fcntl(err_, F_SETFL, ::fcntl(err_, F_GETFL) | O_NONBLOCK);
}

GameProcess::~GameProcess() {
    closeInput();
    // A set status_ means the child was already reaped, and its pid may by then belong to another
    // process.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
}

void GameProcess::send(const std::string& line) {
    std::string data = line + "\n";
    std::size_t done = 0;
    // A pipe may accept only part of the data, so the loop resumes at `done`.
    while (in_ >= 0 && done < data.size()) {
        ssize_t n = ::write(in_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += std::size_t(n);
    }
}

std::optional<std::string> GameProcess::readLine(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // One read can bring several lines: with "a\nb\n" buffered this returns "a" and leaves
        // "b\n" for the next call, which then needs no read.
        if (auto nl = outBuf_.find('\n'); nl != std::string::npos) {
            std::string line = outBuf_.substr(0, nl);
            outBuf_.erase(0, nl + 1);
            return line;
        }
        drainStderr();  // a child blocked on a full stderr pipe would never answer
        // Waiting at most 100 ms at a time brings the loop back to drain stderr even while stdout
        // is silent.
        if (msLeft(deadline) == 0 || !readSome(out_, outBuf_, std::min(msLeft(deadline), 100)))
            return std::nullopt;
    }
}

std::string GameProcess::stdoutRest(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (msLeft(deadline) > 0) {
        drainStderr();
        if (!readSome(out_, outBuf_, std::min(msLeft(deadline), 100))) break;
    }
    std::string rest = std::move(outBuf_);
    outBuf_.clear();
    return rest;
}

void GameProcess::closeInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

void GameProcess::sendSignal(int sig) {
    if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

std::optional<int> GameProcess::wait(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pid_ > 0 && !status_) {
        int st = 0;
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            // Exit code 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        if (msLeft(deadline) == 0) break;
        drainStderr();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

void GameProcess::drainStderr() {
    char chunk[4096];
    ssize_t n;
    while (err_ >= 0 && (n = ::read(err_, chunk, sizeof chunk)) > 0) errBuf_.append(chunk, std::size_t(n));
}

std::string GameProcess::stderrText() {
    drainStderr();
    return errBuf_;
}

RunResult runToEnd(const std::string& exe, const std::vector<std::string>& args,
                   const std::vector<std::string>& unsetEnv) {
    GameProcess p(exe, args, unsetEnv);
    p.closeInput();
    RunResult r;
    // Stdout is read to its end before waiting, since a child blocked on a full stdout pipe could
    // not exit.
    r.out = p.stdoutRest();
    r.status = p.wait();
    r.err = p.stderrText();
    return r;
}

}  // namespace ct::test
