#include "engine/device/url_opener.h"

#include "engine/log/log.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace ct {

namespace {

constexpr std::size_t kRecentUrls = 16;

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Keeps a refused address readable in the log, whatever it holds.
std::string printable(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 200)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return s.size() > 200 ? out + "..." : out;
}

}  // namespace

bool isOpenableUrl(std::string_view url) {
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    for (std::string_view scheme : {"http://", "https://", "mailto:"})
        if (startsWithNoCase(url, scheme)) return url.size() > scheme.size();
    return false;
}

UrlOpener::UrlOpener(std::string launcher, bool launch) : launcher_(std::move(launcher)), launch_(launch) {}

UrlOpener::~UrlOpener() {
    // Launchers still running are left to finish on their own; init collects them once we exit.
    reapFinished();
}

bool UrlOpener::open(const std::string& url) {
    reapFinished();
    if (!isOpenableUrl(url)) {
        log::warn("open url: refused \"" + printable(url) +
                  "\": only http, https and mailto addresses are opened");
        return false;
    }
    if (!launch_) {
        remember(url);
        log::info("open url: " + url + " (recorded, not launched)");
        return true;
    }

    // An argument vector, never a shell. stdin from /dev/null and stdout onto stderr, so nothing the
    // launcher prints can land in the driver's JSON stream; its own process group keeps it out of Ctrl-C.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, 2, 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::string program = launcher_, address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &files, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) {
        log::warn("open url: cannot run " + launcher_ + " for " + url + ": " + std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    remember(url);
    log::info("open url: " + url);
    return true;
}

void UrlOpener::remember(const std::string& url) {
    recent_.push_back(url);
    if (recent_.size() > kRecentUrls) recent_.pop_front();
}

void UrlOpener::reapFinished() {
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);  // ECHILD: someone else (SIGCHLD ignored) reaped it
    });
}

}  // namespace ct
