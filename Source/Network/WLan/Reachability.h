#pragma once
// Whether a network is there. A local network (the one local play needs) is
// reachable, and reached directly, when some interface is up, is not the
// loopback interface and carries an IPv4 address (getifaddrs). The default
// route is reachable when the routing table has an IPv4 default route that
// is up (/proc/net/route). A host or an address is reachable when the
// machine has a route to it, directly when it is on the network of the
// interface the route leaves by. Queries are kept by their host or address
// text. Change notifications are never switched on, so no query is ever
// scheduled.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <netinet/in.h>

struct NetworkInterface {
    std::string name;
    unsigned flags = 0;  // IFF_UP, IFF_LOOPBACK, ...
    int family = 0;      // AF_INET, AF_INET6, ...
};

// What a query looks at: a host name, or an IPv4 address; the two keys
// "0.0.0.0" (the default route) and "169.254.0.0" (the link-local network)
// are answered from the routing table and the interface list.
struct ReachabilityRef {
    std::string hostName;
    bool byAddress = false;
    sockaddr_in address{};
};

// One cached query: its key, its reference and the run loops it is scheduled
// on (none while notifications are off).
class ReachabilityQuery {
public:
    std::string hostNameOrAddress;
    ReachabilityRef reachabilityRef;
    std::vector<const void*> runLoops;

    bool isScheduledOnRunLoop(const void* runLoop) const;
    // Nothing unless the shared instance has notifications on and a run loop is given.
    void scheduleOnRunLoop(const void* runLoop);
};

class Reachability {
public:
    // Reachability flag bits.
    static constexpr std::uint32_t kTransientConnection = 0x1;
    static constexpr std::uint32_t kReachable = 0x2;
    static constexpr std::uint32_t kConnectionRequired = 0x4;
    static constexpr std::uint32_t kDirect = 0x20000;
    // Network status values.
    enum Status { kNotReachable = 0, kReachableViaTransient = 1, kReachableDirectly = 2 };

    using InterfaceLister = std::function<std::vector<NetworkInterface>()>;

    static Reachability& sharedReachability();

    // Replaces the interface list (tests); an empty function restores the
    // machine's own.
    void SetInterfaceLister(InterfaceLister lister);
    std::vector<NetworkInterface> ListInterfaces() const;

    using RouteLister = std::function<std::string()>;
    using FlagReader = std::function<bool(const ReachabilityRef& ref, std::uint32_t& flags)>;
    using Reporter = std::function<void(const std::string& text)>;

    // Replaces the routing table's text (tests); empty restores /proc/net/route.
    void SetRouteLister(RouteLister lister);
    // Replaces how a host's or an address's flags are read (tests); empty
    // restores the route look-up.
    void SetFlagReader(FlagReader reader);
    // Where the diagnostic texts go; empty: the standard error stream.
    void SetReporter(Reporter reporter);

    static bool isReachableWithoutRequiringConnection(std::uint32_t flags) { return (flags & kReachable) != 0; }
    // Whether a host name is reachable (not cached); false for an empty name.
    bool isHostReachable(const std::string& name);
    // The flags of the link-local network; stored through `flags` when given.
    bool isAdHocWiFiNetworkAvailableFlags(std::uint32_t* flags);
    // The flags of the default route; stored through `flags` when given.
    bool isNetworkAvailableFlags(std::uint32_t* flags);
    // 2 when the local network is reachable directly, else 0.
    int localWiFiConnectionStatus();
    // Through the default route: 1 over a transient connection, 2 otherwise;
    // 0 when it is not reachable or the flags say direct.
    int internetConnectionStatus();
    // The status of `hostName`, else of `address`; 0 (and a report) with neither.
    int remoteHostStatus();
    // The cached reference of a name or an address text, made and cached on
    // first use; null for empty input or an address that does not parse.
    const ReachabilityRef* reachabilityRefForHostName(const std::string& name);
    const ReachabilityRef* reachabilityRefForAddress(const std::string& address);
    static bool addressFromString(const std::string& text, sockaddr_in* address);
    // Unschedules every cached query from its run loops.
    void stopListeningForReachabilityChanges();
    bool networkStatusNotificationsEnabled() const { return false; }

    // The host and the address that remoteHostStatus reports on.
    std::string hostName;
    std::string address;
    // The cache of queries by their key (tests read it).
    const std::map<std::string, ReachabilityQuery>& reachabilityQueries() const { return m_queries; }
    void ClearQueries() { m_queries.clear(); }

private:
    ReachabilityQuery& CachedQuery(const std::string& key, const sockaddr_in& address, bool& created);
    bool ReadFlags(const ReachabilityRef& ref, std::uint32_t& flags) const;
    bool DefaultRouteUp() const;
    void Report(const std::string& text) const;

    InterfaceLister m_lister;
    RouteLister m_routes;
    FlagReader m_flagReader;
    Reporter m_reporter;
    std::map<std::string, ReachabilityQuery> m_queries;
};

// True when a local (Wi-Fi) network can be used for local play.
bool IsLocalWiFiAvailable();
// The multiplayer screens' name for the same question.
bool IsWifiReachable();
