#include "engine/store/data_dir.h"

#include <fcntl.h>
#include <pwd.h>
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

DataDirResult prepareDataDir(const fs::path& dir) {
    DataDirResult r;
    r.path = dir;
    const std::string name = "data directory " + dir.string();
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
    // access(W_OK) lies for root and on read-only mounts; creating a file is the real test.
    const fs::path probe = dir / (".write-test-" + std::to_string(getpid()));
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        r.error = name + " is not writable: " + std::strerror(errno);
        return r;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    r.ok = true;
    return r;
}

}  // namespace ct
