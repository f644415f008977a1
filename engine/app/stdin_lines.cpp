#include "engine/app/stdin_lines.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace ct {

StdinLines::StdinLines(int fd) : fd_(fd), thread_([this] { run(); }) {}

StdinLines::~StdinLines() {
    stop_ = true;
    thread_.join();
}

void StdinLines::run() {
    std::string partial;
    char buf[4096];
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, 50);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        ssize_t n = ready > 0 ? ::read(fd_, buf, sizeof buf) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of input, or an error that will not go away
        partial.append(buf, std::size_t(n));
        std::size_t start = 0, nl;
        std::lock_guard lock(mutex_);
        while ((nl = partial.find('\n', start)) != std::string::npos) {
            lines_.push_back(partial.substr(start, nl - start));
            start = nl + 1;
        }
        partial.erase(0, start);
    }
    std::lock_guard lock(mutex_);
    if (!partial.empty() && !stop_) lines_.push_back(partial);  // a last line without its newline
    eof_ = true;
}

std::vector<std::string> StdinLines::take() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out(lines_.begin(), lines_.end());
    lines_.clear();
    return out;
}

bool StdinLines::ended() const {
    std::lock_guard lock(mutex_);
    return eof_ && lines_.empty();
}

}  // namespace ct
