#include "Network/WLan/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

Reachability& Reachability::sharedReachability() {
    static Reachability shared;
    return shared;
}

void Reachability::SetInterfaceLister(InterfaceLister lister) { m_lister = std::move(lister); }

std::vector<NetworkInterface> Reachability::ListInterfaces() const {
    if (m_lister) return m_lister();
    std::vector<NetworkInterface> list;
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0) return list;
    for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
        NetworkInterface item;
        item.name = entry->ifa_name ? entry->ifa_name : "";
        item.flags = entry->ifa_flags;
        item.family = entry->ifa_addr ? entry->ifa_addr->sa_family : 0;
        list.push_back(item);
    }
    freeifaddrs(first);
    return list;
}

bool Reachability::isAdHocWiFiNetworkAvailableFlags(std::uint32_t* flags) const {
    std::uint32_t found = 0;
    for (const NetworkInterface& item : ListInterfaces()) {
        if ((item.flags & IFF_UP) && !(item.flags & IFF_LOOPBACK) && item.family == AF_INET) {
            found = kReachable | kDirect;
            break;
        }
    }
    if (flags) *flags = found;
    return isReachableWithoutRequiringConnection(found);
}

int Reachability::localWiFiConnectionStatus() const {
    std::uint32_t flags = 0;
    if (isAdHocWiFiNetworkAvailableFlags(&flags) && (flags & kDirect)) return kReachableDirectly;
    return kNotReachable;
}

bool IsLocalWiFiAvailable() {
    return Reachability::sharedReachability().localWiFiConnectionStatus() == Reachability::kReachableDirectly;
}

bool IsWifiReachable() { return IsLocalWiFiAvailable(); }
