#include "engine/store/data_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace ct {
namespace fs = std::filesystem;

fs::path defaultDataDir() {
    // Relative values of XDG_DATA_HOME are to be ignored, so a stray setting cannot scatter saves.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return fs::path(xdg) / "candytubes";
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) {
        if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
    }
    if (home && home[0]) return fs::path(home) / ".local" / "share" / "candytubes";
    return fs::current_path() / ".candytubes";
}

DataDirLock::~DataDirLock() {
    if (fd_ >= 0) ::close(fd_);
}

DataDirLock& DataDirLock::operator=(DataDirLock&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

namespace {

long readPid(int fd) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    return n > 0 ? std::strtol(buf, nullptr, 10) : 0;
}

void writePid(int fd) {
    const std::string pid = std::to_string(getpid()) + "\n";
    // Only a name for a second process's message: a failure here costs nothing.
    if (::ftruncate(fd, 0) == 0) {
        ssize_t ignored = ::pwrite(fd, pid.data(), pid.size(), 0);
        (void)ignored;
    }
}

}  // namespace

DataDirLock tryLockDataDir(const fs::path& dir, long* heldBy) {
    if (heldBy) *heldBy = 0;
    int fd = ::open(lockFile(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        writePid(fd);
        return DataDirLock(fd);
    }
    if (heldBy) *heldBy = readPid(fd);
    ::close(fd);
    return {};
}

DataDirResult prepareDataDir(const fs::path& dir) {
    DataDirResult r;
    r.path = dir;
    const std::string name = "data directory " + dir.string();
    if (dir.empty()) {
        r.error = "data directory is empty: name a folder, or leave the option out for the default";
        return r;
    }
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
        r.error = name + " is not a directory";
        return r;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        r.error = name + " cannot be created: " + ec.message();
        return r;
    }
    // access(W_OK) lies for root and on read-only mounts; creating a file is the real test. An
    // unnamed file vanishes with the process, so a kill right here leaves nothing behind.
    int probe = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe >= 0) {
        ::close(probe);
    } else if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC || errno == EDQUOT) {
        r.error = name + " is not writable: " + std::strerror(errno);
        return r;
    }  // else no O_TMPFILE on this file system: creating the lock file below is the test
    const fs::path lock = lockFile(dir);
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        r.error = name + " is not writable: " + std::strerror(errno);
        return r;
    }
    r.ok = true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        writePid(fd);
        r.lock = DataDirLock(fd);
    } else if (errno == EWOULDBLOCK) {
        r.heldBy = readPid(fd);
        ::close(fd);
    } else {
        r.warning = name + ": cannot lock " + lock.string() + " (" + std::strerror(errno) +
                    "); saving without it, so do not start a second game on this folder";
        r.lock = DataDirLock(fd);
    }
    return r;
}

}  // namespace ct
