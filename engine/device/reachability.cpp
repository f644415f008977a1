/*
 * Reduces the system's interface list to one of three reachability values and maps those values to
 * and from their text spellings. detectReachability gathers one record per interface and hands
 * them to classifyInterfaces, which judges from its argument alone. No state is kept and no
 * traffic is sent, so a result describes the links at that moment, not whether a server answers.
 */
#include "engine/device/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <map>
#include <vector>

namespace ct {

std::optional<Reachability> parseReachability(std::string_view text) {
    if (text == "none") return Reachability::NotReachable;
    if (text == "carrier") return Reachability::ViaCarrier;
    if (text == "lan") return Reachability::ViaLocalNetwork;
    return std::nullopt;
}

const char* toString(Reachability r) {
    switch (r) {
        case Reachability::NotReachable:
            return "none";
        case Reachability::ViaCarrier:
            return "carrier";
        case Reachability::ViaLocalNetwork:
            return "lan";
    }
    return "none";
}

namespace {

// Mobile-data modems as Linux names them.
bool isCarrierLink(std::string_view name) {
    for (std::string_view prefix : {"wwan", "wwp", "rmnet", "ppp"})
        if (name.starts_with(prefix)) return true;
    return false;
}

}  // namespace

Reachability classifyInterfaces(std::span<const NetworkInterface> interfaces) {
    Reachability best = Reachability::NotReachable;
    for (const NetworkInterface& i : interfaces) {
        const bool usable = (i.flags & IFF_UP) && (i.flags & IFF_RUNNING) && !(i.flags & IFF_LOOPBACK);
        if (!usable || !i.hasAddress) continue;
        // Any name without a modem prefix counts as local, which nothing outranks, so the search
        // ends here. A carrier is only remembered: usable wwan0 followed by usable eth0 still
        // gives ViaLocalNetwork.
        if (!isCarrierLink(i.name)) return Reachability::ViaLocalNetwork;
        best = Reachability::ViaCarrier;
    }
    return best;
}

Reachability detectReachability() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return Reachability::NotReachable;
    // getifaddrs lists an interface once per address (and once for its link layer): merge by name.
    std::map<std::string, NetworkInterface> byName;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        NetworkInterface& i = byName[a->ifa_name];
        i.name = a->ifa_name;
        i.flags |= a->ifa_flags;
        if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
            i.hasAddress = true;
    }
    // The names were copied into std::string above, so the records outlive the list.
    freeifaddrs(list);
    std::vector<NetworkInterface> all;
    for (auto& [name, i] : byName) all.push_back(std::move(i));
    return classifyInterfaces(all);
}

}  // namespace ct
