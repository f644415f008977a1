// Reachability, haptics and the other small services of the device.
#include "engine/device/device.h"

#include <gtest/gtest.h>
#include <net/if.h>

namespace ct {
namespace {

// Tests never start a launcher. (Built field by field: g++ 12 warns on partial designated initialisers.)
DeviceConfig quietConfig() {
    DeviceConfig c;
    c.launchUrls = false;
    return c;
}

TEST(Reachability, FlagSpellingsParse) {
    EXPECT_EQ(parseReachability("none"), Reachability::NotReachable);
    EXPECT_EQ(parseReachability("carrier"), Reachability::ViaCarrier);
    EXPECT_EQ(parseReachability("lan"), Reachability::ViaLocalNetwork);
    // The match is exact: other case, unknown words and a trailing space give nullopt instead of
    // falling back to some default.
    for (const char* bad : {"", "LAN", "wifi", "lan "})
        EXPECT_EQ(parseReachability(bad), std::nullopt) << bad;
    // Each value's text must parse back to the same value, so toString and parseReachability have
    // to change together.
    for (Reachability r :
         {Reachability::NotReachable, Reachability::ViaCarrier, Reachability::ViaLocalNetwork})
        EXPECT_EQ(parseReachability(toString(r)), r);
}

TEST(Reachability, OverrideWinsOverTheInterfaces) {
    // NotReachable is included on purpose: it must count as a set override and not as "nothing
    // configured". The result may not depend on the network of the machine that runs the test.
    for (Reachability r :
         {Reachability::NotReachable, Reachability::ViaCarrier, Reachability::ViaLocalNetwork}) {
        DeviceConfig config = quietConfig();
        config.reachability = r;
        Device device(config);
        EXPECT_EQ(device.reachability(), r);
    }
}

TEST(Reachability, InterfacesAreClassified) {
    // Both flags are needed: IFF_UP says the interface is switched on, IFF_RUNNING that it is
    // operational. An unplugged cable leaves only the first.
    constexpr unsigned kUp = IFF_UP | IFF_RUNNING;
    struct Case {
        const char* name;
        std::vector<NetworkInterface> interfaces;
        Reachability expected;
    };
    // The last field of an interface says whether it has an address. An interface counts only when
    // it is up, running, not loopback and has an address. When mobile data and a local network
    // both qualify, the local network wins.
    const Case cases[] = {
        {"nothing", {}, Reachability::NotReachable},
        {"loopback only", {{"lo", kUp | IFF_LOOPBACK, true}}, Reachability::NotReachable},
        {"ethernet", {{"lo", kUp | IFF_LOOPBACK, true}, {"eth0", kUp, true}}, Reachability::ViaLocalNetwork},
        {"cable unplugged", {{"eth0", IFF_UP, true}}, Reachability::NotReachable},
        {"no address yet", {{"wlan0", kUp, false}}, Reachability::NotReachable},
        {"mobile data", {{"wwan0", kUp, true}}, Reachability::ViaCarrier},
        {"mobile data and wifi", {{"wwan0", kUp, true}, {"wlan0", kUp, true}}, Reachability::ViaLocalNetwork},
    };
    for (const Case& c : cases) EXPECT_EQ(classifyInterfaces(c.interfaces), c.expected) << c.name;
}

TEST(Haptics, PulsesAreCountedAndReachTheRumbleHook) {
    DeviceConfig config = quietConfig();
    // The light pulse gets its own values and the heavy one keeps its defaults, so the hook's
    // arguments show that each pulse uses its own settings.
    config.haptics.lightStrength = 0.25f;
    config.haptics.lightMs = 15;
    Device device(config);
    device.hapticLight();  // no hook yet: counted all the same
    std::vector<std::pair<float, int>> rumbles;
    device.setRumbleHook([&](float strength, int ms) { rumbles.emplace_back(strength, ms); });
    device.hapticLight();
    device.hapticHeavy();
    // Both light pulses are counted, though only the second could reach the hook; rumbles
    // therefore starts with a single {0.25, 15}.
    EXPECT_EQ(device.lightPulses(), 2);
    EXPECT_EQ(device.heavyPulses(), 1);
    const HapticSettings defaults;
    EXPECT_EQ(rumbles,
              (std::vector<std::pair<float, int>>{{0.25f, 15}, {defaults.heavyStrength, defaults.heavyMs}}));
}

TEST(Device, SeededDevicesReplayTheSameDraws) {
    DeviceConfig config = quietConfig();
    config.seed = 2024;
    // Each device has its own stream, so draws from a do not advance b.
    Device a(config), b(config);
    // The three kinds of draw are mixed in the same order on both devices, so one that consumed a
    // different amount on either side would show up in the next rounds. Floats are compared
    // exactly, because a replay has to be identical.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(a.randomRange(0.f, 0.5f), b.randomRange(0.f, 0.5f));
        EXPECT_EQ(a.random01(), b.random01());
        EXPECT_EQ(a.newGuid(), b.newGuid());
    }
    EXPECT_EQ(a.randomSeed(), 2024u);
}

}  // namespace
}  // namespace ct
