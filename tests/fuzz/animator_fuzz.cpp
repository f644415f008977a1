// Animator controller assets: a bad file is reported with its field, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/anim/controller.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto c = ct::parseAnimatorController(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json", error);
    if (!c && error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
}
