#pragma once
// Reads lines from a file descriptor (stdin) on a thread of its own and hands them to the main loop,
// which must never block on input while it keeps a window alive or steps a long request.
// A line longer than the limit is not kept: the reader drops its bytes up to the next newline
// and hands over an entry that says so, so one huge line costs no more memory than the limit.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ct {

class StdinLines {
public:
    struct Line {
        std::string text;             // without "\n" (and without a "\r" before it)
        std::size_t droppedBytes = 0;  // > 0: the line was longer than the limit and `text` is empty
    };

    explicit StdinLines(int fd = 0, std::size_t maxLineBytes = std::size_t(1) << 20);
    ~StdinLines();  // stops and joins the reader (it polls, so this takes at most ~50 ms)
    StdinLines(const StdinLines&) = delete;
    StdinLines& operator=(const StdinLines&) = delete;

    std::optional<Line> pop();  // the oldest complete line not taken yet, if any
    // Blocks until a line is ready or the input has closed, at most `timeout`.
    void waitForInput(std::chrono::milliseconds timeout);
    bool pending() const;  // a line is ready to pop
    bool closed() const;   // the input has closed (or failed); lines may still be ready
    bool ended() const;    // closed, and every line has been taken

private:
    void run();
    void push(Line line);  // with mutex_ held

    int fd_;
    std::size_t maxLineBytes_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Line> lines_;
    bool eof_ = false;
    std::thread thread_;
};

}  // namespace ct
