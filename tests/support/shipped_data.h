#pragma once
// The source tree's shipped data/ folder: ctest sets CT_SOURCE_DIR; run by hand, the tests look in
// ./data of the folder they run in.
#include <cstdlib>
#include <filesystem>

namespace ct::test {

inline std::filesystem::path shippedData() {
    const char* src = std::getenv("CT_SOURCE_DIR");
    return std::filesystem::path(src ? src : ".") / "data";
}

}  // namespace ct::test
