// Driver requests come from any outside program: every line gets a JSON reply, and the game goes on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/app/demo_scene.h"
#include "engine/app/driver.h"
#include "engine/core/world.h"
#include "engine/log/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ct::World* world = [] {
        ct::log::setConsoleLevel(ct::log::Level::Error);
        auto* w = new ct::World();
        ct::registerDemoScene(*w);
        w->loadSceneNow("Demo");
        return w;
    }();
    static ct::Driver driver(*world);
    std::string line(reinterpret_cast<const char*>(data), size);
    if (line.find("quit") != std::string::npos) return 0;  // would end the run
    if (line.find("\"step\"") != std::string::npos && size > 64) return 0;  // keep runs short
    std::string reply = driver.handle(line);
    if (reply.empty() || reply.front() != '{') __builtin_trap();
    return 0;
}
