#include "engine/device/install_id.h"

#include "engine/device/guid.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

namespace ct {
namespace fs = std::filesystem;

namespace {

// From the OS, not the game's seeded stream: a fixed --seed must not give every install the same id,
// and creating the id must not shift the game's draws.
std::string freshId() {
    std::random_device rd;
    GuidBytes b{};
    for (std::size_t i = 0; i < b.size(); i += 4) {
        unsigned r = rd();
        for (std::size_t k = 0; k < 4; ++k) b[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    return guidText(stampV4(b));
}

// The id in the file, or empty when there is none or it is not an id.
std::string readId(const fs::path& file, bool& exists) {
    std::ifstream in(file);
    exists = static_cast<bool>(in);
    std::string line;
    std::getline(in, line);
    return isGuidV4Text(line) ? line : std::string();
}

bool writeAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

InstallIdResult loadOrCreateInstallId(const fs::path& dataDir) {
    InstallIdResult r;
    if (dataDir.empty()) {
        r.id = freshId();
        r.note = "no data directory: the device id lasts this run only";
        return r;
    }
    const fs::path file = dataDir / "device-id";
    bool exists = false;
    r.id = readId(file, exists);
    if (!r.id.empty()) {
        r.persisted = true;
        return r;
    }
    if (exists) r.note = "device id file " + file.string() + " held no valid id; wrote a new one";

    // Written whole to a private file first and then linked into place, so nobody reads half an id.
    r.id = freshId();
    const fs::path tmp = dataDir / (".device-id-" + std::to_string(getpid()));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !writeAll(fd, r.id + "\n") || ::fsync(fd) != 0) {
        r.note = "cannot write device id file " + file.string() + ": " + std::strerror(errno) +
                 "; the id lasts this run only";
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return r;
    }
    ::close(fd);
    // A damaged file is replaced; a missing one is created only if nobody beat us to it.
    const int rc = exists ? ::rename(tmp.c_str(), file.c_str()) : ::link(tmp.c_str(), file.c_str());
    const int err = errno;
    ::unlink(tmp.c_str());
    if (rc == 0) {
        // Two processes repairing one file at once: take whichever id landed last, as the next start will.
        if (std::string now = readId(file, exists); !now.empty()) r.id = now;
        r.persisted = true;
        return r;
    }
    if (!exists && err == EEXIST) {
        std::string theirs = readId(file, exists);
        if (!theirs.empty()) {
            r.id = theirs;
            r.persisted = true;
            return r;
        }
    }
    r.note = "cannot write device id file " + file.string() + ": " + std::strerror(err) +
             "; the id lasts this run only";
    return r;
}

}  // namespace ct
