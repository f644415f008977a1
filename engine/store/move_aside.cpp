/*
 * Renames the file within its own folder, adding a UTC stamp to the name and, if that is taken, a
 * counter from 2 to 999.
 */
#include "engine/store/move_aside.h"

#include <ctime>
#include <system_error>

namespace ct {
namespace fs = std::filesystem;

namespace {

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

}  // namespace

MoveAsideResult moveAside(const fs::path& file) {
    MoveAsideResult r;
    const std::string base = file.string() + ".corrupt-" + utcStamp();
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        fs::path target = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        // A rename would replace an existing file on POSIX, so taken names are skipped;
        // symlink_status also counts a dangling link as taken.
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        fs::rename(file, target, ec);
        // A failed rename ends the search: only a taken name leads to another try.
        if (ec) {
            r.error = "cannot move " + file.string() + " to " + target.string() + ": " + ec.message();
            return r;
        }
        r.ok = true;
        r.movedTo = target;
        return r;
    }
    r.error = "cannot move " + file.string() + " aside: too many earlier copies named " + base;
    return r;
}

}  // namespace ct
