#pragma once
// Runs the game binary as a child process with pipes on stdin, stdout and stderr, for tests that
// drive it line by line. Every wait is bounded, so a hung game fails the test instead of blocking it.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace ct::test {

class GameProcess {
public:
    // Starts `exe args...`; `unsetEnv` names variables removed from the child's environment.
    GameProcess(const std::string& exe, const std::vector<std::string>& args,
                const std::vector<std::string>& unsetEnv = {});
    ~GameProcess();  // kills the child if it still runs
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool started() const { return pid_ > 0; }
    void send(const std::string& line);                          // writes line + "\n"
    std::optional<std::string> readLine(int timeoutMs = 20000);  // one stdout line; empty at EOF or timeout
    void closeInput();                                           // the child sees the end of its input
    void sendSignal(int sig);                                    // to the child, while it runs
    std::optional<int> wait(int timeoutMs = 20000);              // exit status; empty if it did not exit
    std::string stderrText();                       // everything the child wrote on stderr so far
    std::string stdoutRest(int timeoutMs = 20000);  // the rest of stdout, until EOF

private:
    void drainStderr();
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string outBuf_, errBuf_;
    std::optional<int> status_;
};

// Runs to the end with no input and returns (exit status, stdout, stderr).
struct RunResult {
    std::optional<int> status;
    std::string out, err;
};
RunResult runToEnd(const std::string& exe, const std::vector<std::string>& args,
                   const std::vector<std::string>& unsetEnv = {});

}  // namespace ct::test
