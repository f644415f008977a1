#pragma once
// Whether the device can reach the network, and how: what the online menus check before going online.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ct {

enum class Reachability { NotReachable, ViaCarrier, ViaLocalNetwork };

// "none", "carrier", "lan" (the spellings of the --reachability flag); empty for anything else.
std::optional<Reachability> parseReachability(std::string_view text);
const char* toString(Reachability r);

// Asks the operating system: reachable when an interface other than loopback is up with an address.
Reachability detectReachability();

struct NetworkInterface {
    std::string name;         // "eth0", "wlan0", "wwan0"...
    unsigned flags = 0;       // IFF_* bits
    bool hasAddress = false;  // an IPv4 or IPv6 address is assigned
};
// The rule behind detectReachability: a local network wins over a carrier (mobile data) link.
Reachability classifyInterfaces(std::span<const NetworkInterface> interfaces);

}  // namespace ct
