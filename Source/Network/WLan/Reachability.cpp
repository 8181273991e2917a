#include "Network/WLan/Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Online/QVTovrinPages.h"

namespace {
// Takes the address in host byte order, as kLinkLocal is written; the structure holds it in
// network order.
sockaddr_in AddressOf(std::uint32_t hostOrder) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(hostOrder);
    return address;
}

constexpr std::uint32_t kLinkLocal = 0xA9FE0000u; // 169.254.0.0
} // namespace

// ---- ReachabilityQuery ----------------------------------------------------------------

bool ReachabilityQuery::isScheduledOnRunLoop(const void* runLoop) const {
    for (const void* loop : runLoops)
        if (loop == runLoop) return true;
    return false;
}

void ReachabilityQuery::scheduleOnRunLoop(const void* runLoop) {
    // Does nothing while notifications are off or without a loop; a loop already listed is not
    // added twice.
    if (!Reachability::sharedReachability().networkStatusNotificationsEnabled() || !runLoop) return;
    if (!isScheduledOnRunLoop(runLoop)) runLoops.push_back(runLoop);
}

// ---- Reachability ----------------------------------------------------------------------

Reachability& Reachability::sharedReachability() {
    static Reachability shared;
    return shared;
}

void Reachability::SetInterfaceLister(InterfaceLister lister) { m_lister = std::move(lister); }
void Reachability::SetRouteLister(RouteLister lister) { m_routes = std::move(lister); }
void Reachability::SetFlagReader(FlagReader reader) { m_flagReader = std::move(reader); }
void Reachability::SetReporter(Reporter reporter) { m_reporter = std::move(reporter); }

void Reachability::Report(const std::string& text) const {
    if (m_reporter)
        m_reporter(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// The system gives one entry per address, so an interface name can appear several times. A failure
// gives an empty list, which reads as no interface.
std::vector<NetworkInterface> Reachability::ListInterfaces() const {
    if (m_lister) return m_lister();
    std::vector<NetworkInterface> list;
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0) return list;
    for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
        NetworkInterface item;
        item.name = entry->ifa_name ? entry->ifa_name : "";
        item.flags = entry->ifa_flags;
        // An interface without an address has a null ifa_addr and gets family 0, which the IPv4
        // test in ReadFlags rejects.
        item.family = entry->ifa_addr ? entry->ifa_addr->sa_family : 0;
        list.push_back(item);
    }
    // Possible here because the items hold their own copies of the names.
    freeifaddrs(first);
    return list;
}

// An unreadable table leaves the text empty and so counts as no default route.
bool Reachability::DefaultRouteUp() const {
    std::string table;
    if (m_routes) {
        table = m_routes();
    } else {
        std::ifstream file("/proc/net/route");
        std::stringstream text;
        text << file.rdbuf();
        table = text.str();
    }
    // "Iface Destination Gateway Flags ..." with hexadecimal fields, a
    // header line first.
    std::istringstream lines(table);
    std::string line;
    // Drops the header line, which is not a route.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags;
        if (!(fields >> name >> destination >> gateway >> flags)) continue;
        const unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
        // Destination zero is the default route. With the flags field "0003" the value is 3, the
        // up bit is set, and the answer is true; "0002" would be passed over.
        if (destination == "00000000" && (bits & RTF_UP)) return true;
    }
    return false;
}

// The return value tells whether the flags could be read, not whether the target is reachable:
// true with flags 0 is a valid answer for an unreachable target.
bool Reachability::ReadFlags(const ReachabilityRef& ref, std::uint32_t& flags) const {
    flags = 0;
    // A reader that was set replaces every test below, including the two special addresses.
    if (m_flagReader) return m_flagReader(ref, flags);
    if (ref.byAddress) {
        // Back to host order, so that the comparison with kLinkLocal holds on any processor.
        const std::uint32_t value = ntohl(ref.address.sin_addr.s_addr);
        if (value == kLinkLocal) {
            for (const NetworkInterface& item : ListInterfaces()) {
                // One running IPv4 interface other than loopback is enough. Its name is not looked
                // at, so a wired one counts as well.
                if ((item.flags & IFF_UP) && !(item.flags & IFF_LOOPBACK) && item.family == AF_INET) {
                    flags = kReachable | kDirect;
                    break;
                }
            }
            return true;
        }
        if (value == 0) {
            // No direct flag here, which is what internetConnectionStatus relies on to tell this
            // case from the local network.
            if (DefaultRouteUp()) flags = kReachable;
            return true;
        }
        char text[INET_ADDRSTRLEN] = {};
        // Other addresses are turned back into text and take the same host check as names.
        if (!inet_ntop(AF_INET, &ref.address.sin_addr, text, sizeof text)) return false;
        unsigned found = 0;
        const bool read = QVTovrinHostReachabilityFlags(text, found);
        flags = found;
        return read;
    }
    unsigned found = 0;
    const bool read = QVTovrinHostReachabilityFlags(ref.hostName, found);
    flags = found;
    return read;
}

// Returns a reference into the cache, so changes to it persist. The address matters only on first
// use; a key already present keeps the one it was created with.
ReachabilityQuery& Reachability::CachedQuery(const std::string& key, const sockaddr_in& address, bool& created) {
    auto it = m_queries.find(key);
    created = it == m_queries.end();
    if (created) {
        ReachabilityQuery query;
        query.hostNameOrAddress = key;
        query.reachabilityRef.byAddress = true;
        query.reachabilityRef.address = address;
        it = m_queries.emplace(key, std::move(query)).first;
    }
    return it->second;
}

// Uses a temporary reference and bypasses the cache. An empty name and flags that cannot be read
// both give false.
bool Reachability::isHostReachable(const std::string& name) {
    if (name.empty()) return false;
    ReachabilityRef ref;
    ref.hostName = name;
    std::uint32_t flags = 0;
    if (!ReadFlags(ref, flags)) return false;
    return isReachableWithoutRequiringConnection(flags);
}

bool Reachability::isAdHocWiFiNetworkAvailableFlags(std::uint32_t* flags) {
    bool created = false;
    ReachabilityQuery& query = CachedQuery("169.254.0.0", AddressOf(kLinkLocal), created);
    if (created) query.scheduleOnRunLoop(nullptr);
    std::uint32_t found = 0;
    if (!ReadFlags(query.reachabilityRef, found)) return false;
    // The caller's flags are written once the read succeeds, even if the result is then false;
    // after a failed read they keep their old value. Null is accepted.
    if (flags) *flags = found;
    return isReachableWithoutRequiringConnection(found);
}

bool Reachability::isNetworkAvailableFlags(std::uint32_t* flags) {
    bool created = false;
    ReachabilityQuery& query = CachedQuery("0.0.0.0", AddressOf(0), created);
    // Only a query found in the cache is scheduled (from its second use on).
    if (!created) query.scheduleOnRunLoop(nullptr);
    std::uint32_t found = 0;
    if (!ReadFlags(query.reachabilityRef, found)) return false;
    if (flags) *flags = found;
    return isReachableWithoutRequiringConnection(found);
}

int Reachability::localWiFiConnectionStatus() {
    std::uint32_t flags = 0;
    // Requires the direct flag too, since a network reached through a router is not the local one.
    if (isAdHocWiFiNetworkAvailableFlags(&flags) && (flags & kDirect)) return kReachableDirectly;
    return kNotReachable;
}

int Reachability::internetConnectionStatus() {
    std::uint32_t flags = 0;
    // The opposite test: a direct connection is the local network and does not count as internet.
    if (isNetworkAvailableFlags(&flags) && !(flags & kDirect))
        return (flags & kTransientConnection) ? kReachableViaTransient : kReachableDirectly;
    return kNotReachable;
}

int Reachability::remoteHostStatus() {
    const ReachabilityRef* ref = nullptr;
    // A host name takes precedence; the address is looked at when no name is set.
    if (!hostName.empty()) {
        ref = reachabilityRefForHostName(hostName);
    } else if (!address.empty()) {
        ref = reachabilityRefForAddress(address);
    } else {
        Report("No hostName or address specified. Cannot determine reachability.");
        return kNotReachable;
    }
    std::uint32_t flags = 0;
    // The reference is null when the address text could not be parsed, and that counts as not
    // reachable.
    if (!ref || !ReadFlags(*ref, flags) || !isReachableWithoutRequiringConnection(flags)) return kNotReachable;
    return (flags & kTransientConnection) ? kReachableViaTransient : kReachableDirectly;
}

const ReachabilityRef* Reachability::reachabilityRefForHostName(const std::string& name) {
    if (name.empty()) return nullptr;
    // Names and addresses share one cache, so a text first stored as an address is found here as
    // that address query.
    auto it = m_queries.find(name);
    if (it != m_queries.end()) return &it->second.reachabilityRef;
    ReachabilityQuery query;
    query.hostNameOrAddress = name;
    query.reachabilityRef.hostName = name;
    ReachabilityQuery& cached = m_queries.emplace(name, std::move(query)).first->second;
    cached.scheduleOnRunLoop(nullptr);
    // The pointer refers to the cached entry; the caller must not free it.
    return &cached.reachabilityRef;
}

const ReachabilityRef* Reachability::reachabilityRefForAddress(const std::string& text) {
    if (text.empty()) return nullptr;
    auto it = m_queries.find(text);
    if (it != m_queries.end()) return &it->second.reachabilityRef;
    sockaddr_in parsed{};
    // A text that does not parse is not cached, so each further attempt parses and reports it
    // again.
    if (!addressFromString(text, &parsed)) {
        Report("Failed to convert an IP address string to a sockaddr_in: " + text);
        return nullptr;
    }
    bool created = false;
    ReachabilityQuery& cached = CachedQuery(text, parsed, created);
    cached.scheduleOnRunLoop(nullptr);
    return &cached.reachabilityRef;
}

bool Reachability::addressFromString(const std::string& text, sockaddr_in* address) {
    if (text.empty() || !address) return false;
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    // inet_aton returns non-zero for a valid text and also takes short forms: "10.1" becomes
    // 10.0.0.1. On failure the output has already been reset.
    return inet_aton(text.c_str(), &address->sin_addr) != 0;
}

void Reachability::stopListeningForReachabilityChanges() {
    // Drops the run loops but keeps the queries, so references handed out earlier stay in the
    // cache.
    for (auto& [key, query] : m_queries) query.runLoops.clear();
}

bool IsLocalWiFiAvailable() {
    // Follows the interface test in ReadFlags, so without a flag reader it does not tell wireless
    // from wired.
    return Reachability::sharedReachability().localWiFiConnectionStatus() == Reachability::kReachableDirectly;
}

bool IsWifiReachable() { return IsLocalWiFiAvailable(); }
