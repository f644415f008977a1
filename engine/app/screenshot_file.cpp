/*
 * Saves a picture by having the caller's writer fill a hidden temporary file in the target's
 * folder, then checking and syncing that file, and finally renaming it over the target. The
 * target's own name is touched only by that rename, so a failure at an earlier step leaves the old
 * picture as it was. Each step runs only if the one before succeeded, and the first reason for
 * failure ends up in the caller's error text.
 */
#include "engine/app/screenshot_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace ct {
namespace {

namespace fs = std::filesystem;

constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The last chunk of every PNG: length 0, "IEND", its CRC.
constexpr std::array<unsigned char, 12> kEnd{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};

std::string lastError() {
    return std::strerror(errno);
}

bool readAt(int fd, unsigned char* out, std::size_t n, off_t at) {
    return ::pread(fd, out, n, at) == ssize_t(n);
}

// A complete PNG on disk: what a writer that missed a failed write (a full disk) leaves is not.
bool checkAndSync(const std::string& file, std::string& error) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read back what was written: " + lastError();
        return false;
    }
    // Zeroed so that the message below reports 0 bytes if fstat itself fails.
    struct stat st {};
    std::array<unsigned char, 8> head{};
    std::array<unsigned char, 12> tail{};
    // The size test comes first because the tail is read at size minus 12: a file under 20 bytes
    // (8 + 12) would give overlapping reads or a negative offset.
    bool ok = ::fstat(fd, &st) == 0 && st.st_size >= off_t(head.size() + tail.size()) &&
              readAt(fd, head.data(), head.size(), 0) && readAt(fd, tail.data(), tail.size(), st.st_size - 12) &&
              head == kSignature && tail == kEnd;
    if (!ok) {
        error = "the picture written is incomplete (" + std::to_string(st.st_size) + " bytes; is the disk full?)";
    } else if (::fsync(fd) != 0) {
        error = "cannot sync it to disk: " + lastError();
        ok = false;
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool writePngReplacing(const std::string& target, const PngWriter& write, std::string& error) {
    if (target.empty()) {
        error = "no file name";
        return false;
    }
    const fs::path path(target);
    std::error_code ec;
    // Looks at the link itself, so a symbolic link is refused even when it points to a regular
    // file. A missing target passes.
    fs::file_status status = fs::symlink_status(path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        error = "'" + target + "' is not a regular file: a screenshot only replaces one";
        return false;
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) {
        error = "no folder '" + folder.string() + "' to write '" + target + "' in";
        return false;
    }
    static std::atomic<unsigned> serial{0};
    // Process id plus counter keeps concurrent saves apart: the first save of out/a.png in process
    // 4242 uses out/.a.png.tmp-4242-0.
    const fs::path temp = folder / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(serial++));
    std::string why;
    bool ok = write(temp.string(), why) && checkAndSync(temp.string(), why);
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        why = "cannot move it into place: " + lastError();
        ok = false;
    }
    if (!ok) {
        // The error_code overload does not throw, even if the writer failed before creating the
        // file.
        fs::remove(temp, ec);
        error = "cannot write '" + target + "': " + why;
        return false;
    }
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);  // the rename itself lasts a power cut; the picture is in place either way
        ::close(dir);
    }
    return true;
}

}  // namespace ct
