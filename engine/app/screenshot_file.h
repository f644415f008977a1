#pragma once
// Writes a screenshot so that the target ends up either the complete new picture or untouched:
// the front end writes a temporary file beside it, which is checked (PNG signature at the start,
// the closing IEND chunk at the end), synced to disk and then renamed over the target.
#include <functional>
#include <string>

namespace ct {

// Writes a PNG to the path it is given; false with `error` set when it could not.
using PngWriter = std::function<bool(const std::string& file, std::string& error)>;

// False with `error` set when the target is not a regular file (a device, a folder), its folder
// does not exist, or any step fails; the temporary file is removed then.
bool writePngReplacing(const std::string& target, const PngWriter& write, std::string& error);

}  // namespace ct
