#pragma once
// Opens web and mail addresses in the desktop's browser or mail program, without ever waiting for it.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ct {

// Only these leave the game: "http://", "https://" (with something after) and "mailto:"; no control chars.
bool isOpenableUrl(std::string_view url);

class UrlOpener {
public:
    // `launcher` is run as `launcher <url>` (found on PATH); with `launch` false addresses are only recorded.
    UrlOpener(std::string launcher, bool launch);
    ~UrlOpener();
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;

    // True when the address was accepted and handed over (or recorded). Refusals are logged.
    bool open(const std::string& url);
    // Collects launchers that have finished; never blocks. open() calls it too.
    void reapFinished();

    const std::deque<std::string>& recentUrls() const { return recent_; }  // the last 16 opened, oldest first
    std::size_t running() const { return children_.size(); }               // launchers not yet reaped

private:
    void remember(const std::string& url);

    std::string launcher_;
    bool launch_;
    std::deque<std::string> recent_;
    std::vector<pid_t> children_;
};

}  // namespace ct
