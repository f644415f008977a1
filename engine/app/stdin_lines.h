#pragma once
// Reads lines from a file descriptor (stdin) on a thread of its own and hands them to the main loop,
// which must never block on input while it keeps a window alive.
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ct {

class StdinLines {
public:
    explicit StdinLines(int fd = 0);
    ~StdinLines();  // stops and joins the reader (it polls, so this takes at most ~50 ms)
    StdinLines(const StdinLines&) = delete;
    StdinLines& operator=(const StdinLines&) = delete;

    std::vector<std::string> take();  // every complete line read so far, in order, without "\n"
    bool ended() const;               // the input closed (or failed) and every line has been taken

private:
    void run();

    int fd_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
    bool eof_ = false;
    std::thread thread_;
};

}  // namespace ct
