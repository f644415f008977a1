/*
 * A reader thread polls the descriptor, cuts the bytes into lines and queues them, while the owner
 * takes them from another thread through pop and the waiting and state calls. The queue and the
 * end-of-input flag are shared under one mutex, and a condition variable wakes a waiter when
 * either changes. The stop flag is atomic because the reader tests it without the lock.
 */
#include "engine/app/stdin_lines.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ct {

// The thread may run at once, so it relies on being the last member declared: the mutex, queue and
// flags it uses are built before it.
StdinLines::StdinLines(int fd, std::size_t maxLineBytes)
    : fd_(fd), maxLineBytes_(maxLineBytes), thread_([this] { run(); }) {}

StdinLines::~StdinLines() {
    stop_ = true;
    thread_.join();
}

void StdinLines::push(Line line) {
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    lines_.push_back(std::move(line));
}

void StdinLines::run() {
    std::string partial;
    std::size_t dropping = 0;  // > 0: the current line is over the limit; bytes thrown away so far
    char buf[65536];
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms limit lets the loop notice the stop flag even when no input arrives.
        int ready = ::poll(&p, 1, 50);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        ssize_t n = ready > 0 ? ::read(fd_, buf, sizeof buf) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of input, or an error that will not go away
        const std::size_t size = std::size_t(n);
        bool any = false;
        {
            std::lock_guard lock(mutex_);
            for (std::size_t start = 0; start < size;) {
                const auto* nl = static_cast<const char*>(std::memchr(buf + start, '\n', size - start));
                const std::size_t end = nl ? std::size_t(nl - buf) : size;
                const std::size_t len = end - start;
                // With a limit of 10, 8 bytes held and 5 more arriving make 13: the text is freed
                // and the count starts at 13. Later pieces of that line only add to the count.
                if (dropping) {
                    dropping += len;
                } else if (partial.size() + len > maxLineBytes_) {
                    dropping = partial.size() + len;
                    std::string().swap(partial);  // give the memory back now, not at the newline
                } else {
                    partial.append(buf + start, len);
                }
                // Without a newline the piece stays in partial or in the count, and the next read
                // continues the same line.
                if (!nl) break;
                push(dropping ? Line{{}, dropping} : Line{std::move(partial), 0});
                partial.clear();
                dropping = 0;
                any = true;
                start = end + 1;
            }
        }
        if (any) ready_.notify_all();
    }
    {
        std::lock_guard lock(mutex_);
        // Skipped on a requested stop, since an unfinished line then is merely cut off, not ended
        // by the input.
        if (!stop_) {  // a last line without its newline
            if (dropping)
                push({{}, dropping});
            else if (!partial.empty())
                push({std::move(partial), 0});
        }
        eof_ = true;
    }
    ready_.notify_all();
}

std::optional<StdinLines::Line> StdinLines::pop() {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) return std::nullopt;
    Line line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

void StdinLines::waitForInput(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [this] { return eof_ || !lines_.empty(); });
}

bool StdinLines::pending() const {
    std::lock_guard lock(mutex_);
    return !lines_.empty();
}

bool StdinLines::closed() const {
    std::lock_guard lock(mutex_);
    return eof_;
}

bool StdinLines::ended() const {
    std::lock_guard lock(mutex_);
    return eof_ && lines_.empty();
}

}  // namespace ct
