#pragma once
// Whether a local network is there before the game offers local play. The
// answer comes from the machine's interface list (getifaddrs): a local network
// is reachable, and reached directly, when some interface is up, is not the
// loopback interface and carries an IPv4 address. Change notifications are
// never switched on.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct NetworkInterface {
    std::string name;
    unsigned flags = 0;  // IFF_UP, IFF_LOOPBACK, ...
    int family = 0;      // AF_INET, AF_INET6, ...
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

    static bool isReachableWithoutRequiringConnection(std::uint32_t flags) { return (flags & kReachable) != 0; }
    // The flags of the link-local network; stored through `flags` when given.
    bool isAdHocWiFiNetworkAvailableFlags(std::uint32_t* flags) const;
    // 2 when the local network is reachable directly, else 0.
    int localWiFiConnectionStatus() const;
    bool networkStatusNotificationsEnabled() const { return false; }

private:
    InterfaceLister m_lister;
};

// True when a local (Wi-Fi) network can be used for local play.
bool IsLocalWiFiAvailable();
// The multiplayer screens' name for the same question.
bool IsWifiReachable();
